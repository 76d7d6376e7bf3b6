#pragma once
// The trade-screen test kit: what a trade form or list under test talks to, as recorders a test can
// read and answer. It stands on tests/support/ScreenFixture (virtual clock, key window, the hub
// whose trade door is a TradeLinkDouble) and adds:
//
//   HostRecorder     the trade screen hosting the form (tradeCellDelegate), the trade pop-up's owner
//                    (TradePopDelegate) and its swipe receiver (tradeSlideDelegate): every call as text
//   PickerRecorder   the shell's picker service: every list or date picker asked for
//   PopupRecorder    the shell's agreement, password and risk pop-ups (jjkhxyDelegate)
//   QuoteShellRecorder, WatchListRecorder   the shell's quote navigation and the watch list
//   Session          the session state a form reads: broker, login, session id, account flags,
//                    shareholder codes
//   answers          refusals with and without the tip flag, lost-link answers, session ids
//   reference lists  the fund, product and bank lists the daily loaders fetch (sample rows, or
//                    your own), and the whole chains scripted on the trade double
//   trade day        the day the day caches compare with, moved on the virtual clock
//   TradeFormFixture all of it wired, plus the activity clock of the automatic trade lock
//
//   class MyFormTest : public tradekit::TradeFormFixture {};
//   TEST_F(MyFormTest, ...) {
//       auto form = wire(MyForm::make(...));          // hub, host, pickers, pop-ups, window index
//       show(form);
//       ... ui::test::tap / type ...; loop.runUntilIdle();
//       EXPECT_EQ(trades->requestsOf(9).size(), 1u);
//       trades->answerNext(tradekit::refused("-1", "资金不足"));
//   }

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Form/tradeCellDelegate.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "tests/support/ScreenFixture.h"

namespace tradekit {

// Calls as "selector:argument" texts, in order.
class CallLog {
public:
    const std::vector<std::string>& calls() const { return calls_; }
    bool called(const std::string& call) const { return count(call) > 0; }
    size_t count(const std::string& call) const { return size_t(std::count(calls_.begin(), calls_.end(), call)); }
    void clear() { calls_.clear(); }

protected:
    void note(std::string call) { calls_.push_back(std::move(call)); }

private:
    std::vector<std::string> calls_;
};

struct HostRecorder : CallLog, tradeCellDelegate, TradePopDelegate, tradeSlideDelegate {
    // tradeCellDelegate
    void showCell(int32_t number) override { note("showCell:" + std::to_string(number)); }
    void showrmbzc() override { note("showrmbzc"); }
    void showStockHq(const std::string& code, int32_t setcode) override {
        note("showStockHq:" + code + ":" + std::to_string(setcode));
    }
    int32_t GetScreenType() override { return screenType; }
    void showSell(const std::string& code) override { note("showSell:" + code); }
    void showSellforQH(const std::string& code, int32_t bs, int32_t num, const std::string& gddm) override {
        note("showSellforQH:" + code + ":" + std::to_string(bs) + ":" + std::to_string(num) + ":" + gddm);
    }
    void showUserInfo1() override { note("showUserInfo1"); }
    void showWtCancel1() override { note("showWtCancel1"); }
    void ShowGpFxcp() override { note("ShowGpFxcp"); }
    void refreshTradeFunc() override { note("refreshTradeFunc"); }
    void refreshGFCXFunc() override { note("refreshGFCXFunc"); }
    // TradePopDelegate
    void cancelBtnClick() override { note("cancelBtnClick"); }
    void doneBtnClick() override { note("doneBtnClick"); }
    void loginSuccess() override { note("loginSuccess"); }
    void loginGotoTrade() override { note("loginGotoTrade"); }
    void loginGotoTrade2() override { note("loginGotoTrade2"); }
    void loginXgmm() override { note("loginXgmm"); }
    void logintsxx() override { note("logintsxx"); }
    // tradeSlideDelegate
    void dealTheDirection(int direction) override { note("dealTheDirection:" + std::to_string(direction)); }

