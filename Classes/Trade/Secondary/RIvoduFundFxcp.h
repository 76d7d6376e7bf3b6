#pragma once
// The investor risk questionnaire of the full-width trade screen: the questions come from the trade
// server (kind 138, fetched once for the life of the form), one question shows at a time with its
// options, and after the last one the chosen options go out together (kind 139, "0;2;1;" for the
// first, third and second option). A successful submission marks the session as assessed
// (ClientInfo::m_nriskflag) and shows the server's result; closing that alert closes the form.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

class EGetData;

class RIvoduFundFxcp : public TradeForm, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int32_t kQuestionsKind = 138, kAnswersKind = 139;
    static constexpr int kNextTag = 300, kCancelTag = 301, kResultTag = 112, kBackdropTag = 1002;
    static constexpr int32_t kCloseCode = 139;

    // initWithFram:leftBlank:theWidth:withStyle:
    static std::shared_ptr<RIvoduFundFxcp> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                                std::weak_ptr<EGetData> hub);
    explicit RIvoduFundFxcp(const cg::Rect& frame);
    std::string className() const override { return "RIvoduFundFxcp"; }

    void onviewWillAppear(bool animated) override;
    void cleanscreen() override;
    void layoutSubviews() override;
    void releaseans() { ansarr.clear(); }

    void headerClicked(const ns::Value& sender);
    void OnNext();
    void OnCancel();

    // One question: its text (the server's "\r\n" escapes as line breaks) and its options.
    struct Question {
        std::string text;
        std::vector<std::string> options;
    };
    // A question from the fields of one answer row (text, option count, options); an option
    // count that is not a number, or more than the row holds, counts only the options there.
    static Question questionOf(const std::vector<std::string>& fields);
    // A header's height for an option text `w` points wide in a table `tableWidth` wide.
    static double headerHeight(double w, double tableWidth);

    std::shared_ptr<ui::TextView> titleview;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::Button> nextButton, cancelButton;
    std::vector<Question> requestarr;
    std::string ansarr;
    int32_t m_ncurindex = 0;
    int32_t m_nselindex = 1;

    // ---- table ----
    using TradeForm::numberOfRows;
    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 5; }
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    ui::ViewRef viewForHeader(ui::TableView& table, int section) override;

protected:
    int32_t returnCode() const override { return kCloseCode; }
    void alertAnswered(int tag, int index) override;
    bool isResultTag(int) const override { return false; }

private:
    void build();
    const Question* current() const;
    void showQuestion();
    void close();
};
