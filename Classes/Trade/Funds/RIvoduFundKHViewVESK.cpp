/*
 * Lays out a two-table form for opening a fund account or, with blckh set, a product account, and
 * takes it through to the request. build creates the labels, fields and drop-downs once;
 * cellForRow merely places them in fresh cells, so the controls themselves keep the entered values
 * across reloads. The answer to query 28 sets both fill flags, and the next reloadTables copies
 * the contact record into the controls. A list choice passes from openPickerFor through pickerRows
 * and didSelectRow to OnActionOk, which updates the label and the stored choice. submit checks the
 * labels and calls doJjkh1, which either opens the verification window and is run again
 * afterwards, or sends request 53.
 */
#include "Classes/Trade/Funds/RIvoduFundKHViewVESK.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Funds/FundForm.h"
#include "platform/uikit/Font.h"

namespace ao = accountopening;
using fundtable::Choice;

namespace {

const ui::Color kBlue{0, 0, 1, 1}, kGray{0.5, 0.5, 0.5, 1};

// The list rows of the left table (and the education row on the right): drop-down tag and picker.
struct ListRow {
    // True for a row of myTableView2, false for one of myTableView.
    bool right;
    int32_t row, tag, pick;
};
// The position in this array is also the index into dropDowns: build and cellForRow walk both
// together, and showShareholder addresses the shareholder's button as dropDowns[1]. A new entry
// therefore needs the array size in the header raised, and an insertion before the second entry
// needs that index changed.
constexpr ListRow kListRows[] = {{false, 3, 300, RIvoduFundKHViewVESK::PickCompany},
                                 {false, 4, 301, RIvoduFundKHViewVESK::PickShareholder},
                                 {false, 5, 302, RIvoduFundKHViewVESK::PickStatement},
                                 {false, 6, 303, RIvoduFundKHViewVESK::PickSex},
                                 {false, 7, 304, RIvoduFundKHViewVESK::PickOpeningFlag},
                                 {false, 9, 305, RIvoduFundKHViewVESK::PickVocation},
                                 {true, 9, 306, RIvoduFundKHViewVESK::PickEducation}};

// Indexed by table row, so the order has to match the controls array in cellForRow and the row
// numbers in kListRows. Rows 3 and 8 get another caption in product mode.
constexpr const char* kLeftCaptions[] = {"客 户  号 ", "姓       名 ", "证件号码 ", "基金公司 ", "股东代码 ",
                                         "账单方式 ", "性       别 ", "开户标志 ", "基金账号 ", "职       业 "};
// Rows 0 to 8 name the text fields and row 9 the education list, in the order cellForRow places
// them.
constexpr const char* kRightCaptions[] = {"电子邮箱 ", "详细地址 ", "邮政编码 ", "手机号码 ", "联系电话 ",
                                          "单位电话 ", "住宅电话 ", "传       真 ", "年薪收入 ", "教育程度 "};

using fundtable::texts;

int32_t slotOfPick(int32_t pick) { return pick == RIvoduFundKHViewVESK::PickOpeningFlag ? 8 : pick; }

}  // namespace

