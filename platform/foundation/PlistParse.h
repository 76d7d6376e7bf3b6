#pragma once
// Internal: property list bytes to libplist nodes, with the checks that keep damaged bytes away
// from libplist's assertions and its recursion. It knows nothing of Value, so that a small program
// can read a bundle's Info.plist without the rest of this layer. plist_t is libplist's opaque node
// pointer (void*), so libplist's header stays out of the public headers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns::plist {

using Node = void*;

// Deeper nesting than this is treated as damage.
inline constexpr int kMaxDepth = 256;
// A binary property list that would expand to more nodes than this (objects referenced from
// many places count once per reference) is treated as damage too.
inline constexpr uint64_t kMaxNodes = uint64_t{1} << 22;

// Parses XML or binary; null when damaged. The caller frees the node with release.
Node parse(std::string_view bytes);
void release(Node n);

// The text of a string node, embedded NULs included; nullopt for other nodes. (libplist's
// plist_get_string_val aborts on a string with an embedded NUL, which damaged files can hold.)
std::optional<std::string> stringOf(Node n);

// The text of the string under `key` of a dictionary node; nullopt when the node is no
// dictionary or the key is missing or holds something else.
std::optional<std::string> stringForKey(Node dict, const char* key);

}  // namespace ns::plist
