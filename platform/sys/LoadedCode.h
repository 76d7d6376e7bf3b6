#pragma once
// The pages of loaded libraries that only the dynamic loader reads. The loader reads an object's
// relocation records once, while it loads the object, and never again; yet the pages it read stay
// in the process's resident set for as long as the object stays mapped. The web engine's
// libraries alone bring more than 10 MiB of them. They are clean pages of the library's file, so
// the process can drop them from its mappings: a later read, if any, brings the same bytes back
// from the file.

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sys {

// [begin, end) in the process's addresses.
struct AddressRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool empty() const { return end <= begin; }
    bool operator==(const AddressRange&) const = default;
};

// The whole pages of `records` (one relocation table of an object loaded at `base`) that can be
// dropped without losing a byte: pages that lie wholly inside a loaded segment that is neither
// writable nor made read-only after relocation (such pages hold written data that the file does
// not), in an object without text relocations (the loader writes into its read-only segments).
// Empty when no whole page qualifies.
AddressRange loaderOnlyPages(const ElfW(Phdr) * headers, size_t count, uintptr_t base, AddressRange records,
                             bool textRelocations, size_t pageSize);

// Those pages for every object loaded now, one range per relocation table that has any.
std::vector<AddressRange> loaderOnlyRanges();

// Drops the pages of loaderOnlyRanges() from the process's resident set; returns the bytes
// advised. Call after loading libraries: the loader has read their records by then.
size_t releaseLoaderOnlyPages();

}  // namespace sys