// Construction takes two steps because build calls shared_from_this, which needs a shared_ptr that
// already owns the object; calling it from the constructor would fail. The style argument is
// ignored.
std::shared_ptr<RIvoduFundKHViewVESK> RIvoduFundKHViewVESK::make(const cg::Rect& frame, double leftBlank, double width,
                                                                 int32_t, bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduFundKHViewVESK>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

// The common pattern of the value labels. They all get the same frame, since each is placed in a
// cell of its own and the position is relative to that cell.
std::shared_ptr<ui::Label> RIvoduFundKHViewVESK::label() const {
    auto l = ui::make<ui::Label>(cg::Rect(m_left, 1, m_width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(kBlue);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::systemFont(17));
    return l;
}

// Creates the controls, then the tables and buttons, and finally registers the handlers for the
// answers 28, 53, 20 and 71. The fills and cellForRow use these controls without a null check, so
// build has to be complete before the first reload.
void RIvoduFundKHViewVESK::build() {
    auto self = std::static_pointer_cast<RIvoduFundKHViewVESK>(shared_from_this());
    for (auto* l : {&khhlable, &nameLable, &zjhmLable, &jjgsLable, &gddmLable, &dzdbzLable, &sexLable, &khTypeLabel,
                    &vocationLable, &eduLable, &zjTypeLable})
        *l = label();
    // The existing account first, then the contact fields: the return key's order.
    const cg::Rect field(m_left, 4, m_width, 34);
    jjzhText = makeField(field, 20, KBCustomTextField::Any, 4);
    userEmailText = makeField(field, 40, KBCustomTextField::Any, 7);
    addressText = makeField(field, 60, KBCustomTextField::Any, 7);
    postalCodeText = makeField(field, 6, KBCustomTextField::Any, 4);
    mobilePhoneText = makeField(field, 20, KBCustomTextField::Any, 4);
    userPhoneText = makeField(field, 20, KBCustomTextField::Any, 4);
    workPhoneText = makeField(field, 20, KBCustomTextField::Any, 4);
    homePhoneText = makeField(field, 20, KBCustomTextField::Any, 4);
    faxText = makeField(field, 20, KBCustomTextField::Any, 4);
    salaryText = makeField(field, 15, KBCustomTextField::Any, 2);
    for (size_t i = 0; i < dropDowns.size(); ++i) {
        auto b = ui::make<ui::Button>();
        // The button takes the last 43 points of the value's width: with m_left 90 and m_width 270
        // it runs from 317 to 360.
        b->setFrame(cg::Rect(m_left + m_width - 43, 5, 43, 32));
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
        b->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
        const int32_t pick = kListRows[i].pick;
        // The form owns the button and the button owns its action, so a strong capture here would
        // close a cycle and the form would not be released.
        std::weak_ptr<RIvoduFundKHViewVESK> weak = self;
        b->setTag(kListRows[i].tag);
        b->addTarget(ns::Action("selmore", [weak, pick](const ns::Value&) {
                         if (auto s = weak.lock()) s->openPickerFor(pick);
                     }),
                     ui::TouchUpInside);
        dropDowns[i] = b;
    }

    addBackdrop(true);
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setBackgroundColor(ui::Color::white());
    if (m_btitleflag) addTitleBar("基金开户");
    const double top = m_btitleflag ? kTitleBarHeight : 0;
    myTableView = addRowTable(top, ui::TableView::Style::Grouped);
    myTableView2 = addRowTable(top, ui::TableView::Style::Grouped);
    // Ten rows of 43 plus 40 points give a height of 470.
    const double h = kRows * kRowHeight + 40;
    myTableView->setFrame(cg::Rect(2, top, kTableWidth, h));
    // The right table starts at 2 + 374 + 4 = 380 and ends at 754; the backdrop's width of 2 * 374
    // + 8 = 756 leaves the same margin of 2 as on the left.
    myTableView2->setFrame(cg::Rect(2 + kTableWidth + 4, top, kTableWidth, h));
    // Measured from the bottom of the form. With a height of 700 and no title bar the buttons run
    // from 580 to 618, so the backdrop ends at 630 instead of at the tables' 470.
    const double y = frame().height() - 120;
    // The buttons stand below the tables: the backdrop reaches under them too, so they never sit
    // on the screen's black.
    if (ui::View* back = viewWithTag(kBackdropTag))
        back->setFrame(cg::Rect(0, 0, 2 * kTableWidth + 8, std::max(top + h, y + 38 + 12)));

    // Each button keeps 20 points from the centre line, which leaves a gap of 40 between them.
    const double centre = bounds().width() / 2;
    doneButton = popup::pictureButton("确 定", cg::Rect(centre - 20 - 100, y, 100, 38), 300);
    doneButton->addTarget(ns::Action::method(std::static_pointer_cast<TradeForm>(self), "doneButtonClick",
                                             &TradeForm::doneButtonClick),
                          ui::TouchUpInside);
    cancelButton = popup::pictureButton("取 消", cg::Rect(centre + 20, y, 100, 38), 301);
    cancelButton->addTarget(ns::Action::method(std::static_pointer_cast<TradeForm>(self), "cancelButtonClick",
                                               &TradeForm::cancelButtonClick),
                            ui::TouchUpInside);
    addSubview(doneButton);
    addSubview(cancelButton);
    setConfirmButton(doneButton);

    // The hub takes in the answer before the reload because both fills read the contact record
    // from the hub. Setting the flags makes the reload overwrite what stands in the controls. An
    // empty field 1223 gives a flag of 0 through atoi.
    answers(28).onSuccess([this](const ParseRecv& a) {
        if (auto hub = eGetData.lock()) hub->getLXCXInfo(&a);
        m_nriskflag = std::atoi(a.getFieldData(0, 1223).c_str());
        m_bfirstflag = m_bfirstflag2 = true;
        reloadTables();
    });
    // The predicate and the texts read blckh when the answer arrives, not when the request was
    // sent.
    answers(53)
        .shownIn([this] { return ao::shownIn(blckh); })
        .failing([this](const ParseRecv& a) {
            const Tradeccf* c = screen::client(eGetData).tradeccf.get();
            return ao::refusedText(screen::client(eGetData).m_nQsbs, c && c->bweaktip, a);
        })
        .onSuccess([this](const ParseRecv& a) {
            alert(ao::acceptedText(screen::client(eGetData).m_nQsbs, blckh, a.getFieldData(0, 146)), 0);
            // Product accounts are listed by query 71 and fund accounts by query 20; the number
            // serves as both leading arguments of the query. The answer goes to the handlers
            // registered just below.
            const int16_t kind = blckh ? 71 : 20;
            request([kind](EGetData& hub, int16_t w, uint64_t s) {
                hub.tradeSenders().sendTradeQueryData(kind, kind, w, s, hub.GetStartIndex(), 10000, 10000, "");
            });
        });
    // Each handler captures its own kind and does not look at blckh, so an account list that
    // arrives after a change of mode still goes to the right container: 20 to jjinfos, 71 to
    // lcinfos. It is saved only when the hub could read the answer and a cache exists.
    for (int16_t kind : {int16_t{20}, int16_t{71}}) {
        answers(kind).background().onSuccess([this, kind](const ParseRecv& a) {
            auto hub = eGetData.lock();
            if (!hub || !hub->clientinfos) return;
            ClientInfo& ci = *hub->clientinfos;
            const bool ok = kind == 20 ? hub->getJjZhInfo(&a) : hub->getLcZhInfo(&a);
            if (ok && ci.caches) kind == 20 ? ci.caches->SaveJjxx(ci.jjinfos) : ci.caches->SaveLcxx(ci.lcinfos);
        });
    }
}

// ---- host ----

std::shared_ptr<JjInfo> RIvoduFundKHViewVESK::modeContainer() const {
    // Null when the hub is gone or holds no client data, so companies() can be null as well and
    // its callers test for that before looking at the list.
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return nullptr;
    return blckh ? hub->clientinfos->lcinfos : hub->clientinfos->jjinfos;
}

ListRef<JjgsInfo> RIvoduFundKHViewVESK::companies() const {
    auto jj = modeContainer();
    return jj ? jj->jjgsinfo : nullptr;
}

// A borrowed pointer, null when there is no shareholder data. Use it within the call and do not
// store it; a chosen shareholder is kept as the weak pointer m_pgdmx.
const GdInfo* RIvoduFundKHViewVESK::shareholders() const { return screen::client(eGetData).gdinfos.get(); }

void RIvoduFundKHViewVESK::applySetting(std::string_view name, int a, int) {
    // Other setting names are ignored. A nonzero first value selects product mode.
    if (name == "ResetJjgs") ResetJjgs(a != 0);
}

void RIvoduFundKHViewVESK::ResetJjgs(bool product) {
    // Without this exit, setting the same mode again would refill the tables and discard what the
    // client has typed.
    if (product == blckh) return;
    // The mode has to change first, because companies() chooses its container by blckh.
    blckh = product;
    if (auto list = companies(); list && !list->empty()) m_pjjgsdm = list->front();
    auto company = m_pjjgsdm.lock();
    jjgsLable->setText(company ? company->jjgsdesc.value_or("") : "");
    // With both flags set the reload fills the two tables afresh from the record, so edits made in
    // the former mode are lost.
    m_bfirstflag = m_bfirstflag2 = true;
    reloadTables();
}

// After the first fill both flags are down, so this reload redraws the rows and leaves the entered
// values as they are.
void RIvoduFundKHViewVESK::onviewWillAppear(bool) {
    baddflag = true;
    reloadTables();
}

void RIvoduFundKHViewVESK::onviewDidAppear(bool) {
    if (ui::View* bar = viewWithTag(kTitleBarTag)) bringSubviewToFront(bar);
    readFile();
}

void RIvoduFundKHViewVESK::readFile() {
    // The shell gets 1 for the product agreement and 0 for the fund one. Its outcome comes back
    // through donekhxyBtnClick or cancelkhxyBtnClick.
    if (auto shell = khxyDelegate.lock()) shell->popkhxywindow(blckh ? 1 : 0, ns::Value(0));
}

// Once the company is released, the next fillLeft takes the first one of the mode's list, and
// without a holder showShareholder puts the "no shareholder" text.
void RIvoduFundKHViewVESK::cleandata() {
    m_pjjgsdm.reset();
    m_pgdmx.reset();
}

void RIvoduFundKHViewVESK::clearFocus() {
    for (const auto& f : fields()) f->CloseTextFocus();
}

// Asks for the contact record; the handler for 28 in build fills the tables when it arrives.
void RIvoduFundKHViewVESK::doJjkh2() {
    request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(28, w, s); });
}

