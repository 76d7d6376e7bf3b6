// The files read at start, on arbitrary bytes. The first byte of the input chooses the reader (its
// value modulo 3); the rest is the file:
//   0: the system's resolver configuration, for its name servers;
//   1: an XML document read as events (each element, attribute and text handed over);
//   2: the trade pages' package the application ships (mobile_wt.zip), as the trade page view
//      takes it after a trade login: unpacked into the broker's page folder when its digest
//      changed, kept out when it cannot be opened, holds no index page or cannot be unpacked.
// Nothing may crash, read outside what it was given or write outside the page folder.
//
// The page view runs on the screen test kit (virtual time, a key window), set up on first use; each
// input gets a fresh view, session state and page folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/localCache.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "fuzz/ScreenRuns.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/XMLEventParser.h"
#include "platform/sys/Resolver.h"
#include "platform/testkit/FakeURLLoader.h"

// Named, as the replay program compiles several targets into one file.
namespace start_files_fuzz {

class PageView : public fuzz_screens::Runner {
public:
    PageView() : bundle(std::filesystem::path(tempDir()) / "bundle") {
        std::filesystem::create_directories(bundle);
        ns::Bundle::main().setResourcePath(bundle.string());
    }

    void Run(std::string_view package) {
        Fresh();
        std::ofstream(bundle / "mobile_wt.zip", std::ios::binary | std::ios::trunc)
            .write(package.data(), static_cast<std::streamsize>(package.size()));
        // A broker whose pages live in their folder, as the trade page tests set it up.
        ClientInfo& client = *hub->clientinfos;
        client.qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
        auto broker = std::make_shared<JyConfig>();
        broker->qsjc = "VESK";
        client.qsconfigs->jyconfigs.push_back(broker);
        client.caches = std::make_shared<localCache>();
        client.caches->initloginInfo("VESK");
        hub->tradeLoginFlag = true;
        const std::string folder = RIvoduWebView::packageFolder("VESK");
        auto view = RIvoduWebView::make(cg::Rect(0, 0, 700, 600), true);
        view->eGetData = hub;
        view->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(view);
        window->addSubview(view);
        view->loadHtml(0);
        Settle();
        view->closePages();
        view->removeFromSuperview();
        view.reset();
        hub->tradeLoginFlag = false;
        Finish(2);
        // The next input unpacks into an empty folder.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    std::filesystem::path bundle;
    ns::test::FakeURLLoader::Scope noNetwork;
};

void Events(std::string_view text) {
    ns::XMLEventParser parser(text);
    size_t seen = 0;
    parser.startElement = [&seen](const std::string& name, const ns::XMLEventParser::Attributes& attributes) {
        seen += name.size();
        for (const auto& [key, value] : attributes) seen += key.size() + value.size();
    };
    parser.characters = [&seen](const std::string& text) { seen += text.size(); };
    parser.endElement = [&seen](const std::string& name) { seen += name.size(); };
    parser.parse();
}

}  // namespace start_files_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace start_files_fuzz;
    if (size == 0 || size > (1u << 18)) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            for (const std::string& server : sys::parseNameServers(file))
                if (server.empty() || server.size() >= file.size()) std::abort();
            break;
        }
        case 1: Events(file); break;
        default: {
            static PageView* pages = fuzz_screens::Runner::Once<PageView>();
            pages->Run(file);
            break;
        }
    }
    return 0;
}
