#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "platform/graphics/Context.h"
#include "tests/platform/graphics/IsolatedPaint.h"
#include "qor_test_scratch.h"

namespace cg {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

uint32_t argb(int a, int r, int g, int b) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

TEST(Recording, StrokesCarryTheirEffectiveState) {
    auto ctx = Context::makeRecording({100, 100});
    ctx->setStrokeColor(kRed);
    ctx->setLineWidth(0.6);
    const double dash[] = {2, 2};
    ctx->saveGState();
    ctx->setLineDash(0, dash, 2);
    ctx->setShouldAntialias(false);
    ctx->setAlpha(0.5);
    ctx->moveTo(0, 10);
    ctx->addLineTo(100, 10);
    ctx->strokePath();
    ctx->restoreGState();
    ctx->moveTo(0, 20);
    ctx->addLineTo(50, 20);
    ctx->strokePath();

    const auto strokes = ctx->recording()->strokes();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0]->dash.lengths, (std::vector<double>{2, 2}));
    EXPECT_FALSE(strokes[0]->antialias);
    EXPECT_DOUBLE_EQ(strokes[0]->alpha, 0.5);
    EXPECT_EQ(strokes[0]->path.points(), (std::vector<Point>{{0, 10}, {100, 10}}));
    // Restored: solid, antialiased, opaque; colour and width from before the save.
    EXPECT_TRUE(strokes[1]->dash.lengths.empty());
    EXPECT_TRUE(strokes[1]->antialias);
    EXPECT_DOUBLE_EQ(strokes[1]->alpha, 1);
    EXPECT_EQ(strokes[1]->color, kRed);
    EXPECT_DOUBLE_EQ(strokes[1]->width, 0.6);
    // Painting consumed the path.
    EXPECT_TRUE(ctx->isPathEmpty());
}

TEST(Recording, PathsAreInDeviceSpaceAndDrawModesSplit) {
    auto ctx = Context::makeRecording({100, 100});
    ctx->translateCTM(10, 20);
    ctx->addRect(Rect(0, 0, 5, 5));
    ctx->setFillColor(kBlue);
    ctx->drawPath(PathDrawingMode::EOFillStroke);
    const Recording& r = *ctx->recording();
    ASSERT_EQ(r.fills().size(), 1u);
    ASSERT_EQ(r.strokes().size(), 1u);
    EXPECT_EQ(r.fills()[0]->rule, FillRule::EvenOdd);
    EXPECT_EQ(r.fills()[0]->path.boundingBox(), Rect(10, 20, 5, 5));
    EXPECT_EQ(r.fills()[0]->color, kBlue);
    // Painting a rectangle leaves the current path alone.
    ctx->moveTo(0, 0);
    ctx->fillRect(Rect(0, 0, 1, 1));
    EXPECT_FALSE(ctx->isPathEmpty());
    EXPECT_EQ(ctx->pathCurrentPoint(), (Point{0, 0}));
}

TEST(Recording, ClipsAreRecordedAndAttached) {
    auto ctx = Context::makeRecording({100, 100});
    ctx->saveGState();
    ctx->clipToRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(ctx->clipBoundingBox(), Rect(10, 10, 20, 20));
    ctx->drawLinearGradient(Gradient{{kRed, kBlue}, {0, 1}}, {20, 10}, {20, 30});
    ctx->restoreGState();
    ctx->fillRect(Rect(0, 0, 1, 1));
    const Recording& r = *ctx->recording();
    ASSERT_EQ(r.clips().size(), 1u);
    ASSERT_EQ(r.gradients().size(), 1u);
    ASSERT_TRUE(r.gradients()[0]->clip);
    EXPECT_EQ(r.gradients()[0]->clip->size(), 1u);
    EXPECT_FALSE(r.fills()[0]->clip);
}

TEST(Recording, TextUsesTheFillColour) {
    auto ctx = Context::makeRecording({100, 100});
    ctx->setFillColor(kRed);
    drawText(*ctx, "浦发银行", Rect(0, 0, 80, 20), Font{"System", 15, false}, TextAlignment::Center);
    ASSERT_EQ(ctx->recording()->texts().size(), 1u);
    const rec::Text& t = *ctx->recording()->texts()[0];
    EXPECT_EQ(t.text, "浦发银行");
    EXPECT_EQ(t.color, kRed);
    EXPECT_EQ(t.alignment, TextAlignment::Center);
    EXPECT_EQ(ctx->recording()->textStrings(), (std::vector<std::string>{"浦发银行"}));
}

