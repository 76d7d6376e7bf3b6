// The shipped configuration files can be replaced by a patch from the quote server, and the cache
// folder can hold anything after a crash: every client-state reader must give defaults for damage,
// never crash. The first byte picks the reader; the rest is the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "platform/foundation/XMLDocument.h"

namespace {

const std::string& scratch() {
    static const std::string path = [] {
        // Under TMPDIR like every other scratch file, so parallel campaigns and shared machines
        // keep their inputs apart.
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-fuzz-model-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("qor-fuzz-model: scratch folder");
            std::abort();
        }
        static std::string folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/input";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
        out << body;
    }
    switch (data[0] % 6) {
        case 0: {
            timecfgInfo table;
            table.loadFromPath(scratch());
            break;
        }
        case 1: {
            ScInfo classes;
            classes.loadScInfosFromPath(scratch());
            break;
        }
        case 2: {
            QsConfig config{QsConfig::Empty{}};
            config.loadFromPath(scratch());
            break;
        }
        case 3: {
            if (auto doc = ns::XMLDocument::parse(body)) {
                tagEMBCLRCFG colours{};
                model::applyColorStyle(colours, *doc, "whiteblack", 9.3);
            }
            break;
        }
        case 4: (void)model::unarchiveRootObject<JjInfo>(scratch(), "ClientJjInfo"); break;
        default: (void)model::unarchiveRootObject<MultizhLogininfo>(scratch(), "ClientMultizhLogininfo"); break;
    }
    return 0;
}
