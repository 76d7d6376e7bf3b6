#pragma once
// The account query view: every query of the trade menus (funds and positions, today's and past
// orders and fills, money flow, transfers, shareholders, the fund and product reference lists,
// Hong Kong IPOs, the margin account's queries) as pages of the trade result grid. The host sets
// the query group (WTtag) and kind (the view's tag) and shows it; the view asks the server (or the
// client's reference caches), reveals itself through showUserInfo1 after the first answer, and
// offers the filter bars of its kind above the grid (date range, bank, category, currency) and the
// row actions (open a stock's quote, sell a position, apply for, modify or cancel an IPO, sign a
// product's e-contract). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Trade/Queries/PagedListView.h"
#include "Classes/Trade/Queries/QueryTables.h"
#include "platform/foundation/Date.h"

// The IPO form's opener (the trade screen).
class IpoOpener {
public:
    virtual ~IpoOpener() = default;
    // ShowIpo:flag:sgsl:wtbh: — apply (modify NO) or change a subscription.
    virtual void ShowIpo(const std::string& code, bool modify, int32_t sgsl, const std::string& wtbh) = 0;
};

class RIvoduUserInfoView : public PagedListView {
public:
    static constexpr double kBarHeight = 25;
    static constexpr int kApplyTag = 10, kModifyTag = 11, kCancelTag = 12;
    // Bar controls (their tags, which cleanscreen takes away).
    static constexpr int kStartButtonTag = 2, kEndLabelTag = 3, kEndButtonTag = 4, kStartLabelTag = 5,
                         kBankLabelTag = 6, kBankButtonTag = 7, kCurrencyLabelTag = 8, kCurrencyButtonTag = 9;
    // Pickers (their tags).
    static constexpr int32_t kDatePicker = 0, kBankPicker = 1, kCategoryPicker = 2, kCurrencyPicker = 5;
    static constexpr int kRiskTag = 22;

    // initWithFram:WithTag:thedata:
    static std::shared_ptr<RIvoduUserInfoView> initWithFram(const cg::Rect& frame, int32_t group, std::weak_ptr<EGetData> hub);
    explicit RIvoduUserInfoView(const cg::Rect& frame);
    std::string className() const override { return "RIvoduUserInfoView"; }

    // ---- host ----
    void cleanscreen() override;
    // At logout: emptied, its column titles too (they are the last account's list's).
    void cleandata() override;
    void onviewWillAppear(bool animated) override;
    void onviewDidAppear(bool animated) override;
    std::string GetQueryTitle() const { return querytable::title(WTtag, tag()); }
    // The date-range refresh (the dates checked first).
    void refreshpageWithDate();

    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;
    void oneClick(WTInfoComponent& grid, const WTInfoRow& row) override;
    void wtCancel(WTInfoComponent& grid, const WTInfoRow& row) override;
    void OnActionDateOk(int32_t kind, ns::Date date) override;
    // The answer of the quote server's code search (a row's stock opened on the quote screen).
    void dealTheStockData(const ns::Value& answer);

    int32_t WTtag = 2;
    std::optional<std::string> gpcode;
    int32_t nsetcode = 0;
    std::weak_ptr<IpoOpener> ipoDelegate;

    // Filter state: the dates (kept between shows of the view), the chosen rows.
    ns::Date sDate, eDate;
    std::string currentstartdate, currentenddate;
    // Which dates the person picked, and for which account: a picked date stays for that account,
    // the others follow the day.
    bool m_startPicked = false, m_endPicked = false;
    std::string m_datesAccount;
    int32_t nDate = 0, actionIndex = -1, nSelectyhIndex = 0, nselectbzindex = 0;
    std::shared_ptr<ui::Button> startDate, endDate, yhselbut, bzbut;
    std::shared_ptr<ui::Label> startLable, endLable, yhlabel, bzlabel;
    bool bdateflag = false, byhflag = false, m_bdzqflag = false, m_bbzflag = false;
    double m_ntoolbarleft = 0;

    // Row action columns of the current answer (-1: absent).
    int32_t m_zqdmindex = -1, m_nkcdbzindex = -1, m_nkgdbzindex = -1, m_nsgslindex = -1, m_nrzlxindex = -1,
            m_ncjbhindex = -1, m_nrzjeindex = -1, m_nrzblindex = -1, m_nsxfindex = -1, m_ncpdmindex = -1;
    int32_t m_ncdindex = -1;

protected:
    int32_t queryKind() const override { return tag(); }
    bool pagingBlocked() const override;
    void sendPage(const paged::Request& r) override;
    bool refreshSpecial() override;
    bool turnSpecial() override;
    void positions(const ParseRecv& answer, int32_t n) override;
    std::vector<std::pair<std::string, int>> actionButtons() const override;
    void barAction(int tag) override;
    void reveal() override;
    std::string convert(ParseRecv& answer, std::vector<GridItems>& rows, int32_t& total, bool& ok) override;
    const ParseRecv* layoutOf(const ParseRecv& answer) const override;
    double gridTop() const override { return hasBar() ? kBarHeight : 0; }
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    void alertAnswered(int tag, int index) override;
    // The IPO cancel (kind 132) the confirmation sends: the row's values when the box is shown.
    Pending confirmedCancel(int32_t row) const;

private:
    int32_t broker() const;
    bool hasBar() const;
    bool cachedKind() const { return querytable::cached(tag(), broker()) != querytable::Cached::None; }
    // The list of the caches: the page shown from them, or a reload from the server.
    void showCache();
    void queryCache();
    // The first step of the funds query failed on the link.
    void firstStepFailed(const ParseRecv& a);
    // The bars.
    void buildBars();
    void initActionSheet();
    // The range a dated list opens with: the defaults of today for a date not picked (or picked for
    // another account), then shortened at its start to what the list may ask.
    void fitDates();
    void initYhcombo();
    void InitBdzqCombo();
    void InitBzCombo();
    std::shared_ptr<ui::Label> barLabel(const std::string& text, double x, double width, int tag);
    std::shared_ptr<ui::Button> barButton(const std::string& title, double x, double width, int tag, void (RIvoduUserInfoView::*action)());
    void btnClickStart();
    void btnClickEnd();
    void openDate(int32_t which);
    void yhsel();
    void bdzqsel();
    void bzsel();
    void showBank();
    // The refusals of the date checks: the host is told of the first answer, the alert, no request.
    void refuseDates(const char* text);
    // The refusal text of a range the list may not ask (start not before end; more than 60 days
    // on a Hong Kong account), null for one it may.
    const char* dateRefusal(ns::Date start, ns::Date end) const;
    // Row actions.
    void searchQuote(const std::string& code);
    // The trade type of the broker's first trade configuration.
    int32_t firstTradeType() const;
    void ipoCancelChecks();
    std::string ipoMethod(int32_t row) const;
    void ipoCancelAnswer(const ParseRecv& a);
    void refreshAfterLostAnswer() override;
    bool isPositions() const;
    // The summary layout of kinds 10 and 8121, built for each refresh answer.
    std::shared_ptr<ParseRecv> m_summary;
};