    int32_t screenType = 1;
};

struct PickerRecorder : actionDelegate {
    struct Ask {
        double width = 0, height = 0;
        std::string title;
        int32_t row = 0, tag = 0, type = 0, arrowflag = 0;
        std::weak_ptr<actionDelegate1> view;
        std::weak_ptr<ui::View> arrowview;
    };
    std::vector<Ask> asks;
    int dismissed = 0;
    std::vector<std::string> opened;   // openurl: addresses

    void popupActionSheet(double width, double height, std::shared_ptr<actionDelegate1> view,
                          std::shared_ptr<ui::View> arrowview, const std::string& title, int32_t selrow, int32_t tag,
                          int32_t type, ns::Date, int32_t arrowflag) override {
        asks.push_back({width, height, title, selrow, tag, type, arrowflag, view, arrowview});
    }
    void popupActionSheetEx(double width, double height, std::shared_ptr<actionDelegate1> view,
                            std::shared_ptr<ui::View> arrowview, const std::string& title,
                            const std::vector<int32_t>& selrow, int32_t, int32_t tag, int32_t type, ns::Date,
                            int32_t arrowflag) override {
        asks.push_back({width, height, title, selrow.empty() ? 0 : selrow[0], tag, type, arrowflag, view, arrowview});
    }
    void dismissActionSheet(bool) override { ++dismissed; }
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string& address, const std::string&) override { opened.push_back(address); }

    // What the person does in the open picker: move to `row` (through the picker's delegate, as a
    // turn of the wheel does) and press OK or Cancel.
    static void choose(actionDelegate1& view, int32_t row) {
        ui::PickerView picker;
        view.didSelectRow(picker, row, 0);
    }
    static void ok(actionDelegate1& view, int32_t tag) { view.OnActionOk(tag); }
    // The picker's cancel button: the screen hears of it only when it asks to.
    static void cancel(actionDelegate1& view, int32_t tag) {
        if (view.respondsToOnActionCancel()) view.OnActionCancel(tag);
    }
};

struct PopupRecorder : CallLog, jjkhxyDelegate {
    void popkhxywindow(int kind, const ns::Value&) override { note("popkhxywindow:" + std::to_string(kind)); }
    void donekhxyBtnClick(int kind) override { note("donekhxyBtnClick:" + std::to_string(kind)); }
    void cancelkhxyBtnClick(int kind) override { note("cancelkhxyBtnClick:" + std::to_string(kind)); }
    void popMmWindow(int kind, const ns::Value&) override { note("popMmWindow:" + std::to_string(kind)); }
    void popYzmwindow(int kind) override { note("popYzmwindow:" + std::to_string(kind)); }
    void popFxtswindow(int kind, const ns::DictRef&) override { note("popFxtswindow:" + std::to_string(kind)); }
    void OpenAAStock(const std::string& code) override { note("OpenAAStock:" + code); }
    void OpenAAStock2(const std::string& code) override { note("OpenAAStock2:" + code); }
    void RemoveAAStock2() override { note("RemoveAAStock2"); }
};

// The shell's quote navigation (theDelegate): the securities a form opens.
struct QuoteShellRecorder : CallLog, DataVADDelegate {
    void showStockDetail(const std::string& code, int32_t setcode) override {
        note("showStockDetail:" + code + ":" + std::to_string(setcode));
    }
    bool IsPaomaButtonVisible() override { return paomaButtonVisible; }
    bool paomaButtonVisible = false;
};

