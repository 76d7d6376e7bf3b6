// qor-resgen: assembles the application bundle from resources/ — the shipped files copied as they
// are, the pictures of images/manifest.tsv drawn into the image package "qorBundle.bundle.zip",
// and home/ packed into "home.zip". Packages are written with fixed entry order and times, so the
// same sources give the same bytes.
//
//   qor-resgen <resources folder> <bundle folder>

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    std::string name, shape, label;
    int width = 0, height = 0;
    uint32_t fill = 0, border = 0, textColour = 0;
    bool hasBorder = false;
    double fontSize = 12, textTop = -1;
};

cg::Color colour(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!line.empty() && line.back() == sep) parts.emplace_back();
    return parts;
}

bool readManifest(const fs::path& path, std::vector<Picture>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split(line, '\t');
        if (f.size() < 9) {
            std::fprintf(stderr, "qor-resgen: bad manifest line: %s\n", line.c_str());
            return false;
        }
        Picture p;
        p.name = f[0];
        p.width = std::stoi(f[1]);
        p.height = std::stoi(f[2]);
        p.shape = f[3];
        p.fill = static_cast<uint32_t>(std::stoul(f[4], nullptr, 16));
        p.hasBorder = f[5] != "-";
        if (p.hasBorder) p.border = static_cast<uint32_t>(std::stoul(f[5], nullptr, 16));
        p.textColour = static_cast<uint32_t>(std::stoul(f[6], nullptr, 16));
        p.fontSize = std::stod(f[7]);
        p.textTop = std::stod(f[8]);
        p.label = f.size() > 9 ? f[9] : "";
        out.push_back(p);
    }
    return true;
}

void roundedRect(cg::Context& ctx, const cg::Rect& r, double radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    radius = std::min({radius, w / 2, h / 2});
    ctx.beginPath();
    ctx.moveTo(x + radius, y);
    ctx.addLineTo(x + w - radius, y);
    ctx.addArc(x + w - radius, y + radius, radius, -M_PI / 2, 0, false);
    ctx.addLineTo(x + w, y + h - radius);
    ctx.addArc(x + w - radius, y + h - radius, radius, 0, M_PI / 2, false);
    ctx.addLineTo(x + radius, y + h);
    ctx.addArc(x + radius, y + h - radius, radius, M_PI / 2, M_PI, false);
    ctx.addLineTo(x, y + radius);
    ctx.addArc(x + radius, y + radius, radius, M_PI, 3 * M_PI / 2, false);
    ctx.closePath();
}

cg::Image draw(const Picture& p) {
    cg::BitmapContext ctx(p.width, p.height, 1, true);
    const cg::Rect all{0, 0, double(p.width), double(p.height)};
    const cg::Color fill = colour(p.fill);
    if (p.shape == "launch") {
        // A quiet vertical gradient with the broker's name and a subtitle.
        const cg::Color deep{fill.r * 0.45, fill.g * 0.45, fill.b * 0.45, 1};
        ctx.drawLinearGradient({{fill, deep}, {0, 1}}, {0, 0}, {0, double(p.height)});
        ctx.setFillColor(colour(0x33FFFFFF));
        ctx.fillRect({p.width * 0.5 - 160, p.textTop + p.fontSize * 1.6, 320, 2});
        ctx.setFillColor(colour(0xCCFFFFFF));
        ctx.drawText("移动证券交易终端", {0, p.textTop + p.fontSize * 1.9, double(p.width), 40},
                     cg::Font{"System", p.fontSize * 0.42, false}, cg::TextAlignment::Center);
    } else if (p.shape == "panel") {
        ctx.setFillColor(fill);
        roundedRect(ctx, all, 14);
        ctx.fillPath();
        ctx.setFillColor(colour(p.border));
        ctx.fillRect({0, 0, double(p.width), 8});
    } else if (p.shape == "circle") {
        ctx.setFillColor(fill);
        ctx.fillEllipseInRect({2, 2, p.width - 4.0, p.height - 4.0});
    } else if (p.shape == "round") {
        ctx.setFillColor(fill);
        roundedRect(ctx, all, std::min(p.height / 4.0, 8.0));
        ctx.fillPath();
    } else {
        ctx.setFillColor(fill);
        ctx.fillRect(all);
    }
    if (p.hasBorder && p.shape != "panel") {
        ctx.setStrokeColor(colour(p.border));
        ctx.setLineWidth(1.5);
        if (p.shape == "circle")
            ctx.strokeEllipseInRect({2, 2, p.width - 4.0, p.height - 4.0});
        else {
            roundedRect(ctx, {0.75, 0.75, p.width - 1.5, p.height - 1.5}, std::min(p.height / 4.0, 8.0));
            ctx.strokePath();
        }
    }
    if (!p.label.empty()) {
        const double lineHeight = p.fontSize * 1.25;
        const double top = p.textTop >= 0 ? p.textTop : (p.height - lineHeight) / 2;
        ctx.setFillColor(colour(p.textColour));
        ctx.drawText(p.label, {0, top, double(p.width), lineHeight}, cg::Font{"System", p.fontSize, true},
                     cg::TextAlignment::Center);
    }
    return ctx.makeImage(p.name);
}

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

    std::vector<Picture> pictures;
    if (!readManifest(resources / "images" / "manifest.tsv", pictures)) return 1;
    {
        const fs::path tmp = out / ".picture.png";
        Zip zip(out / "qorBundle.bundle.zip.tmp");
        if (!zip.ok()) return 1;
        for (const Picture& p : pictures) {
            if (!draw(p).savePNG(tmp.string()) || !zip.add("qorBundle.bundle/" + p.name, readAll(tmp))) {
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
    }
    fs::rename(out / "home.zip.tmp", out / "home.zip");
    return 0;
}