// Serves two windows: kVerifyWindow means the mobile number was confirmed and the submission goes
// on, any other kind means the agreement was accepted and the contact record is fetched.
void RIvoduFundKHViewVESK::donekhxyBtnClick(int kind) {
    jyhasoper();
    if (ui::View* parent = superview()) parent->bringSubviewToFront(this);
    if (kind == kVerifyWindow) {
        // Both values are what doJjkh1 passes to needsVerification, so they have to be updated
        // before it runs again: the number now in the field becomes the reference and the flag
        // from answer 28 is cleared.
        strrawphone = mobilePhoneText->text();
        m_nriskflag = 0;
    }
    startanimate();
    afterAlert([kind](TradeForm& f) {
        auto& form = static_cast<RIvoduFundKHViewVESK&>(f);
        kind == kVerifyWindow ? form.doJjkh1() : form.doJjkh2();
    });
}

// Declining the verification keeps the form open with its entries; declining the agreement leaves
// the form by having the host show cell 53.
void RIvoduFundKHViewVESK::cancelkhxyBtnClick(int kind) {
    jyhasoper();
    if (kind == kVerifyWindow) {
        alert("请先验证手机号码", 0);
        return;
    }
    if (auto host = myDelegate.lock()) host->showCell(53);
}

// ---- submitting ----

