#include "platform/sys/LoadedCode.h"

#include <sys/mman.h>
#include <unistd.h>

#ifndef DT_RELRSZ
#define DT_RELRSZ 35
#endif
#ifndef DT_RELR
#define DT_RELR 36
#endif

namespace sys {

namespace {

uintptr_t pageDown(uintptr_t a, size_t page) { return a - a % page; }
uintptr_t pageUp(uintptr_t a, size_t page) { return pageDown(a + page - 1, page); }

bool overlaps(AddressRange a, AddressRange b) { return a.begin < b.end && b.begin < a.end; }

// A segment's addresses, widened to the pages it is mapped in.
AddressRange mappedPages(const ElfW(Phdr) & h, uintptr_t base, size_t page) {
    return {pageDown(base + h.p_vaddr, page), pageUp(base + h.p_vaddr + h.p_memsz, page)};
}

struct Tables {
    std::vector<AddressRange>* out;
    size_t page;
    // Whether to drop the pages at once. It must happen here, under the loader's lock: once the
    // walk has returned, an object may be unloaded and its addresses mapped again for other data.
    bool release = false;
    size_t released = 0;
};

int collect(struct dl_phdr_info* info, size_t, void* data) {
    auto* tables = static_cast<Tables*>(data);
    const ElfW(Phdr)* dynamicHeader = nullptr;
    uintptr_t span = 0;
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        if (h.p_type == PT_DYNAMIC) dynamicHeader = &h;
        if (h.p_type == PT_LOAD && h.p_vaddr + h.p_memsz > span) span = h.p_vaddr + h.p_memsz;
    }
    if (!dynamicHeader) return 0;
    const uintptr_t base = info->dlpi_addr;
    // glibc turns the table addresses of a writable dynamic section into absolute ones when it
    // loads the object, and leaves those of a read-only one as they are in the file.
    auto address = [&](uintptr_t value) { return value < span ? base + value : value; };
    uintptr_t rela = 0, relaSize = 0, rel = 0, relSize = 0, relr = 0, relrSize = 0;
    bool textRelocations = false;
    const auto* d = reinterpret_cast<const ElfW(Dyn)*>(base + dynamicHeader->p_vaddr);
    const size_t entries = dynamicHeader->p_memsz / sizeof(ElfW(Dyn));
    for (size_t i = 0; i < entries && d[i].d_tag != DT_NULL; ++i) {
        const uintptr_t v = d[i].d_un.d_val;
        switch (d[i].d_tag) {
            case DT_RELA: rela = address(v); break;
            case DT_RELASZ: relaSize = v; break;
            case DT_REL: rel = address(v); break;
            case DT_RELSZ: relSize = v; break;
            case DT_RELR: relr = address(v); break;
            case DT_RELRSZ: relrSize = v; break;
            case DT_TEXTREL: textRelocations = true; break;
            case DT_FLAGS:
                if (v & DF_TEXTREL) textRelocations = true;
                break;
            default: break;
        }
    }
    const AddressRange records[] = {{rela, rela + relaSize}, {rel, rel + relSize}, {relr, relr + relrSize}};
    for (const AddressRange& r : records) {
        if (r.begin == 0 || r.empty()) continue;
        const AddressRange pages =
            loaderOnlyPages(info->dlpi_phdr, info->dlpi_phnum, base, r, textRelocations, tables->page);
        if (pages.empty()) continue;
        tables->out->push_back(pages);
        if (tables->release &&
            madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_DONTNEED) == 0)
            tables->released += pages.end - pages.begin;
    }
    return 0;
}

}  // namespace

AddressRange loaderOnlyPages(const ElfW(Phdr) * headers, size_t count, uintptr_t base, AddressRange records,
                             bool textRelocations, size_t pageSize) {
    if (textRelocations || records.empty() || pageSize == 0) return {};
    const AddressRange pages{pageUp(records.begin, pageSize), pageDown(records.end, pageSize)};
    if (pages.empty()) return {};
    bool inReadOnlySegment = false;
    for (size_t i = 0; i < count; ++i) {
        const ElfW(Phdr)& h = headers[i];
        if (h.p_type == PT_LOAD && !(h.p_flags & PF_W)) {
            // Only the part the file fills: the rest of a segment is zeroes made in memory.
            const AddressRange fromFile{base + h.p_vaddr, base + h.p_vaddr + h.p_filesz};
            if (fromFile.begin <= pages.begin && pages.end <= fromFile.end) inReadOnlySegment = true;
        }
        const bool written = (h.p_type == PT_LOAD && (h.p_flags & PF_W)) || h.p_type == PT_GNU_RELRO;
        if (written && overlaps(pages, mappedPages(h, base, pageSize))) return {};
    }
    return inReadOnlySegment ? pages : AddressRange{};
}

std::vector<AddressRange> loaderOnlyRanges() {
    std::vector<AddressRange> out;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return out;
    Tables tables{&out, static_cast<size_t>(page)};
    dl_iterate_phdr(&collect, &tables);
    return out;
}

size_t releaseLoaderOnlyPages() {
    std::vector<AddressRange> ranges;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return 0;
    Tables tables{&ranges, static_cast<size_t>(page), true};
    dl_iterate_phdr(&collect, &tables);
    return tables.released;
}

}  // namespace sys
