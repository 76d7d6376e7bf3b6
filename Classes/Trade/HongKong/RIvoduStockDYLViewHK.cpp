/*
 * Lets the person enter a Hong Kong stock code and shows the name and ratio that the trade server
 * returns for it. Leaving the code field pads the code and sends the query; the answer fills the
 * two labels and starts a quote search for the same field, whose matches go to theDelegate. Most
 * ways of asking end in fieldEnded or submit, and both go through QueryGpInfo, which sends nothing
 * but a code of full length. Editing or clearing the field empties the name and ratio at once.
 */
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/HongKong/HkRules.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

namespace {

constexpr double kPledgeRowHeight = 38;
constexpr double kNameWidth = 80;

}  // namespace

std::shared_ptr<RIvoduStockDYLViewHK> RIvoduStockDYLViewHK::make(const cg::Rect& frame, double leftBlank, double width,
                                                                 bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduStockDYLViewHK>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build(titleflag);
    return v;
}

RIvoduStockDYLViewHK::RIvoduStockDYLViewHK(const cg::Rect& frame, double leftBlank, double width)
    : RowForm(frame, leftBlank, width, Geometry{kPledgeRowHeight, 4, 33}) {}

void RIvoduStockDYLViewHK::build(bool titleflag) {
    setBackgroundColor(ui::Color::clear());
    gpcodeText = makeField(cg::Rect(m_left, 3, m_width - kNameWidth, 32), int16_t(kCodeLength), KBCustomTextField::Digits);
    gpcodeText->textAlignment = ui::TextAlignment::Center;
    gpnameLabel = valueLabel(ui::Color::black(), 14, kNameWidth);
    // The field ends 80 points before the right edge of the column and this label starts 75 before
    // it, leaving a gap of 5. With m_left 100 and m_width 300 the field covers 100 to 320 and the
    // label starts at 325.
    gpnameLabel->setFrame(cg::Rect(m_left + m_width - 75, 1, kNameWidth, 35));
    gpnameLabel->setTextAlignment(ui::TextAlignment::Center);
    gddmLabel = valueLabel(ui::Color{0, 0, 1, 1}, 17, m_width - kNameWidth);
    gddmLabel->setFrame(cg::Rect(m_left, 1, m_width - kNameWidth, 35));
    gddmLabel->setTextAlignment(ui::TextAlignment::Center);
    buildRows(titleflag, kTitle);

    answers(kQueryKind)
        .background()
        .onFailure([this](const ParseRecv& a) {
            // Every refusal is told, whatever its tip flag; a lost answer says nothing.
            if (a.IsTimeOut()) return;
            const char* format = screen::client(eGetData).m_nQsbs == 16 ? kFailedBroker16 : kQueryFailed;
            alert(fill(format, a.psErrorData));
        })
        .onSuccess([this](const ParseRecv& a) {
            gpnameLabel->setText(hkrules::trimmed(a.getFieldData(0, 141)));
            gddmLabel->setText(a.getFieldData(0, 1157));
            // The answer's name and ratio are shown first; the quote search then uses the code
            // standing in the field at that moment, and is skipped while that code is incomplete.
            const std::string code = gpcodeText->text();
            if (code.size() == kCodeLength) searchQuote(code);
        });
}

std::vector<RowForm::Row> RIvoduStockDYLViewHK::formRows() {
    return {
        {kCodeCaption, {gpcodeText, gpnameLabel}, nullptr, false},
        {kRatioCaption, {gddmLabel}, nullptr, false},
        {"", {}, nullptr, true},
    };
}

void RIvoduStockDYLViewHK::onviewWillAppear(bool animated) {
    RowForm::onviewWillAppear(animated);
    setUserInteractionEnabled(true);
    // The host sets the button flag after building the form.
    reload();
    // A code the host left in the field is asked at once (only a complete one is sent).
    if (gpcodeText->text().size() > kCodeLength - 1) QueryGpInfo();
}

void RIvoduStockDYLViewHK::cleanscreen() {
    gpcodeText->setText("");
    forgetAnswer();
    RowForm::cleanscreen();
}

// The name and the ratio are one answer's, about one code: neither may stand beside another code.
void RIvoduStockDYLViewHK::forgetAnswer() {
    gpnameLabel->setText("");
    gddmLabel->setText("");
}

