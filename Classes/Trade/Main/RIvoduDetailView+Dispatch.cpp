// The full-width trade screen's dispatch of a function number and its pre-filled openers.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "Classes/Trade/Main/TradeFuncTable.h"

using detailfunc::Appear;
using DetailOpen = detailfunc::Open;
using FView = detailfunc::View;

using tradehost::kCashMarginAlert;
using tradehost::kCashPledgeAlert;

namespace {
constexpr const char* kNoMultiBank = "您没有多银行存管业务";
}  // namespace

// Opens a function of the trade menu: picks the tab by number range, then shows a web page or runs
// the function's table row. When a list it needs is not loaded, it starts the query and returns;
// the matching OnQuery...Over handler carries on from there. currNode is therefore set before any
// early return.
void RIvoduDetailView::dealTradeFuncID(const std::shared_ptr<TradeNode>& n) {
    if (!n) return;
    currNode = n;
    m_listOpened = false;
    title(trademenu::title(*n, eGetData.lock() ? eGetData.lock()->clientinfos.get() : nullptr));
    const int32_t id = n->funcID;
    // Comes before the tab choice, so a bank page that waits leaves the tab alone. The index
    // handed over is turned back into a function number by OnQueryYhInfoOver().
    if (detailfunc::IsYhSafarifunc(id) && yhInfo->IsNeedQuery()) return waitForBanks(tradefunc::GetMobileYzIndex(id));
    const int tabs = menu.tabCount();
    // Keeps the tab inside the menu: with three tabs a wish for 3 gives 2, and with no tabs the
    // result is 0, not -1.
    auto tabOr = [&](int want) { return tabs == 0 ? 0 : std::min(want, tabs - 1); };
    if ((id >= 6201 && id <= 6299) || detailfunc::IsJjSafarifunc(id)) {
        OnFuncItemClick(tabOr(1));
        // Functions 6225 to 6299 do not wait for the fund list and open at once; the product
        // branch below has no such limit.
        if (id <= 6224 && jjInfo->IsNeedQuery()) {
            waiting("正在查询基金信息......");
            jjInfo->startQuery();
            return;
        }
    } else if ((id >= 6301 && id <= 6399) || detailfunc::IsLcSafarifunc(id)) {
        OnFuncItemClick(tabOr(2));
        if (lcInfo->IsNeedQuery()) {
            waiting("正在查询理财信息......");
            lcInfo->startQuery();
            return;
        }
    } else {
        OnFuncItemClick(detailfunc::IsttlFunc(id) ? tabOr(3) : 0);
    }
    removespecialView();
    if (detailfunc::isWebPage(id)) {
        viewbackalpha(false);
        showWeb(id, false);
        return;
    }
    // A number without a table row opens nothing, though the title, the tab and the special view
    // have changed by now.
    if (auto row = detailfunc::find(id)) runRow(*row);
    // Only a function that put a list up names the list; one whose form comes later (after a
    // load) leaves the list's name as it was.
    if (m_listOpened) m_listTitle = m_title;
}

void RIvoduDetailView::showWeb(int32_t funcID, bool) {
    showPage(funcID, rectOf(detailfunc::Rect::Content));
    bringSubviewToFront(safariView.get());
}

void RIvoduDetailView::queryList(int32_t group, int32_t kind) {
    showUserInfo();
    // Both numbers are set before the two appear calls, so whatever those start already sees the
    // new group and kind.
    userInfoView->WTtag = group;
    userInfoView->setTag(kind);
    userInfoView->onviewWillAppear(false);
    userInfoView->onviewDidAppear(false);
}

// Fills the form with the current stock code if it has six characters after trimming and testZS()
// does not hold for it; otherwise the form stays as it is. A code stored as "600000" followed by
// NULs is cut at the first NUL, or its length would never be 6.
void RIvoduDetailView::prefill(HostedTradeView& form, bool raw) {
    if (!gpcode) return;
    // A code off the wire is NUL-padded; the margin forms take it otherwise as it is.
    const std::string code = gpcode->substr(0, gpcode->find('\0'));
    const std::string trimmed = EGetData::trim(std::string_view(code));
    if (trimmed.size() != 6 || EGetData::testZS(Text(trimmed), static_cast<int16_t>(nsetcode))) return;
    form.setCode(raw ? code : trimmed);
}

