// The packages the client unpacks from downloads, over any bytes: the page package as the trade web
// view takes it (its index page looked up, then every entry unpacked over the old pages), the patch
// package of the broker's configuration files, and the home package's entries read one by one for
// a restore. The same bytes, as text, are also an address a page asks to open. Nothing may crash
// or write outside the scratch folder, which is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "Classes/Net/Hub/PatchPackage.h"
#include "fuzz/FuzzInputs.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_packages_");
    const fs::path package = scratch.dir / "package.zip";
    const fs::path pages = scratch.dir / "out" / "pages";
    const fs::path patch = scratch.dir / "out" / "patch";
    {
        const fs::path written = fuzz_inputs::ScratchFile("zip", data, size);
        std::error_code ec;
        fs::rename(written, package, ec);
    }
    {
        ns::ZipArchive zip;
        if (zip.open(package.string()) && zip.locate("mobile_wt/index.html")) zip.unzipAll(pages.string(), true);
    }
    {
        ns::ZipArchive zip;
        if (zip.open(package.string()) && zip.first()) {
            int entries = 0;
            do {
                const std::string name = zip.entryName();
                if (!ns::ZipArchive::isSafeEntryName(name) || zip.uncompressedSize() > (1u << 20)) continue;
                (void)zip.readEntry();
            } while (++entries < 64 && zip.next());
        }
    }
    patch_package::UnpackFlags flags;
    patch_package::unpack(package.string(), patch.string(), flags);

    if (auto url = ns::URL::parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (url->absoluteString().empty() || url->scheme().empty()) std::abort();
        (void)url->port();
    }
    std::error_code ec;
    fs::remove_all(scratch.dir / "out", ec);
    return 0;
}
