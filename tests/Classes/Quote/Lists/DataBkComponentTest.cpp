// The sector panel: the list request per sector type, the busy drop, the hand-over of the first
// row and of taps, title sorts, pages, the classification chooser and the rows per height.

#include "Classes/Quote/Lists/DataBkComponent.h"

#include <gtest/gtest.h>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "tests/support/ScreenFixture.h"

namespace {

// The shell: the sectors handed over and the title it shows.
struct Shell : bkDelegate, buttonNameModifyDelegate {
    std::vector<std::string> calls;
    void OnBkClick(int32_t code, const std::string& name) override {
        calls.push_back("tap " + std::to_string(code) + " " + name);
    }
    void OnBkClick2(int32_t code, const std::string& name) override {
        calls.push_back("first " + std::to_string(code) + " " + name);
    }
    void setName(const std::string&) override {}
    void setPage(const std::string&) override {}
    void setStockName(const std::string& name) override { title = name; }
    std::string title;
};

struct PickerHost : actionDelegate {
    std::string title;
    int32_t row = -1;
    std::shared_ptr<actionDelegate1> view;
    void popupActionSheet(double, double, std::shared_ptr<actionDelegate1> v, std::shared_ptr<ui::View>,
                          const std::string& t, int32_t selrow, int32_t, int32_t, ns::Date, int32_t) override {
        title = t, row = selrow, view = std::move(v);
    }
    void popupActionSheetEx(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                            const std::string&, const std::vector<int32_t>&, int32_t, int32_t, int32_t, ns::Date,
                            int32_t) override {}
    void dismissActionSheet(bool) override {}
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string&, const std::string&) override {}
};

// The six words of a list request: 4604, domain, column, start, count, order.
std::vector<int16_t> words(const std::vector<uint8_t>& body) {
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < body.size(); i += 2) out.push_back(static_cast<int16_t>(body[i] | body[i + 1] << 8));
    return out;
}

ns::Value sectors(std::vector<std::pair<const char*, const char*>> rows, int total) {
    std::vector<SinHqInfo> list;
    for (auto [code, name] : rows) {
        SinHqInfo q;
        q.setcode = 1;
        q.gpcode = std::string(code);
        q.gpname = std::string(name);
        q.closeP = 1000, q.nowP = 1012.5f, q.zad = 12.5f, q.zaf = 1.25f;
        q.dataPre = 2;
        list.push_back(q);
    }
    return ns::Value(ns::Dictionary::make(
        {{"RESULTSTAT", "1"}, {"Grid_ALL", boxedList(std::move(list))}, {"TOTALNUM", std::to_string(total)}}));
}

class DataBkComponentTest : public screentest::ScreenFixture {
protected:
    void open(double w = 700, double h = 35 + 40 * 12) {
        panel = DataBkComponent::make(cg::Rect(0, 0, w, h), hub);
        panel->mydelegate = shell;
        panel->nameDelegate = shell;
        panel->mactiondelegate = picker;
        window->addSubview(panel);
        loop.runUntilIdle();
    }
    // Runs the request timer; the request sent, as words.
    std::vector<int16_t> sent() {
        loop.runUntilIdle();
        auto fresh = quotes->takeNew();
        EXPECT_EQ(fresh.size(), 1u);
        if (fresh.empty()) return {};
        EXPECT_EQ(fresh[0].reqID, 6);
        EXPECT_EQ(fresh[0].reqNo, 4604);
        EXPECT_EQ(fresh[0].target, 0);
        EXPECT_EQ(fresh[0].port, 3005);
        EXPECT_EQ(fresh[0].action, "ProcessZhbk:");
        return words(fresh[0].body);
    }
    void answer(ns::Value v) {
        quotes->answerNext(std::move(v));
        loop.runUntilIdle();
    }

    std::shared_ptr<DataBkComponent> panel;
    std::shared_ptr<Shell> shell = std::make_shared<Shell>();
    std::shared_ptr<PickerHost> picker = std::make_shared<PickerHost>();
};

TEST_F(DataBkComponentTest, ListOfTheChosenTypeHandsItsFirstSectorOver) {
    open();
    EXPECT_EQ(panel->gridInfo.wantnum, 12);  // 35 + 40 × 12 points high
    EXPECT_EQ(panel->sortLabel->text(), "↓");  // the start marks "涨幅" without asking
    EXPECT_TRUE(quotes->requests().empty());
    panel->GetZhbk();
    EXPECT_TRUE(panel->progressInd->isAnimating());
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10000, 14, 0, 12, 1}));
    // A second request while the first is out is dropped.
    panel->GetZhbk();
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());

    answer(sectors({{"880301", "煤炭开采"}, {"880305", "电力"}, {"88", "短码"}}, 25));
    EXPECT_FALSE(panel->m_bbusy);
    EXPECT_EQ(panel->nmaxpage, 3);
    EXPECT_EQ(panel->ds->data.size(), 3u);
    EXPECT_EQ(shell->calls, (std::vector<std::string>{"first 20301 煤炭开采"}));
    EXPECT_EQ(shell->title, "煤炭开采");

    // Row taps hand over too; a code of three characters or fewer is kept back.
    panel->oneClick("880305", 1, "电力");
    panel->oneClick("88", 1, "短码");
    EXPECT_EQ(shell->calls.back(), "tap 20305 电力");
    EXPECT_EQ(shell->calls.size(), 2u);

    // An empty answer empties the model, keeps the grid's cells and hands nothing over.
    panel->GetZhbk();
    sent();
    answer(sectors({}, 0));
    EXPECT_TRUE(panel->ds->data.empty());
    EXPECT_EQ(shell->calls.size(), 2u);
    // A failure leaves the busy state.
    panel->GetZhbk();
    sent();
    quotes->failNext(-1);
    loop.runUntilIdle();
    EXPECT_TRUE(panel->IsCanQueryOther());
}

