// The futures order form's contract picker (exchange, variety, contract), its trading-code picker
// and the trading code of a contract.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Futures/FuturesRules.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "platform/foundation/RunLoop.h"

namespace {

// False for a negative row and for any row of an empty list, so a caller may index after a true
// answer.
bool validRow(int32_t row, size_t size) { return row >= 0 && size_t(row) < size; }

}  // namespace

// Gives the picker row of an exchange code, so QD gives 2. An unlisted code gives -1, which
// followTypedCode uses to leave the picker where it is.
int32_t RIvoduWTViewQH::getScIndexFromJC(const std::string& c) const {
    for (size_t i = 0; i < futurestable::kExchanges.size(); ++i)
        if (futurestable::kExchanges[i].code == c) return int32_t(i);
    return -1;
}

// Unlike the exchange search, this falls back on row 0, also when the list is empty; users of the
// result check it with validRow before indexing.
int32_t RIvoduWTViewQH::getScmxIndexFromJC(const std::string& variety) const {
    for (size_t i = 0; i < m_scmxArray.size(); ++i)
        if (m_scmxArray[i] && m_scmxArray[i]->hyjc.value_or("") == variety) return int32_t(i);
    return 0;
}

void RIvoduWTViewQH::loadVarieties() {
    // Cleared before the checks, so missing client data leaves an empty list and not the varieties
    // of another exchange. Reads nselectindex, which has to be set beforehand.
    m_scmxArray.clear();
    const ClientInfo* ci = client();
    if (!ci || !ci->scxxs || !validRow(nselectindex, futurestable::kExchanges.size())) return;
    ci->scxxs->getScmxfromscjc(std::string(futurestable::kExchanges[size_t(nselectindex)].code), m_scmxArray);
}

void RIvoduWTViewQH::loadContracts() {
    // Works from nselectindex1 and m_scmxArray, so it has to follow loadVarieties when the
    // exchange changes.
    m_kyhyArray.clear();
    if (validRow(nselectindex1, m_scmxArray.size()) && m_scmxArray[size_t(nselectindex1)])
        m_kyhyArray = futuresrules::varietyContracts(m_scmxArray[size_t(nselectindex1)]->hyjc.value_or(""), contractTexts());
    // The list keeps at least one row. This filler text has no hyphen, which is how titleForRow
    // and OnActionOk tell it from a contract.
    if (m_kyhyArray.empty()) m_kyhyArray.push_back(std::string(futurestable::kNoContract));
    // A row beyond the new list would name no contract.
    if (!validRow(nselectindex2, m_kyhyArray.size())) nselectindex2 = 0;
}

void RIvoduWTViewQH::showSetView() {
    // Set before the picker opens, because the row, title and width callbacks choose between the
    // two pickers by it.
    pickindex = PickContract;
    const std::string typed = code();
    const ClientInfo* ci = client();
    // One to five characters are taken as the start of a code and move the picker to their
    // variety. An empty field or a full code leaves the earlier exchange and variety in place.
    if (!typed.empty() && typed.size() <= 5) {
        const auto variety = ci && ci->scxxs ? ci->scxxs->getScmxfromShortString(typed) : nullptr;
        // A variety of an exchange the picker does not list leaves the first exchange.
        nselectindex = variety ? std::max(getScIndexFromJC(variety->scjc.value_or("")), 0) : 0;
        loadVarieties();
        nselectindex1 = variety ? getScmxIndexFromJC(variety->hyjc.value_or("")) : 0;
    } else {
        loadVarieties();
        // The list may have become shorter since the row was chosen.
        if (!validRow(nselectindex1, m_scmxArray.size())) nselectindex1 = 0;
    }
    // The contracts are loaded before the picker opens, since loadContracts may still correct
    // nselectindex2, which is passed on as a starting row.
    loadContracts();
    auto host = myActionDelegate.lock();
    if (!host) return;
    auto form = std::static_pointer_cast<RIvoduWTViewQH>(shared_from_this());
    // Beside the whole form, not beside its code field: from the field the picker reached over the
    // form's own right-hand controls and up over the funds line, and the form stays usable under it.
    host->popupActionSheetEx(300, 300, std::static_pointer_cast<actionDelegate1>(form), form,
                             std::string(futurestable::kContractPickerTitle),
                             {nselectindex, nselectindex1, nselectindex2}, 3, 0, 0, {}, m_bleftarrowflag ? 1 : 0);
}

