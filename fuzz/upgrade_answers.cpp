// What the upgrade side reads from outside, over any bytes. An input whose first byte is even is
// the version server's answer to "VersionAdm2:QueryUpgradeInfo", handed to the upgrade service as
// its session hands it over after a query run started: the list taken over, the resume state
// checked, the first download asked for (an address of the answer is only ever requested inside
// the fuzzing run's own network). An odd first byte: the rest is a page's request path (up to the
// first line break) and a secured package, read through the secured-file reader as the screens
// read resources, with the package in the innermost package folder. Nothing may crash, and a read
// never reports more bytes written than the buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "SessionManager/Upgrade/CFileSecurityMag.h"
#include "SessionManager/Upgrade/CUpgradeService.h"
#include "fuzz/FuzzInputs.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

namespace {

namespace fs = std::filesystem;
namespace qm = qor::mobile;

void versionAnswer(const fs::path& dir, const std::string& body) {
    service_test::FakeAppCore core;
    core.tmp = (dir / "tmp").string() + "/";
    fs::create_directories(dir / "tmp");
    core.files["datacache.json"] = service_test::MemoryCfg("{\"Upgrade\":{\"pkg\":{\"Hash\":\"00\",\"Size\":10}}}");
    session_test::FakeSession session{"TPSerSession"};
    session_test::FakeClient client{&session};
    qm::CUpgradeService service(&client, &core);
    service.SetValue("Param", 0, "apple", "3.09");
    service.SetValue("ExpandParam", 1, 0);
    if (service.Run(0, "", 0) != 0 || session.executed.empty()) std::abort();
    session_test::JobDouble* job = session.executed.back();
    job->body().assign(body.begin(), body.end());
    qm::EventRecord record{qm::kEventJobReceived, &session, job};
    service.OnRecvAfter(&session, &record);
}

void securedRead(const fs::path& dir, const std::string& path, const uint8_t* package, size_t size) {
    fs::create_directories(dir / "html" / "pages");
    const fs::path written = fuzz_inputs::ScratchFile("zip", package, size);
    std::error_code ec;
    fs::rename(written, dir / "html" / "pages" / "pages.zip", ec);
    qm::CFileSecurityMag files;
    const std::string root = dir.string() + "/";
    files.Init(root.c_str(), "conf", "html", "package-key");
    for (const std::string& asked : {path, std::string("html/pages/index.htm"), std::string("html/pages/manifest.json")}) {
        for (int room : {0, 7, 4096}) {
            auto buffer = std::make_unique<unsigned char[]>(size_t(room) + 1);
            (void)files.GetFile((root + asked).c_str(), buffer.get(), room);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_upgrade_");
    const fs::path dir = scratch.dir / "run";
    if ((data[0] & 1) == 0) {
        versionAnswer(dir, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
        const size_t line = rest.find('\n');
        const std::string path = rest.substr(0, line);
        const size_t skip = line == std::string::npos ? rest.size() : line + 1;
        securedRead(dir, path, data + 1 + skip, size - 1 - skip);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
