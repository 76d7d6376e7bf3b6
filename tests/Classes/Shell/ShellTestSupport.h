#pragma once
// Fixtures shared by the shell's tests: zip packages, small PNG files and a bundle with the image
// package, the home package and the disclaimer text.

#include <minizip/zip.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Image.h"
#include "platform/testkit/UiHarness.h"

namespace shelltest {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline bool writeZip(const std::string& path, const Entries& entries) {
    zipFile z = zipOpen64(path.c_str(), 0);
    if (!z) return false;
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(z);
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

// Every file beneath `root` as an entry named `prefix` and its path there; `edit(name, bytes)`
// may change an entry's bytes.
template <class Edit>
Entries folderEntries(const std::filesystem::path& root, const std::string& prefix, Edit edit) {
    namespace fs = std::filesystem;
    Entries entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string name = prefix + fs::relative(entry.path(), root).generic_string();
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        edit(name, bytes);
        entries.emplace_back(name, std::move(bytes));
    }
    return entries;
}

// The trade page package as qor-resgen packs it: resources/web/mobile_wt under "mobile_wt/".
inline Entries shippedPagePackage() {
    return folderEntries(std::filesystem::path(QOR_SOURCE_DIR) / "resources/web/mobile_wt", "mobile_wt/",
                         [](const std::string&, std::string&) {});
}

// A home package's entries with its engine configuration ("home/syscfg/taapi.xml") pointed at the
// live ports of `broker` (a qor::peers::SandboxBroker), from the files beneath `root`.
template <class Broker>
Entries homePointedAt(const Broker& broker, const std::filesystem::path& root, const std::string& prefix) {
    return folderEntries(root, prefix, [&broker](const std::string& name, std::string& bytes) {
        if (name == "home/syscfg/taapi.xml") bytes = broker.pointEngineConfig(bytes);
    });
}

// The bytes of a one-colour PNG of `width` × `height` pixels.
inline std::string pngBytes(int width, int height, uint32_t argb) {
    // Tests run as parallel processes: each writes its own file.
    static int counter = 0;
    const std::string path =
        ::testing::TempDir() + "/shelltest_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".png";
    cg::Image(width, height, std::vector<uint32_t>(size_t(width) * height, argb)).savePNG(path);
    std::string bytes = ns::readFile(path).value_or("");
    std::remove(path.c_str());
    return bytes;
}

class ShellFixture : public ui::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        QorNSExtendedData::ReleaseDict();
    }
    void TearDown() override {
        QorNSExtendedData::ReleaseDict();
        UiFixture::TearDown();
    }
    // A bundle whose image package holds `images` (close.png among them unless `withClose` is
    // false), a home package and the disclaimer text.
    std::string makeShellBundle(bool withClose = true, const std::string& shortVersion = "3.09",
                                const std::string& build = "1", Entries extra = {}) {
        Entries images = {{"openball.png", pngBytes(25, 26, 0xFFFFCC00u)}, {"mzsm.png", pngBytes(710, 559, 0xFFF0F0F0u)}};
        if (withClose) images.push_back({"close.png", pngBytes(4, 4, 0xFF000000u)});
        const std::string dir = makeBundle(std::move(extra), shortVersion, build);
        // The package holds its folder, so that it unpacks into the cache root as qorBundle.bundle.
        for (auto& entry : images) entry.first = "qorBundle.bundle/" + entry.first;
        writeZip(dir + "/qorBundle.bundle.zip", images);
        writeZip(dir + "/home.zip", {{"home/syscfg/qscfg.ini", "[QS]\nQSJC=VESK\n"},
                                     {"home/user/customsetting.plist", "<plist><dict/></plist>"}});
        ns::atomicWrite(dir + "/mzsm.txt", "\xEF\xBB\xBF免责声明：行情仅供参考。");
        return dir;
    }
};

}  // namespace shelltest
