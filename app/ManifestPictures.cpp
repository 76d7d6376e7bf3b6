/*
 * Turns a tab-separated list into pictures: readManifest fills one record per line, and draw
 * paints a record into a bitmap and returns it as an image under the record's name. Painting goes
 * from back to front: the shape's body, then its border, then the label. No state is kept between
 * pictures.
 */
#include "app/ManifestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/graphics/Context.h"

namespace pictures {

namespace {

// The top byte is the alpha: 0x33FFFFFF becomes white at 51 / 255 = 0.2.
cg::Color colour(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline reports no empty field after a final separator, so "a", tab, "b", tab would give two
    // parts; this adds the third.
    if (!line.empty() && line.back() == sep) parts.emplace_back();
    return parts;
}

}  // namespace

// Appends to `out` without clearing it; after a bad line the pictures read before it remain there.
bool readManifest(const std::string& path, std::vector<Picture>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split(line, '\t');
        // Nine fields are required; the label is the tenth and may be left out.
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
        // "-" stands for no border and must be caught before the hexadecimal conversion, which
        // would throw on it.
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

// Only builds the path; the caller fills or strokes it.
static void roundedRect(cg::Context& ctx, const cg::Rect& r, double radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Corners may not overlap: a radius of 14 in a 100 by 20 rectangle becomes 10.
    radius = std::min({radius, w / 2, h / 2});
    ctx.beginPath();
    ctx.moveTo(x + radius, y);
    ctx.addLineTo(x + w - radius, y);
    // y grows downwards, so -M_PI / 2 is the top of the circle; each arc starts where the line
    // before it ended.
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
        // The rule and the subtitle hang from the label's position: with textTop 200 and fontSize
        // 40 they start at 264 and 276.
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
        // The inset of 2 leaves room for the border, which reaches 0.75 outside the ellipse.
        ctx.fillEllipseInRect({2, 2, p.width - 4.0, p.height - 4.0});
    } else if (p.shape == "round") {
        ctx.setFillColor(fill);
        // A height of 24 gives a radius of 6; from 32 upwards it stays 8.
        roundedRect(ctx, all, std::min(p.height / 4.0, 8.0));
        ctx.fillPath();
    } else {
        ctx.setFillColor(fill);
        ctx.fillRect(all);
    }
    // A panel has already spent its border colour on the band along its top.
    if (p.hasBorder && p.shape != "panel") {
        ctx.setStrokeColor(colour(p.border));
        ctx.setLineWidth(1.5);
        if (p.shape == "circle")
            ctx.strokeEllipseInRect({2, 2, p.width - 4.0, p.height - 4.0});
        else {
            // Inset by half the line width, so that the stroke's outer edge meets the picture's
            // edge instead of being cut.
            roundedRect(ctx, {0.75, 0.75, p.width - 1.5, p.height - 1.5}, std::min(p.height / 4.0, 8.0));
            ctx.strokePath();
        }
    }
    if (!p.label.empty()) {
        const double lineHeight = p.fontSize * 1.25;
        // A negative textTop centres the label: height 44 and fontSize 16 give a line of 20
        // starting at 12.
        const double top = p.textTop >= 0 ? p.textTop : (p.height - lineHeight) / 2;
        ctx.setFillColor(colour(p.textColour));
        ctx.drawText(p.label, {0, top, double(p.width), lineHeight}, cg::Font{"System", p.fontSize, true},
                     cg::TextAlignment::Center);
    }
    return ctx.makeImage(p.name);
}

}  // namespace pictures
