/*
 * Runs the form for one IPO application, from the offer query to the order sent. A request of kind
 * 129 is answered into offer, which fills the labels and the parallel lists; the pickers then
 * change m_nsgslindex and m_nsgfsindex and recompute the figures. The labels are working state as
 * well as display: amounts, the checks on submit and the order itself are read back from their
 * text, so the order in which they are written matters. Submit passes through the reminder box and
 * the confirmation box before kind 130 or 131 leaves. m_offerRead tells the answer handlers how
 * much of the next 129 answer to use.
 */
#include "Classes/Trade/HongKong/RIvoduHkIpo.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/HongKong/HkRules.h"

namespace {

// The index is the table row. cellForRow pairs these captions with its own label array by the same
// index, and the row numbers in didSelectRow and in the choice of drop-down button follow it too,
// so a row moved here has to move in those places as well.
constexpr const char* kLeftCaptions[RIvoduHkIpo::kLeftRows] = {
    "股票代码 ", "股票名称 ", "公司链接 ", "申请总数 ", "金额总数 ", "申购方式 ",
    "融资总数 ", "融资比例% ", "申请费用 ", "应缴款项 ", "申报上限 "};
constexpr const char* kRightCaptions[4] = {"可用资金 ", "最多申请 ", "有效倍数 ", "招股章程 "};
constexpr const char* kWarning =
    "注意: 此链接并未有得到发行人或香港交易所同意。\n\n警告: 任何非根据上述指示位置所浏览的有关是次公开发售股份的资料,"
    "并非公开招股文件的内容。是次公开发售之股份只根据公开招股文件的内容发售。";
// doneButtonClickIpo fills %1 with m_strjgrq and %2 with the payable amount as the label shows it.
constexpr const char* kReminder =
    "    客户必须于%1前确保有不少于%2在账户内,如阁下未能在截止前维持足够款项在账户内,有关认购申请将可能不被接受,"
    "而由此引致的利息及其它损失将由客户本人承担;\n\n请注意,IPO融资认购申请后,将不能修改及取消.\n\n\n\n\n\n\n\n\n\n\n";
constexpr int kCashType = 2, kFinancingType = 1;   // F130 of the application

// Replaces the first occurrence only and returns the text unchanged when the mark is missing. For
// example, "于%1前" with mark "%1" and value "10:00" becomes "于10:00前".
std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    const auto at = text.find(mark);
    return at == std::string::npos ? text : text.replace(at, mark.size(), value);
}

// A link counts as missing both when the field is empty and when it holds the literal word null.
bool shown(const std::string& link) { return !link.empty() && link != "null"; }

