// The code row of the fund forms through a small form built on the frame: the sixth character
// ends editing half a second later, looks the code up in the mode's list and moves on; editing or
// clearing a shown code drops the choice; the list picker's OK; the name that keeps to its width.
#include "Classes/Trade/Funds/FundCodeCompletion.h"

#include <gtest/gtest.h>

#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Label.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

// A fund purchase form's first rows: the code, the name beside it and the amount.
class CodeForm : public TradeForm {
public:
    explicit CodeForm(const cg::Rect& frame) : TradeForm(frame) {}
    static std::shared_ptr<CodeForm> make(const std::shared_ptr<EGetData>& hub, FundCodeCompletion::List list) {
        auto f = ui::make<CodeForm>(cg::Rect(0, 0, 400, 300));
        f->codeText = f->makeField(cg::Rect(100, 20, 200, 34), 6, KBCustomTextField::LettersDigits, 4);
        f->amountText = f->makeField(cg::Rect(100, 100, 200, 34), 12, KBCustomTextField::Decimal, 2, 2);
        f->nameLabel = ui::make<ui::Label>(cg::Rect(100, 60, 120, 34));
        for (const auto& v : f->fields()) f->addSubview(v);
        f->addSubview(f->nameLabel);
        f->code = FundCodeCompletion::make(hub, FundCodeCompletion::Family::Fund, list, f->codeText, f->nameLabel, 120);
        std::weak_ptr<CodeForm> weak = f;
        f->code->dropped = [weak] {
            if (auto s = weak.lock()) s->notes.push_back("dropped");
        };
        f->code->shown = [weak](const JjdmInfo* row) {
            if (auto s = weak.lock()) s->notes.push_back(row ? "shown:" + row->jjdm.value_or("") : "shown:none");
        };
        f->code->next = [weak] {
            if (auto s = weak.lock()) s->amountText->becomeFirstResponder();
        };
        return f;
    }
    void didBeginEditing(ui::TextField& field) override {
        TradeForm::didBeginEditing(field);
        if (&field == codeText.get()) code->began();
    }
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override {
        if (&field == codeText.get()) code->changed(range16, replacement);
    }
    void fieldCleared(KBCustomTextField& field) override {
        if (&field == codeText.get()) code->cleared();
    }
    void fieldEnded(KBCustomTextField& field) override {
        if (&field == codeText.get()) code->ended();
    }

    std::shared_ptr<KBCustomTextField> codeText, amountText;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<FundCodeCompletion> code;
    std::vector<std::string> notes;
};

class FundCodeCompletionTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        // The session's fund lists as the daily loader leaves them.
        ASSERT_TRUE(hub->getJjdmInfo(tradekit::fundCodes().get()));
        ASSERT_TRUE(hub->getJjZhInfo(tradekit::fundAccounts({{"01", "华夏基金", "F0001"}}).get()));
    }
    std::shared_ptr<CodeForm> open(FundCodeCompletion::List list = FundCodeCompletion::List::All) {
        auto f = wire(CodeForm::make(hub, list));
        show(f);
        f->code->theDelegate = quoteShell;
        return f;
    }
};

