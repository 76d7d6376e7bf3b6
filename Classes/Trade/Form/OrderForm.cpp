/*
 * Keeps the rows common to the order forms consistent while the security, the side or the maximum
 * changes. A new code drops the old figures and the remembered lookups; an arriving maximum then
 * sets the slider and, unless the person chose a quantity, fills the field. m_quantityChosen
 * carries that ownership between the calls, and m_searched ties a quote search to its answer.
 */
#include "Classes/Trade/Form/OrderForm.h"

#include <algorithm>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"

void OrderForm::forgetRequests() {
    lastzqdm.clear();
    lastmaxzqdm.clear();
    lastprice.clear();
    lastkyzj.clear();
    lastbsflag = -1;
}

void OrderForm::refreshAfterLostAnswer() {
    TradeForm::refreshAfterLostAnswer();
    refreshFigures();
}

void OrderForm::refreshFigures() {
    // Emptying the remembered code makes the next request differ from the last, so it is not
    // skipped as a repeat.
    lastmaxzqdm.clear();
    OnGpMaxBuySell();
}

void OrderForm::showPriceMode() {
    gppriceText->setHidden(m_bsjwtflag);
    gppricespin->setHidden(m_bsjwtflag);
    sjwtfsLabel->setHidden(!m_bsjwtflag);
}

void OrderForm::dropSecurity() {
    gpnameLabel->setText("");
    gppriceText->setText("");
    gpnumText->setText("");
    m_quantityChosen = false;
    maxbuysellLabel->setText("");
    kyzjLabel->setText("");
    if (maxslider) maxslider->enableslider(false);
    forgetRequests();
}

void OrderForm::quantityFromSlider(const std::string& text) {
    gpnumText->setText(text);
    m_quantityChosen = false;
}

void OrderForm::maximumShown(int64_t most, const std::optional<std::string>& fromSlider, float chosenAt) {
    if (maxbuysellLabel->text().empty()) maxbuysellLabel->setText("0");
    if (maxslider) maxslider->enableslider(most > 0);
    // A maximum that arrives after the person chose a quantity (late, or under the confirmation)
    // does not take it back.
    if (m_quantityChosen && !gpnumText->text().empty()) {
        // With a chosen quantity of 300 still in the field, the slider moves to chosenAt and the
        // 300 stays. A chosen but empty field falls through and takes the slider's value.
        if (maxslider) maxslider->UpdateFromOutSide(chosenAt);
        return;
    }
    if (fromSlider) gpnumText->setText(*fromSlider);
}

void OrderForm::cleanscreen() {
    TradeForm::cleanscreen();
    m_quantityChosen = false;
}

void OrderForm::showMode(int32_t mode) {
    // The first call finds m_shownMode unset and clears nothing, so a quantity preset before it
    // survives.
    if (m_shownMode && *m_shownMode != mode) {
        gpnumText->setText("");
        m_quantityChosen = false;
        // The slider stood for a share of the other side's maximum: left there, the next maximum
        // would fill the quantity by itself.
        if (maxslider) maxslider->UpdateFromOutSide(0);
    }
    m_shownMode = mode;
}

void OrderForm::checkFailed(std::string_view message, const std::shared_ptr<KBCustomTextField>& focus) {
    alert(std::string(message), checkAlertTag());
    if (focus) focus->becomeFirstResponder();
}

void OrderForm::searchQuote(const std::string& c, int32_t searchMarket, int16_t marketType) {
    findHqSetcodeFlag = false;
    hqSetcode = -1;
    // Remembered so that the answer can be matched with the code in the field when it arrives.
    m_searched = c;
    m_searchType = marketType;
    auto self = std::static_pointer_cast<OrderForm>(shared_from_this());
    searchCode(c, searchMarket, ns::Action::method(self, "dealTheStockData:", &OrderForm::dealTheStockData));
}

void OrderForm::dealTheStockData(const ns::Value& answer) {
    if (m_searched.empty() || m_searched != code()) return;
    auto d = answer.dictionary();
    const int64_t count = d ? d->objectForKey("NUM").intValue() : 0;
    if (count < 1) {
        findHqSetcodeFlag = false;
        return;
    }
    // The answer's count bounds what is read of its list.
    const auto found = unboxedList<StockInfo>(d->objectForKey("STOCK"));
    for (size_t i = 0; i < std::min(found.size(), size_t(count)); ++i) {
        const StockInfo& s = found[i];
        // The same code can exist in several markets. The loop goes on after a match, so hqSetcode
        // ends with the last one.
        if (EGetData::getMarketTypeFromSetCode(s.setcode) != m_searchType) continue;
        findHqSetcodeFlag = true;
        hqSetcode = s.setcode;
        if (auto q = theDelegate.lock()) q->showStockDetail(s.gpcode.value_or(""), s.setcode);
    }
}