// Reads the leading whole number: "1000.50" gives 1000, and text without a leading number, the
// empty text included, gives 0. Callers that must tell empty from zero check for empty themselves.
int64_t integer(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The frame starts empty because cellForRow places the label each time it builds the row.
std::shared_ptr<ui::Label> valueLabel(ui::Color colour = ui::Color::black()) {
    auto l = ui::make<ui::Label>(cg::Rect());
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

RIvoduHkIpo::RIvoduHkIpo(const cg::Rect& frame, double leftBlank, double width)
    : TradeForm(frame), m_left(leftBlank), m_width(width) {}

std::shared_ptr<RIvoduHkIpo> RIvoduHkIpo::make(const cg::Rect& frame, double leftBlank, double width,
                                               std::weak_ptr<EGetData> hub) {
    // build calls shared_from_this, which needs an object already owned by a shared_ptr, so it
    // cannot run in the constructor. The hub is set before it because build reads the title bar
    // style through eGetData.
    auto v = std::make_shared<RIvoduHkIpo>(frame, leftBlank, width);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

// Creates the labels and drop-down buttons before the tables, since cellForRow puts these same
// objects into its cells. The answer handlers are registered last, when everything they write to
// exists.
void RIvoduHkIpo::build() {
    auto self = std::static_pointer_cast<RIvoduHkIpo>(shared_from_this());
    const ui::Color blue{0, 0, 1, 1};
    for (auto* l : {&zqdmLable, &zqmcLabel, &sqzsLabel, &jezsLabel, &sgfsLabel, &rzzsLabel, &rzblLabel, &sqfyLabel,
                    &yjkxLabel, &sbsxlabel, &kyzjLabel, &zdgsLabel, &yxbsLabel})
        *l = valueLabel();
    gsljLabel = valueLabel(blue);
    zgzcLabel = valueLabel(blue);
    sgfsLabel->setText(kCash);
    warnlabel = ui::make<ui::TextView>(cg::Rect(10, 5, kTableWidth - 20, kWarningHeight - 10));
    warnlabel->setText(kWarning);
    warnlabel->setBackgroundColor(ui::Color::clear());

    auto dropDown = [&](const char* name, void (RIvoduHkIpo::*open)()) {
        auto b = ui::make<ui::Button>();
        // The button takes the last 40 points of the value column, and cellForRow shortens the
        // label by the same 40. With m_left 100 and m_width 200 the label covers 100 to 260 and
        // the button 260 to 300.
        b->setFrame(cg::Rect(m_left + m_width - 40, 5, 40, 32));
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
        b->addTarget(ns::Action::method(self, name, open), ui::TouchUpInside);
        return b;
    };
    sgslbut = dropDown("OnSgslSel", &RIvoduHkIpo::openQuantities);
    sgfsbut = dropDown("OnSgfsSel", &RIvoduHkIpo::openMethods);
    rzllbut = dropDown("OnRzll", &RIvoduHkIpo::openRates);

    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    m_titleBar = ui::make<ui::NavigationBar>();
    m_titleBar->setFrame(cg::Rect(0, 0, 2 * kTableWidth + 8, kTitleBarHeight));
    m_titleBar->setTag(kTitleBarTag);
    m_titleBar->barStyle = screen::client(eGetData).colorcfg.njybarstyle;
    m_titleBar->setBackgroundImage(QorNSExtendedData::QorimageNamed("navibar4.png"));
    m_titleLabel = ui::make<ui::Label>(cg::Rect(0, 0, 2 * kTableWidth + 8, kTitleBarHeight));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    m_titleLabel->setTextColor(ui::Color::white());
    m_titleLabel->setBackgroundColor(ui::Color::clear());
    m_titleItem.titleView = m_titleLabel;
    m_titleItem.title = "IPO申请";
    m_titleLabel->setText(m_titleItem.title);
    m_titleBar->pushNavigationItem(&m_titleItem);
    addSubview(m_titleBar);

    // The rows start under the bar and the buttons right under the rows: the trade screen is only
    // as tall as the eleven rows, the bar and the buttons together.
    const double top = kTitleBarHeight;
    // Eleven rows of 43 plus 10 make 483. Across, the tables cover 2 to 376 and 380 to 754, inside
    // the total width of 2 * 374 + 8 = 756 that the bar and the backdrop use.
    const double height = kLeftRows * kRowHeight + 10;
    sqtable = addRowTable(top, ui::TableView::Style::Grouped);
    sqtable->setFrame(cg::Rect(2, top, kTableWidth, height));
    rztable = addRowTable(top, ui::TableView::Style::Grouped);
    rztable->setFrame(cg::Rect(2 + kTableWidth + 4, top, kTableWidth, height));
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, top, 2 * kTableWidth + 8, height));

    // With a centre of 378 the three buttons start at 213, 353 and 493, each 100 wide with 40
    // between them.
    const double centre = (2 * kTableWidth + 8) / 2;
    const double y = top + height + 2;
    auto submit = popup::pictureButton("提 交", cg::Rect(centre - 165, y, 100, 38), kSubmitTag);
    submit->addTarget(ns::Action::method(self, "doneButtonClick", &RIvoduHkIpo::doneButtonClickIpo), ui::TouchUpInside);
    setConfirmButton(submit);
    auto reset = popup::pictureButton("重 设", cg::Rect(centre - 25, y, 100, 38), kResetTag);
    reset->addTarget(ns::Action::method(self, "cancelButtonClick", &RIvoduHkIpo::resetButtonClick), ui::TouchUpInside);
    auto cancel = popup::pictureButton("取 消", cg::Rect(centre + 115, y, 100, 38), kCancelTag);
    cancel->addTarget(ns::Action::method(std::static_pointer_cast<TradeForm>(self), "cancelButtonClick2",
                                         &TradeForm::cancelButtonClick),
                      ui::TouchUpInside);
    for (const auto& b : {submit, reset, cancel}) addSubview(b);

    answers(129)
        .onSuccess([this](const ParseRecv& a) {
            // The exchange puts the mode back to Opened as it reads it, so a special mode holds
            // for one answer. In the funds-only case a single label changes, and the lists, the
            // limits and the choices made stay as the last whole answer left them.
            if (std::exchange(m_offerRead, OfferRead::Opened) == OfferRead::FundsOnly)
                return kyzjLabel->setText(a.getFieldData(0, 301));
            offer(a);
        })
        .onFailure([this](const ParseRecv& a) {
            switch (std::exchange(m_offerRead, OfferRead::Opened)) {
            // Money that could not be asked again is not shown as it stood before.
            case OfferRead::FundsOnly: return kyzjLabel->setText("");
            // The answer's box is up: the cleared form stays so, with no second box over it.
            case OfferRead::Again: return;
            case OfferRead::Opened: break;
            }
            // A timed-out query brings up no box here. kRefusedTag counts as a result tag, but
            // alertAnswered closes the form on kResultTag alone, so the form stays open after a
            // refusal.
            if (!a.IsTimeOut()) alert(a.psErrorData, kRefusedTag);
        });
    for (const int32_t kind : {130, 131}) {
        answers(kind)
            .shownIn("IPO申请查询")
            .failing([](const ParseRecv& a) {
                // The hub's own refusal to send names what is missing; the broker's is worded as
                // the broker words it.
                return a.psErrorSign == "S" ? a.psErrorData : "您的申请已提交,证券系统返回的原因:\r" + a.psErrorData;
            })
            .onSuccess([this](const ParseRecv& a) {
                // An answer that arrives as a success is not yet an accepted application: field
                // 625 has to be exactly "Y", and otherwise field 149 is shown as the reason.
                if (a.getFieldData(0, 625) != "Y") {
                    // Not accepted: the form stays as it is, so the person can try again.
                    alert("您的申请处理失败, 原因:" + a.getFieldData(0, 149), kRefusedTag);
                    return;
                }
                alert("您的申请已提交");
                // Code and quantity are taken from the labels before cleanscreen empties them.
                // askOfferAgain has to come after it, because cleanscreen also resets m_offerRead
                // and would undo the Again mode.
                const std::string code = zqdmLable->text();
                // A change stands now with the quantity it sent, which the change form opens on.
                if (m_bmodiflag) m_nsgsl = int32_t(integer(sqzsLabel->text()));
                cleanscreen();
                askOfferAgain(code);
                if (auto host = myDelegate.lock()) host->showrmbzc();
            });
    }
}

// ---- the host ----

void RIvoduHkIpo::SetZqdm(const std::string& code) { zqdmLable->setText(code); }

// Asks for the offer at once, without the disclosure step of a new application. offer looks for
// m_nsgsl among the quantities when the answer comes, so that field, which is not set here, must
// hold the applied quantity by then.
void RIvoduHkIpo::SetModiInfo(const std::string& code, const std::string& wtbh) {
    m_bmodiflag = true;
    zqdmLable->setText(code);
    m_wtbh = wtbh;
    queryOffer();
}

// build always titles the form as a new application, so the title is corrected here from
// m_bmodiflag. A change starts from its known quantity and from cash. A new application drops
// m_wtbh, because confirmedApplication sends that value in both modes and an earlier change's must
// not go along.
void RIvoduHkIpo::onviewWillAppear(bool animated) {
    if (m_bmodiflag) {
        sqzsLabel->setText(std::to_string(m_nsgsl));
        sgfsLabel->setText(kCash);
        m_nsgfsindex = 0;
    } else {
        m_wtbh.clear();
    }
    TradeForm::onviewWillAppear(animated);
    m_titleItem.title = m_bmodiflag ? "IPO修改" : "IPO申请";
    m_titleLabel->setText(m_titleItem.title);
    m_titleBar->setNeedsLayout();
    sqtable->reloadData();
    rztable->reloadData();
}

// A new application starts with the disclosure pop-up, and accepting it is what sends the offer
// query, in donekhxyBtnClick. A change has already queried in SetModiInfo.
void RIvoduHkIpo::onviewDidAppear(bool) {
    if (!m_bmodiflag)
        if (auto shell = khxyDelegate.lock()) shell->popkhxywindow(kDisclosure, ns::Value(ns::Number::withInt(0)));
    bringSubviewToFront(m_titleBar.get());
}

void RIvoduHkIpo::cleanscreen() {
    // Everything of the offer goes, its money and figures too: a cleared form shows nothing an
    // offer answer has not brought again, and keeps none of the choices made on it.
    for (auto* l : {&sqzsLabel, &jezsLabel, &sqfyLabel, &rzzsLabel, &rzblLabel, &zqdmLable, &zqmcLabel, &gsljLabel,
                    &yjkxLabel, &sbsxlabel, &kyzjLabel, &zdgsLabel, &yxbsLabel, &zgzcLabel})
        (*l)->setText("");
    for (auto* list : {&sgfearr, &jezsarr, &rzllarr, &lxjearr, &sqfyarr, &sbsxarr}) list->clear();
    // -1 means that no quantity is chosen. m_bmodiflag, m_nsgsl and m_wtbh are not touched, so a
    // change form is still a change form after clearing.
    m_nsgslindex = -1;
    m_nsgfsindex = 0;
    sgfsLabel->setText(kCash);
    m_offerRead = OfferRead::Opened;
    TradeForm::cleanscreen();
}

// Empties just the quantity and tier lists with their partners. The labels, the two fees and the
// two limits stay.
void RIvoduHkIpo::cleandata() {
    sgfearr.clear();
    jezsarr.clear();
    rzllarr.clear();
    lxjearr.clear();
}

// The password's OK belongs to the frame, which holds the order waiting for it. Any other kind is
// taken as the accepted disclosure and asks for the offer, provided a code is set.
void RIvoduHkIpo::donekhxyBtnClick(int kind) {
    if (kind == kPassword) return TradeForm::donekhxyBtnClick(kind);
    jyhasoper();
    if (!zqdmLable->text().empty()) queryOffer();
}

// Declining either pop-up ends the form. The empty send goes in through the same call with which
// confirmedApplication leaves an order waiting for the password.
void RIvoduHkIpo::cancelkhxyBtnClick(int) {
    jyhasoper();
    sendAfterPassword({});
    closeForm();
}

// The code passed to the host depends on m_bmodiflag at this moment: 38 for a change, 37 for a new
// application.
void RIvoduHkIpo::closeForm() {
    if (auto host = myDelegate.lock()) host->showCell(returnCode());
}

// ---- the offer ----

void RIvoduHkIpo::queryOffer() {
    // The code is copied into the request, so clearing the label afterwards does not alter what is
    // asked.
    const std::string code = zqdmLable->text();
    request([code](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryDataZqdm(129, window, session, code);
    });
}

// Row 0 carries the single values of the offer, while all rows together carry two separate lists,
// the quantities and the financing tiers. The steps depend on their order: the funds and fees are
// written before the limits are worked out, and the chosen amount before showMethod and
// showPayable read it from its label.
void RIvoduHkIpo::offer(const ParseRecv& a) {
    auto cell = [&](int32_t field) { return a.getFieldData(0, field); };
    if (shown(cell(149))) gsljLabel->setText(cell(149));
    if (shown(cell(1201))) zgzcLabel->setText(cell(1201));
    kyzjLabel->setText(cell(301));
    zdgsLabel->setText(cell(211));
    yxbsLabel->setText(cell(730));
    zqmcLabel->setText(cell(141));
    // Index 0 is the cash fee and index 1 the financing fee, the same numbering as m_nsgfsindex,
    // so the index can select the entry directly.
    sqfyarr = {cell(1183), cell(1192)};
    sqfyLabel->setText(sqfyarr[size_t(m_nsgfsindex == 1)]);
    frzbl = std::strtof(cell(1186).c_str(), nullptr);
    sgfearr.clear();
    jezsarr.clear();
    rzllarr.clear();
    lxjearr.clear();
    for (int32_t row = 0; row < a.nrownum; ++row) {
        // Each value is stored together with its partner under one condition, which keeps the
        // pairs aligned by index. The two pairs can differ in length: five rows of which two have
        // field 182 filled give up to five quantities but two tiers.
        if (const std::string q = a.getFieldData(row, 192); !q.empty()) {
            sgfearr.push_back(q);
            jezsarr.push_back(a.getFieldData(row, 322));
        }
        if (const std::string tier = a.getFieldData(row, 182); !tier.empty()) {
            rzllarr.push_back(tier);
            lxjearr.push_back(a.getFieldData(row, 1185));
        }
    }
    // Both limits are worked out now, from the cash fee and the funds just shown, so that
    // switching the method later needs no new query. Index 0 is the limit for cash and index 1 the
    // one for financing.
    const hkrules::IpoLimits limits = hkrules::ipoLimits(sgfearr, jezsarr, sqfyarr[0], kyzjLabel->text());
    sbsxarr = {std::to_string(limits.cash), std::to_string(limits.financing)};

    // A new application starts on the first quantity. A change looks for its own by number: with
    // "500", "1000", "2000" and m_nsgsl 1000 the index becomes 1. Without a match it stays -1, and
    // the quantity and amount labels are not written.
    m_nsgslindex = -1;
    if (!m_bmodiflag && !sgfearr.empty()) m_nsgslindex = 0;
    for (size_t i = 0; m_bmodiflag && i < sgfearr.size(); ++i)
        if (integer(sgfearr[i]) == m_nsgsl) {
            m_nsgslindex = int32_t(i);
            break;
        }
    if (m_nsgslindex >= 0) {
        sqzsLabel->setText(sgfearr[size_t(m_nsgslindex)]);
        jezsLabel->setText(jezsarr[size_t(m_nsgslindex)]);
    }
    // showMethod sets the financed amount that showPayable reads, so it has to run first.
    showMethod(true);
    if (m_nsgslindex >= 0) showPayable();
    m_strjgrq = cell(183);
}

// Financing shows the ratio with one decimal, 90 as "90.0", and works out the financed amount from
// the amount label. Cash empties both labels, so nothing financed enters the payable amount.
// withLimit is false when only the quantity changed, as the limit depends on the method. Before
// the first offer sbsxarr is empty and the limit is left alone.
void RIvoduHkIpo::showMethod(bool withLimit) {
    const bool financing = m_nsgfsindex == 1;
    if (financing) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.1f", double(frzbl));
        rzblLabel->setText(ratio);
        rzzsLabel->setText(hkrules::ipoFinancing(jezsLabel->text(), frzbl));
    } else {
        rzblLabel->setText("");
        rzzsLabel->setText("");
    }
    if (withLimit && sbsxarr.size() == 2) sbsxlabel->setText(sbsxarr[size_t(financing)]);
}

