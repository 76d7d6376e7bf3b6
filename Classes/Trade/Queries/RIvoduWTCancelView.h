#pragma once
// The cancel and modify list: the account's open orders (stock, Hong Kong, futures, collateral,
// fund, product, scheduled withdrawals) or its periodic plans, page by page in the trade result
// grid, latest order first. A double tap asks to cancel the order (or hands a Hong Kong order to
// the modify form); the 操作 menu cancels the selected order, all buy or sell orders, or all of
// the page, one request at a time, each answer marking its row and the last one telling the
// outcome; a plan can also be opened in the plan-edit form. The funds password is asked first
// when the account needs it.
//
// The host (RIvoduView, RIvoduDetailView) sets WTtag and the mode flags, calls cleanscreen, then
// onviewWillAppear and onviewDidAppear; the list shows itself through showWtCancel1 once the
// first answer has come. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Queries/CancelTables.h"
#include "Classes/Trade/Queries/PagedListView.h"

// The Hong Kong order-modify form's opener (the host): ten texts of the order.
class RIvoduModifyDelegate {
public:
    virtual ~RIvoduModifyDelegate() = default;
    virtual void presentModifyView(std::vector<std::string> order) = 0;
    // The modify form's success box was closed: refresh the cancel list and close the form.
    virtual void dismissModifyView() {}
};

// The plan-edit form's opener (the host).
class zndtxgDelegate {
public:
    virtual ~zndtxgDelegate() = default;
    // dozndtxg:jjdm:jjmc:KSRQ:ZZRQ:DQRQ:SGJE:TJR:WTRQ:WTBH:LSH: — YES for a fund plan, then the
    // ten fields in that order.
    virtual void dozndtxg(bool fundPlan, const std::vector<std::string>& fields) = 0;
};

class RIvoduWTCancelView : public PagedListView {
public:
    static constexpr int kOperationTag = 8;
    // Pending cancel modes.
    enum Pending : int32_t { None = 0, All = 1, Selected = 2, Buys = 3, Sells = 4 };

    // initWithFram:WithTag:thedata:
    static std::shared_ptr<RIvoduWTCancelView> initWithFram(const cg::Rect& frame, int32_t wttag, std::weak_ptr<EGetData> hub);
    explicit RIvoduWTCancelView(const cg::Rect& frame);
    std::string className() const override { return "RIvoduWTCancelView"; }

    // ---- host ----
    void cleanscreen() override;
    void onviewWillAppear(bool animated) override;
    void onviewDidAppear(bool animated) override;
    int32_t GetQueryindexFromTag() const;
    std::string GetCdTitlestr() const;
    std::string GetCdTitlestr2(const std::string& code) const;

    // ---- cancel ----
    void myWtCancel();
    void myWtModify();
    void DoWtCancel();
    void changezndt();

    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;
    void wtCancel(WTInfoComponent& grid, const WTInfoRow& row) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void cancelkhxyBtnClick(int kind) override;

    int32_t WTtag = 0;
    bool m_bdrwtcx = false, bjjwtcdflag = false, m_bjjzndtcx = false, m_blczndtcx = false;
    std::weak_ptr<RIvoduModifyDelegate> etModifyDelegate;
    std::weak_ptr<zndtxgDelegate> zndtDelegate;

    int32_t m_ncdflag = None;
    int32_t m_ncancelIndex = -1;
    int32_t m_ncurindex = 0, m_ntotal = 0, m_nsuc = 0, m_nfail = 0;
    std::string m_errinfo;
    // A cancel of the run lost its answer: the note the run's result box adds.
    std::string m_lostNote;

    // Column positions of the current answer (-1: the answer lacks the field).
    int32_t m_gpcodeindex = 0, m_wtbhindex = 0, m_scflagindex = 0, m_bsflagindex = 0, m_ngddmindex = 0,
            m_nnameindex = 0, m_nywmcindex = 0, m_nwtjgindex = 0, m_nwtslindex = 0, m_ncjslindex = 0,
            m_nwtfssmindex = 0, m_ngdflagindex = 0, m_jjcodeindex = 0, m_jjgsdmindex = 0, m_jjzhdmindex = 0,
            m_wtdateindex = 0, m_wtnumindex = 0, m_wtvalueindex = 0, m_nwtpriceindex = 0, m_nxtzxhindex = 0,
            m_nxwdmindex = 0, m_nkcdbzindex = 0, m_nwtsjindex = -1;
    // Plan columns.
    int32_t m_nkkzqbhindex = -1, m_njyjeindex = -1, m_noccurjeindex = -1, m_nmykkrqindex = -1, m_nlxindex = -1,
            m_nlshindex = -1, m_nwtrqindex = -1, m_ndqtjindex = -1, m_nksrqindex = -1, m_nzzrqindex = -1,
            m_ntjrindex = -1;

    // The confirmation text of the selected row (empty for a kind without one).
    std::string confirmationText(int32_t row) const;

protected:
    // A lost cancel answer: the funds line, the host's functions and the open orders again.
    void refreshAfterLostAnswer() override;
    int32_t queryKind() const override { return GetQueryindexFromTag(); }
    int32_t refreshCount() const override;
    void positions(const ParseRecv& answer, int32_t n) override;
    std::vector<std::pair<std::string, int>> actionButtons() const override;
    void barAction(int tag) override;
    void reveal() override;
    bool sortsByTime() const override { return true; }
    bool convertFilter() const override { return bjjwtcdflag; }
    void sendConfirmed() override { DoWtCancel(); }

private:
    canceltable::Mode mode() const;
    bool planMode() const { return m_bjjzndtcx || m_blczndtcx; }
    bool stockList() const { return WTtag == 0 || WTtag == 5 || WTtag == 10 || WTtag == 9; }
    bool fundList() const { return WTtag == 1 || WTtag == 6 || WTtag == 11; }
    canceltable::Outcome outcome() const;
    // The operation menu's choice or the confirmation: the pending mode, then the run.
    void choose(int index);
    void startRun();
    // What names an order of the list across refreshes (contract number, code, day, plan serial);
    // the row holding it now (-1: gone).
    using RowKey = std::vector<std::string>;
    RowKey rowKey(int32_t row) const;
    int32_t rowOf(const RowKey& key) const;
    // The order the confirmation (or the menu's single cancel) names.
    RowKey m_cancelKey;
    void note(const std::string& text);
    void endPending(const std::string& note);
    // The first row from `from` that a run of the pending mode takes; -1 for none.
    int32_t nextRow(int32_t from, bool noteMissing);
    // The requests.
    TradeSenders::OrderRow orderRow(int32_t row) const;
    void sendStock(int16_t kind, int32_t row);
    void sendFund(int16_t kind, int32_t row);
    void sendPlan(int16_t kind, int32_t row);
    // The answers. countStep counts and marks the row of a run step; a failure keeps its reason,
    // as the server's sign, number and text when `detailedReason`.
    void countStep(const ParseRecv& a, bool detailedReason);
    void stockRunAnswer(const ParseRecv& a);
    void fundRunAnswer(int32_t kind, const ParseRecv& a);
    void singleAnswer(int32_t kind, const ParseRecv& a);
    void planAnswer(const ParseRecv& a);
    void planRunAnswer(const ParseRecv& a);
    void finishRun(const std::string& text, bool tellHost, bool refreshFunc);
    std::string hidden(int32_t row, int32_t field) const;
    std::vector<std::string> plan(int32_t row) const;
    std::string planCell(int32_t row, int32_t position, int32_t field) const;
    std::string planAmount(int32_t row) const;
    std::string planExpiry(int32_t row) const;
};