void RIvoduDetailView::applySettings(HostedTradeView* view, const detailfunc::Row& row) {
    auto* form = dynamic_cast<FundSettings*>(view);
    if (!form) return;
    for (const auto& s : row.settings) {
        // A null name ends the list; entries after it are not applied.
        if (!s.name) break;
        form->applySetting(s.name, s.a, s.b);
    }
}

void RIvoduDetailView::appear(ui::View& v, Appear a) {
    auto* form = dynamic_cast<HostedTradeView*>(&v);
    if (!form) return;
    form->onviewWillAppear(a == Appear::WillYes);
    // onviewWillAppear() gets true for WillYes and false for the other values; WillDid is the one
    // that adds the second call here.
    if (a == Appear::WillDid) form->onviewDidAppear(false);
}

// Carries out one table row. The flags of a row mostly move a step before or after another,
// because emptying, adding and appearing can each undo or depend on what was set earlier. Keep the
// order of the steps when adding a case.
void RIvoduDetailView::runRow(const detailfunc::Row& row) {
    const ClientInfo& ci = screen::client(eGetData);
    HostedTradeView* form = formOf(row.view);
    switch (row.open) {
    case DetailOpen::Form: {
        viewbackalpha(true);
        if (row.tag != detailfunc::kNoTag) form->setTag(row.tag);
        // Settings go in before cleanscreen() by default; kAfterClean moves them behind it, so
        // that a value the emptying resets is kept.
        if (!(row.flags & detailfunc::kAfterClean)) applySettings(form, row);
        if ((row.flags & detailfunc::kFastSellOff) && form == wtView.get()) wtView->m_bfastsellflag = false;
        if ((row.flags & detailfunc::kFastSellOff) && form == hkWtView.get()) hkWtView->m_bfastsellflag = false;
        if (!(row.flags & detailfunc::kNoClean)) form->cleanscreen();
        // After the emptying, which would take the code away again.
        if (row.flags & (detailfunc::kPrefill | detailfunc::kPrefillRaw)) prefill(*form, row.flags & detailfunc::kPrefillRaw);
        if (row.flags & detailfunc::kAfterClean) applySettings(form, row);
        // kFrameFirst gives the form its place before it is added and appears. The frame is set
        // again after the transition for every row, so the row's rectangle is the one that stays.
        if (row.flags & detailfunc::kFrameFirst) form->setFrame(rectOf(row.rect));
        add(*form);
        if (!(row.flags & detailfunc::kAppearLast)) appear(*form, row.appear);
        showTransition(*form);
        form->setFrame(rectOf(row.rect));
        // With kAppearLast the form is told it appears after the transition, when its final frame
        // is in place.
        if (row.flags & detailfunc::kAppearLast) appear(*form, row.appear);
        bringSubviewToFront(form);
        return;
    }
    case DetailOpen::FundForm:
    case DetailOpen::Risk:
        // Both kinds take the form off the screen before changing it and add it again afterwards.
        // They differ in the background, which only FundForm changes; the second appear call
        // depends on the row and comes after the final frame.
        form->removeFromSuperview();
        if (row.open == DetailOpen::FundForm) viewbackalpha(true);
        if (row.tag != detailfunc::kNoTag) form->setTag(row.tag);
        applySettings(form, row);
        form->cleanscreen();
        add(*form);
        form->onviewWillAppear(false);
        showTransition(*form);
        form->setFrame(rectOf(row.rect));
        if (row.appear == Appear::WillThenDid) form->onviewDidAppear(false);
        bringSubviewToFront(form);
        return;
    case DetailOpen::List:
        queryList(row.group, row.tag);
        if (row.title) title(row.title);
        return;
    case DetailOpen::Cancel:
        // Normally the tag is in place when showWtCancel() runs. With kShowFirst that call still
        // sees the previous tag, and the new one counts from the load below.
        if (!(row.flags & detailfunc::kShowFirst)) wtCancelView->WTtag = row.tag;
        showWtCancel();
        if (row.flags & detailfunc::kShowFirst) wtCancelView->WTtag = row.tag;
        for (const auto& s : row.settings) {
            if (!s.name) break;
            const std::string_view name(s.name);
            // The settings are matched by name to fields of the cancel view; a name not listed
            // here has no effect.
            if (name == "setM_bdrwtcx") wtCancelView->m_bdrwtcx = s.a;
            if (name == "setBjjwtcdflag") wtCancelView->bjjwtcdflag = s.a;
            if (name == "setM_bjjzndtcx") wtCancelView->m_bjjzndtcx = s.a;
            if (name == "setM_blczndtcx") wtCancelView->m_blczndtcx = s.a;
        }
        // Stands after the settings loop so that it overrides a row's own setM_bdrwtcx when
        // m_nQsbs is 111.
        if ((row.flags & detailfunc::kBroker111) && ci.m_nQsbs == 111) wtCancelView->m_bdrwtcx = false;
        return row.flags & detailfunc::kMdLoad ? getMDCJData() : getCDCJData();
    case DetailOpen::Bank: return OnYzywClick(row.tag);
    case DetailOpen::MultiBank: return OnMultiYzywClick(row.tag);
    case DetailOpen::HkMargin:
        // Account type 0 gets an alert in place of the list, and no query is made.
        if (ci.GetZjzhType() == 0) return alert(kCashMarginAlert);
        return queryList(row.group, row.tag);
    case DetailOpen::HkPledge:
        if (ci.GetZjzhType() == 0) return alert(kCashPledgeAlert);
        viewbackalpha(true);
        prefill(*form, false);
        form->cleanscreen();
        add(*form);
        form->onviewWillAppear(false);
        showTransition(*form);
        form->setFrame(rectOf(row.rect));
        bringSubviewToFront(form);
        return;
    case DetailOpen::Statement: return showDzjd();
    }
}