void RIvoduFundKHViewVESK::submit() {
    // The checks stop at the first gap, so the client sees one message at a time: with education
    // and vocation both empty, only education is asked for. They test the label texts, which
    // showChoice empties when the record's value is not in the list. Sex, opening flag and the
    // contact fields are not checked here.
    const char* missing = nullptr;
    if (jjgsLable->text().empty())
        missing = blckh ? "请选择产品公司" : "请选择基金公司";
    else if (eduLable->text().empty())
        missing = "请选择受教育程度";
    else if (vocationLable->text().empty())
        missing = "请选择职业";
    else if (dzdbzLable->text().empty())
        missing = "请选择账单方式";
    if (missing) return (void)alert(missing, 0);
    startanimate();
    afterAlert([](TradeForm& f) { static_cast<RIvoduFundKHViewVESK&>(f).doJjkh1(); });
}

// Reached from submit and again after the verification window is confirmed. The second pass reads
// the controls anew, so the request carries what they show at that moment.
void RIvoduFundKHViewVESK::doJjkh1() {
    const ClientInfo& ci = screen::client(eGetData);
    const std::string mobile = mobilePhoneText->text();
    if (ao::needsVerification(mobile, ci.tradeccf && ci.tradeccf->m_bkhsjhmyzflag, strrawphone, m_nriskflag)) {
        // submit started the indicator, but nothing is sent on this path, so no answer would end
        // it. The number is put into inputSave before the window opens.
        stopanimate();
        if (auto hub = eGetData.lock()) hub->inputSave->mobilephone = mobile;
        if (auto shell = khxyDelegate.lock()) shell->popYzmwindow(kVerifyWindow);
        return;
    }
    // The sex offset goes along because fillLeft used the same m_nsexindex to turn the record's
    // value into a list index; the two uses have to agree.
    sendRequest(entries(), ao::choiceList(selectIndex, m_nsexindex));
}