// The watch-list service (operVADDelegate): a list of (code, set code) the test can read.
struct WatchListRecorder : OperVADDelegate {
    std::vector<std::pair<std::string, int32_t>> codes;
    bool addStock(const std::string& code, int32_t setcode) override {
        if (stockIsIn(code, setcode)) return false;
        codes.emplace_back(code, setcode);
        return true;
    }
    bool deleteStock(const std::string& code, int32_t setcode) override {
        return std::erase(codes, std::make_pair(code, setcode)) > 0;
    }
    bool stockIsIn(const std::string& code, int32_t setcode) override {
        return std::find(codes.begin(), codes.end(), std::make_pair(code, setcode)) != codes.end();
    }
    const VadGroups& getVadDic() const override { return groups_; }
    const std::vector<SinHqInfo>& getVadInfoArray() const override { return infos_; }
    int32_t getVadNum() const override { return int32_t(codes.size()); }
    std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>&, int32_t, int32_t) override { return {}; }
    void ResetBak() override {}
    const std::vector<VadRecord>& GetVadDataBak2() const override { return bak_; }

private:
    VadGroups groups_;
    std::vector<SinHqInfo> infos_;
    std::vector<VadRecord> bak_;
};

// The session state a trade form reads, applied to the hub's ClientInfo.
struct Session {
    struct Holder {
        int32_t wttype;   // 0 Shenzhen A, 1 Shanghai A, 2 Shenzhen B, 3 Shanghai B, ...
        std::string code;
        bool credit = false;
    };
    int16_t broker = 1;          // m_nQsbs
    bool loggedIn = true;        // the hub's tradeLoginFlag
    uint64_t sessionId = 0x5566; // inputSave's session id
    bool mzflag = false;         // m_bmzflag: the confirmation box is taller
    bool futures = false;        // m_bqhflag
    // The shareholder codes of the login, with the main code per market worked out.
    std::vector<Holder> holders{{0, "0123456789"}, {1, "A123456789"}};

    void apply(EGetData& hub) const {
        hub.tradeLoginFlag = loggedIn;
        hub.inputSave->sessionID = sessionId;
        auto& ci = hub.clientinfos;
        if (!ci) return;
        ci->m_nQsbs = broker;
        ci->m_bmzflag = mzflag;
        ci->m_bqhflag = futures;
        ci->gdinfos = std::make_shared<GdInfo>();
        ci->gdinfos->gddms = std::make_shared<std::vector<std::shared_ptr<GdmxInfo>>>();
        for (const Holder& h : holders) {
            auto row = std::make_shared<GdmxInfo>();
            row->wttype = h.wttype;
            row->gddm = h.code;
            row->bxyjygd = h.credit;
            ci->gdinfos->gddms->push_back(row);
        }
        ci->gdinfos->m_gdcount = int16_t(holders.size());
        ci->gdinfos->CalcGdInfo(0, Text());
    }
};