// Setting the same code again keeps its name and ratio. Nothing is queried here; that happens when
// the view appears, or through submit.
void RIvoduStockDYLViewHK::setCode(const std::string& code) {
    if (code != gpcodeText->text()) forgetAnswer();
    gpcodeText->setText(code);
}

void RIvoduStockDYLViewHK::submit() {
    // Leaving the field queries; a field already left is asked here.
    if (gpcodeText->isFirstResponder()) return void(gpcodeText->resignFirstResponder());
    gpcodeText->setText(hkrules::paddedCode(gpcodeText->text()));
    QueryGpInfo();
}

// The return key only gives up focus; the query follows from fieldEnded.
bool RIvoduStockDYLViewHK::shouldReturn(ui::TextField& field) {
    jyhasoper();
    field.resignFirstResponder();
    return true;
}

void RIvoduStockDYLViewHK::fieldEnded(KBCustomTextField& field) {
    if (&field != gpcodeText.get()) return;
    // Padding comes before the query, because QueryGpInfo drops a code that is shorter than
    // kCodeLength.
    gpcodeText->setText(hkrules::paddedCode(gpcodeText->text()));
    QueryGpInfo();
}

void RIvoduStockDYLViewHK::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != gpcodeText.get()) return;
    forgetAnswer();
    // The fifth digit ends the entry by itself, half a second later.
    if (field.text().size() + 1 == kCodeLength && range16.length == 0 && replacement.size() == 1) {
        // The timer holds the field weakly, so it does not keep a closed form's field alive. The
        // focus check matters when the person has already left the field within the half second,
        // since that has sent the query.
        std::weak_ptr<KBCustomTextField> weak = gpcodeText;
        ns::RunLoop::main().scheduledTimer(0.5, ns::Action("endGpEditing", [weak](const ns::Value&) {
                                               if (auto f = weak.lock(); f && f->isFirstResponder()) f->resignFirstResponder();
                                           }),
                                           false);
    }
}

void RIvoduStockDYLViewHK::fieldCleared(KBCustomTextField& field) {
    if (&field == gpcodeText.get()) forgetAnswer();
}

void RIvoduStockDYLViewHK::QueryGpInfo() {
    clearFocus();
    const std::string code = gpcodeText->text();
    if (code.size() != kCodeLength) return;
    // Any tag other than 0 is sent as 1, so the server gets just the two values 0 and 1.
    const int32_t bsFlag = tag() != 0 ? 1 : 0;
    request([code, bsFlag](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeWTData(kQueryKind, window, session, code, "0", 0, bsFlag);
    });
}

// The search result comes back later through the action, into dealTheStockData.
void RIvoduStockDYLViewHK::searchQuote(const std::string& code) {
    auto self = std::static_pointer_cast<RIvoduStockDYLViewHK>(shared_from_this());
    searchCode(code, kSearchMarket, ns::Action::method(self, "dealTheStockData:", &RIvoduStockDYLViewHK::dealTheStockData));
}

// Ignores an answer that is no dictionary, reports no matches, or arrives when the delegate is
// gone.
void RIvoduStockDYLViewHK::dealTheStockData(const ns::Value& answer) {
    auto d = answer.dictionary();
    if (!d) return;
    const int64_t count = d->objectForKey("NUM").intValue();
    if (count < 1) return;
    auto quotes = theDelegate.lock();
    if (!quotes) return;
    const auto matches = unboxedList<StockInfo>(d->objectForKey("STOCK"));
    // The reported number and the list may disagree, so the smaller one bounds the loop: NUM 3
    // with two entries walks two.
    const size_t walked = std::min(matches.size(), size_t(count));
    for (size_t i = 0; i < walked; ++i) {
        const StockInfo& s = matches[i];
        // The search can return other markets too, so only entries of the Hong Kong class that
        // carry a code are passed on. The loop does not stop at the first hit: showStockDetail is
        // called for each such entry, in list order.
        if (EGetData::getMarketTypeFromSetCode(s.setcode) == kHongKongClass && s.gpcode)
            quotes->showStockDetail(*s.gpcode, s.setcode);
    }
}