ao::Entries RIvoduFundKHViewVESK::entries() const {
    ao::Entries e;
    // The company and the shareholder are held weakly. If the object has gone from its list, the
    // lock fails and the entry keeps its default.
    if (auto company = m_pjjgsdm.lock()) e.company = company->jjgsdm.value_or("");
    e.name = nameLable->text();
    e.address = addressText->text();
    e.phone = userPhoneText->text();
    e.mail = userEmailText->text();
    e.openingFlagText = khTypeLabel->text();
    e.idNumber = zjhmLable->text();
    e.mobile = mobilePhoneText->text();
    e.homePhone = homePhoneText->text();
    e.workPhone = workPhoneText->text();
    e.fax = faxText->text();
    e.income = salaryText->text();
    e.postal = postalCodeText->text();
    e.fundAccount = jjzhText->text();
    // Hiding the field does not clear its text, so the visibility is passed on separately from the
    // account number.
    e.fundAccountShown = !jjzhText->isHidden();
    if (auto holder = m_pgdmx.lock()) {
        e.shareholderType = holder->wttype;
        e.shareholderCode = holder->gddm.value_or("");
    }
    return e;
}

void RIvoduFundKHViewVESK::sendRequest(const ao::Entries& entries, const std::vector<std::string>& choices) {
    // The list is built now and captured by value, so the sending function does not depend on the
    // caller's entries, which are a temporary in doJjkh1.
    const auto wt = ao::accountList(entries);
    // When submit has led here the indicator is normally running already; the test avoids starting
    // it a second time.
    if (!m_bbusy) startanimate();
    if (!request([wt, choices](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTDataWtArray(53, w, s, wt, choices);
        }))
        stopanimate();
}

// ---- the tables ----

void RIvoduFundKHViewVESK::reloadTables() {
    // A fill runs once for each time its flag is set and lowers the flag itself. Filling at every
    // reload would replace the client's corrections with the record's values.
    if (m_bfirstflag2) fillLeft();
    if (m_bfirstflag) fillRight();
    myTableView->reloadData();
    myTableView2->reloadData();
}

GridItems RIvoduFundKHViewVESK::record() const {
    auto hub = eGetData.lock();
    // Of the records held only the first is used. An empty result makes the fills fall back on
    // empty texts or on the client data.
    return hub && !hub->lxfsArray.empty() ? hub->lxfsArray.front() : GridItems();
}

void RIvoduFundKHViewVESK::fillLeft() {
    m_bfirstflag2 = false;
    const ClientInfo& ci = screen::client(eGetData);
    const GridItems record = this->record();
    khhlable->setText(ci.m_zjzh.value_or(""));
    nameLable->setText(ao::text(record, ao::Name));
    // The login data supplies the name when the record has none.
    if (nameLable->text().empty()) nameLable->setText(ci.m_username.value_or(""));
    zjhmLable->setText(ao::text(record, ao::IdNumber));
    if (auto at = ao::index(record, ao::IdType, fundtable::kIdTypes)) {
        selectIndex[1] = *at;
        zjTypeLable->setText(fundtable::kIdTypes[static_cast<size_t>(*at)].text);
    }
    auto company = m_pjjgsdm.lock();
    // A company that is still alive and has a name is kept, so a new record does not undo the
    // client's choice; otherwise the first of the mode's list is taken.
    if (!company || !company->jjgsmc || company->jjgsmc->empty()) {
        if (auto list = companies(); list && !list->empty()) m_pjjgsdm = company = list->front();
    }
    jjgsLable->setText(company ? company->jjgsdesc.value_or("") : "");
    // Both types are set to the same value so that showShareholder sees no change and keeps a
    // holder chosen earlier. Without a company or tradeccf the type is -1, which counts as having
    // no shareholder codes.
    m_gstype = m_lastgstype = company && ci.tradeccf ? ci.tradeccf->GetGsType(company->jjgsdm) : -1;
    showShareholder(true);
    showChoice(record, ao::Statement, 5, *dzdbzLable);
    showChoice(record, ao::Sex, 0, *sexLable, m_nsexindex);
    showChoice(record, ao::OpeningFlag, 8, *khTypeLabel);
    showChoice(record, ao::Vocation, 4, *vocationLable);
    // Has to follow the showChoice for the opening flag, whose label it reads. The first flag
    // needs no existing account; OnActionOk applies the same rule when the client picks row 0.
    jjzhText->setHidden(khTypeLabel->text() == fundtable::kOpeningFlags[0].text);
}