// Works from the text of three labels, so amount, fee and financed amount must be up to date
// before the call.
void RIvoduHkIpo::showPayable() {
    yjkxLabel->setText(hkrules::ipoPayable(jezsLabel->text(), sqfyLabel->text(), rzzsLabel->text()));
}

// The mode is set before the request goes out, because the answer handlers read it when the reply
// comes.
void RIvoduHkIpo::askFundsAgain(const std::string& code) {
    m_offerRead = OfferRead::FundsOnly;
    request([code](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryDataZqdm(129, window, session, code);
    });
}

// The caller has just cleared the form, so the code goes back into its label first; queryOffer
// reads it from there.
void RIvoduHkIpo::askOfferAgain(const std::string& code) {
    zqdmLable->setText(code);
    m_offerRead = OfferRead::Again;
    queryOffer();
}

void RIvoduHkIpo::refreshAfterLostAnswer() {
    TradeForm::refreshAfterLostAnswer();
    if (!zqdmLable->text().empty()) askFundsAgain(zqdmLable->text());
}

// ---- pickers ----

void RIvoduHkIpo::openQuantities() {
    jyhasoper();
    // With nothing chosen the index is -1, and the list then opens on its first row.
    openPicker(PickQuantity, "申请总数选择", m_nsgslindex < 0 ? 0 : m_nsgslindex, sqzsLabel);
}

