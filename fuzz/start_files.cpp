// The files read at start, on arbitrary bytes. The first byte of the input chooses the reader (its
// value modulo 4); the rest is the file:
//   0: the system's resolver configuration, for its name servers;
//   1: an XML document read as events (each element, attribute and text handed over);
//   2: the trade pages' package the application ships (mobile_wt.zip), as the trade page view
//      takes it after a trade login: unpacked into the broker's page folder when its digest
//      changed, kept out when it cannot be opened, holds no index page or cannot be unpacked;
//   3: the image package the application ships (qorBundle.bundle.zip), as the launch unpacks it
//      under the cache root until its marker image loads (unpacked again over what is there, what
//      stands in an image's place removed first, at most three times).
// Nothing may crash, read outside what it was given or write outside the page folder or the cache
// root: the target stops when a file appears anywhere else in its folder.
//
// The page view and the images run on the screen test kit (virtual time, a key window), set up on
// first use; each input gets a fresh view, session state and page folder, or an empty cache root
// and image cache.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/localCache.h"
#include "Classes/Shell/ZezoForQORAppDelegate.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "fuzz/ScreenRuns.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/XMLEventParser.h"
#include "platform/sys/Resolver.h"
#include "platform/testkit/FakeURLLoader.h"

// Named, as the replay program compiles several targets into one file.
namespace start_files_fuzz {

namespace fs = std::filesystem;

class Start : public fuzz_screens::Runner {
public:
    Start() : bundle(fs::path(tempDir()) / "bundle") {
        fs::create_directories(bundle);
        ns::Bundle::main().setResourcePath(bundle.string());
    }

    void Pages(std::string_view package) {
        Fresh();
        Put("mobile_wt.zip", package);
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
        fs::remove_all(folder, ignored);
    }

    void Images(std::string_view package) {
        const fs::path root = ZezoForQORAppDelegate::cacheRoot();
        Put("qorBundle.bundle.zip", package);
        // The launch has made the cache root before it unpacks.
        fs::create_directories(root);
        const std::set<fs::path> before = FilesOutside(root);
        QorNSExtendedData::ReleaseDict();
        (void)ZezoForQORAppDelegate::unpackImageBundle();
        QorNSExtendedData::ReleaseDict();
        for (const fs::path& path : FilesOutside(root))
            if (!before.contains(path)) {
                std::fprintf(stderr, "start_files: the image package wrote %s\n", path.c_str());
                std::abort();
            }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

private:
    void Put(const char* name, std::string_view bytes) {
        std::ofstream(bundle / name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Every path in the runner's folder but those beneath `inside`.
    std::set<fs::path> FilesOutside(const fs::path& inside) const {
        std::set<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(tempDir(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->path() == inside) {
                it.disable_recursion_pending();
                continue;
            }
            found.insert(it->path());
        }
        return found;
    }

    fs::path bundle;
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
    if (size == 0 || size > (1u << 19)) return 0;  // the shipped image package is 282 KiB
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    static Start* start = nullptr;
    switch (data[0] % 4) {
        case 0: {
            for (const std::string& server : sys::parseNameServers(file))
                if (server.empty() || server.size() >= file.size()) std::abort();
            break;
        }
        case 1: Events(file); break;
        case 2:
            if (!start) start = fuzz_screens::Runner::Once<Start>();
            start->Pages(file);
            break;
        default:
            if (!start) start = fuzz_screens::Runner::Once<Start>();
            start->Images(file);
            break;
    }
    return 0;
}