// ---- bank and multi-bank ----

void RIvoduDetailView::OnYzywClick(int32_t index) {
    // Until the bank list is there the click is parked; OnQueryYhInfoOver() later makes the same
    // choice between list and form.
    if (yhInfo->IsNeedQuery()) return waitForBanks(index);
    if (index == 2) return queryList(2, 15);
    openBankForm(index);
}

// Opens the bank form for index 0 or 1, which set its direction and tag. Any other index would
// show the form with the direction and tag of its last use. A pending amount in strttlzzje is used
// up by index 0: it selects tag 11 in place of 10 and is filled into the form.
void RIvoduDetailView::openBankForm(int32_t index) {
    auto hub = eGetData.lock();
    std::string amount;
    if (hub && hub->clientinfos && hub->clientinfos->strttlzzje) amount = *hub->clientinfos->strttlzzje;
    removespecialView();
    viewbackalpha(true);
    bankView->setFrame(rectOf(detailfunc::Rect::Form));
    addSubview(bankView);
    if (index == 1) {
        bankView->m_bselzzfx = false;
        bankView->setTag(13);
    } else if (index == 0) {
        bankView->m_bselzzfx = true;
        bankView->setTag(amount.empty() ? 10 : 11);
    }
    showTransition(*bankView);
    bankView->cleanscreen();
    bankView->onviewWillAppear(false);
    bringSubviewToFront(bankView.get());
    if (index == 0 && !amount.empty()) {
        // Filled in after cleanscreen(), which would otherwise be free to empty it. The stored
        // amount is then cleared so that the next opening starts without it. hub is not null here,
        // since amount can be non-empty only if the hub was found above.
        bankView->setKsqk(amount);
        hub->clientinfos->strttlzzje = std::string();
    }
}

void RIvoduDetailView::OnMultiYzywClick(int32_t index) {
    if (multiYhInfo->IsNeedQuery()) {
        waiting("正在查询多银行存管信息......");
        // Remembered for OnQueryMultiYhInfoOver(), which calls this method again with it after a
        // successful query.
        clickIndex = index;
        multiYhInfo->startQuery();
        return;
    }
    if (index == 3) return queryList(2, 157);
    if (index == 2) return queryList(2, 115);
    // Indexes 2 and 3 were lists and 0 and 1 are forms; anything else ends here before the screen
    // is changed.
    if (index != 0 && index != 1) return;
    const std::shared_ptr<HostedTradeView> form =
        index == 1 ? std::shared_ptr<HostedTradeView>(dzhzjgjView) : std::shared_ptr<HostedTradeView>(dzhzjzzView);
    removespecialView();
    viewbackalpha(true);
    form->setFrame(rectOf(detailfunc::Rect::Form));
    addSubview(form);
    showTransition(*form);
    form->cleanscreen();
    form->onviewWillAppear(false);
    bringSubviewToFront(form.get());
}