void RIvoduHkIpo::openMethods() {
    jyhasoper();
    openPicker(PickMethod, "申购方式选择", m_nsgfsindex, sgfsLabel);
}

// For looking only: pickerChosen has no branch for PickRates, so choosing a tier changes nothing
// on the form.
void RIvoduHkIpo::openRates() {
    jyhasoper();
    openPicker(PickRates, "融资利率浏览", 0, rzzsLabel);
}

// Row numbers equal list indexes, which lets pickerChosen index the lists with the row it is
// given. A quantity "1000" with amount "5050" reads "1000股 , 5050港元", and a tier "100000" with
// "3.5" reads "100000港元,3.5%". Should the two lists differ in length, the shorter one sets the
// number of rows.
std::vector<std::string> RIvoduHkIpo::pickerRows(int32_t kind) const {
    std::vector<std::string> rows;
    if (kind == PickMethod) return {kCash, kFinancing};
    const auto& first = kind == PickQuantity ? sgfearr : rzllarr;
    const auto& second = kind == PickQuantity ? jezsarr : lxjearr;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i)
        rows.push_back(kind == PickQuantity ? first[i] + "股 , " + second[i] + "港元" : first[i] + "港元," + second[i] + "%");
    return rows;
}

void RIvoduHkIpo::pickerChosen(int32_t kind, int32_t row) {
    const auto at = size_t(row);
    if (kind == PickQuantity) {
        m_nsgslindex = row;
        // The amount is written first because showMethod works out the financed part from it, and
        // showPayable comes last because it needs both. at() throws for a row outside the lists
        // instead of reading past their end.
        jezsLabel->setText(jezsarr.at(at));
        showMethod(false);
        sqzsLabel->setText(sgfearr.at(at));
        showPayable();
    } else if (kind == PickMethod) {
        // showMethod reads this index, so it is set before the call. The fee of the chosen method
        // must likewise be in its label before showPayable adds it up.
        m_nsgfsindex = row;
        showMethod(true);
        sgfsLabel->setText(row == 1 ? kFinancing : kCash);
        if (sqfyarr.size() == 2) sqfyLabel->setText(sqfyarr[at]);
        showPayable();
    }
}

