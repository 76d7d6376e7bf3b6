#pragma once
// Internal: conversion between Value and libplist nodes, shared by property lists and keyed
// archives. plist_t is libplist's opaque node pointer (void*), so libplist's header stays out of
// the public headers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns::plist {

using Node = void*;

// Mac absolute time (seconds since 2001-01-01) of the Unix epoch.
inline constexpr double kMacEpoch = 978307200.0;
// Deeper nesting than this is treated as damage.
inline constexpr int kMaxDepth = 256;
// A binary property list that would expand to more nodes than this (objects referenced from
// many places count once per reference) is treated as damage too.
inline constexpr uint64_t kMaxNodes = uint64_t{1} << 22;

// Null when the value holds something a property list cannot: nil, Null or an Object.
Node fromValue(const Value& v);
// nullopt for node kinds a property list value cannot hold here (UIDs) or too deep nesting.
std::optional<Value> toValue(Node n, int depth = 0);

// The text of a string node, embedded NULs included; nullopt for other nodes. (libplist's
// plist_get_string_val aborts on a string with an embedded NUL, which damaged files can hold.)
std::optional<std::string> stringOf(Node n);

// The children of an array node in order; empty for other nodes. One walk of the list, where
// libplist's indexed access (plist_array_get_item) walks from the start on every call on a parsed
// array, which makes a loop over a large array quadratic.
std::vector<Node> items(Node array);

// Parses XML or binary; null when damaged. The caller frees the node with plist_free.
Node parse(std::string_view bytes);
std::optional<std::string> serialize(Node n, bool binary);
void release(Node n);

}  // namespace ns::plist