// Keeps the contract picker in step with typing. Everything is checked before the first index
// changes, so an unknown start or an exchange outside the list leaves the picker where it was.
void RIvoduWTViewQH::followTypedCode(const std::string& typed) {
    if (typed.empty() || typed.size() > 5) return;
    const ClientInfo* ci = client();
    const auto variety = ci && ci->scxxs ? ci->scxxs->getScmxfromShortString(typed) : nullptr;
    if (!variety) return;
    const int32_t exchange = getScIndexFromJC(variety->scjc.value_or(""));
    if (exchange < 0) return;
    nselectindex = exchange;
    loadVarieties();
    nselectindex1 = getScmxIndexFromJC(variety->hyjc.value_or(""));
    nselectindex2 = 0;
    loadContracts();
    auto host = myActionDelegate.lock();
    if (!host) return;
    // The columns are reloaded after the lists and indexes are complete, because numberOfRows and
    // titleForRow answer from them.
    host->reloadActionWithIndexAndSelectOne(0, nselectindex);
    host->reloadActionWithIndexAndSelectOne(1, nselectindex1);
    host->reloadActionWithIndexAndSelectOne(2, nselectindex2);
}

int RIvoduWTViewQH::numberOfRows(ui::PickerView&, int component) {
    // For a known contract the rows are the trading codes of its account type, otherwise the whole
    // list. titleForRow and OnActionOk make the same distinction; if they differed, a row would
    // stand for another trading code than the one shown.
    if (pickindex == PickTradingCode) {
        const ClientInfo* ci = client();
        const auto c = code().size() > 4 ? contract(code()) : nullptr;
        if (c && ci && ci->gdinfos) return ci->gdinfos->GetGdCountByScType(c->nAccountType);
        return int(tradingCodes().size());
    }
    switch (component) {
    case 0: return int(futurestable::kExchanges.size());
    case 1: return int(m_scmxArray.size());
    case 2: return int(m_kyhyArray.size());
    default: return 0;
    }
}

std::string RIvoduWTViewQH::titleForRow(ui::PickerView&, int row, int component) {
    if (row < 0) return {};
    if (pickindex == PickTradingCode) {
        const ClientInfo* ci = client();
        const auto c = code().size() > 4 ? contract(code()) : nullptr;
        std::shared_ptr<GdmxInfo> gd;
        if (c && ci && ci->gdinfos) gd = ci->gdinfos->GetGdMxByScIndexType(c->nAccountType, row);
        else if (const auto all = tradingCodes(); validRow(row, all.size())) gd = all[size_t(row)];
        return gd ? gd->GetGdDescribe() : std::string();
    }
    if (component == 0 && validRow(row, futurestable::kExchanges.size()))
        return std::string(futurestable::kExchanges[size_t(row)].name);
    if (component == 1 && validRow(row, m_scmxArray.size()) && m_scmxArray[size_t(row)])
        return m_scmxArray[size_t(row)]->hyname.value_or("");
    if (component == 2 && validRow(row, m_kyhyArray.size())) {
        const std::string& t = m_kyhyArray[size_t(row)];
        // A contract row shows four spaces and the code, without the name; the filler row is shown
        // unchanged.
        return futuresrules::hasHyphen(t) ? "    " + futuresrules::codePart(t) : t;
    }
    return {};
}

std::optional<double> RIvoduWTViewQH::widthForComponent(ui::PickerView&, int component) {
    if (pickindex == PickTradingCode) return futurestable::kTradingCodePickerWidth;
    if (component >= 0 && size_t(component) < futurestable::kContractPickerWidths.size())
        return futurestable::kContractPickerWidths[size_t(component)];
    return std::nullopt;
}

void RIvoduWTViewQH::didSelectRow(ui::PickerView&, int row, int component) {
    jyhasoper();
    // The chosen trading code is just remembered here; it takes effect in OnActionOk.
    if (pickindex == PickTradingCode) {
        nselectindex3 = row;
        return;
    }
    auto host = myActionDelegate.lock();
    if (component == 0) {
        // Each column depends on the one to its left. A new exchange therefore resets variety and
        // contract to row 0, and the indexes must be reset before loadContracts reads them.
        nselectindex = row;
        loadVarieties();
        nselectindex1 = nselectindex2 = 0;
        if (host) host->reloadActionWithIndexAndSelectOne(1, 0);
        loadContracts();
        if (host) host->reloadActionWithIndex(2);
    } else if (component == 1) {
        nselectindex1 = row;
        // The old contract row belongs to the former variety, so it goes back to the top before
        // the new list is loaded.
        nselectindex2 = 0;
        loadContracts();
        if (host) host->reloadActionWithIndex(2);
    } else if (component == 2) {
        nselectindex2 = row;
    }
}