// A line far wider than the part painted (a running ticker in its strip) draws only the glyphs
// that reach into that part: each strip of it has the pixels the whole line has there.
TEST(Bitmap, AStripOfALongLineHasTheWholeLinesPixels) {
    ScopedMetrics pango(std::make_shared<PangoMetrics>());
    const Font font{"System", 15, false};
    std::string text;
    for (int i = 0; i < 12; ++i) text += "                       市场要闻 Shanghai 600000 " + std::to_string(i);
    const int width = static_cast<int>(std::ceil(metrics().advance(text, font)));
    BitmapContext whole(width, 24, 1, true);
    whole.setFillColor(kRed);
    whole.drawText(text, Point{0, 2}, font);
    const Image all = whole.makeImage();
    for (const int left : {0, 1003, width - 150}) {
        SCOPED_TRACE(left);
        BitmapContext strip(200, 24, 1, true);
        strip.translateCTM(-left, 0);
        strip.setFillColor(kRed);
        strip.drawText(text, Point{0, 2}, font);
        const Image part = strip.makeImage();
        int differing = 0, inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 200; ++x) {
                differing += part.pixel(x, y) != all.pixel(left + x, y);
                inked += part.pixel(x, y) != 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 0);
    }
}

TEST(Bitmap, StartsInCoreGraphicsOrientation) {
    BitmapContext up(10, 10);
    up.setFillColor(kRed);
    up.fillRect(Rect(0, 0, 10, 5));   // the lower half on screen
    const Image a = up.makeImage();
    EXPECT_EQ(a.pixel(5, 8), argb(255, 255, 0, 0));
    EXPECT_EQ(a.pixel(5, 1), 0u);

    BitmapContext flipped(10, 10, 2, true);
    flipped.setFillColor(kRed);
    flipped.fillRect(Rect(0, 0, 10, 5));
    const Image b = flipped.makeImage();
    EXPECT_EQ(b.width(), 20);
    EXPECT_EQ(b.pixel(10, 2), argb(255, 255, 0, 0));
    EXPECT_EQ(b.pixel(10, 18), 0u);
}

TEST(Bitmap, ImagesDrawFlippedInCoreGraphicsAndUprightInUIKit) {
    // A 1 x 2 image: red on top, blue below.
    const Image img(1, 2, {argb(255, 255, 0, 0), argb(255, 0, 0, 255)});
    BitmapContext ctx(1, 2, 1, true);   // y down, as in a view
    ctx.drawImage(Rect(0, 0, 1, 2), img);
    EXPECT_EQ(ctx.makeImage().pixel(0, 0), argb(255, 0, 0, 255));
    ctx.drawImageUpright(Rect(0, 0, 1, 2), img);
    EXPECT_EQ(ctx.makeImage().pixel(0, 0), argb(255, 255, 0, 0));
}

TEST(Bitmap, BlendClearAndMask) {
    BitmapContext ctx(4, 4, 1, true);
    ctx.setFillColor(Color{1, 0, 0, 1});
    ctx.fillRect(Rect(0, 0, 4, 4));
    // Colour blend keeps the red's luminosity with blue's hue: no longer pure red.
    ctx.setBlendMode(BlendMode::Color);
    ctx.setFillColor(kBlue);
    ctx.fillRect(Rect(0, 0, 2, 4));
    ctx.setBlendMode(BlendMode::Normal);
    ctx.clearRect(Rect(3, 3, 1, 1));
    const Image out = ctx.makeImage();
    EXPECT_NE(out.pixel(0, 0), argb(255, 255, 0, 0));
    EXPECT_GT(out.pixel(0, 0) & 0xff, 0u);
    EXPECT_EQ(out.pixel(2, 0), argb(255, 255, 0, 0));
    EXPECT_EQ(out.pixel(3, 3), 0u);

    // A mask whose left half is opaque lets paint through there only.
    BitmapContext masked(2, 1, 1, true);
    const Image mask(2, 1, {argb(255, 0, 0, 0), 0});
    masked.clipToMask(Rect(0, 0, 2, 1), mask);
    masked.setFillColor(kBlue);
    masked.fillRect(Rect(0, 0, 2, 1));
    EXPECT_EQ(masked.makeImage().pixel(0, 0), argb(255, 0, 0, 255));
    EXPECT_EQ(masked.makeImage().pixel(1, 0), 0u);
}

