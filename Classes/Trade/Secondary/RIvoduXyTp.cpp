/*
 * Builds a voting form whose sixth row depends on the chosen method, and looks up a complete
 * voting code to select a fitting shareholder account. The code field leads through fieldEdited,
 * fieldEnded and QueryGpInfo to a background request; its answer sets m_setcode, and lookedUp then
 * picks the account through choose. The stored account index is a position in shareholders(), the
 * list behind the picker, so account and index have to be set together.
 */
#include "Classes/Trade/Secondary/RIvoduXyTp.h"

#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/RunLoop.h"

RIvoduXyTp::RIvoduXyTp(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{}) {}

std::shared_ptr<RIvoduXyTp> RIvoduXyTp::make(const cg::Rect& frame, double leftBlank, double width, int32_t, bool,
                                             double, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduXyTp>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

void RIvoduXyTp::build() {
    const ui::Color blue(0, 0, 1, 1);
    zjzhLabel = valueLabel(ui::Color::black());
    gddmLabel = valueLabel(blue);
    tpyaLabel = valueLabel(blue);
    tpyaLabel->setText(kMethods[0]);
    bjyjLabel = valueLabel(blue);
    bjyjLabel->setText(kOpinions[0]);
    const cg::Rect field(m_left, 3, m_width, 34);
    tpdmtext = makeField(field, 6, KBCustomTextField::Digits, 4, 0);
    yadmtext = makeField(field, 20, KBCustomTextField::Any, 4, 0);
    tppstext = makeField(field, 20, KBCustomTextField::Quantity, 4, 0);
    for (const auto& f : {tpdmtext, yadmtext, tppstext}) f->textAlignment = ui::TextAlignment::Center;
    // The title bar is always drawn, whatever the host's flag.
    buildRows(true, "信用投票");

    answers(kInfoKind)
        .background()
        .onSuccess([this](const ParseRecv& a) {
            // Answers that arrive while baddflag is unset are ignored, so they neither change the
            // account nor move the focus.
            if (!baddflag) return;
            // An empty or non-numeric field 100 becomes 0 here; lookedUp may still replace the
            // value from the client's own record.
            m_setcode = std::atoi(a.getFieldData(0, 100).c_str());
            lookedUp();
        })
        .onFailure([this](const ParseRecv& a) {
            // A timeout leaves the account and m_setcode as they were. Other failures go on with
            // -1, so that the account can still be matched from the code alone.
            if (!baddflag || a.IsTimeOut()) return;
            m_setcode = -1;
            lookedUp();
        });
}

// Keeps the account, its index and its label in step. A null account clears the label and skips
// inputAccount.
void RIvoduXyTp::choose(const std::shared_ptr<GdmxInfo>& gd, int32_t index) {
    m_xygdmx = gd;
    nxygdIndex = index;
    gddmLabel->setText(gd ? gd->GetGdDescribe() : std::string());
    if (gd) inputAccount(*gd);
}

std::vector<RowForm::Row> RIvoduXyTp::formRows() {
    zjzhLabel->setText(client().m_zjzh.value_or(""));
    std::vector<Row> rows{
        {"资金账号 ", {zjzhLabel}, nullptr},
        {"股东代码 ", {gddmLabel}, [this] { openPicker(Account, "股东代码选择", nxygdIndex, gddmLabel); }},
        {"投票代码 ", {tpdmtext}, nullptr},
        {"议案代码 ", {yadmtext}, nullptr},
        {"投票议案 ", {tpyaLabel}, [this] { openPicker(Method, "投票议案选择", ntpyaindex, tpyaLabel); }},
    };
    // Method 0 votes by quantity and takes the number field; any other takes an opinion from a
    // picker. The choice is made anew at each call, so a change of ntpyaindex shows after a
    // reload.
    if (ntpyaindex == 0)
        rows.push_back({"投票票数 ", {tppstext}, nullptr});
    else
        rows.push_back({"表决意见 ", {bjyjLabel}, [this] { openPicker(Opinion, "表决意见选择", nbjyjindex, bjyjLabel); }});
    rows.push_back({"", {}, nullptr, true});
    return rows;
}

void RIvoduXyTp::onviewWillAppear(bool animated) {
    RowForm::onviewWillAppear(animated);
    const ClientInfo& ci = client();
    const auto list = shareholders();
    if (ci.gdinfos && ci.gdinfos->m_gdcount > 0) {
        // The index is checked against the list before use, because the two come from separate
        // calls. An index out of range or an empty entry clears the selection instead of keeping
        // an account that is no longer listed.
        const int32_t index = ci.gdinfos->GetGdIndex(nxygdIndex, true);
        if (index >= 0 && size_t(index) < list.size() && list[size_t(index)])
            choose(list[size_t(index)], index);
        else
            choose(nullptr, 0);
    } else {
        m_xygdmx.reset();
    }
    reload();
}

void RIvoduXyTp::cleanscreen() {
    tpdmtext->setText("");
    yadmtext->setText("");
    RowForm::cleanscreen();
}

// ---- pickers ----

std::vector<std::string> RIvoduXyTp::pickerRows(int32_t kind) const {
    if (kind == Method) return {std::begin(kMethods), std::end(kMethods)};
    if (kind == Opinion) return {std::begin(kOpinions), std::end(kOpinions)};
    return shareholderRows();
}

void RIvoduXyTp::pickerChosen(int32_t kind, int32_t row) {
    if (kind == Account) {
        const auto list = shareholders();
        // The row indexes the list without a range check, so it has to come from the rows that
        // pickerRows gave for the same list. An empty entry leaves the previous choice.
        if (list[size_t(row)]) choose(list[size_t(row)], row);
        return;
    }
    if (kind == Opinion) {
        nbjyjindex = row;
        bjyjLabel->setText(kOpinions[row]);
        return;
    }
    // Choosing the same method again must stop here, since the lines below take a control off the
    // form.
    if (row == ntpyaindex) return;
    ntpyaindex = row;
    tpyaLabel->setText(kMethods[row]);
    // Row 5 holds the other method's control now.
    (ntpyaindex == 0 ? static_cast<ui::View&>(*bjyjLabel) : static_cast<ui::View&>(*tppstext)).removeFromSuperview();
    reload();
}

// ---- the voting code ----

TradeForm::FieldCheck RIvoduXyTp::fieldCheck(const KBCustomTextField& field) const {
    if (&field == tpdmtext.get()) return {KBCustomTextField::Digits, 0};
    if (&field == tppstext.get()) return {KBCustomTextField::Quantity, 0};
    return {KBCustomTextField::Any, 0};
}

// The quantity field exists under either method but counts as shown only under method 0, where
// formRows includes it.
bool RIvoduXyTp::fieldShown(const KBCustomTextField& field) const { return &field != tppstext.get() || ntpyaindex == 0; }

void RIvoduXyTp::fieldEdited(KBCustomTextField& field, ns::Range, const std::string& replacement) {
    // The text is still the one before the edit: "60000" with "1" being typed passes. A deletion
    // has an empty replacement and a paste of several characters a longer one, so neither starts
    // the timer.
    if (&field != tpdmtext.get() || field.text().size() != 5 || replacement.size() != 1) return;
    // The sixth digit ends the editing half a second later, which looks the code up.
    std::weak_ptr<KBCustomTextField> weak = tpdmtext;
    // The timer holds the field weakly, so it does not keep it alive, and firing after the form is
    // gone does nothing.
    ns::RunLoop::main().scheduledTimer(0.5, ns::Action("endEditing", [weak](const ns::Value&) {
                                           if (auto f = weak.lock()) f->resignFirstResponder();
                                       }),
                                       false);
}

void RIvoduXyTp::fieldEnded(KBCustomTextField& field) {
    // Leaving the field by any route arrives here, so a pasted code is looked up as well once
    // editing ends.
    if (&field == tpdmtext.get() && field.text().size() == 6) QueryGpInfo();
}

void RIvoduXyTp::QueryGpInfo() {
    const std::string code = tpdmtext->text();
    // Editing can end several times on one code, by the timer and by a tap elsewhere; remembering
    // the last code before the request is made keeps these from sending it again.
    if (code.size() != 6 || code == lastzqdm) return;
    lastzqdm = code;
    request([code](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeWTData(kInfoKind, window, session, code, "0", 0, 0);
    });
}

void RIvoduXyTp::lookedUp() {
    const std::string code = tpdmtext->text();
    const ClientInfo& ci = client();
    // The client's record for the code overrides the answer's value. This has to come before
    // AutoChangeGddm, which takes m_setcode to find the account.
    if (auto rec = ci.GetScStructInfo(code, m_setcode)) m_setcode = rec->setcode;
    if (auto gd = ci.AutoChangeGddm(m_xygdmx, code, true, m_setcode)) {
        const auto list = shareholders();
        int32_t at = 0;
        // The position is found by comparing pointers, so that the account picker opens on the
        // account chosen here.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == gd) at = int32_t(i);
        choose(gd, at);
    }
    // The focus moves on whether or not an account was found, so entry continues with the next
    // field.
    yadmtext->becomeFirstResponder();
}