// Shareholder codes exist for the types 0 and 1 only. A chosen holder survives as long as the type
// stays the same: going from type 0 to 1 drops it and shows the "no shareholder" text in blue,
// going from 0 to 2 shows it in gray.
void RIvoduFundKHViewVESK::showShareholder(bool fill) {
    const bool grouped = m_gstype == 0 || m_gstype == 1;
    // A fill sets the drop-down; a company picked leaves it to the next fill.
    if (fill) dropDowns[1]->setEnabled(grouped);
    auto holder = m_pgdmx.lock();
    if (grouped && holder && m_gstype == m_lastgstype) {
        gddmLable->setText(holder->GetGdDescribe());
        gddmLable->setTextColor(kBlue);
        return;
    }
    // Remembered for the next comparison, so a second company of the new type keeps the holder
    // picked in between.
    m_lastgstype = m_gstype;
    m_pgdmx.reset();
    gddmLable->setText(fundtable::kNoShareholder);
    gddmLable->setTextColor(grouped ? kBlue : kGray);
}

void RIvoduFundKHViewVESK::fillRight() {
    m_bfirstflag = false;
    const GridItems record = this->record();
    userEmailText->setText(ao::text(record, ao::Mail));
    addressText->setText(ao::text(record, ao::Address));
    postalCodeText->setText(ao::postal(record));
    mobilePhoneText->setText(ao::text(record, ao::Mobile));
    // The number as the record gives it, for needsVerification to compare with the field's content
    // at submission.
    strrawphone = mobilePhoneText->text();
    userPhoneText->setText(ao::text(record, ao::Phone));
    workPhoneText->setText(ao::text(record, ao::WorkPhone));
    homePhoneText->setText(ao::text(record, ao::HomePhone));
    faxText->setText(ao::text(record, ao::Fax));
    salaryText->setText(ao::text(record, ao::Income));
    showChoice(record, ao::Education, 3, *eduLable);
}

void RIvoduFundKHViewVESK::showChoice(const GridItems& record, int column, int slot, ui::Label& label,
                                      int32_t offset) {
    const auto list = fundtable::slotList(slot);
    // The position found is stored under the slot and also selects the text: a vocation that is
    // third in its list gives selectIndex[4] = 2 and the third text on the label.
    if (auto at = ao::index(record, column, list, offset)) {
        selectIndex[static_cast<size_t>(slot)] = *at;
        label.setText(list[static_cast<size_t>(*at)].text);
    } else {
        label.setText("");
    }
}

// Builds a new cell for each call and moves the lasting controls into it; adding a view to another
// parent takes it out of the former cell. The table is recognised by its address.
ui::TableViewCellRef RIvoduFundKHViewVESK::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const bool right = &table == myTableView2.get();
    const int32_t row = path.row;
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, right ? "jjkhCell1" : "jjkhCell0");
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    // Guards the caption and control arrays below, which hold exactly kRows entries.
    if (row < 0 || row >= kRows) return cell;
    std::string caption = right ? kRightCaptions[row] : kLeftCaptions[row];
    if (!right && row == 3 && blckh) caption = "产品公司 ";
    if (!right && row == 8 && blckh) caption = "理财账号 ";
    cell->textLabel()->setText(caption);
    auto add = [&](const std::shared_ptr<ui::View>& v) { cell->contentView()->addSubview(v); };
    if (right) {
        const std::shared_ptr<KBCustomTextField> fields[] = {userEmailText, addressText,  postalCodeText,
                                                             mobilePhoneText, userPhoneText, workPhoneText,
                                                             homePhoneText, faxText,      salaryText};
        if (row < 9) add(fields[row]);
        else add(eduLable);
    } else {
        const std::shared_ptr<ui::View> controls[] = {khhlable,   nameLable, zjhmLable,   jjgsLable, gddmLable,
                                                      dzdbzLable, sexLable,  khTypeLabel, jjzhText,  vocationLable};
        add(controls[row]);
    }
    // Added after the label so that the button lies above it and receives the touch, as the
    // label's frame covers the same area. Left row 7, for example, matches the fifth entry and
    // gets dropDowns[4].
    for (size_t i = 0; i < dropDowns.size(); ++i)
        if (kListRows[i].right == right && kListRows[i].row == row) add(dropDowns[i]);
    return cell;
}

// A tap anywhere on a list row acts like its drop-down; rows with a text field match no entry and
// do nothing.
void RIvoduFundKHViewVESK::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    const bool right = &table == myTableView2.get();
    for (const ListRow& r : kListRows)
        if (r.right == right && r.row == path.row) return openPickerFor(r.pick);
}

// ---- pickers ----