TEST(Bitmap, ReplayedRecordingMatchesDirectDrawing) {
    auto draw = [](Context& c) {
        c.setStrokeColor(kRed);
        c.setLineWidth(2);
        c.moveTo(2, 2);
        c.addLineTo(30, 18);
        c.strokePath();
        c.setFillColor(kBlue);
        c.fillEllipseInRect(Rect(20, 2, 8, 8));
    };
    BitmapContext direct(32, 20, 1, true);
    draw(direct);
    auto rec = Context::makeRecording({32, 20});
    draw(*rec);
    BitmapContext replayed(32, 20, 1, true);
    rec->recording()->replay(replayed);
    EXPECT_EQ(direct.makeImage().differenceTo(replayed.makeImage()), 0);
}

// Whatever one primitive sets up in cairo (dash, width, clip, antialiasing, blend, an image's own
// clip, a mask's group, the text engine) reaches no later primitive: painting them in one go gives
// the pixels of painting each alone.
TEST(Bitmap, NoPrimitiveLeavesStateToTheNext) {
    ScopedMetrics pango(std::make_shared<PangoMetrics>());
    const auto draw = [](Context& ctx) {
        const auto diagonal = [&](double y0, double y1) {
            ctx.moveTo(1, y0);
            ctx.addLineTo(95, y1);
            ctx.strokePath();
        };
        ctx.setStrokeColor(kRed);
        const double dash[] = {3, 2};
        ctx.setLineDash(1, dash, 2);
        ctx.setLineWidth(2.5);
        ctx.setLineCap(LineCap::Round);
        diagonal(2, 30);
        ctx.setLineDash(0, nullptr, 0);
        ctx.setLineWidth(1);
        ctx.setLineCap(LineCap::Butt);
        diagonal(4, 40);

        ctx.saveGState();
        ctx.clipToRect(Rect(10.5, 6.25, 40, 20.5));   // a clip off the pixel grid
        ctx.setShouldAntialias(false);
        ctx.setFillColor(kBlue);
        ctx.fillEllipseInRect(Rect(5, 5, 30, 30));
        ctx.setShouldAntialias(true);
        diagonal(8, 44);
        ctx.saveGState();
        ctx.addRect(Rect(20, 0, 40, 64));
        ctx.addRect(Rect(30, 10, 10, 10));
        ctx.eoClip();
        ctx.setAlpha(0.6);
        ctx.setFillColor(Color{0, 0.5, 0, 1});
        ctx.fillRect(Rect(0, 0, 96, 64));
        ctx.restoreGState();
        ctx.restoreGState();
        diagonal(12, 48);   // outside the clips again

        ctx.drawImage(Rect(60, 2, 6, 6), Image(1, 1, {argb(255, 0, 255, 0)}));
        diagonal(16, 52);   // the image's own clip is gone
        ctx.setFillColor(Color{0, 0, 0, 1});
        ctx.drawText("行情 Ag", Point{4, 40}, Font{"System", 13, false});
        diagonal(20, 56);

        ctx.saveGState();
        ctx.clipToMask(Rect(0, 0, 96, 64), Image(2, 1, {argb(255, 0, 0, 0), 0}));
        ctx.setFillColor(kBlue);
        ctx.fillRect(Rect(40, 30, 40, 20));
        ctx.restoreGState();
        ctx.setBlendMode(BlendMode::Multiply);
        ctx.setFillColor(Color{1, 1, 0, 1});
        ctx.fillRect(Rect(50, 20, 30, 30));
        ctx.setBlendMode(BlendMode::Normal);
        ctx.clearRect(Rect(70, 40, 8, 8));
        ctx.fillRect(Rect(74, 44, 8, 8));   // paints over what was cleared
        ctx.saveGState();
        ctx.clipToRect(Rect(0, 54, 96, 10));
        ctx.drawLinearGradient(Gradient{{kRed, Color{0, 0, 1, 0.3}}, {}}, Point{0, 0}, Point{96, 0});
        ctx.restoreGState();
        diagonal(24, 62);
    };
    // Painted straight from the state, and painted from the primitives as they are recorded.
    BitmapContext direct(96, 64, 1, true), recorded(96, 64, 1, true);
    recorded.enableRecording();
    draw(direct);
    draw(recorded);
    const Image alone = cgtest::paintEachAlone(*recorded.recording(), 96, 64);
    EXPECT_EQ(direct.makeImage().differenceTo(alone), 0);
    EXPECT_EQ(recorded.makeImage().differenceTo(alone), 0);
    EXPECT_NE(alone.pixel(74, 44) >> 24, 0u);
}