// ---- buttons ----

void RIvoduHkIpo::resetButtonClick() {
    jyhasoper();
    if (m_bmodiflag) return;
    for (auto* l : {&sqzsLabel, &jezsLabel, &rzzsLabel, &rzblLabel, &yjkxLabel}) (*l)->setText("");
    m_nsgfsindex = 0;
    sgfsLabel->setText(kCash);
    if (sqfyarr.size() == 2) sqfyLabel->setText(sqfyarr[0]);
    if (sbsxarr.size() == 2) sbsxlabel->setText(sbsxarr[0]);
}

void RIvoduHkIpo::doneButtonClickIpo() {
    // One application at a time, however often the button is pressed.
    if (!IsCanQueryOther()) return;
    // The quantity has to equal one of the offered ones, compared as numbers. Empty text is
    // excluded separately, because it would read as 0 and match an offered "0".
    const std::string quantity = sqzsLabel->text();
    bool offered = false;
    for (const auto& q : sgfearr) offered = offered || (!quantity.empty() && integer(q) == integer(quantity));
    if (!offered) return void(popup::showAlert("请选择申请总数!"));
    if (integer(quantity) <= 0) return void(popup::showAlert("申请总数无效，请重新输入!"));
    confirm(replaced(replaced(kReminder, "%1", m_strjgrq), "%2", yjkxLabel->text()), kReminderTag, "确认", "取消");
}

