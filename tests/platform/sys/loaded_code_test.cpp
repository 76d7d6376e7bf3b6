/*
 * Checks which pages of loaded objects may be dropped from memory once the loader has finished
 * with its relocation records. The first test feeds invented program headers to the pure range
 * calculation. The second works on the running process: it reads the ranges to make them resident,
 * releases them, looks at the kernel's page map, then reads them again and compares checksums.
 * That order matters, because any read brings a released page back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/sys/LoadedCode.h"

namespace {

using sys::AddressRange;

constexpr size_t kPage = 4096;
constexpr uintptr_t kBase = 0x7f0000000000;

ElfW(Phdr) segment(uint32_t type, uint32_t flags, uintptr_t vaddr, size_t fileSize, size_t memSize) {
    ElfW(Phdr) h{};
    h.p_type = type;
    h.p_flags = flags;
    h.p_vaddr = vaddr;
    h.p_filesz = fileSize;
    h.p_memsz = memSize;
    return h;
}

// An object laid out as a linker lays out a library: the loader's tables, code, read-only data,
// then the data made read-only after relocation followed by the writable data.
const ElfW(Phdr) kObject[] = {
    segment(PT_LOAD, PF_R, 0, 0x20'800, 0x20'800),
    segment(PT_LOAD, PF_R | PF_X, 0x21'000, 0x10'000, 0x10'000),
    segment(PT_LOAD, PF_R, 0x31'000, 0x8'100, 0x8'100),
    segment(PT_LOAD, PF_R | PF_W, 0x3a'ca0, 0x3'000, 0x5'000),
    segment(PT_GNU_RELRO, PF_R, 0x3a'ca0, 0x2'360, 0x2'360),
};

TEST(LoadedCode, OnlyWholePagesOfFileBackedReadOnlySegmentsAreGivenBack) {
    struct Case {
        const char* what;
        uintptr_t begin, end;
        bool textRelocations;
        AddressRange expected;  // relative to kBase; {} for none
    };
    // Begin is rounded up and end down to 4096-byte pages: 0x748 becomes 0x1'000 and 0x20'7f0
    // becomes 0x20'000. For 0x100 to 0xf00 the result would run from 0x1'000 to 0, so nothing is
    // left. The first segment's file part ends at 0x20'800, so records running to 0x21'000 are
    // refused outright and not trimmed.
    const Case cases[] = {
        {"records in the loader's segment, rounded inwards", 0x748, 0x20'7f0, false, {0x1'000, 0x20'000}},
        {"records less than a page", 0x100, 0xf00, false, {}},
        {"records in read-only data", 0x31'000, 0x39'100, false, {0x31'000, 0x39'000}},
        {"records reaching past the file's part of the segment", 0x1'000, 0x21'000, false, {}},
        {"records in the writable segment", 0x3b'000, 0x3d'000, false, {}},
        {"records in the part made read-only after relocation", 0x3a'000, 0x3c'000, false, {}},
        {"records sharing a page with the written data", 0x39'000, 0x3b'800, false, {}},
        {"an object whose loader writes into its read-only segments", 0x748, 0x20'7f0, true, {}},
        {"records outside every segment", 0x50'000, 0x60'000, false, {}},
        {"no records", 0x1'000, 0x1'000, false, {}},
    };
    for (const Case& c : cases) {
        const AddressRange got = sys::loaderOnlyPages(kObject, std::size(kObject), kBase,
                                                      {kBase + c.begin, kBase + c.end}, c.textRelocations, kPage);
        // An empty result is the plain {}, so kBase must not be added to it, or the comparison
        // would fail.
        const AddressRange want =
            c.expected.empty() ? AddressRange{} : AddressRange{kBase + c.expected.begin, kBase + c.expected.end};
        EXPECT_EQ(got, want) << c.what;
    }
}

// Whether each page of `r` is in the process's resident set, from the kernel's page map.
std::vector<bool> residentPages(AddressRange r) {
    std::vector<bool> out;
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    for (uintptr_t a = r.begin; a < r.end; a += kPage) {
        uint64_t entry = 0;
        // The page map holds one 8-byte entry per virtual page, so address 0x5000 has entry 5 at
        // offset 40. A failed or short read ends the list early.
        if (pread(fd, &entry, sizeof entry, static_cast<off_t>(a / kPage * sizeof entry)) != sizeof entry) break;
        // Bit 63 of an entry says that the page is present in memory.
        out.push_back((entry >> 63) & 1);
    }
    close(fd);
    return out;
}

uint64_t sumOf(AddressRange r) {
    // volatile makes each byte a real memory read, which is what faults the pages in.
    const auto* p = reinterpret_cast<const volatile unsigned char*>(r.begin);
    uint64_t sum = 0;
    // Multiplying by 31 makes the sum depend on byte order as well as values; unsigned overflow
    // simply wraps.
    for (size_t i = 0; i < r.end - r.begin; ++i) sum = sum * 31 + p[i];
    return sum;
}

TEST(LoadedCode, TheLoadersRecordsLeaveTheResidentSetAndReadBackUnchanged) {
    // The expected ranges and page map offsets are worked out with kPage, so a system with another
    // page size stops here.
    ASSERT_EQ(static_cast<size_t>(sysconf(_SC_PAGESIZE)), kPage);
    const std::vector<AddressRange> ranges = sys::loaderOnlyRanges();
    ASSERT_FALSE(ranges.empty()) << "the C++ runtime and the C library have relocation records";
    std::vector<uint64_t> sums;
    for (const AddressRange& r : ranges) sums.push_back(sumOf(r));  // reading makes them resident
    const AddressRange first = ranges.front();
    const std::vector<bool> before = residentPages(first);
    ASSERT_FALSE(before.empty()) << "/proc/self/pagemap cannot be read";
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](bool p) { return p; }));

    const size_t released = sys::releaseLoaderOnlyPages();
    const size_t total = std::accumulate(ranges.begin(), ranges.end(), size_t{0},
                                         [](size_t s, AddressRange r) { return s + (r.end - r.begin); });
    EXPECT_EQ(released, total);
    // Must come before the checksums are taken again, since those reads make the pages resident
    // once more.
    const std::vector<bool> after = residentPages(first);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](bool p) { return p; }));

    // Read again, the bytes come back from the file as they were.
    for (size_t i = 0; i < ranges.size(); ++i) EXPECT_EQ(sumOf(ranges[i]), sums[i]) << i;
}

}  // namespace