// A replay into a clipped part of a target skips what lies wholly outside the clip, and paints
// the same pixels inside it (a stroke's wide joins and a picture's edge included).
TEST(Bitmap, ReplayIntoAClipSkipsWhatLiesOutsideIt) {
    auto rec = Context::makeRecording({100, 40});
    rec->setStrokeColor(kRed);
    rec->setLineWidth(6);
    rec->moveTo(10, 30);
    rec->addLineTo(30, 10);
    rec->addLineTo(48, 30);   // a sharp miter that reaches above the path's box
    rec->strokePath();
    rec->setFillColor(kBlue);
    rec->fillRect(Rect(70, 5, 20, 20));
    rec->drawImage(Rect(52, 30, 8, 8), Image(1, 1, {argb(255, 0, 255, 0)}));

    auto into = Context::makeRecording({100, 40});
    into->clipToRect(Rect(0, 0, 50, 12));
    rec->recording()->replay(*into);
    EXPECT_EQ(into->recording()->strokes().size(), 1u);
    EXPECT_TRUE(into->recording()->fills().empty());
    EXPECT_TRUE(into->recording()->images().empty());

    BitmapContext whole(100, 40, 1, true), part(100, 40, 1, true);
    whole.clipToRect(Rect(0, 0, 50, 12));
    part.clipToRect(Rect(0, 0, 50, 12));
    for (const rec::Op& op : rec->recording()->ops()) whole.paint(op, whole.getCTM());
    rec->recording()->replay(part);
    EXPECT_EQ(whole.makeImage().differenceTo(part.makeImage()), 0);
}

TEST(Image, PngRoundTripAndBadFiles) {
    const std::string dir = qorTestScratch("cg_image");
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/cg_roundtrip.png";
    const Image img(2, 1, {argb(255, 10, 20, 30), argb(128, 64, 0, 0)}, "x");
    ASSERT_TRUE(img.savePNG(path));
    const std::optional<Image> back = Image::loadPNG(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->differenceTo(img, 1), 0);
    EXPECT_EQ(back->name(), "cg_roundtrip.png");

    EXPECT_FALSE(Image::loadPNG(dir + "/missing.png"));
    const std::string junk = dir + "/cg_junk.png";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("\x89PNG\r\n not really", f);
    std::fclose(f);
    EXPECT_FALSE(Image::loadPNG(junk));
    EXPECT_FALSE(Image().savePNG(dir + "/empty.png"));
    std::filesystem::remove_all(dir);
}