void RIvoduDetailView::OnQueryYhInfoOver(bool) {
    // A failed bank list still opens the target: the form says what is missing.
    stopWaiting();
    // Indexes from 5 up stand for web pages parked by dealTradeFuncID(); the smaller ones are
    // clicks on the bank functions.
    if (clickIndex >= 5) return showPage(tradefunc::GetMobileFuncID(clickIndex), rectOf(detailfunc::Rect::Content));
    if (clickIndex == 2) return queryList(2, 15);
    openBankForm(clickIndex);
}

void RIvoduDetailView::OnQueryMultiYhInfoOver(bool ok) {
    stopWaiting();
    // Unlike the single bank list, a failure stops here with an alert and no form is opened.
    if (!ok) return alert(kNoMultiBank);
    OnMultiYzywClick(clickIndex);
}

void RIvoduDetailView::OnQueryJjInfoOver(bool ok) {
    stopWaiting();
    // On a failure the waiting notice goes and the function is not run again.
    if (ok) refreshTradeFunc();
}

void RIvoduDetailView::OnQueryLcInfoOver(bool ok) {
    stopWaiting();
    if (ok) refreshTradeFunc();
}

void RIvoduDetailView::OnKsYzzz() { dealTradeFuncID(node(6100, "")); }
void RIvoduDetailView::OnKsFxcp() { dealTradeFuncID(node(7325, "开始测评")); }

// ---- pre-filled openers ----

void RIvoduDetailView::showSell(const std::string& code) {
    // Opens a sell form for the account at hand. The account flags are tried in order: m_bgpflag,
    // then m_bggflag, then a configured trade type of 3, so the first that holds decides the form.
    const ClientInfo& ci = screen::client(eGetData);
    const JyConfig* cfg = config();
    removespecialView();
    viewbackalpha(true);
    HostedTradeView* form = nullptr;
    cg::Rect rect = rectOf(detailfunc::Rect::Form);
    if (ci.m_bgpflag) {
        std::string name;
        // The length tells the markets apart: a five-character code such as "00700" goes to
        // hkWtView, any other to wtView.
        if (code.size() == 5) {
            hkWtView->setMode(6429);
            name = "整手卖出";
            form = hkWtView.get();
        } else {
            wtView->setTag(1);
            name = "卖出";
            form = wtView.get();
        }
        form->setCode(code);
        if (auto n = nameDelegate.lock()) n->setName(name);
    } else if (ci.m_bggflag) {
        hkWtView->setTag(1);
        hkWtView->setCode(code);
        if (!code.empty()) hkWtView->bsdmmflag = true;
        hkWtView->baastockflag = false;
        std::string name;
        if (code.size() == 5) {
            hkWtView->setMode(6402);
            name = "港股卖出";
        } else if (code.size() == 6) {
            // A six-character code starting with 6, such as "600000", takes mode 6432 and any
            // other 6418. A code of neither five nor six characters leaves both the mode and the
            // shown name as they were.
            const bool shanghai = code[0] == '6';
            hkWtView->setMode(shanghai ? 6432 : 6418);
            name = shanghai ? "沪股卖出" : "B股卖出";
        }
        if (!name.empty())
            if (auto n = nameDelegate.lock()) n->setName(name);
        form = hkWtView.get();
    } else if (cfg && cfg->tradeType == 3) {
        qhWtView->setTag(1);
        qhWtView->setNmmfsSelected(1);
        qhWtView->setNtradeTypeSelected(1);
        qhWtView->setCode(gpcode ? EGetData::trim(std::string_view(*gpcode)) : std::string());
        form = qhWtView.get();
    } else {
        // No account kind to sell from: nothing opens, so the background is not left dimmed.
        viewbackalpha(false);
        return;
    }
    // In its slot before it appears: the futures form opens its contract picker on its code field.
    form->setFrame(rect);
    add(*form);
    form->onviewWillAppear(false);
    showTransition(*form);
    bringSubviewToFront(form);
}