// The box text and the order are both taken from the labels in this one call, so what the person
// confirms is what will be sent. The financing lines appear only for a financed subscription.
void RIvoduHkIpo::showConfirmation() {
    const bool financing = m_nsgfsindex == 1;
    const std::string part =
        financing ? "融资金额: " + rzzsLabel->text() + "\n融资比例: " + rzblLabel->text() + "%\n" : std::string();
    confirm(std::string("操作类别: IPO") + (m_bmodiflag ? "修改" : "申请") + "\n证券代码: " + zqdmLable->text() + " " +
                zqmcLabel->text() + "\n申购类型: " + sgfsLabel->text() + "\n申购数量: " + sqzsLabel->text() + "\n" +
                part + "申请费用: " + sqfyLabel->text() + "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",
            confirmedApplication(), kConfirmTag, "IPO确认", "取消");
}

// Index 0 of the reminder leads to the confirmation box, opened through afterAlert. The
// confirmation's own tag needs no branch, since its action was handed to confirm along with the
// text.
void RIvoduHkIpo::alertAnswered(int tag, int index) {
    if (tag == kReminderTag && index == 0)
        afterAlert([](TradeForm& f) { static_cast<RIvoduHkIpo&>(f).showConfirmation(); });
    else if (tag == kResultTag)
        closeForm();
}

