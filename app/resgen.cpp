// qor-resgen: assembles the application bundle from resources/ — the shipped files copied as they
// are (the broker's product list converted to the encoding its reader expects), the pictures of images/manifest.tsv drawn into the image package "qorBundle.bundle.zip",
// home/ packed into "home.zip" and the trade pages of web/mobile_wt into "mobile_wt.zip". Packages
// are written with fixed entry order and times, so the same sources give the same bytes.
//
//   qor-resgen <resources folder> <bundle folder>

#include <iconv.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ManifestPictures.h"
#include "platform/graphics/Image.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Zip {
public:
    explicit Zip(const fs::path& path) : z_(zipOpen64(path.c_str(), 0)) {}
    ~Zip() {
        if (z_) zipClose(z_, nullptr);
    }
    bool ok() const { return z_ != nullptr; }
    bool add(const std::string& name, const std::string& bytes) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2026;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip64(z_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0) != ZIP_OK)
            return false;
        const bool written = zipWriteInFileInZip(z_, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        return zipCloseFileInZip(z_) == ZIP_OK && written;
    }

private:
    zipFile z_;
};

bool copyFlat(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return !ec;
}

// UTF-8 text in another encoding; nothing when a character has no form there, so a product name the
// reader could not decode never ships.
std::optional<std::string> fromUtf8(const std::string& text, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* to = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Files kept as UTF-8 in git that their reader takes in another encoding, under the reader's name.
struct Converted {
    const char* source;   // in broker/
    const char* target;   // in the bundle
    const char* encoding;
};
// The hub seeds its patch folder with "code2name.ini" and reads it as GB18030.
constexpr Converted kConverted[] = {{"code2name.txt", "code2name.ini", "GB18030"}};

bool convertBrokerFiles(const fs::path& broker, const fs::path& out) {
    for (const Converted& c : kConverted) {
        const auto text = fromUtf8(readAll(broker / c.source), c.encoding);
        if (!text) {
            std::fprintf(stderr, "qor-resgen: %s has text %s cannot hold\n", c.source, c.encoding);
            return false;
        }
        std::ofstream(out / c.target, std::ios::binary) << *text;
        std::error_code ec;
        fs::remove(out / c.source, ec);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qor-resgen <resources folder> <bundle folder>\n");
        return 2;
    }
    const fs::path resources = argv[1], out = argv[2];
    fs::create_directories(out);
    for (const char* folder : {"bundle", "broker", "text"})
        if (!copyFlat(resources / folder, out)) {
            std::fprintf(stderr, "qor-resgen: cannot copy %s\n", folder);
            return 1;
        }
    if (!convertBrokerFiles(resources / "broker", out)) return 1;

    std::vector<pictures::Picture> pictures;
    if (!pictures::readManifest((resources / "images" / "manifest.tsv").string(), pictures)) return 1;
    {
        const fs::path tmp = out / ".picture.png";
        Zip zip(out / "qorBundle.bundle.zip.tmp");
        if (!zip.ok()) return 1;
        for (const pictures::Picture& p : pictures) {
            if (!pictures::draw(p).savePNG(tmp.string()) || !zip.add("qorBundle.bundle/" + p.name, readAll(tmp))) {
                std::fprintf(stderr, "qor-resgen: cannot draw %s\n", p.name.c_str());
                return 1;
            }
        }
        fs::remove(tmp);
    }
    fs::rename(out / "qorBundle.bundle.zip.tmp", out / "qorBundle.bundle.zip");

    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(resources / "home"))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        Zip zip(out / "home.zip.tmp");
        if (!zip.ok()) return 1;
        for (const fs::path& f : files)
            if (!zip.add("home/" + fs::relative(f, resources / "home").generic_string(), readAll(f))) return 1;
        // The core reads the broker's trading sessions from its own "syscfg/": the one shipped file.
        if (!zip.add("home/syscfg/timecfg.ini", readAll(resources / "broker" / "timecfg.ini"))) return 1;
    }
    fs::rename(out / "home.zip.tmp", out / "home.zip");

    // The trade pages: web/mobile_wt packed into "mobile_wt.zip" under "mobile_wt/".
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(resources / "web" / "mobile_wt"))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        Zip zip(out / "mobile_wt.zip.tmp");
        if (!zip.ok()) return 1;
        for (const fs::path& f : files)
            if (!zip.add("mobile_wt/" + fs::relative(f, resources / "web" / "mobile_wt").generic_string(), readAll(f)))
                return 1;
    }
    fs::rename(out / "mobile_wt.zip.tmp", out / "mobile_wt.zip");
    return 0;
}