TEST_F(FundCodeCompletionTest, TheSixthCharacterFinishesTheCodeHalfASecondLater) {
    auto form = open();
    ui::test::tap(*form->codeText);
    ui::test::type(*form->codeText, "00000");
    loop.advance(1);
    EXPECT_TRUE(form->codeText->isEditing()) << "five characters wait for the sixth";
    ui::test::type(*form->codeText, "1");
    EXPECT_TRUE(form->codeText->isEditing());
    EXPECT_TRUE(form->notes.empty());
    loop.advance(FundCodeCompletion::kEndDelay);
    EXPECT_FALSE(form->codeText->isEditing());
    EXPECT_TRUE(form->amountText->isEditing()) << "the focus moved on";
    EXPECT_EQ(quoteShell->calls(), std::vector<std::string>{"showStockDetail:000001:-1"});
    ASSERT_TRUE(form->code->chosen());
    EXPECT_EQ(form->code->chosen()->jjmc, "华夏成长");
    ASSERT_TRUE(form->code->account());
    EXPECT_EQ(form->code->account()->jjzh, "F0001");
    EXPECT_EQ(form->code->index(), 0);
    EXPECT_EQ(form->nameLabel->text(), "华夏成长");
    EXPECT_EQ(form->notes, std::vector<std::string>{"shown:000001"});

    // Editing a shown code drops the choice at once; a code not in the list is no choice.
    ui::test::tap(*form->codeText);
    ui::test::deleteBackward(*form->codeText);
    EXPECT_FALSE(form->code->chosen());
    EXPECT_FALSE(form->code->account());
    EXPECT_EQ(form->nameLabel->text(), "");
    ui::test::type(*form->codeText, "9");
    loop.advance(FundCodeCompletion::kEndDelay);
    EXPECT_FALSE(form->code->chosen());
    EXPECT_EQ(form->code->index(), -1);
    EXPECT_EQ(form->notes, (std::vector<std::string>{"shown:000001", "dropped", "shown:none"}));

    // Ended by hand with fewer characters: nothing is looked up and the focus stays put.
    form->notes.clear();
    ui::test::tap(*form->codeText);
    ui::test::clear(*form->codeText);
    ui::test::type(*form->codeText, "110");
    ui::test::tap(*form->amountText);
    EXPECT_TRUE(form->notes.empty());
    EXPECT_EQ(quoteShell->calls().size(), 2u);
}

TEST_F(FundCodeCompletionTest, ThePickersOkTakesThePickedRowOrTheFirst) {
    auto form = open(FundCodeCompletion::List::Subscription);
    form->code->pickerOpened();
    EXPECT_EQ(form->code->pickerRows().size(), 1u) << "only the codes open for subscription";
    form->code->pickerOk();
    EXPECT_EQ(form->codeText->text(), "110022");
    ASSERT_TRUE(form->code->chosen());
    EXPECT_EQ(form->code->index(), 0);
    EXPECT_FALSE(form->code->account()) << "no account at that company";
    EXPECT_TRUE(form->amountText->isEditing());

    auto all = open(FundCodeCompletion::List::All);
    all->code->pickerOpened();
    ASSERT_EQ(all->code->pickerRows().size(), 2u);
    all->code->picked(1);
    all->code->picked(7);  // outside the list: nothing picked, the first row then
    all->code->pickerOk();
    EXPECT_EQ(all->codeText->text(), "000001");
    all->code->picked(1);
    all->code->pickerOk();
    EXPECT_EQ(all->codeText->text(), "110022");
    EXPECT_EQ(all->code->index(), 1);
    all->code->pickerRows();
    EXPECT_EQ(all->code->index(), 1);

    // While the code field is being edited the pick finishes through the completion timer.
    ui::test::tap(*all->codeText);
    all->code->picked(0);
    all->code->pickerOk();
    EXPECT_TRUE(all->codeText->isEditing());
    loop.advance(FundCodeCompletion::kEndDelay);
    EXPECT_TRUE(all->amountText->isEditing());
    EXPECT_EQ(all->code->index(), 0);
}

TEST_F(FundCodeCompletionTest, TheNameShrinksToItsWidthDownToTenPoints) {
    auto form = open();
    ASSERT_TRUE(hub->getJjdmInfo(tradekit::fundCodes({{"01", "000001", "华夏", 0},
                                                      {"01", "000002", "华夏成长混合基金", 0},
                                                      {"01", "000003", std::string(40, 'W'), 0}})
                                     .get()));
    // Widths of the test metrics: a CJK character is one point size wide, a Latin letter half.
    struct Case {
        const char* code;
        double size;
    };
    for (const Case c : {Case{"000001", 17}, Case{"000002", 15}, Case{"000003", 10}}) {
        form->codeText->setText(c.code);
        form->code->ended();
        EXPECT_EQ(form->nameLabel->font().pointSize(), c.size) << c.code;
    }
}

}  // namespace
