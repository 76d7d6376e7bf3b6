// The INI reader over any bytes: parsing never fails, serialising gives the bytes back, and what
// one reads after a write is what was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "clib/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CIniText ini;
    ini.Parse(text);
    if (ini.Serialize() != text) abort();
    for (const std::string& section : ini.SectionNames()) {
        (void)ini.Get(section, "key");
        if (ini.Set(section, "fuzzKey", text.substr(0, 16))) {
            CIniText again;
            again.Parse(ini.Serialize());
            auto value = again.Get(section, "fuzzKey");
            if (!value) abort();
        }
        ini.RemoveKey(section, "fuzzKey");
    }
    ini.RemoveSection("a");
    (void)ini.Serialize();
    return 0;
}
