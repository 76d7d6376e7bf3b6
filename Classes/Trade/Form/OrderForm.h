#pragma once
// What the order forms (A-share, margin, Hong Kong, futures) share on top of the trade form frame:
// the rows every one of them shows (code, name, price with its stepper and market-price label,
// quantity with its stepper, the maximum and its slider, funds, account), the lookup state that
// keeps a code from being asked twice, and the small operations on them. Two rules live here so
// that each is written once:
// - the quantity the person chose (typed or stepped) is theirs: a maximum answered later moves
//   the slider to it and never replaces it;
// - the confirmation sends what its box shows (the frame's `confirm` with the order captured).
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/Model/GdInfo.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Trade/Form/TradeForm.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class OrderForm : public TradeForm {
public:
    using TradeForm::TradeForm;

    // ---- what every order form shows ----
    std::shared_ptr<ui::Label> gddmLabel, gpnameLabel, sjwtfsLabel, kyzjLabel, maxbuysellLabel;
    std::shared_ptr<KBCustomTextField> gpcodeText, gppriceText, gpnumText;
    std::shared_ptr<CustomSpin> gppricespin, gpnumspin;
    std::shared_ptr<CustomSlider> maxslider;   // none on the futures form
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::Button> doneButton, cancelButton;

    // ---- the state every order form keeps ----
    std::shared_ptr<GdmxInfo> m_gdmx;
    int32_t ngdIndex = 0;
    int32_t m_xsflag = 2;
    int32_t m_nsjfsindex = 0;
    bool m_bsjwtflag = false;   // a market-price order: no price field
    // What the last lookup and maximum were asked for (the same is not asked twice in a row).
    std::string lastzqdm, lastmaxzqdm, lastprice, lastkyzj;
    int32_t lastbsflag = -1;

    // The quantity shown now was chosen by the person (typed or stepped), not by the slider.
    bool quantityChosen() const { return m_quantityChosen; }

    // The quote side's code search found the form's security in the form's quote market (the
    // order then adds the code to the watch list in that market).
    bool findHqSetcodeFlag = false;
    int32_t hqSetcode = -1;
    // dealTheStockData: the search's answer: each match in the quote market of `marketType` (see
    // searchQuote) marks the security found there and opens its quote page; an answer for a code
    // the form no longer holds changes nothing.
    void dealTheStockData(const ns::Value& answer);

protected:
    std::string code() const { return gpcodeText->text(); }
    // The largest quantity for what the form shows (with the funds where the answer gives them),
    // unless it was just asked for the same.
    virtual void OnGpMaxBuySell() {}
    // A lost answer's refresh asks the form's own figures again too: the order the broker may have
    // booked used the funds and the largest quantity the form shows.
    void refreshAfterLostAnswer() override;
    // Asks those figures again for the security the form holds: by default the maximum, whose
    // answer carries the funds.
    virtual void refreshFigures();
    // Forgets what the lookups were asked for, so the next asks again.
    void forgetRequests();
    // A market-price order hides the price and its stepper and shows the market-price label.
    void showPriceMode();
    // Empties what a new code replaces (name, price, quantity, maximum, funds; the slider off) and
    // forgets the lookups; a form empties its own further labels after calling this.
    virtual void dropSecurity();
    // The form sets the quantity (normalising it, a preset): whose choice it is does not change.
    void setQuantity(const std::string& text) { gpnumText->setText(text); }
    // The slider set the quantity: it is no longer the person's own.
    void quantityFromSlider(const std::string& text);
    // The person typed into or stepped the quantity (forms call this from their field and stepper
    // hooks), or cleared it.
    void quantityTyped() { m_quantityChosen = true; }
    void quantityCleared() { m_quantityChosen = false; }
    // A maximum has been shown (the label holds it, "0" when empty; `most` is its number): the
    // slider is enabled above 0; the quantity becomes `fromSlider` (nothing when unset), unless the
    // person chose one, which stays, the slider moving to it (`chosenAt` percent).
    void maximumShown(int64_t most, const std::optional<std::string>& fromSlider, float chosenAt);

    // Ends the quantity's ownership with the form's content.
    void cleanscreen() override;
    // The form is shown for the order kind `mode` (its tag: buy, sell, ...). A quantity left from
    // another kind is emptied and the slider put back to 0: a sell quantity kept under the buy side
    // would have the next typed digits appended to it and be bought.
    void showMode(int32_t mode);

    // Asks the quote side for the code (request 4616 on port 10003, `searchMarket` the search's
    // market flag), looking for a match in the quote market of type `marketType`; forgets the
    // last search's find.
    void searchQuote(const std::string& code, int32_t searchMarket, int16_t marketType);

    // A submission check failed: the alert says why, and the field to put right, if any, takes
    // the focus.
    void checkFailed(std::string_view message, const std::shared_ptr<KBCustomTextField>& focus);
    // The tag of that alert.
    virtual int checkAlertTag() const { return kResultTag; }

private:
    bool m_quantityChosen = false;
    std::optional<int32_t> m_shownMode;
    std::string m_searched;
    int16_t m_searchType = 0;
};
