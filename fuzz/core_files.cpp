// The files the core reads at each start, on arbitrary bytes, each reader given the same bytes: a
// JSON configuration file (syscfg.json and the files shaped like it) read through the configuration
// object, with the best-host list, the short links' settings and the quote rights read from it as
// the core reads them; the breed alias file and the traditional-character dictionary of the home;
// a view's list of stocks to subscribe, as the screens hand it to the maintenance service; and the
// option area of a login request the account service kept, its items read back as a login asks.
// Reads, a write and a text round trip must neither crash nor hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "SessionManager/Core/CBestHostList.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/Services/HQRightRules.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "SessionManager/SessionMgrBridge/MarketTables.h"
#include "fuzz/FuzzInputs.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"

namespace core_files_fuzz {

namespace fs = std::filesystem;

void HomeFiles(const uint8_t* data, size_t size) {
    static const fuzz_inputs::ScratchFolder home("qor_fuzz_home_");
    fs::create_directories(home.dir / "config");
    const fs::path breeds = home.dir / "config" / "breedtypemap.ini";
    const fs::path written = fuzz_inputs::ScratchFile("ini", data, size);
    std::error_code ec;
    fs::rename(written, breeds, ec);
    qor::mobile::BreedTypeMap table;
    qor::mobile::LoadBreedTypeMap(table, home.dir.string());
    (void)qor::mobile::BreedTypeMapLookup(table, "SHA");

    // The dictionary is read once a process; each input is a first start.
    market_tables::ResetJTFTDictForTesting();
    market_tables::LoadJTFTDict(breeds.string());
    (void)market_tables::JTFTEntry(0xB0A1);
    market_tables::ResetJTFTDictForTesting();
    fs::remove(breeds, ec);
}

void ViewStocks(const std::string& text) {
    using namespace quote_test;
    TimerCore core;
    core.system = service_test::MemoryCfg(R"({"Public":{"UseHQDataMaintain":1},"HQ":{"HQMaintainMode":2}})");
    DrainSession session;
    service_test::FakeClient client(&session);
    qm::CHQDataMaintainSvr service(&client, &core, std::make_shared<FakeClock>());
    for (const char* view : {"GGVIEW1", "MaintainData", "ZXGVIEW"}) service.SetValue("MoreSubscribeStock", view, text.c_str());
    service.SendMoreSubscribe(1);
}

}  // namespace core_files_fuzz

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

        (void)qor::mobile::CMoreLinkSvc::ReadConfig(&cfg);

        cfg.SetString("Public", "Touched", "1", -1, 0);
        std::string text = cfg.ToText();
        cfg.LoadFromText(text.c_str());
    }
    std::error_code ec;
    fs::remove(file, ec);

    const std::string text(reinterpret_cast<const char*>(data), size);
    qor::mobile::HQRightRules rights;
    if (rights.Load(text.data(), text.size())) {
        // The rules read against requests of each target, as the quote session checks them.
        std::string request(28, '\0');   // set code at 2, code at 4
        request[2] = 1;
        request.replace(4, 6, "600000");
        rights.SetHQRight(1);
        for (int target : {0, 1, 3, 4})
            for (int reqNo : {4650, 4651, 4679}) (void)rights.Check(target, reqNo, request.data(), request.size(), "CN");
    }
    core_files_fuzz::HomeFiles(data, size);
    core_files_fuzz::ViewStocks(text);
    (void)SessionMgrBridge::TPSerItems(text);
    (void)SessionMgrBridge::TPSer2Items(text);
    return 0;
}