void RIvoduWTViewQH::OnActionOk(int32_t kind) {
    jyhasoper();
    // A confirmation that belongs to the other picker is ignored, since the row indexes now serve
    // the open one.
    if (kind != pickindex) return;
    if (kind == PickContract) {
        if (!validRow(nselectindex2, m_kyhyArray.size())) return;
        const std::string chosen = m_kyhyArray[size_t(nselectindex2)];
        // Clears the former contract's figures before the new code goes in; done later it would
        // empty the code field again.
        cleanscreen();
        // The filler row was confirmed, so the form is left without code, name and trading code.
        if (!futuresrules::hasHyphen(chosen)) {
            gpcodeText->setText("");
            gpnameLabel->setText("");
            gddmLabel->setText("");
            return;
        }
        const std::string c = futuresrules::codePart(chosen);
        gpcodeText->setText(c);
        gpnameLabel->setText(futuresrules::namePart(chosen));
        // QueryGddmWithGpcode also makes the trading code it finds the current one. The label is
        // emptied when there is none for this account type.
        gddmLabel->setText(QueryGddmWithGpcode(c).value_or(""));
        // The picker closes first; the query runs on the main loop's next turn.
        after(0, "endGpEditing", &RIvoduWTViewQH::QueryGpInfo);
        return;
    }
    if (kind != PickTradingCode) return;
    const ClientInfo* ci = client();
    // Without client data the count is 0 and the next line returns for any row, which is why
    // ci->gdinfos can be used below without another test.
    const int32_t count = ci && ci->gdinfos ? ci->gdinfos->m_gdcount : 0;
    if (nselectindex3 < 0 || nselectindex3 >= count) return;
    const auto c = code().size() > 4 ? contract(code()) : nullptr;
    std::shared_ptr<GdmxInfo> gd;
    if (c) gd = ci->gdinfos->GetGdMxByScIndexType(c->nAccountType, nselectindex3);
    else if (const auto all = tradingCodes(); validRow(nselectindex3, all.size())) gd = all[size_t(nselectindex3)];
    if (!gd) {
        gddmLabel->setText("");
        return;
    }
    // Kept once a trading code has really been found, so that the next opening starts on this row.
    ngdIndex = nselectindex3;
    // The label gets the description here, whereas a choice by contract writes the bare code.
    useTradingCode(gd, true);
    OnGpMaxBuySellWithGddmChange();
}

void RIvoduWTViewQH::openTradingCodePicker() {
    auto host = myActionDelegate.lock();
    if (!host) return;
    pickindex = PickTradingCode;
    // Starts from the last confirmed row; scrolling that was not confirmed is forgotten.
    nselectindex3 = ngdIndex;
    auto self = std::static_pointer_cast<actionDelegate1>(std::static_pointer_cast<RIvoduWTViewQH>(shared_from_this()));
    host->popupActionSheet(300, 300, self, gddmLabel, std::string(futurestable::kTradingCodePickerTitle), ngdIndex,
                           PickTradingCode, 0, {}, m_bleftarrowflag ? 1 : 0);
}

// More than a lookup: it fills the name label and makes the first trading code of the contract's
// account type current. The caller writes the returned code into gddmLabel. An unknown contract
// changes nothing; a known one without a matching trading code still changes the name.
std::optional<std::string> RIvoduWTViewQH::QueryGddmWithGpcode(const std::string& c) {
    const auto found = contract(c);
    if (!found) return std::nullopt;
    gpnameLabel->setText(found->hyname.value_or(""));
    for (const auto& gd : tradingCodes()) {
        if (!gd || gd->wttype != found->nAccountType) continue;
        useTradingCode(gd, false);
        return gd->gddm.value_or("");
    }
    return std::nullopt;
}

// Fills in the name alone, for a form whose trading code came from presetPosition and must not be
// replaced.
void RIvoduWTViewQH::QueryGddmWithGpcodeEx(const std::string& c) {
    if (const auto found = contract(c)) gpnameLabel->setText(found->hyname.value_or(""));
}