// An opened picture knows its size from the header and decodes its pixels when first read: the
// same pixels as an eager load, whether the file had alpha or not; a file damaged past its header
// reads as transparent of the header's size; a header out of bounds is refused at opening.
TEST(Image, OpenedPngDecodesOnFirstRead) {
    const std::string dir = qorTestScratch("cg_open");
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return dir + "/" + name;
    };
    // With alpha (decoded as ARGB32) and without (a file of RGB rows, decoded as RGB24).
    const Image withAlpha(2, 2, {argb(255, 10, 20, 30), argb(128, 64, 0, 0), 0, argb(255, 1, 2, 3)}, "a");
    const Image opaque(3, 1, {argb(255, 200, 100, 50), argb(255, 0, 0, 0), argb(255, 255, 255, 255)}, "o");
    ASSERT_TRUE(withAlpha.savePNG(dir + "/a.png"));
    {
        cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 1);
        cairo_surface_flush(rgb);
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(rgb));
        for (int x = 0; x < 3; ++x) row[x] = opaque.pixel(x, 0) & 0xffffffu;
        cairo_surface_mark_dirty(rgb);
        ASSERT_EQ(cairo_surface_write_to_png(rgb, (dir + "/o.png").c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(rgb);
    }
    for (const Image* img : {&withAlpha, &opaque}) {
        const std::string path = dir + "/" + img->name() + ".png";
        const std::optional<Image> opened = Image::openPNG(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->width(), img->width());
        EXPECT_EQ(opened->height(), img->height());
        EXPECT_EQ(opened->name(), img->name() + ".png");
        EXPECT_EQ(opened->differenceTo(*img, 1), 0) << img->name();
        EXPECT_EQ(opened->differenceTo(*Image::loadPNG(path), 0), 0);
    }

    // A valid header over damaged data: the header's size, transparent.
    std::string good;
    {
        std::FILE* f = std::fopen((dir + "/a.png").c_str(), "rb");
        char buf[4096];
        size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        good.assign(buf, n);
    }
    const std::optional<Image> damaged = Image::openPNG(write("damaged.png", good.substr(0, 33) + "broken"));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->width(), 2);
    EXPECT_EQ(damaged->pixel(1, 1), 0u);
    ASSERT_NE(damaged->pixels(), nullptr);

    // Refused at opening: missing, a folder, not a PNG, a zero or oversized side.
    auto header = [&](uint32_t w, uint32_t h) {
        std::string b = good.substr(0, 24);
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<char>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<char>(h >> (24 - 8 * i));
        }
        return b + good.substr(24);
    };
    EXPECT_FALSE(Image::openPNG(dir + "/missing.png"));
    EXPECT_FALSE(Image::openPNG(dir));
    EXPECT_FALSE(Image::openPNG(write("junk.png", "\x89PNG\r\n not really")));
    EXPECT_FALSE(Image::openPNG(write("zero.png", header(0, 5))));
    EXPECT_FALSE(Image::openPNG(write("wide.png", header(40000, 1))));
    EXPECT_FALSE(Image::openPNG(write("huge.png", header(30000, 30000))));
    std::filesystem::remove_all(dir);
}

// A picture drawn on first use: nothing is drawn until its pixels are read, then once for every
// copy; a drawing of the wrong size reads as transparent pixels of the promised size; a picture
// with no side or no drawing is the empty image.
TEST(Image, DrawnOnFirstUseDrawsOnceWhenRead) {
    int drawn = 0;
    const Image lazy = Image::drawnOnFirstUse(2, 1, [&] {
        ++drawn;
        return Image(2, 1, {argb(255, 1, 2, 3), argb(128, 4, 5, 6)});
    }, "thumb");
    const Image copy = lazy;
    EXPECT_EQ(lazy.width(), 2);
    EXPECT_EQ(lazy.name(), "thumb");
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(copy.pixel(1, 0), argb(128, 4, 5, 6));
    EXPECT_EQ(lazy.pixel(0, 0), argb(255, 1, 2, 3));
    EXPECT_EQ(drawn, 1);

    const Image misdrawn = Image::drawnOnFirstUse(3, 3, [] { return Image(1, 1, {argb(255, 9, 9, 9)}); });
    EXPECT_EQ(misdrawn.width(), 3);
    EXPECT_EQ(misdrawn.pixel(0, 0), 0u);
    EXPECT_EQ(misdrawn.pixel(2, 2), 0u);

    EXPECT_TRUE(Image::drawnOnFirstUse(0, 4, [] { return Image(); }).isEmpty());
    EXPECT_TRUE(Image::drawnOnFirstUse(4, 4, nullptr).isEmpty());
}