// ---- drawing ----
// What reads badly in a drawn form (use pango metrics): a one-line label whose text is wider than
// the label, a control or label that reaches outside the form, two controls of one row that
// overlap, and a row's caption that runs into the row's first control. One line per fault.
inline std::vector<std::string> drawingFaults(ui::View& form) {
    ui::Application::shared().updateViews();
    std::vector<std::string> faults;
    auto name = [](const ui::View& v) {
        const std::string text = v.displayedText();
        return v.className() + (text.empty() ? std::string() : " \"" + text + "\"");
    };
    auto shown = [](const ui::View& v) { return ui::test::isVisible(v) && v.frame().width() > 0 && v.frame().height() > 0; };
    auto control = [](const ui::View& v) {
        return dynamic_cast<const ui::Label*>(&v) || dynamic_cast<const ui::TextField*>(&v) ||
               dynamic_cast<const ui::Button*>(&v) || dynamic_cast<const ui::Slider*>(&v);
    };
    // A button without title or picture laid over a label is the label's tap area.
    auto tapArea = [](const ui::View& v) {
        auto* b = dynamic_cast<const ui::Button*>(&v);
        return b && b->currentTitle().empty() && !b->currentImage() && !b->currentBackgroundImage();
    };
    // The width a label's text needs at the size it is drawn.
    auto needs = [](const ui::Label& l) {
        const double w = l.sizeThatFits(cg::Size{10000, l.frame().height()}).width;
        return w * l.effectiveFont().pointSize() / l.font().pointSize();
    };
    const cg::Rect area = form.bounds();
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& sub : v.subviews()) {
            if (!shown(*sub)) continue;
            if (control(*sub) && !dynamic_cast<ui::TableViewCell*>(&v)) {
                const cg::Rect r = sub->convertRectToView(sub->bounds(), &form);
                if (r.minX() < area.minX() - 0.5 || r.maxX() > area.maxX() + 0.5 || r.minY() < area.minY() - 0.5 ||
                    r.maxY() > area.maxY() + 0.5)
                    faults.push_back(name(*sub) + " reaches outside the form");
            }
            if (auto* l = dynamic_cast<ui::Label*>(sub.get()); l && l->numberOfLines() == 1 && !l->text().empty())
                if (needs(*l) > l->frame().width() + 0.5)
                    faults.push_back(name(*l) + " needs " + std::to_string(int(needs(*l))) + " of " +
                                     std::to_string(int(l->frame().width())) + " points");
            if (auto* cell = dynamic_cast<ui::TableViewCell*>(sub.get())) {
                std::vector<ui::View*> row;
                for (const auto& c : cell->contentView()->subviews())
                    if (shown(*c) && control(*c) && !tapArea(*c) && c.get() != cell->textLabel().get()) row.push_back(c.get());
                for (size_t i = 0; i < row.size(); ++i)
                    for (size_t j = i + 1; j < row.size(); ++j) {
                        const cg::Rect a = row[i]->frame(), b = row[j]->frame();
                        if (a.minX() < b.maxX() - 0.5 && b.minX() < a.maxX() - 0.5 && a.minY() < b.maxY() - 0.5 &&
                            b.minY() < a.maxY() - 0.5)
                            faults.push_back(name(*row[i]) + " overlaps " + name(*row[j]));
                    }
                const auto& caption = cell->textLabel();
                if (caption && !caption->text().empty() && !row.empty()) {
                    double first = row.front()->frame().minX();
                    for (ui::View* c : row) first = std::min(first, c->frame().minX());
                    const double end = caption->frame().minX() + ui::sizeWithFont(caption->text(), caption->font()).width;
                    if (end > first + 0.5) faults.push_back("caption \"" + caption->text() + "\" runs into " + name(*row.front()));
                }
            }
            walk(*sub);
        }
    };
    walk(form);
    return faults;
}

// ---- answers ----
inline std::shared_ptr<ParseRecv> withSession(std::shared_ptr<ParseRecv> answer, uint64_t session) {
    answer->sessionID = session;
    return answer;
}
// The server's refusal; `tip` NO is a refusal the forms keep quiet about.
inline std::shared_ptr<ParseRecv> refused(const std::string& number, const std::string& text, bool tip = true,
                                          uint64_t session = 0) {
    auto a = screentest::TradeLinkDouble::failed(number, text);
    a->btipflag = tip;
    a->sessionID = session;
    return a;
}
// The link's time-out answer, carrying a session id a form must not take over.
inline std::shared_ptr<ParseRecv> timedOut(uint64_t session = 0) {
    auto a = screentest::TradeLinkDouble::timeOut();
    a->sessionID = session;
    return a;
}
// What the alert on top says ("" when none is shown), with its title; it is then answered with
// its first button.
// The quote side's code search answer (dealTheStockData:): the matches (code, set code) and the
// answer's count.
inline ns::Value codeSearchAnswer(const std::vector<std::pair<std::string, int16_t>>& found, int num) {
    std::vector<StockInfo> list;
    for (const auto& [code, market] : found) {
        StockInfo s;
        s.gpcode = code;
        s.setcode = market;
        list.push_back(s);
    }
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"NUM", std::to_string(num)}});
    d->setObject(boxedList(std::move(list)), "STOCK");
    return ns::Value(d);
}

