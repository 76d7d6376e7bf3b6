// The XML configuration object over any text, as the core loads the engine's configuration: the
// text replaces the document, then the reads of its sections and keys, a write, and the text
// written back and loaded again. Nothing may crash, and a text that does not load is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SessionManager/LocalCfg/CCfgXML.h"
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace qm = qor::mobile;
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_cfgxml_");
    const std::string text(reinterpret_cast<const char*>(data), size);   // stops at a zero, as a C text
    const std::string path = (scratch.dir / "taapi.xml").string();
    qm::CCfgXML cfg(qm::CfgType_XML, path.c_str(), false, true);
    if (cfg.LoadFromText(text.c_str()) != 0) return 0;
    char buf[128];
    struct Section {
        const char* parent;
        const char* child;
    };
    for (const Section& s : {Section{"TAEngine/ClusterGroup", "Cluster"}, Section{"TAEngine/ClusterGroup/Cluster", "Host"},
                             Section{"/TAEngine//", "Log"}, Section{"", "Item"}}) {
        const std::string path = std::string(s.parent) + "/" + s.child;
        const int count = cfg.GetCount(s.parent, s.child, 0);
        for (int i = -1; i < count && i < 16; ++i) {
            cfg.GetString(path.c_str(), "ID", "", buf, sizeof buf, i, 0);
            cfg.GetString(path.c_str(), "Addr", buf, 1, i, 0);
            cfg.GetInt(path.c_str(), "Port", 0, i, 0);
            cfg.GetFloat(path.c_str(), "Rate", 1.0f, i, 0);
        }
    }
    cfg.SetString("TAEngine/Log", "Level", "3", -1, 0);
    cfg.SetInt("TAEngine/ClusterGroup/Cluster", "DefHost", 2, 1, 0);
    cfg.Delete("TAEngine/ClusterGroup/Cluster", "Balance", 0, 0);
    char small[16];
    cfg.SaveToBuffer(small, sizeof small);
    const std::string again = cfg.ToText();
    cfg.LoadFromText(again.c_str());
    return 0;
}
