/*
 * Runs the search pop-over: a key pad whose keys are passed on to the main screen, and one table
 * that shows search matches, a futures product list or a "nothing found" row. m_stockData holds
 * the rows and showType says how to read them, so cellForRow and didSelectRow depend on the two
 * changing together. Choosing a product sends a request whose answer, in dealSearchData, replaces
 * the products with contracts and switches showType to Securities, after which a tap opens the
 * quote. Delegates and hub are held weakly and looked up at each use.
 */
#include "Classes/Quote/Keyboard/KeyBoardController.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Lists/QuoteFailure.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

namespace {

// The futures exchanges the keyboard's rows name, after the financial-futures one: short name in
// the local code table and market code.
struct Exchange {
    const char* scjc;
    int32_t setcode;
};
// The order matters: selectDomainFromQH takes entry exchange - 1, so exchange 2 gives "QZ" and 28.
constexpr Exchange kExchanges[] = {{"QS", 30}, {"QZ", 28}, {"QD", 29}};

constexpr int32_t kFinancialFutures = 47;

}  // namespace

std::shared_ptr<KeyBoardController> KeyBoardController::make(std::shared_ptr<EGetData> hub) {
    // The controller must already be owned by a shared pointer here, because addButton below calls
    // shared_from_this.
    auto self = std::make_shared<KeyBoardController>();
    self->eGetData = hub;
    std::shared_ptr<QsConfig> config = hub && hub->clientinfos ? hub->clientinfos->qsconfigs : nullptr;
    // Only the first trade configuration counts; without one the three optional key groups are
    // passed as off.
    const JyConfig* jy = config && !config->jyconfigs.empty() ? config->jyconfigs[0].get() : nullptr;
    self->keyBoard = qorKeyBoardView::make(cg::Rect(230, 0, 320, 300), jy && jy->showAB, jy && jy->showGG,
                                           jy && jy->showQH, hub);
    self->keyBoard->setBackgroundColor(screen::color(hub.get(), &tagEMBCLRCFG::KEYBOARD_BACKCOLOR));
    // This pointer shares ownership with self but points at the delegate base, so the receiver
    // needs to know nothing of the controller's own type. The table's data source and delegate
    // below are made the same way.
    self->keyBoard->theDelegate = std::shared_ptr<qorKeyBoardViewDelegate>(self, self.get());

    self->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, 230, 300));
    self->myTableView->setBackgroundColor(ui::Color::white());
    if (ui::Device::current().systemVersionNumber() >= 7) self->myTableView->separatorInset = ui::EdgeInsets{};
    self->myTableView->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    self->myTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    self->myTableView->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    for (int32_t i = 0; i < 20; ++i) self->btnArray.push_back(self->addButton(i));
    return self;
}

std::shared_ptr<CustomButton> KeyBoardController::addButton(int32_t index) {
    auto b = ui::make<CustomButton>(cg::Rect(190, -5, 40, 40));
    b->setImage(QorNSExtendedData::QorimageNamed("add2.png"), ui::StateNormal);
    b->myIndex = index;
    b->setTag(kButtonTag);
    // A new button is invisible until cellForRow decides whether its row may be added.
    b->setAlpha(0);
    // The controller owns the button through btnArray and the button owns this action. Strong
    // pointers in the capture would close a cycle and keep both alive, so both are weak and are
    // locked at the tap.
    std::weak_ptr<KeyBoardController> weak = std::static_pointer_cast<KeyBoardController>(shared_from_this());
    std::weak_ptr<CustomButton> sender = b;
    b->addTarget(ns::Action("addVADClick:", [weak, sender](const ns::Value&) {
                     auto self = weak.lock();
                     auto button = sender.lock();
                     if (self && button) self->addVADClick(*button);
                 }),
                 ui::TouchUpInside);
    return b;
}

void KeyBoardController::loadView() {
    auto v = ui::make<ui::View>(cg::Rect(0, 0, 550, 300));
    v->setBackgroundColor(ui::Color::white());
    v->addSubview(keyBoard);
    v->addSubview(myTableView);
    setView(v);
}

void KeyBoardController::viewDidDisappear(bool) {
    if (auto d = theDelegate.lock()) d->DismissKeyboard();
    // The rows are dropped on closing, so the next opening starts with an empty list.
    m_stockData.clear();
    myTableView->reloadData();
}