inline std::string answerShownAlert(std::string* title = nullptr) {
    auto top = ui::test::topAlert();
    if (!top || !top->visible()) return {};
    if (title) *title = top->title();
    ui::test::answer(*top, 0);
    return top->message();
}
// The link's own answer when the connection is gone ("R" -101/-102/-103, "F" 423).
inline std::shared_ptr<ParseRecv> lost(const std::string& sign = "R", const std::string& number = "-101") {
    return ParseRecv::localError(sign, number, "网络连接已断开");
}

// ---- reference lists (the answers of the daily reference loaders) ----
// A fund or wealth-product code row: company, code, name and trade state (0 purchase, 1
// subscription, other: neither).
struct FundRow {
    std::string company, code, name;
    int state = 0;
};
// A fund or product account at a company.
struct FundAccountRow {
    std::string company, companyName, account;
};
// A bank of the account: fund account, bank code and name, bank account, currency (0 yuan, 1 US
// dollar, 2 HK dollar) and whether money in, money out and the balance ask a password.
struct BankRow {
    std::string account, bank, name, bankAccount;
    int currency = 0, inPassword = 1, outPassword = 1, balancePassword = 1;
};

inline const std::vector<FundRow>& sampleFunds() {
    static const std::vector<FundRow> rows{{"01", "000001", "华夏成长", 0}, {"02", "110022", "易方达消费", 1}};
    return rows;
}
inline const std::vector<FundRow>& sampleProducts() {
    static const std::vector<FundRow> rows{{"A1", "LC0001", "稳健理财一号", 0}};
    return rows;
}
inline const std::vector<BankRow>& sampleBanks() {
    static const std::vector<BankRow> rows{{"10001", "0102", "工商银行", "6222000011112222"}};
    return rows;
}

// Kinds 21 (funds) and 72 (products); 207, the fixed-term products, has the product fields.
inline std::shared_ptr<ParseRecv> fundCodes(const std::vector<FundRow>& rows = sampleFunds(), bool product = false) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows) cells.push_back({r.company, r.code, r.name, std::to_string(r.state)});
    return product ? screentest::TradeLinkDouble::table({393, 391, 392, 395}, cells)
                   : screentest::TradeLinkDouble::table({426, 402, 403, 425}, cells);
}
// Kinds 20 (funds) and 71 (products).
inline std::shared_ptr<ParseRecv> fundAccounts(const std::vector<FundAccountRow>& rows, bool product = false) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows) cells.push_back({r.company, r.companyName, r.account});
    return product ? screentest::TradeLinkDouble::table({393, 394, 390}, cells)
                   : screentest::TradeLinkDouble::table({426, 401, 417}, cells);
}
// Kinds 19 and 70: companies (products keep only the broker's product companies).
inline std::shared_ptr<ParseRecv> fundCompanies(const std::vector<FundAccountRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows) cells.push_back({r.company, r.companyName});
    return screentest::TradeLinkDouble::table({426, 401}, cells);
}
// Kinds 3 and 116.
inline std::shared_ptr<ParseRecv> bankList(const std::vector<BankRow>& rows = sampleBanks()) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows)
        cells.push_back({r.account, r.bank, r.name, r.bankAccount, std::to_string(r.currency), std::to_string(r.inPassword),
                         std::to_string(r.outPassword), std::to_string(r.balancePassword)});
    return screentest::TradeLinkDouble::table({121, 1101, 1102, 1103, 132, 1120, 1121, 1123}, cells);
}

