#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>

#include "platform/graphics/Font.h"
#include "platform/graphics/PangoText.h"

namespace cg {
namespace {

std::vector<std::string> texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& l : lines) out.push_back(l.text);
    return out;
}

TEST(FixedMetrics, AdvanceByCodePointClass) {
    FixedMetrics m;
    const Font f{"System", 20, false};
    EXPECT_DOUBLE_EQ(m.advance("abc", f), 30);
    EXPECT_DOUBLE_EQ(m.advance("中国", f), 40);
    EXPECT_DOUBLE_EQ(m.advance("A股", f), 30);
    EXPECT_DOUBLE_EQ(m.lineHeight(f), 24);
    EXPECT_DOUBLE_EQ(m.ascent(f), 18);
}

TEST(FixedMetrics, LayoutWrapsChineseAnywhereAndLatinAtSpaces) {
    FixedMetrics m;
    const Font f{"System", 10, false};
    struct Case {
        const char* text;
        double width;
        LineBreak mode;
        int maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"中国平安银行", 30, LineBreak::WordWrap, 0, {"中国平", "安银行"}},
        {"abc def ghi", 30, LineBreak::WordWrap, 0, {"abc", "def", "ghi"}},
        {"abc def", 70, LineBreak::WordWrap, 0, {"abc def"}},
        {"abcdefghij", 20, LineBreak::WordWrap, 0, {"abcd", "efgh", "ij"}},
        {"一\n二", 100, LineBreak::WordWrap, 0, {"一", "二"}},
        {"一\r二", 100, LineBreak::WordWrap, 0, {"一", "二"}},
        {"一\r\n二", 100, LineBreak::WordWrap, 0, {"一", "二"}},
        {"一\n\r二\r", 100, LineBreak::WordWrap, 0, {"一", "", "二", ""}},
        {"一\r二", 100, LineBreak::Clip, 1, {"一"}},
        {"中国平安银行", 30, LineBreak::TruncateTail, 1, {"中国…"}},
        {"中国平安银行", 30, LineBreak::TruncateHead, 1, {"…银行"}},
        {"中国平安银行", 30, LineBreak::Clip, 1, {"中国平安银行"}},
        {"中国平安银行招商", 30, LineBreak::TruncateTail, 2, {"中国平", "安银…"}},
        {"中国平安银行招商", 30, LineBreak::WordWrap, 2, {"中国平", "安银行"}},
        {"", 30, LineBreak::WordWrap, 0, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(m.layout(c.text, f, c.width, c.mode, c.maxLines)), c.lines) << c.text;
}

TEST(PangoMetrics, MeasuresThePinnedFontDeterministically) {
    ScopedMetrics scoped(std::make_shared<PangoMetrics>());
    const Font f{"System", 17, false};
    const double han = metrics().advance("中", f);
    EXPECT_NEAR(han, 17, 1.5);   // a CJK face: square ideographs
    EXPECT_DOUBLE_EQ(metrics().advance("中国", f), 2 * han);
    EXPECT_LT(metrics().advance("i", f), han);
    EXPECT_GT(metrics().advance("中", Font{"System", 34, false}), 1.9 * han);
    EXPECT_GT(metrics().lineHeight(f), 17);
    EXPECT_GT(metrics().ascent(f), 10);
}

// A line is measured without a layout, and a text of several lines through one; both must give
// a line the same width, whatever its scripts, marks, direction or fallback faces.
TEST(PangoMetrics, ALineMeasuresAloneAsInsideSeveralLines) {
    ScopedMetrics scoped(std::make_shared<PangoMetrics>());
    const char* lines[] = {"abc", "A股 +1,234.56万", "行情交易", "مرحبا abc", "abc مرحبا 123", "e\u0301 combining",
                           "สวัสดี", "😀 ✓", " 0%", "x\u200dy", "\uFFFD\uFFFD", "  "};
    for (const Font& f : {Font{"System", 15, false}, Font{"System", 16.5, true}})
        for (const char* line : lines) {
            const std::string text = line;
            EXPECT_DOUBLE_EQ(metrics().advance(text, f), metrics().advance(text + "\ni", f)) << text;
            EXPECT_DOUBLE_EQ(metrics().advance(text, f), metrics().advance("i\u2028" + text, f)) << text;
        }
    EXPECT_DOUBLE_EQ(metrics().advance("", Font{"System", 15, false}), 0);
}

// Damaged text is measured with a replacement character per bad byte, and Pango never sees it.
TEST(PangoMetrics, DamagedTextIsMeasuredQuietly) {
    ScopedMetrics scoped(std::make_shared<PangoMetrics>());
    const Font f{"System", 17, false};
    const double replacement = metrics().advance("\uFFFD", f);
    testing::internal::CaptureStderr();
    EXPECT_DOUBLE_EQ(metrics().advance("\xD6\xD0", f), 2 * replacement);  // GB18030 bytes
    EXPECT_DOUBLE_EQ(metrics().advance(std::string_view("a\0b", 3), f), metrics().advance("ab", f));
    EXPECT_DOUBLE_EQ(metrics().advance("\xE4\xB8", f), 2 * replacement);  // a cut character
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A screen redrawn while its figures change (a quote list refreshing, one account's lists after
// another's): what was shaped and measured for texts no longer shown goes, the screen's own lines
// are never shaped again.
TEST(PangoMetrics, TextsNoLongerShownGoWhileAScreensOwnLinesStay) {
    ScopedMetrics scoped(std::make_shared<PangoMetrics>());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 20);
    cairo_t* cr = cairo_create(surface);
    const Font f{"System", 15, false};
    const size_t shapedBefore = detail::pangoKeptTexts().linesShaped;
    constexpr int kOwnLines = 40, kFrames = 100, kNewPerFrame = 70;
    char text[64];
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < kOwnLines; ++i) {
            std::snprintf(text, sizeof text, "证券代码 %d", i);
            metrics().advance(text, f);
            detail::pangoShowLine(cr, text, f, 0, 15);
        }
        for (int i = 0; i < kNewPerFrame; ++i) {
            std::snprintf(text, sizeof text, "%d.%02d", frame, i);
            metrics().advance(text, f);
            metrics().advance(std::string(text) + "万", f);
            detail::pangoShowLine(cr, text, f, 0, 15);
        }
    }
    const detail::PangoKeptTexts kept = detail::pangoKeptTexts();
    // About a kilobyte a shaped line: a few screens' worth at most, not the 7,000 drawn.
    EXPECT_LE(kept.lines, 1024u);
    EXPECT_LE(kept.widths, 4096u);
    EXPECT_EQ(kept.linesShaped - shapedBefore, size_t{kOwnLines + kFrames * kNewPerFrame});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(Metrics, ScopedReplacementRestores) {
    const Font f{"System", 10, false};
    {
        ScopedMetrics scoped(std::make_shared<FixedMetrics>());
        EXPECT_DOUBLE_EQ(metrics().advance("ab", f), 10);
    }
    EXPECT_NE(dynamic_cast<const PangoMetrics*>(&metrics()), nullptr);
}

}  // namespace
}  // namespace cg