void KeyBoardController::showSeachResult(int32_t type, std::vector<StockInfo> found) {
    showType = type;
    // "Nothing found" is shown as an ordinary row with setcode -1. cellForRow checks for that
    // value and hides the add button, and a tap on the row does nothing because showType is
    // neither Securities nor Products.
    if (type == NoResult) {
        StockInfo none;
        none.setcode = -1;
        none.gpcode = std::string();
        none.gpname = std::string(kNoResult);
        m_stockData = {none};
        myTableView->reloadData();
    } else if (type == Securities) {
        m_stockData = std::move(found);
        myTableView->reloadData();
        // Selecting the first match makes selectedRow return 0, so the confirm key has a row to
        // open without a tap.
        if (!m_stockData.empty()) myTableView->selectRow(ui::IndexPath{0, 0}, false, ui::TableView::ScrollPosition::Middle);
    }
}

void KeyBoardController::clearTable() {
    m_stockData.clear();
    myTableView->reloadData();
}

int32_t KeyBoardController::selectedRow() const {
    auto path = myTableView->indexPathForSelectedRow();
    return path ? path->row : -1;
}

// Both list requests go through here and both are answered in dealSearchData. Without a hub
// nothing is sent and the list stays as it is.
void KeyBoardController::send(int16_t reqID, int16_t reqNo, std::vector<uint8_t> body) {
    auto hub = eGetData.lock();
    if (!hub) return;
    auto self = std::static_pointer_cast<KeyBoardController>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferDataEx(
        hub, reqID, reqNo, hub->btTatget, 3005, 1, body, 0, body,
        ns::Action::method(self, "dealSearchData:", &KeyBoardController::dealSearchData)));
}

void KeyBoardController::selectDomainFromQH(int32_t exchange) {
    // Exchange 0 has to wait for the server, so the old rows stay until the answer arrives.
    // Exchanges 1 to 3 are filled at once from the local table, and other numbers are ignored.
    if (exchange == 0) {
        send(kFuturesListId, 4619, EGetData::getMultiMaskCurrStockDataReq(kFinancialFutures, 0, 0, 100, 1, 1));
    } else if (exchange >= 1 && exchange <= 3) {
        const Exchange& e = kExchanges[exchange - 1];
        showTableFromSc(e.scjc, e.setcode);
    }
}

void KeyBoardController::showTableFromSc(const std::string& exchange, int32_t setcode) {
    m_stockData.clear();
    auto hub = eGetData.lock();
    std::vector<std::shared_ptr<Scxxmx>> products;
    if (hub && hub->clientinfos && hub->clientinfos->scxxs) hub->clientinfos->scxxs->getScmxfromscjc(exchange, products);
    for (const auto& p : products) {
        if (!p) continue;
        StockInfo s;
        // Each product carries the market code of its exchange, because didSelectRow needs it with
        // the product code to ask for the contracts.
        s.setcode = setcode;
        s.gpcode = p->hyjc;
        s.gpname = p->hyname;
        m_stockData.push_back(std::move(s));
    }
    // The mode is set even when no product was found, which leaves an empty list in Products mode.
    showType = Products;
    myTableView->reloadData();
}

void KeyBoardController::dealSearchData(const ns::Value& answer) {
    const ns::DictRef d = answer.dictionary();
    // An answer that is not a dictionary counts as status -1 and is reported like any other status
    // below 1. The rows on screen are left alone in that case.
    const int32_t status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status < 1) {
        reportQuoteFailure(eGetData, status);
        return;
    }
    m_stockData.clear();
    for (const SinHqInfo& q : unboxedList<SinHqInfo>(d->objectForKey("Grid_ALL"))) {
        StockInfo s;
        s.setcode = q.setcode;
        s.gpcode = EGetData::trim(q.gpcode);
        s.gpname = q.gpname.value_or("");
        m_stockData.push_back(std::move(s));
    }
    // After a product was tapped this is what turns the list from products into contracts, so the
    // next tap opens a quote instead of sending another request. An empty answer clears the rows
    // but keeps the old mode.
    if (!m_stockData.empty()) showType = Securities;
    myTableView->reloadData();
}

