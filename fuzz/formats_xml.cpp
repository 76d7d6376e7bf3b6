// The core's XML loader on arbitrary bytes: every encoding path, the parser, then a save of what
// was read. Nothing may crash, hang or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/XMLCore.h"
#include "formats/XMLProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CXMLPro doc;
    if (doc.LoadFromBuffer(reinterpret_cast<const char*>(data), int(size), 936)) {
        int needed = 0;
        doc.Save(nullptr, 0, &needed, 936, 65001);
        std::string out(size_t(needed) + 1, '\0');
        int len = 0;
        doc.Save(out.data(), needed, &len, 936, 65001);
        CXMLProfile profile(&doc, true, 0);
        CXMLProfileEnumerator all = profile.GetRootSection().EnumSections("*");
        for (XMLNODE* pos = all.GetFirst(); pos;) {
            char buf[64];
            all.GetNext(pos).GetString("Val", buf, sizeof buf, "");
        }
    }
    // The same bytes as INI text imported into a section.
    CXMLProfile ini("ClientConfig", 936, true, 0);
    ini.GetSection("Configs", 19).ImportIniText(reinterpret_cast<const char*>(data), int(size), 936);
    return 0;
}
