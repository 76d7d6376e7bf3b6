/*
 * Checks colours, fonts, text measuring, drawing and image loading without a UI fixture. Text is
 * measured under fixed metrics to give exact sizes, and drawn into a recording context that can be
 * read back. The image test writes a real PNG to a scratch folder and loads it by path and by
 * bundle name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Image.h"
#include "qor_test_scratch.h"

namespace ui {
namespace {

TEST(Color, NamedColoursAndEquality) {
    EXPECT_EQ(Color::red(), Color(1, 0, 0, 1));
    EXPECT_EQ(Color::gray(), Color::white(0.5));
    EXPECT_EQ(Color::clear().alpha(), 0);
    EXPECT_EQ(Color::darkGray().r(), 1.0 / 3);
    EXPECT_NE(Color::green(), Color(0, 192.0 / 255, 0));
    EXPECT_EQ(Color::blue().withAlphaComponent(0.5).cgColor(), (cg::Color{0, 0, 1, 0.5}));
}

TEST(Font, KnownFamiliesAndSystemFonts) {
    EXPECT_DOUBLE_EQ(Font::systemFontSize(), 14);
    // A default-constructed font is 17 points, which is not the 14 reported as the system font
    // size.
    EXPECT_EQ(Font().pointSize(), 17);
    ASSERT_TRUE(Font::named("Arial", 17));
    EXPECT_TRUE(Font::named("Helvetica-Bold", 12)->isBold());
    // An unknown family gives an empty result and not a substitute font.
    EXPECT_FALSE(Font::named("NoSuchFamily", 12));
    EXPECT_TRUE(Font::boldSystemFont(20).isBold());
}

TEST(Font, MeasuringRoundsUpUnderTheActiveMetric) {
    cg::ScopedMetrics fixed(std::make_shared<cg::FixedMetrics>());
    const Font f = Font::systemFont(15);
    // At 15 points a Latin letter is 7.5 wide and an ideograph 15, so 7.5 + 7.5 + 15 = 30; a line
    // is 18 high.
    EXPECT_EQ(sizeWithFont("ab中", f), (cg::Size{30, 18}));
    EXPECT_EQ(sizeWithFont("a", Font::systemFont(15)), (cg::Size{8, 18}));   // 7.5 rounds up
    // Wrapped in 30 points: three lines of two ideographs... cut to the two lines that fit 40.
    EXPECT_EQ(sizeWithFont("中国平安银行", f, {30, 1000}), (cg::Size{30, 54}));
    // Three lines of 18 make 54, but a height of 40 holds only two whole lines, hence 36.
    EXPECT_EQ(sizeWithFont("中国平安银行", f, {30, 40}), (cg::Size{30, 36}));
}

TEST(Font, DrawingNeedsACurrentContext) {
    drawInRect("无处可画", cg::Rect(0, 0, 10, 10), Font());   // no context: nothing, no crash
    auto rec = cg::Context::makeRecording({100, 100});
    {
        // The context is current until this object leaves the block; the null check afterwards
        // relies on that.
        ScopedContext scoped(*rec);
        rec->setFillColor(Color::red().cgColor());
        drawAtPoint("价格", {1, 2}, Font::systemFont(12));
    }
    EXPECT_EQ(currentContext(), nullptr);
    // The text drawn before the scope left no trace here.
    ASSERT_EQ(rec->recording()->texts().size(), 1u);
    EXPECT_TRUE(rec->recording()->texts()[0]->atPoint);
    EXPECT_EQ(rec->recording()->texts()[0]->color, Color::red().cgColor());
}

TEST(Image, ContentsOfFileAndScale) {
    const std::string dir = qorTestScratch("ui_image");
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/ui_icon@2x.png";
    ASSERT_TRUE(cg::Image(4, 2, std::vector<uint32_t>(8, 0xff00ff00u)).savePNG(path));
    ImageRef img = Image::contentsOfFile(path);
    ASSERT_TRUE(img);
    // The @2x suffix sets the scale, so 4 x 2 pixels measure 2 x 1 points.
    EXPECT_EQ(img->scale(), 2);
    EXPECT_EQ(img->size(), (cg::Size{2, 1}));
    EXPECT_FALSE(Image::contentsOfFile(dir + "/none.png"));
    // The main bundle is shared by the whole process, so its path is set back before the folder is
    // deleted.
    ns::Bundle::main().setResourcePath(dir);
    EXPECT_TRUE(Image::named("ui_icon"));
    EXPECT_FALSE(Image::named("../ui_icon"));
    ns::Bundle::main().setResourcePath("");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(img->withRenderingMode(Image::RenderingMode::AlwaysTemplate)->renderingMode(),
              Image::RenderingMode::AlwaysTemplate);
}

}  // namespace
}  // namespace ui