// Scripts every step of a loader's chain with the sample lists (one answer per step).
inline void scriptFundLists(screentest::TradeLinkDouble& trades) {
    const std::vector<FundAccountRow> accounts{{"01", "华夏基金", "F0001"}, {"02", "易方达基金", "F0002"}};
    trades.script(21, fundCodes());
    trades.script(20, fundAccounts(accounts));
    trades.script(19, fundCompanies(accounts));
}
inline void scriptProductLists(screentest::TradeLinkDouble& trades) {
    const std::vector<FundAccountRow> accounts{{"A1", "理财公司", "L0001"}};
    trades.script(72, fundCodes(sampleProducts(), true));
    trades.script(71, fundAccounts(accounts, true));
    trades.script(70, fundCompanies(accounts));
    trades.script(207, fundCodes({{"A1", "DQ0001", "定期理财", 0}}, true));
}

// ---- the trade day ----
// The day the day caches compare with: the local date of the virtual clock, "YYYYMMDD".
inline std::string today() { return model::localYmd(model::now()); }
// Moves the virtual clock (and the timers due on the way) on to 09:30 local time of `ymd`
// ("YYYYMMDD"); a day that is not after today fails the test, as the clock never goes back.
inline void setToday(ns::test::LoopDriver& loop, const std::string& ymd) {
    std::tm tm{};
    if (ymd.size() != 8 || std::sscanf(ymd.c_str(), "%4d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) {
        ADD_FAILURE() << "not a day: " << ymd;
        return;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    const double target = static_cast<double>(std::mktime(&tm));
    if (ymd <= today()) {
        ADD_FAILURE() << ymd << " is not after today " << today();
        return;
    }
    loop.advance(target - model::now());
}
// The day after today, "YYYYMMDD".
inline std::string tomorrow() {
    std::time_t t = static_cast<std::time_t>(model::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += 1;
    tm.tm_hour = 12;  // clear of daylight-saving edges
    tm.tm_isdst = -1;
    return model::localYmd(static_cast<double>(std::mktime(&tm)));
}
inline void nextDay(ns::test::LoopDriver& loop) { setToday(loop, tomorrow()); }

// A screen fixture with the kit wired: the hub logged in under `session`, a host, a picker service
// and the pop-ups.
class TradeFormFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        session.apply(*hub);
    }

    // Wires a form as the hosts do: hub, delegates, and its window index in the trade link's
    // receiver registry.
    template <class Form>
    std::shared_ptr<Form> wire(std::shared_ptr<Form> form) {
        form->setEGetData(hub);
        form->myDelegate = host;
        form->myActionDelegate = pickers;
        form->zjmmDelegate = popups;
        form->khxyDelegate = popups;
        form->theDelegate = quoteShell;
        form->operVADDelegate = watchList;
        form->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(form);
        return form;
    }
    // Shows it as the side panel does: added, then its appear step.
    template <class Form>
    void show(const std::shared_ptr<Form>& form) {
        window->addSubview(form);
        form->onviewWillAppear(false);
        loop.runUntilIdle();
    }
    // Puts it into the trade pop-up: swipes and the pop-up's closing go to the host.
    template <class Form>
    void inPopover(const std::shared_ptr<Form>& form) {
        form->bpopupflag = true;
        form->mypopDelegate = host;
        form->myslideDelegate = host;
    }

    // A class of securities of the session's market table: the codes of `setcode` that begin
    // with `prefix`. The test sets the class's flags on the row it gets; the broker's
    // customisation exists for its units.
    ScStrucInfo& addSecurityClass(int16_t setcode, const std::string& prefix) {
        auto& ci = *hub->clientinfos;
        if (!ci.scinfos) ci.scinfos = std::make_shared<ScInfo>();
        if (!ci.scinfos->m_scinfos) ci.scinfos->m_scinfos = std::make_shared<std::vector<std::shared_ptr<ScStrucInfo>>>();
        auto row = std::make_shared<ScStrucInfo>();
        row->setcode = setcode;
        row->zqdm = prefix;
        ci.scinfos->m_scinfos->push_back(row);
        ci.scinfos->m_bHasSCStruc = true;
        if (!ci.tradeccf) ci.tradeccf = std::make_shared<Tradeccf>();
        return *row;
    }

    // The second of the last trade activity (the automatic trade lock measures idle time from it).
    int64_t lastActivity() const { return hub->clientinfos->m_nlastjyopertime; }
    // The second of the virtual clock now.
    static int64_t now() { return static_cast<int64_t>(model::now()); }
    // Moves the virtual clock on so that the next activity shows as a later second.
    int64_t idle(double seconds = 5) {
        loop.advance(seconds);
        return lastActivity();
    }

    // ---- what a person does on a form ----
    // Lets what a step started run to its end: the loop here; a fixture with a broker behind it
    // also has the broker answer what was sent.
    virtual void settle() { loop.runUntilIdle(); }

    // Taps the field, empties it, types `text` (nothing when it is empty) and leaves the field.
    void typeInto(ui::TextField& field, const std::string& text) {
        ui::test::tap(field);
        ui::test::clear(field);
        if (!text.empty()) {
            ASSERT_TRUE(ui::test::type(field, text));
        }
        field.resignFirstResponder();
        settle();
    }
    // Taps the field, types a code and gives the form `wait` seconds to take it up (a form asks
    // for a whole code a moment after its last character).
    void typeCode(ui::TextField& field, const std::string& code, double wait) {
        ui::test::tap(field);
        ASSERT_TRUE(ui::test::type(field, code));
        loop.advance(wait);
        settle();
    }
    // In the picker the form opened, turns to `row` and presses OK; `tag` is the picker's kind.
    void pick(actionDelegate1& form, int32_t tag, int32_t row) {
        PickerRecorder::choose(form, row);
        PickerRecorder::ok(form, tag);
        settle();
    }
    // Taps a button; the text of the alert it raised ("" when none), left open.
    std::string press(ui::View& button) {
        ui::test::tap(button);
        loop.runUntilIdle();
        return alertText();
    }
    // The one button of `form` with the tag; none (and the test fails) unless there is just one.
    static ui::Button* buttonTagged(ui::View& form, int tag) {
        return ui::test::findOneAs<ui::Button>(form, ui::test::Query::byTag(tag));
    }
    std::string pressTagged(ui::View& form, int tag) {
        ui::Button* button = buttonTagged(form, tag);
        return button ? press(*button) : std::string();
    }
    // Taps a button and answers the alert it raised with `button` (0: the first, which confirms);
    // the alert's text ("" when none).
    std::string pressAndAnswer(ui::View& control, int button = 0) {
        press(control);
        return answerAlert(button);
    }
    // Taps a button and confirms the box it must raise.
    void confirm(ui::View& button) {
        press(button);
        ASSERT_TRUE(ui::test::topAlert()) << "no box to confirm";
        answerAlert(0);
    }
    void confirmTagged(ui::View& form, int tag) {
        ui::Button* button = buttonTagged(form, tag);
        ASSERT_TRUE(button);
        confirm(*button);
    }
    // The text of the alert on top ("" when none), answered with `button`.
    std::string answerAlert(int button = 0) {
        auto a = ui::test::topAlert();
        if (!a) return {};
        const std::string text = a->message();
        ui::test::answer(*a, button);
        settle();
        return text;
    }
    // The caption of a row of the form's table ("-" when the row has no cell on screen).
    static std::string caption(ui::TableView& table, int row) {
        ui::Application::shared().updateViews();
        auto cell = table.cellForRow(ui::IndexPath{0, row});
        return cell ? cell->textLabel()->text() : std::string("-");
    }

    Session session;
    std::shared_ptr<HostRecorder> host = std::make_shared<HostRecorder>();
    std::shared_ptr<PickerRecorder> pickers = std::make_shared<PickerRecorder>();
    std::shared_ptr<PopupRecorder> popups = std::make_shared<PopupRecorder>();
    std::shared_ptr<QuoteShellRecorder> quoteShell = std::make_shared<QuoteShellRecorder>();
    std::shared_ptr<WatchListRecorder> watchList = std::make_shared<WatchListRecorder>();
};

}  // namespace tradekit