TEST_F(DataBkComponentTest, TabsTitlesAndPagesChangeTheRequest) {
    open();
    // A tab through the touch path: its code, the first page, only it lit.
    ui::test::tap(*panel->tabs[2]);
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10004, 14, 0, 12, 1}));
    EXPECT_TRUE(panel->tabs[2]->getCheck());
    EXPECT_FALSE(panel->tabs[0]->getCheck());
    answer(sectors({{"880501", "区块链"}}, 30));

    panel->pageDown();
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10004, 14, 12, 12, 1}));
    answer(sectors({{"880502", "人工智能"}}, 30));
    panel->pageDown();
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10004, 14, 24, 12, 1}));
    answer(sectors({{"880503", "芯片"}}, 30));
    panel->pageDown();  // the last page
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());

    // "涨幅" again turns the order and keeps the page; "现价" starts at page 0 descending.
    panel->GridView(*panel->grid, 0);
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10004, 14, 24, 12, 2}));
    EXPECT_EQ(panel->sortLabel->text(), "↑");
    answer(sectors({{"880503", "芯片"}}, 30));
    panel->GridView(*panel->grid, 1);
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10004, 6, 0, 12, 1}));
    answer(sectors({{"880503", "芯片"}}, 30));
    // The panel's own column types for volume, amplitude and amount.
    for (auto [column, type] : {std::pair{7, 10}, std::pair{8, 9}, std::pair{9, 15}, std::pair{-1, 0}}) {
        panel->GridView(*panel->grid, static_cast<int16_t>(column));
        EXPECT_EQ(sent().at(2), type) << column;
        answer(sectors({{"880503", "芯片"}}, 30));
    }
    panel->pageUp();  // at the first page already
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());
}

TEST_F(DataBkComponentTest, ClassificationRenamesTheIndustryTabAndAsksForIt) {
    open();
    panel->setFrame(panel->frame(), 1);  // places the "设置" button
    ui::test::tap(*panel->setBtn);
    EXPECT_EQ(picker->title, "请选择行业类型");
    EXPECT_EQ(picker->row, 0);
    ASSERT_EQ(picker->view.get(), panel.get());
    // The row in use changes nothing.
    panel->OnActionOk(1);
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());
    ui::PickerView wheel;
    EXPECT_EQ(panel->titleForRow(wheel, 1, 0), "Qor细分行业");
    panel->didSelectRow(wheel, 2, 0);
    panel->OnActionOk(1);
    EXPECT_EQ(panel->tabs[1]->checkLabel->text(), "申万行业");
    EXPECT_TRUE(panel->tabs[1]->getCheck());
    EXPECT_EQ(sent(), (std::vector<int16_t>{4604, 10003, 14, 0, 12, 1}));
}

TEST_F(DataBkComponentTest, LayoutAndRotationFollowTheHeight) {
    open();
    panel->setFrame(cg::Rect(0, 64, 700, 16 + 40 * 10), 1);
    EXPECT_EQ(panel->gridInfo.wantnum, 10);
    EXPECT_EQ(panel->setBtn->frame(), cg::Rect(645, 0, 40, 31));
    EXPECT_EQ(panel->tabs[0]->frame().origin, (cg::Point{0, 0}));
    EXPECT_EQ(panel->tabs[1]->frame().origin.x, panel->tabs[0]->GetTotalSize());
    panel->GetZhbk();
    sent();
    answer(sectors({{"880301", "煤炭开采"}}, 1));
    // Less room asks nothing; more room asks again.
    panel->setFrame(cg::Rect(0, 64, 700, 16 + 40 * 8), 1);
    panel->GetZhbk2();
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());
    panel->setFrame(cg::Rect(0, 64, 700, 16 + 40 * 13), 1);
    panel->GetZhbk2();
    EXPECT_EQ(sent().at(4), 13);
}

TEST_F(DataBkComponentTest, DrawsASectorList) {
    usePangoMetrics();
    open();
    panel->setFrame(cg::Rect(0, 0, 700, 560), 1);
    panel->GetZhbk();
    sent();
    answer(sectors({{"880301", "煤炭开采"}, {"880305", "电力"}, {"880310", "石油"}, {"880318", "钢铁"},
                    {"880324", "有色"}, {"880330", "化纤"}},
                   60));
    EXPECT_FALSE(ui::test::snapshot(*panel, "sector_panel").empty());
}

}  // namespace
