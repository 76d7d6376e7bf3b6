/*
 * Supplies what the transfer forms derived from it share: texts and account entries read afresh
 * from the hub and the client data at each call, and one handler for the answers to their
 * requests. A derived form lays out its rows through buildForm and registers a request kind
 * through answerTransfer, passing its own success step, which runs between the result box and the
 * host's refresh.
 */
#include "Classes/Trade/Secondary/MultiAccountForm.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "platform/uikit/Font.h"

MultiAccountForm::MultiAccountForm(const cg::Rect& frame, double leftBlank, double width, int32_t tag)
    : RowForm(frame, leftBlank, width, Geometry{}) {
    setTag(tag);
}

// Without a hub or its settings the default-constructed static stands in, so callers need no null
// check. The hub's object is returned by reference and outlives this call only while the hub keeps
// it, so read from it at once rather than storing it.
const veskdyhzz& MultiAccountForm::settings() const {
    static const veskdyhzz shipped;
    auto hub = eGetData.lock();
    return hub && hub->m_veskdyhzz ? *hub->m_veskdyhzz : shipped;
}

MultiYhxxInfo* MultiAccountForm::accounts() const { return client().multiyhxxs.get(); }

// The vector is a copy but its entries are shared with the client's list, so a change to an entry
// shows in both.
std::vector<std::shared_ptr<Yhxxmx>> MultiAccountForm::allEntries() const {
    const MultiYhxxInfo* info = accounts();
    if (!info || !info->multiyhmxs) return {};
    return *info->multiyhmxs;
}

std::string MultiAccountForm::describe(const Yhxxmx& entry) const {
    const ClientInfo& ci = client();
    return entry.GetYhDesc(ci.tradeccf && ci.tradeccf->m_byhmcnoshowbz, ci.m_bxyjyflag);
}

// The accounts read at the size of the form's other labels (at 13 points they were its smallest text).
std::shared_ptr<ui::Label> MultiAccountForm::makeAccountLabel(ui::Color colour) { return valueLabel(colour); }

void MultiAccountForm::buildForm(bool titleflag, const std::string& title) { buildRows(titleflag, title); }

void MultiAccountForm::answerTransfer(int32_t kind, std::function<void()> succeeded) {
    answers(kind)
        .shownIn("资金查询")
        .failing([this](const ParseRecv& a) { return tradetext::fill(settings().VESKDYHZZ_0040(), {a.psErrorData}); })
        .onSuccess([this, succeeded = std::move(succeeded)](const ParseRecv& a) {
            std::string text = a.getFieldData(0, 149);
            // Field 149 of the first row wins; when it is empty the text is built around the
            // number in field 1106.
            if (text.empty())
                text = tradetext::withContract(settings().VESKDYHZZ_0041(), a.getFieldData(0, 1106), "资金查询", "委托编号");
            alert(text, kResultTag);
            succeeded();
            if (auto host = myDelegate.lock()) host->showrmbzc();
        });
}

TradeForm::AlertGrowth MultiAccountForm::alertGrowth() const {
    AlertGrowth g;
    g.confirmWidth = 80;
    g.confirmHeight = g.confirmHeightMz = 0;
    g.colourByMode = false;
    return g;
}
