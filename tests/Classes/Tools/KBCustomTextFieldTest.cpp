#include "Classes/Tools/KBCustomTextField.h"

#include <gtest/gtest.h>

#include "platform/foundation/Strings.h"
#include "tests/support/ScreenFixture.h"

namespace {

// A form as the entry screens write it: the delegate of its field asks the edit check.
class Form : public ui::TextFieldDelegate, public KBCustomTextFieldDelegate {
public:
    int type = 0, dots = 0;
    int shows = 0, hides = 0;
    bool shouldChangeCharacters(ui::TextField& f, ns::Range range, const std::string& s) override {
        return static_cast<KBCustomTextField&>(f).CheckEditContent(range, s, type, dots);
    }
    void keyboardShow(KBCustomTextField&) override { ++shows; }
    void keyboardHide(KBCustomTextField&) override { ++hides; }
};

class EntryFieldTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        field = ui::make<KBCustomTextField>(cg::Rect(10, 10, 200, 30));
        field->delegate = form;
        field->kbDelegate = form;
        window->addSubview(field);
    }
    // Types `keys` one by one and answers the text the field holds.
    std::string typed(const std::string& keys, int type, int dots = 0) {
        field->setText("");
        form->type = type;
        form->dots = dots;
        for (const std::string& key : ns::str::split(keys, " ")) ui::test::type(*field, key, true);
        return field->text();
    }
    std::shared_ptr<Form> form = std::make_shared<Form>();
    std::shared_ptr<KBCustomTextField> field;
};

TEST_F(EntryFieldTest, TypeTableRefusesTheKeyThatBreaksTheRule) {
    // Keys are typed one by one (space-separated pieces); the text shows what was accepted.
    struct Case {
        int type, dots;
        const char* keys;
        const char* shown;
    } cases[] = {
        {1, 0, "6 0 a 0 中 5", "6005"},
        {2, 0, "a B 1 c", "aBc"},
        {3, 0, "a 1 . Z", "a1Z"},
        {4, 2, "1 2 . 3 4 5 .", "12.34"},   // a third decimal and a second point refused
        {4, 0, "1 . 2", "12"},              // no point without decimals
        {4, -1, "1 . 2 3 4 5 6", "1.23456"},// negative: decimals unlimited
        {5, 0, "1 x 2", "12"},
        {6, 0, "a @ b . 1 #", "a@b.1"},
        {7, 0, "1 . 2 . 3 . 4 . 5", "1.2.3.45"},
        {8, 0, "* 1 *", "**"},
        {9, 0, "- 1 . 2 - .", "-1.2"},      // the places of "-" and "." are free, one of each
        {10, 0, "5 .", "5."},
        {10, 0, "5 . 1", "5."},             // nothing after the point
        {10, 0, "1 2 .", "12"},             // a point after two digits
        {10, 0, ". 1", "1"},                // a point first
        {0, 0, "中 文 ! \x01", "中文!\x01"},
        {42, 0, "x 中", "x中"},             // an unknown type takes anything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " keys " + c.keys);
        EXPECT_EQ(typed(c.keys, c.type, c.dots), c.shown);
    }
}

TEST_F(EntryFieldTest, CommandWordsAreRefusedInsideLongerWordsAndAnyCase) {
    for (const char* word : {"Selection", "UPDATED", "reinsert", "xDeLeTe"}) {
        SCOPED_TRACE(word);
        field->nlimitlen = 20;
        const std::string w = word;
        std::string keys;
        for (char ch : w) keys += std::string(1, ch) + " ";
        const std::string shown = typed(keys, 0);
        // The key that completes the word is refused; the later keys go on from the shorter text.
        EXPECT_FALSE(KBCustomTextField::IsSqlCommand(shown));
        EXPECT_LT(shown.size(), w.size());
    }
    EXPECT_TRUE(KBCustomTextField::IsSqlCommand("x;INSERT into"));
    EXPECT_FALSE(KBCustomTextField::IsSqlCommand("sel ect upd ate"));
}

TEST_F(EntryFieldTest, LengthLimitAndDeletion) {
    EXPECT_EQ(typed("1 2 3 4 5 6 7 8 9 0", 1), "123456789");  // the tenth key is refused
    field->setText("1234");
    form->type = 1;
    EXPECT_FALSE(ui::test::type(*field, "123456", true));     // a paste past the limit, refused whole
    EXPECT_EQ(field->text(), "1234");
    EXPECT_TRUE(ui::test::deleteBackward(*field));
    EXPECT_TRUE(field->CheckEditContent("", 1, 0));            // deletion, whatever the text
    field->nlimitlen = -1;                                     // a negative limit never refuses
    EXPECT_TRUE(field->CheckEditContent(std::string(5000, '7'), 1, 0));
}

TEST_F(EntryFieldTest, ReplacingASelectionJudgesTheTextItLeaves) {
    // D32: the range is replaced first, so a full nine-digit field can take a one-digit overwrite.
    field->setText("123456789");
    EXPECT_TRUE(field->CheckEditContent(ns::Range{0, 9}, "5", 1, 0));
    EXPECT_FALSE(field->CheckEditContent("5", 1, 0));
    field->setText("12.5");
    EXPECT_TRUE(field->CheckEditContent(ns::Range{3, 1}, "6", 4, 1));
    EXPECT_FALSE(field->CheckEditContent(ns::Range{0, 0}, ".", 4, 2));  // a second point before the first
    EXPECT_TRUE(field->CheckEditContent(ns::Range{50, 9}, "1", 0, 0));  // a range past the end: at the end
}

TEST_F(EntryFieldTest, InputOfAnyBytesIsJudgedNeverCrashes) {
    const std::string bad[] = {std::string("\xFF\xFE", 2), std::string("1\0" "2", 3), "\xE4\xB8", "\r\n\t",
                               std::string(100000, 'x')};
    field->nlimitlen = -1;
    for (const auto& b : bad) {
        SCOPED_TRACE(b.size());
        EXPECT_FALSE(field->CheckEditContent(b, 1, 0));
        field->CheckEditContent(b, 0, 0);
    }
}

TEST_F(EntryFieldTest, FocusNoticesAndDelayedFocus) {
    field->SetTextFocus();
    loop.advance(0.4);
    EXPECT_FALSE(field->isFirstResponder());
    loop.advance(0.1);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(form->shows, 1);
    field->CloseTextFocus();
    EXPECT_EQ(form->hides, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->findKeyView("Return-Key"), nullptr);  // one window: no keyboard to find
}

TEST_F(EntryFieldTest, Sheet) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet;
    struct Shown {
        const char* caption;
        const char* text;
        const char* placeholder;
    } shown[] = {{"空，提示文字", "", "请输入股票代码"}, {"类型1 数字", "600519", ""}, {"类型4 两位小数", "12.34", ""},
                 {"类型0 中文", "交易密码 ", ""}};
    for (const auto& s : shown) {
        auto f = ui::make<KBCustomTextField>(cg::Rect(0, 0, 200, 32));
        f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        f->placeholder = s.placeholder;
        f->setText(s.text);
        sheet.add(s.caption, f);
    }
    const std::string path = sheet.write(*window, "tools_entry_field");
    EXPECT_FALSE(path.empty());
}

}  // namespace
