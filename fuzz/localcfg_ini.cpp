// The INI configuration object over an arbitrary file: reads, a write and a text round trip must
// neither crash nor hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "SessionManager/LocalCfg/CCfgXML.h"
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path file = fuzz_inputs::ScratchFile("ini", data, size);
    qor::mobile::CCfgINI cfg(qor::mobile::CfgType_INI, file.c_str(), false, false);
    char buf[64];
    cfg.GetString("Public", "QSID", "d", buf, sizeof buf, -1, 0);
    cfg.GetInt("Network", "WeakNetwork", -1, 0);
    cfg.GetFloat("Public", "Rate", 1.0f, -1, 0);
    cfg.SetString("Public", "Touched", "1", -1, 0);
    std::string text = cfg.ToText();
    cfg.LoadFromText(text.c_str());
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
