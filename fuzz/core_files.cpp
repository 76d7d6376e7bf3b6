// The core's own files on arbitrary bytes: a JSON configuration file (syscfg.json and the files
// shaped like it) read through the configuration object, and the best-host list read from it as
// the core reads its rows. Reads, a write and a text round trip must neither crash nor hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "SessionManager/Core/CBestHostList.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    if (size > (1u << 20)) return 0;
    const fs::path file = fuzz_inputs::ScratchFile("json", data, size);
    {
        qor::mobile::CCfgJson cfg(qor::mobile::CfgType_Json, file.c_str(), false, true);
        char buf[64];
        cfg.GetString("Public", "QSID", "d", buf, sizeof buf, -1, 0);
        cfg.GetInt("Public", "LogLevel", -1, -1, 0);
        cfg.GetFloat("Public", "Rate", 1.0f, -1, 0);
        const int count = cfg.GetCount("/", "BestHost", 0);
        for (int i = 0; i < count && i < 64; ++i) cfg.GetString("BestHost", "2", "", buf, sizeof buf, i, 0);

        qor::mobile::CBestHostList hosts;
        hosts.Load(&cfg);
        int host = 0;
        for (int type : {0, 1, 4}) hosts.GetBestHost(200, &host, type == 4, type, "wifi", 1700000000);
        hosts.SetBestHost(nullptr, 200, 3, 1, "", 1700000000);

        cfg.SetString("Public", "Touched", "1", -1, 0);
        std::string text = cfg.ToText();
        cfg.LoadFromText(text.c_str());
    }
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