// A picture redrawn on every frame goes back into the memory of the one it replaces, without a
// copy, and never through an image someone else still holds.
TEST(Bitmap, DrawsIntoGivenMemoryAndReclaimsOnlyUnsharedPictures) {
    std::vector<uint32_t> storage(6, argb(255, 9, 9, 9));   // a reused buffer keeps what it held
    const uint32_t* memory = storage.data();
    BitmapContext ctx(3, 2, std::move(storage));
    ctx.setFillColor(kRed);
    ctx.fillRect(Rect(0, 0, 1, 2));   // the left column, y down
    Image drawn = ctx.takeImage("tile");
    EXPECT_EQ(drawn.pixels(), memory);
    EXPECT_EQ(drawn.name(), "tile");
    EXPECT_EQ(drawn.pixel(0, 1), argb(255, 255, 0, 0));
    EXPECT_EQ(drawn.pixel(2, 0), argb(255, 9, 9, 9));
    // Drawing after the pixels were handed over changes nothing in them.
    ctx.fillRect(Rect(0, 0, 3, 2));
    EXPECT_EQ(drawn.pixel(2, 0), argb(255, 9, 9, 9));
    EXPECT_TRUE(ctx.makeImage().isEmpty());

    const Image held = drawn;   // a copy elsewhere keeps its pixels
    EXPECT_TRUE(Image::reclaimPixels(std::move(drawn)).empty());
    EXPECT_EQ(drawn.pixel(0, 0), argb(255, 255, 0, 0));
    EXPECT_EQ(held.pixel(0, 0), argb(255, 255, 0, 0));

    Image only(2, 1, {argb(255, 1, 2, 3), 0});
    const uint32_t* onlyMemory = only.pixels();
    const std::vector<uint32_t> reclaimed = Image::reclaimPixels(std::move(only));
    ASSERT_EQ(reclaimed.size(), 2u);
    EXPECT_EQ(reclaimed.data(), onlyMemory);
    EXPECT_TRUE(only.isEmpty());
    // Pictures drawn or decoded on first use are not plain buffers.
    EXPECT_TRUE(Image::reclaimPixels(Image::drawnOnFirstUse(1, 1, [] { return Image(1, 1, {0u}); })).empty());
    EXPECT_TRUE(Image::reclaimPixels(Image()).empty());
}

// Two drawings paint alike only when every primitive and setting matches; pictures by identity.
TEST(Recording, PaintsAsComparesEveryPrimitiveAndSetting) {
    const Image picture(1, 1, {argb(255, 1, 2, 3)});
    struct Change {
        const char* what;
        Color color = kRed;
        double width = 1;
        double clipWidth = 8;
        Image image;
        const char* text = "10.25";
        bool extra = false;
    };
    const auto record = [&](const Change& c) {
        auto ctx = Context::makeRecording({20, 20});
        ctx->clipToRect(Rect(0, 0, c.clipWidth, 8));
        ctx->setStrokeColor(c.color);
        ctx->setLineWidth(c.width);
        ctx->moveTo(1, 1);
        ctx->addLineTo(7, 5);
        ctx->strokePath();
        ctx->drawImage(Rect(2, 2, 1, 1), c.image);
        ctx->drawText(c.text, Point{0, 10}, Font{});
        if (c.extra) ctx->fillRect(Rect(0, 0, 1, 1));
        return std::move(*ctx->recording());
    };
    const Recording base = record({"base", kRed, 1, 8, picture});
    EXPECT_TRUE(base.paintsAs(record({"same", kRed, 1, 8, picture})));
    for (const Change& c : {Change{"colour", kBlue, 1, 8, picture}, Change{"width", kRed, 2, 8, picture},
                            Change{"clip", kRed, 1, 9, picture},
                            Change{"another picture alike", kRed, 1, 8, Image(1, 1, {argb(255, 1, 2, 3)})},
                            Change{"text", kRed, 1, 8, picture, "10.26"},
                            Change{"one more primitive", kRed, 1, 8, picture, "10.25", true}})
        EXPECT_FALSE(base.paintsAs(record(c))) << c.what;
}

TEST(Bitmap, ChineseTextPaintsGlyphs) {
    ScopedMetrics scoped(std::make_shared<PangoMetrics>());
    BitmapContext ctx(80, 24, 1, true);
    ctx.setFillColor(Color{0, 0, 0, 1});
    ctx.drawText("行情交易", Rect(0, 0, 80, 24), Font{"System", 17, false});
    const Image img = ctx.makeImage();
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) inked += (img.pixel(x, y) >> 24) > 128;
    // Four ideographs of 17 points cover a good share of their boxes; tofu boxes or nothing would not.
    EXPECT_GT(inked, 150);
    EXPECT_LT(inked, 80 * 24 / 2);
}

}  // namespace
}  // namespace cg