void RIvoduFundKHViewVESK::openPickerFor(int32_t code) {
    jyhasoper();
    std::string title;
    std::shared_ptr<ui::Label> anchor;
    int32_t start = 0;
    // With -1, OnActionOk changes nothing until a row is chosen, so a company or shareholder stays
    // as it was when the client confirms without moving the wheel.
    m_nselrow = -1;
    switch (code) {
    case PickSex: title = "性别选择", anchor = sexLable, start = selectIndex[0]; break;
    case PickEducation: title = "受教育程度选择", anchor = eduLable, start = selectIndex[3]; break;
    case PickVocation: title = "职业选择", anchor = vocationLable, start = selectIndex[4]; break;
    case PickStatement: title = "账单方式选择", anchor = dzdbzLable, start = selectIndex[5]; break;
    case PickOpeningFlag: title = "开户标志选择", anchor = khTypeLabel, start = selectIndex[8]; break;
    case PickCompany: {
        title = blckh ? "产品公司选择" : "基金公司选择";
        anchor = jjgsLable;
        auto list = companies();
        auto company = m_pjjgsdm.lock();
        if (company && list) {
            auto it = std::find(list->begin(), list->end(), company);
            if (it != list->end()) {
                start = static_cast<int32_t>(it - list->begin());
            } else {
                start = selectIndex[2];
                // The current company is not in the list any more, so the row shown at the start
                // counts as chosen and OK can take it.
                m_nselrow = start;
            }
        }
        break;
    }
    case PickShareholder: {
        // Tapping the row gets here even while the drop-down is disabled, so the type is tested
        // again.
        if (m_gstype != 0 && m_gstype != 1) return;
        title = "股东代码选择";
        anchor = gddmLable;
        const GdInfo* gd = shareholders();
        // Row 0 of the picker is "no shareholder", hence the shift by one: the holder with index 2
        // starts on row 3. A negative result is raised to 0.
        start = gd ? gd->GetGdIndexBySc(m_gstype, m_pgdmx.lock()) + 1 : 0;
        if (start < 0) start = 0;
        break;
    }
    default: return;
    }
    selectedName = anchor->text();
    const bool list = code != PickCompany && code != PickShareholder;
    openPicker(code, title, start, anchor);
    // For the fixed lists the row shown at the start already counts as chosen, so OK without
    // moving the wheel confirms it. A start of -1, left by a choice not found, still makes OK do
    // nothing.
    if (list) m_nselrow = start;
}

// Row numbers are turned back into list positions in OnActionOk, so a null entry yields an empty
// row instead of being skipped; leaving it out would shift the rows after it.
std::vector<std::string> RIvoduFundKHViewVESK::pickerRows(int32_t kind) const {
    switch (kind) {
    case PickCompany: {
        std::vector<std::string> out;
        if (auto list = companies())
            for (const auto& c : *list) out.push_back(c ? c->jjgsdesc.value_or("") : "");
        return out;
    }
    case PickShareholder: {
        std::vector<std::string> out{fundtable::kNoShareholder};
        if (const GdInfo* gd = shareholders())
            for (int32_t i = 0; i < gd->GetGdCountBySc(m_gstype); ++i) {
                auto holder = gd->GetGdMxByScIndex(m_gstype, i);
                out.push_back(holder ? holder->GetGdDescribe() : "");
            }
        return out;
    }
    default: return texts(fundtable::slotList(slotOfPick(kind)));
    }
}

// A negative row clears the name but leaves m_nselrow at its last value.
void RIvoduFundKHViewVESK::didSelectRow(ui::PickerView& picker, int row, int component) {
    TradeForm::didSelectRow(picker, row, component);
    if (row >= 0)
        m_nselrow = row;
    else
        selectedName.clear();
}

void RIvoduFundKHViewVESK::chooseFromList(int slot, const std::shared_ptr<ui::Label>& label) {
    const auto rows = texts(fundtable::slotList(slot));
    // The cast turns a negative row into a huge number, so the single comparison covers both ends.
    // A row beyond the list empties the label and stores -1; submit then refuses the form if the
    // list is one it checks.
    selectedName = static_cast<size_t>(m_nselrow) < rows.size() ? rows[static_cast<size_t>(m_nselrow)] : "";
    label->setText(selectedName);
    auto it = std::find(rows.begin(), rows.end(), selectedName);
    selectIndex[static_cast<size_t>(slot)] = selectedName.empty() || it == rows.end() ? -1 : int32_t(it - rows.begin());
}