// Copies every value now, so clearing the form or a new offer answer cannot alter an order already
// confirmed. The picker's index is not the number sent: index 1, financing, goes out as 1, and
// index 0, cash, as 2.
TradeForm::Pending RIvoduHkIpo::confirmedApplication() const {
    const int16_t kind = m_bmodiflag ? 131 : 130;
    const int32_t type = m_nsgfsindex == 1 ? kFinancingType : kCashType;
    const Text code = zqdmLable->text(), quantity = sqzsLabel->text(), financing = rzzsLabel->text(),
               ratio = rzblLabel->text(), fee = sqfyLabel->text(), wtbh = m_wtbh;
    Pending send = [=](TradeForm& f) {
        // When request returns false, no answer will come to end the waiting animation, so it is
        // stopped here.
        if (!f.request([=](EGetData& hub, int16_t window, uint64_t session) {
                hub.tradeSenders().sendTradeWTDataSglx(kind, window, session, code, type, quantity, financing, ratio, fee, wtbh);
            }))
            f.stopanimate();
    };
    // An account that confirms Hong Kong orders with its trade password gives it first, afresh for
    // each confirmation; the pop-up's OK sends the application the box confirmed.
    return [send](TradeForm& f) {
        if (!screen::client(f.eGetData).m_bhkjymmzt) return send(f);
        f.stopanimate();
        f.jyhasoper();
        f.sendAfterPassword(send);
        if (auto shell = f.khxyDelegate.lock()) shell->popMmWindow(kPassword, ns::Value(ns::Number::withInt(0)));
    };
}

// ---- tables ----

int RIvoduHkIpo::numberOfRows(ui::TableView& table, int) { return &table == sqtable.get() ? kLeftRows : 5; }

// Row 4 of the right table holds the warning text and is 130 high; every other row in both tables
// is 43.
std::optional<double> RIvoduHkIpo::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    return &table == rztable.get() && path.row == 4 ? kWarningHeight : kRowHeight;
}

// Builds a new cell on each call but puts the form's own label and button objects into it. Code
// elsewhere can therefore write to a label directly, and a reloaded row shows the current text
// without copying it.
ui::TableViewCellRef RIvoduHkIpo::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const bool left = &table == sqtable.get();
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "ipoCell" + std::to_string(left ? 0 : 1));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    auto place = [&](const std::shared_ptr<ui::Label>& label, const std::shared_ptr<ui::Button>& drop = nullptr,
                     double shift = 0) {
        label->setFrame(cg::Rect(m_left + shift, 1, drop ? m_width - 40 : m_width, 40));
        cell->contentView()->addSubview(label);
        if (drop) cell->contentView()->addSubview(drop);
    };
    const auto row = size_t(path.row);
    if (left) {
        cell->textLabel()->setText(kLeftCaptions[row]);
        const std::shared_ptr<ui::Label> labels[kLeftRows] = {zqdmLable, zqmcLabel, gsljLabel, sqzsLabel,
                                                              jezsLabel, sgfsLabel, rzzsLabel, rzblLabel,
                                                              sqfyLabel, yjkxLabel, sbsxlabel};
        const std::shared_ptr<ui::Button> drop = row == 3 ? sgslbut : row == 5 ? sgfsbut : row == 6 ? rzllbut : nullptr;
        place(labels[row], drop, row == 7 ? 10 : 0);
    } else if (row < 4) {
        cell->textLabel()->setText(kRightCaptions[row]);
        const std::shared_ptr<ui::Label> labels[4] = {kyzjLabel, zdgsLabel, yxbsLabel, zgzcLabel};
        place(labels[row]);
    } else {
        cell->contentView()->addSubview(warnlabel);
    }
    return cell;
}

// Touching a value row does the same as its drop-down button. The two link rows, row 2 on the left
// and row 3 on the right, react only while their label holds a link.
void RIvoduHkIpo::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    if (&table == rztable.get()) {
        if (path.row == 3 && !zgzcLabel->text().empty()) popup::confirmOpenURL(zgzcLabel->text());
        return;
    }
    switch (path.row) {
    case 2:
        if (!gsljLabel->text().empty()) popup::confirmOpenURL(gsljLabel->text());
        break;
    case 3: openQuantities(); break;
    case 5: openMethods(); break;
    case 6: openRates(); break;
    default: break;
    }
}