ui::TableViewCellRef KeyBoardController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const int row = path.row;
    auto cell = table.dequeueReusableCell("searchResult");
    auto hub = eGetData.lock();
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "searchResult");
        // Everything in this block is set once per cell; whatever depends on the row has to be set
        // again below, since cells are reused.
        cell->setTag(row);
        cell->selectedBackgroundView = ui::make<ui::View>(cg::Rect());
        cell->selectedBackgroundView->setBackgroundColor(screen::color(hub.get(), &tagEMBCLRCFG::KEYBOARD_SELCOLOR));
        auto label = ui::make<ui::Label>(cg::Rect(20, 0, 170, 30));
        label->setTag(kLabelTag);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(screen::color(hub.get(), &tagEMBCLRCFG::KEYBOARD_TXTCOLOR));
        label->setHighlightedTextColor(screen::color(hub.get(), &tagEMBCLRCFG::KEYBOARD_HIGHTXTCOLOR));
        label->setFont(ui::Font::systemFont(16));
        label->setTextAlignment(ui::TextAlignment::Left);
        cell->contentView()->addSubview(label);
    }
    // Each row shows the add button of its position; the pool grows for long lists.
    while (static_cast<int>(btnArray.size()) <= row) btnArray.push_back(addButton(static_cast<int32_t>(btnArray.size())));
    // A reused cell may still hold the button of the row it showed before. Without this removal
    // two buttons would lie on top of each other, and a tap could add the wrong security.
    if (ui::View* old = cell->contentView()->viewWithTag(kButtonTag)) old->removeFromSuperview();
    const std::shared_ptr<CustomButton>& button = btnArray[static_cast<size_t>(row)];
    button->myIndex = row;
    cell->contentView()->addSubview(button);

    auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kLabelTag));
    if (row < 0 || row >= static_cast<int>(m_stockData.size()) || !label) return cell;
    const StockInfo& s = m_stockData[static_cast<size_t>(row)];
    const std::string code = s.gpcode.value_or(""), name = s.gpname.value_or("");
    auto hide = [&] {
        button->setAlpha(0);
        button->setEnabled(false);
    };
    switch (showType) {
        case NoResult:
            if (s.setcode == -1) {
                label->setText(name);
                hide();
            }
            break;
        case Securities: {
            label->setText("(" + code + ")" + name);
            auto vad = vadDelegate.lock();
            // A security already on the watch list gets no button. When there is no watch-list
            // delegate nothing counts as held, so the button is shown.
            const bool held = vad && vad->stockIsIn(code, s.setcode);
            button->setAlpha(held ? 0 : 1);
            // The pooled buttons outlive the list they were shown in, and hide() disables them, so
            // they have to be enabled again here and not just made visible.
            button->setEnabled(!held);
            break;
        }
        case Products:
            label->setText("(" + code + ")" + name);
            // A product is not a security that can be put on the watch list, so its row has no add
            // button.
            hide();
            break;
        default:
            break;
    }
    return cell;
}

void KeyBoardController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // Rows are checked against the current data, which may have been replaced since the tapped row
    // was drawn.
    if (path.row < 0 || path.row >= static_cast<int>(m_stockData.size())) return;
    const StockInfo& s = m_stockData[static_cast<size_t>(path.row)];
    if (showType == Securities && s.setcode >= 0) {
        if (auto d = myDelegate.lock()) d->showStockDetailWithKey(s.gpcode.value_or(""), s.setcode);
    } else if (showType == Products) {
        // The product's market code and short name ask for its contracts, from position 0 and 30
        // at most; the products stay listed until dealSearchData replaces them.
        send(kProductListId, 4621,
             EGetData::getMultiHqSubDataReq(static_cast<int16_t>(s.setcode), s.gpcode.value_or(""), 0, 0, 30, 1));
    }
}

void KeyBoardController::addVADClick(const CustomButton& button) {
    if (button.myIndex < 0 || button.myIndex >= static_cast<int32_t>(m_stockData.size())) return;
    const StockInfo& s = m_stockData[static_cast<size_t>(button.myIndex)];
    auto vad = vadDelegate.lock();
    // The button goes only when the watch list accepts the security; after a refusal it stays, and
    // the user can try again. On the next reload stockIsIn decides.
    if (vad && vad->addStock(s.gpcode.value_or(""), s.setcode))
        btnArray[static_cast<size_t>(button.myIndex)]->setAlpha(0);
}

void KeyBoardController::ShowKeyValue(const std::string& key, uint8_t type) {
    // This and the two methods below only pass the key on; the typed text is not kept here, and a
    // key is dropped when the main screen is gone.
    if (auto d = theDelegate.lock()) d->ShowKeyValue(key, type);
}

void KeyBoardController::DeleteWithKeyType(uint8_t type) {
    if (auto d = theDelegate.lock()) d->DeleteWithKeyType(type);
}

void KeyBoardController::DidSelectKey(int16_t key, qorKeyBoardView& keyboard) {
    if (auto d = theDelegate.lock()) d->DidSelectKey(key, keyboard);
}