void RIvoduFundKHViewVESK::OnActionOk(int32_t kind) {
    jyhasoper();
    // Ignores a confirmation for a picker that is not the current one, or one where no row counts
    // as chosen.
    if (kind != pickindex || m_nselrow < 0) return;
    switch (kind) {
    case PickSex: return chooseFromList(0, sexLable);
    case PickEducation: return chooseFromList(3, eduLable);
    case PickVocation: return chooseFromList(4, vocationLable);
    case PickStatement: return chooseFromList(5, dzdbzLable);
    case PickOpeningFlag:
        chooseFromList(8, khTypeLabel);
        jjzhText->setHidden(m_nselrow == 0);
        return;
    case PickCompany: {
        auto list = companies();
        // The list is read again on confirmation and may have become shorter since the picker
        // opened. In that case the former company stays.
        if (list && static_cast<size_t>(m_nselrow) < list->size()) m_pjjgsdm = (*list)[static_cast<size_t>(m_nselrow)];
        auto company = m_pjjgsdm.lock();
        jjgsLable->setText(company ? company->jjgsdesc.value_or("") : "");
        selectedName = jjgsLable->text();
        if (!company) return;
        const ClientInfo& ci = screen::client(eGetData);
        // Only m_gstype changes here; m_lastgstype still holds the former company's type, and
        // showShareholder compares the two to decide whether the holder may stay.
        m_gstype = ci.tradeccf ? ci.tradeccf->GetGsType(company->jjgsdm) : -1;
        showShareholder(false);
        return;
    }
    case PickShareholder: {
        const GdInfo* gd = shareholders();
        // Undoes the shift by one from openPickerFor: row 3 is the holder with index 2, and row 0
        // clears the choice.
        if (m_nselrow == 0 || !gd)
            m_pgdmx.reset();
        else
            m_pgdmx = gd->GetGdMxByScIndex(m_gstype, m_nselrow - 1);
        auto holder = m_pgdmx.lock();
        gddmLable->setText(holder ? holder->GetGdDescribe() : fundtable::kNoShareholder);
        return;
    }
    default: return;
    }
}

// ---- fields ----

double RIvoduFundKHViewVESK::shiftFor(const ui::TextField& field) const {
    if (&field == addressText.get()) return 0;
    if (&field == jjzhText.get() || &field == salaryText.get()) return 150;
    return 100;
}

void RIvoduFundKHViewVESK::didBeginEditing(ui::TextField& field) {
    TradeForm::didBeginEditing(field);
    // The distance is stored so that didEndEditing moves the form back by exactly the same amount.
    // A second begin without an end between them would overwrite it and leave the form displaced.
    m_shift = shiftFor(field);
    if (m_shift > 0) setFrame(frame().offsetBy(0, -m_shift));
}

void RIvoduFundKHViewVESK::didEndEditing(ui::TextField& field) {
    if (m_shift > 0) setFrame(frame().offsetBy(0, m_shift));
    // Back to 0 so that a repeated end does not push the form down again.
    m_shift = 0;
    TradeForm::didEndEditing(field);
}

bool RIvoduFundKHViewVESK::shouldChangeCharacters(ui::TextField& field, ns::Range range16,
                                                  const std::string& replacement) {
    // The contact fields travel in the request as typed: its separators are refused at entry.
    if (!FundForm::requestSafe(replacement)) {
        jyhasoper();
        // The edit is refused as a whole: pasted text with one separator in it enters nothing.
        return false;
    }
    return TradeForm::shouldChangeCharacters(field, range16, replacement);
}

// Moves to the next visible field in creation order: from the postal code to the mobile number,
// for example. From the income field, the last one, the inner loop finds nothing and the focus is
// given up.
bool RIvoduFundKHViewVESK::shouldReturn(ui::TextField& field) {
    jyhasoper();
    const auto& all = fields();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].get() != &field) continue;
        for (size_t next = i + 1; next < all.size(); ++next) {
            if (all[next]->isHidden()) continue;
            all[next]->becomeFirstResponder();
            return true;
        }
    }
    // The last field only gives up the focus: nothing is submitted from the keyboard.
    field.resignFirstResponder();
    return true;
}

TradeForm::AlertGrowth RIvoduFundKHViewVESK::alertGrowth() const {
    AlertGrowth g;
    g.colourByMode = false;
    return g;
}
