/*
 * Covers several small controls and the byte coders they are shipped beside: the panel with a
 * four-digit check code, a backing view with a separator line, a label that scrolls in pages, and
 * Base64 and backslash coding. What a view draws is read from its recording, which is filled when
 * the loop runs, so drawing checks come after a turn of the loop. The coder tests hand over
 * buffers with marked spare bytes behind the stated capacity, which makes any write past the end
 * visible.
 */
#include "Classes/Tools/SmallViews.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <cstring>
#include <string>

#include "Classes/Tools/ByteCoders.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/graphics/Context.h"
#include "tests/support/ScreenFixture.h"

namespace {

using ui::TouchPhase;

class SmallViewsTest : public screentest::ScreenFixture {};

// ---- check code ----

TEST_F(SmallViewsTest, CheckCodeRules) {
    auto panel = ui::make<CustomCellBackground>(cg::Rect(100, 100, 300, 40));
    window->addSubview(panel);
    EXPECT_EQ(panel->GetYzmstr(), "");
    EXPECT_FALSE(panel->IsValidYzm(""));   // no code made: nothing matches
    panel->bshowyzm = true;
    // The panel has to be drawn once with bshowyzm on, or the empty recording would say nothing
    // about a missing code.
    loop.runUntilIdle();
    EXPECT_TRUE(ui::test::recordingOf(*panel)->textStrings().empty());   // no digits before GenYzm

    ui::test::tap(*panel);   // any touch makes a new code
    const std::string code = panel->GetYzmstr();
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(panel->IsValidYzm(code));
    // The whole code must match: neither its first three digits nor the code with a trailing space
    // is accepted.
    EXPECT_FALSE(panel->IsValidYzm(code.substr(0, 3)));
    EXPECT_FALSE(panel->IsValidYzm(code + " "));
    panel->bshowyzm = false;
    EXPECT_FALSE(panel->IsValidYzm(code));   // not shown: never valid
    panel->bshowyzm = true;

    // Draws the panel again, now with a code, before the recording is fetched.
    loop.runUntilIdle();
    const cg::Recording* rec = ui::test::recordingOf(*panel);
    std::vector<std::string> digits;
    for (const auto* t : rec->texts()) {
        digits.push_back(t->text);
        EXPECT_EQ(t->font.size, 21);
    }
    ASSERT_EQ(digits.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(digits[i], std::string(1, code[i]));
        // The digits start at x = 122, 137, 152 and 167. Each box is 12 wide, so 3 points stay
        // free between neighbours.
        EXPECT_EQ(rec->texts()[i]->rect, cg::Rect(122 + 15 * i, 5, 12, 40));
    }

    // Codes come from the secure source: a run of codes made within one second is not one code.
    std::set<std::string> seen;
    // Twenty draws from 10000 possible codes may repeat now and then, so the test asks for more
    // than one distinct code and not for twenty.
    for (int i = 0; i < 20; ++i) {
        panel->GenYzm();
        seen.insert(panel->GetYzmstr());
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(SmallViewsTest, BackingLineAndPanelFrame) {
    auto back = ui::make<UIFullBackView>(cg::Rect(0, 0, 200, 100), hub);
    window->addSubview(back);
    loop.runUntilIdle();
    EXPECT_EQ(back->backgroundColor(), screen::color(hub.get(), &tagEMBCLRCFG::ZX_BackColor));
    const auto strokes = ui::test::recordingOf(*back)->strokes();
    ASSERT_EQ(strokes.size(), 1u);
    // A straight vertical line has a box of width 0. It stands at 200 − 1 = 199, one point inside
    // the right edge, over the full height.
    EXPECT_EQ(strokes[0]->path.boundingBox(), cg::Rect(199, 0, 0, 100));
    EXPECT_FALSE(strokes[0]->antialias);
    EXPECT_EQ(strokes[0]->color, screen::color(hub.get(), &tagEMBCLRCFG::SORT_SEPLINECOLOR).cgColor());

    auto button = std::make_shared<CustomButton>(cg::Rect(0, 0, 10, 10));
    button->myIndex = 7;
    EXPECT_EQ(button->myIndex, 7);
}

// ---- scroll label ----

class Scrolled : public scrollLabelDelegate {
public:
    std::vector<int> tags;
    void OnLabelScrolled(int32_t tag) override { tags.push_back(tag); }
};

TEST_F(SmallViewsTest, ScrollLabelPagesByHalfTheVisibleWidth) {
    auto label = ui::make<myScrollLabel>(cg::Rect(0, 100, 400, 30));
    auto heard = std::make_shared<Scrolled>();
    label->m_scrolldelegate = heard;
    label->setTag(3);
    // These two lengths set the paging: one step is 200 / 2 = 100, and the offset may fall to 200
    // − 500 = −300.
    label->m_nparaentlen = 200;
    label->m_nstrlen = 500;
    window->addSubview(label);
    // Sends just a start and an end, dx apart, at the label's middle height, and gives back the
    // offset after the release.
    auto swipe = [&](double dx) {
        ui::test::touch(TouchPhase::Began, {{200, 115}});
        ui::test::touch(TouchPhase::Ended, {{200 + dx, 115}});
        return label->m_nxoffset;
    };
    EXPECT_EQ(swipe(-60), -100);
    EXPECT_EQ(swipe(-60), -200);
    EXPECT_EQ(swipe(-60), -300);   // the bound 200 − 500
    EXPECT_EQ(swipe(-60), -300);
    EXPECT_EQ(swipe(60), -200);
    EXPECT_EQ(swipe(50), -200);    // exactly 50 points: nothing
    EXPECT_EQ(swipe(-50), -200);
    // Seven swipes but four tags, as many as there were changes of the offset: the fourth swipe
    // met the bound, and the two of exactly 50 points did not count.
    EXPECT_EQ(heard->tags, (std::vector<int>{3, 3, 3, 3}));
    ui::test::doubleTap(*label);
    EXPECT_EQ(label->m_nxoffset, -200);
}

// ---- Base64 ----

std::string encode(const std::string& in, int capacity, int32_t* result = nullptr) {
    std::string out(static_cast<size_t>(capacity) + 8, '#');
    const int32_t n = uuencode().UU_Encode(reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()),
                                           out.data(), capacity);
    if (result) *result = n;
    for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "written past";
    return n < 0 ? "<fail>" : std::string(out.c_str());
}

TEST(ByteCoders, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain, 64), coded);
        std::array<uint8_t, 16> back{};
        const int32_t n = uuencode().UU_Decode(coded, static_cast<int32_t>(std::strlen(coded)), back.data(), 16);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), static_cast<size_t>(n)), plain);
    }
    // Every byte value once, the zero byte included, so lengths must be passed and not measured.
    // 256 bytes make 86 groups of four, 344 characters, which with the zero byte fit into 400.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    std::string coded = encode(all, 400);
    std::vector<uint8_t> back(256);
    EXPECT_EQ(uuencode().UU_Decode(coded.data(), static_cast<int32_t>(coded.size()), back.data(), 256), 256);
    EXPECT_EQ(std::string(back.begin(), back.end()), all);
}