void RIvoduDetailView::showSellforQH(const std::string&, int32_t bsFlag, int32_t num, const std::string& gddm) {
    removespecialView();
    viewbackalpha(true);
    qhWtView->setTag(bsFlag);
    qhWtView->setNmmfsSelected(uint32_t(bsFlag));
    qhWtView->setNtradeTypeSelected(1);
    qhWtView->setCode(gpcode ? EGetData::trim(std::string_view(*gpcode)) : std::string());
    qhWtView->presetPosition(num, gddm);
    // The frame is set before the form is added and appears, for the same reason as in showSell():
    // the contract picker opens as the form appears.
    qhWtView->setFrame(rectOf(detailfunc::Rect::Form));
    add(*qhWtView);
    qhWtView->onviewWillAppear(false);
    showTransition(*qhWtView);
    bringSubviewToFront(qhWtView.get());
}

void RIvoduDetailView::ShowIpo(const std::string& code, bool modify, int32_t sgsl, const std::string& wtbh) {
    // Emptied first, because the values set below would not survive it.
    hkIpoView->cleanscreen();
    hkIpoView->setFrame(ipoRect());
    hkIpoView->m_bmodiflag = modify;
    if (modify) {
        // A change to an existing application brings its quantity and order number along; a new
        // one brings just the code.
        hkIpoView->m_nsgsl = sgsl;
        hkIpoView->SetModiInfo(code, wtbh);
    } else {
        hkIpoView->SetZqdm(code);
    }
    // The form stands where the list was: the list and its bar of buttons give way to it.
    viewbackalpha(true);
    hkIpoView->baddflag = true;
    add(*hkIpoView);
    hkIpoView->onviewWillAppear(false);
    showTransition(*hkIpoView);
    hkIpoView->onviewDidAppear(false);
    bringSubviewToFront(hkIpoView.get());
}

void RIvoduDetailView::presentModifyView(std::vector<std::string> order) {
    // The previous order is dropped before the screen changes, and the new one is handed over
    // before the form is added and appears, so the form never appears with the old order.
    hkWtModify->setSelectedgpInfo({});
    removespecialView();
    viewbackalpha(true);
    hkWtModify->setSelectedgpInfo(std::move(order));
    add(*hkWtModify);
    hkWtModify->onviewWillAppear(false);
    showTransition(*hkWtModify);
    hkWtModify->setFrame(rectOf(detailfunc::Rect::Form));
    bringSubviewToFront(hkWtModify.get());
}

void RIvoduDetailView::dismissModifyView() {
    // The order list is refreshed before it is shown again, since the order may have changed while
    // the form was open.
    wtCancelView->refreshpage();
    showCell(40);
}

void RIvoduDetailView::dozndtxg(bool fundPlan, const std::vector<std::string>& fields) {
    removespecialView();
    viewbackalpha(true);
    // The two flags are always opposite, so the form is set to exactly one of its two kinds.
    zndtView->ResetJjgs(fundPlan, !fundPlan);
    zndtView->cleanscreen();
    std::vector<std::string> f = fields;
    // Makes the ten reads below valid whatever the caller passes: seven fields are padded with
    // three empty strings, and anything past the tenth is dropped.
    f.resize(10);
    zndtView->SetXgInfo(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
    zndtView->setFrame(rectOf(detailfunc::Rect::Form));
    add(*zndtView);
    zndtView->onviewWillAppear(false);
    showTransition(*zndtView);
    bringSubviewToFront(zndtView.get());
}

void RIvoduDetailView::FirstXgmm() {
    removespecialView();
    viewbackalpha(true);
    hkXgmmView->cleanscreen();
    add(*hkXgmmView);
    hkXgmmView->onviewWillAppear(false);
    showTransition(*hkXgmmView);
    // Set after the transition, so the password rectangle is the frame that remains.
    hkXgmmView->setFrame(rectOf(detailfunc::Rect::Password));
    bringSubviewToFront(hkXgmmView.get());
}

void RIvoduDetailView::OnGpCxClick(int32_t index) {
    if (index == 2) {
        wtCancelView->WTtag = 0;
        showWtCancel();
        // Set after the view is shown and before the load, so the query that follows goes out with
        // the flag in place.
        wtCancelView->m_bdrwtcx = true;
        return getCDCJData();
    }
    // An index without a kind in the table does nothing.
    if (auto kind = detailfunc::gpCxKind(index)) queryList(2, *kind);
}