TEST(ByteCoders, CapacityAndBadInputFailClearly) {
    int32_t n = 0;
    EXPECT_EQ(encode("abc", 4, &n), "<fail>");   // four characters, no room for the zero byte
    EXPECT_EQ(encode("abc", 5, &n), "YWJj");
    EXPECT_EQ(n, 4);
    // Four bytes need two groups, 8 characters and the zero byte, so 9 in all. A capacity of 7 has
    // room for the first group alone and must still fail as a whole.
    EXPECT_EQ(encode("abcd", 7), "<fail>");
    EXPECT_EQ(encode("abcd", 3), "<fail>");

    struct Case {
        std::string text;
        int capacity;
        int32_t result;
    } cases[] = {
        {"Zm9v", 2, -1},                 // three bytes meet a capacity of 2
        {"Zm9v", 3, 3},
        {"Z===", 8, -1},                 // three "="
        {std::string("Zm\0v", 4), 8, -1},   // a zero byte
        {"Zm9", 8, -1},                  // a short last group
        {"Zm*v", 8, -1},                 // outside the alphabet
        {"Zg==Zm9v", 8, -1},             // "=" before the end
        {"Z=9v", 8, -1},
        {"", 8, 0},
    };
    // Each text goes in with its own size, so the case with a zero byte in the middle reaches the
    // decoder complete. The 4 bytes behind the capacity must keep 0xEE even when decoding fails.
    for (const auto& c : cases) {
        std::vector<uint8_t> out(static_cast<size_t>(c.capacity) + 4, 0xEE);
        EXPECT_EQ(uuencode().UU_Decode(c.text.data(), static_cast<int32_t>(c.text.size()), out.data(), c.capacity),
                  c.result)
            << c.text;
        for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past";
    }
    // Null pointers with a length above zero give −1 and are not read.
    EXPECT_EQ(uuencode().UU_Encode(nullptr, 3, nullptr, 10), -1);

    char esc[8];
    const uint8_t raw[] = {'a', 0};
    // Each byte gets a backslash in front, so two bytes become four. The closing zero byte needs a
    // fifth place but is not part of the returned length.
    EXPECT_EQ(escapeencode().ESCAPE_Encode(raw, 2, esc, 5), 4);
    EXPECT_EQ(std::string(esc, 4), std::string("\\a\\\0", 4));
    EXPECT_EQ(escapeencode().ESCAPE_Encode(raw, 2, esc, 4), -1);   // no room for the zero byte
    EXPECT_EQ(escapeencode().ESCAPE_Encode(raw, 0, esc, 1), 0);
}

TEST_F(SmallViewsTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    auto panel = ui::make<CustomCellBackground>(cg::Rect(0, 0, 300, 40));
    panel->bshowyzm = true;
    // Without this call the panel on the sheet would have no digits. They are random, so two runs
    // do not give the same picture.
    panel->GenYzm();
    sheet.add("登录底板与校验码", panel);
    auto back = ui::make<UIFullBackView>(cg::Rect(0, 0, 200, 60), hub);
    sheet.add("列表底板（右侧分隔线）", back);
    auto label = ui::make<myScrollLabel>(cg::Rect(0, 0, 220, 30));
    label->setText("资金账号 10001 可用资金 125,300.00 元");
    label->setBackgroundColor(ui::Color::white(0.9));
    sheet.add("滚动标签", label);
    sheet.page()->setBackgroundColor(ui::Color::white(0.8));
    EXPECT_FALSE(sheet.write(*window, "tools_small_views").empty());
}

}  // namespace
