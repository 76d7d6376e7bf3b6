/*
 * Builds the prompt's page, field and table once, then places them as the screen appears and as
 * the table asks for its rows. The field and both buttons become visible only through cellForRow,
 * which a first-pass flag keeps from adding them twice. Each edit goes through the secret entry
 * first, so confirming reads the password from there and not from the field. Button, return key
 * and onButton all end in doneButtonClick, which hands over the password, wipes the entry and then
 * tells the delegate.
 */
#include "Classes/Views/Popups/popMmViewController.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

// The object must already be owned by a shared_ptr when build runs, because build calls
// shared_from_this; that is why the set-up is not done in a constructor.
std::shared_ptr<popMmViewController> popMmViewController::initWithflag(int kind, std::shared_ptr<EGetData> hub,
                                                                       int32_t) {
    auto vc = std::make_shared<popMmViewController>();
    vc->m_nflag = kind;
    vc->build(std::move(hub));
    return vc;
}

// Only creates and wires the parts; the table joins the page in viewDidAppear. The field gets weak
// references to the prompt, since the prompt owns the field and a strong one back would keep both
// alive.
void popMmViewController::build(std::shared_ptr<EGetData> hub) {
    auto self = std::static_pointer_cast<popMmViewController>(shared_from_this());
    m_aView = std::make_shared<ui::ViewController>();
    m_aView->view()->setBackgroundColor(ui::Color::white());
    m_aView->setTitle("输入交易密码");
    navigationBar().barStyle = 0;
    m_bButtonshowflag = true;
    m_eGetData = std::move(hub);

    m_jymmtext = ui::make<KBCustomTextField>(cg::Rect(100, 3, 190, 34));
    m_jymmtext->borderStyle = ui::TextField::BorderStyle::RoundedRect;
    m_jymmtext->keyboardType = 4;
    m_jymmtext->returnKeyType = 9;
    m_jymmtext->textAlignment = ui::TextAlignment::Center;
    m_jymmtext->secureTextEntry = true;
    m_jymmtext->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
    m_jymmtext->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
    m_jymmtext->nlimitlen = kPasswordLimit;
    m_jymmtext->autocorrectionType = 1;
    m_jymmtext->clearButtonMode = ui::TextField::ViewMode::WhileEditing;

    const bool from7 = m_eGetData && m_eGetData->fiosversion >= 7;
    m_mmtable = ui::make<ui::TableView>(cg::Rect(0, from7 ? 5 : 10, 320, 200), ui::TableView::Style::Grouped);
    m_mmtable->separatorStyle = 0;
    m_mmtable->separatorColor = ui::Color::clear();
    auto background = ui::make<ui::View>(m_mmtable->bounds());
    auto picture = ui::make<ui::ImageView>(m_mmtable->bounds());
    picture->setImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
    picture->setTag(kBackgroundTag);
    background->addSubview(picture);
    m_mmtable->backgroundView = background;
    m_mmtable->setBackgroundColor(ui::Color::clear());
    m_mmtable->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    m_mmtable->setDelegate(self);
    m_bfirstflag = true;
}

// May run more than once: the superview and stack checks keep the table and page from being added
// again. The reload comes before the focus request because the field has no parent view until
// cellForRow puts it into row 0.
void popMmViewController::viewDidAppear(bool) {
    if (m_mmtable->superview() != m_aView->view().get()) m_aView->view()->addSubview(m_mmtable);
    if (viewControllers().empty()) pushViewController(m_aView, false);
    m_mmtable->reloadData();
    m_jymmtext->becomeFirstResponder();
}

// Relies on row 0 being asked for before row 1: the first-pass flag lets row 0 take the field and
// is cleared at the end of row 1. Later passes add nothing, since the identifiers "mmCell0" and
// "mmCell1" differ by row and a reused cell comes back with its own subviews.
ui::TableViewCellRef popMmViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const std::string id = "mmCell" + std::to_string(path.row);
    ui::TableViewCellRef cell = table.dequeueReusableCell(id);
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, id);
        cell->selectionStyle = 0;
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    }
    if (path.row == 0) {
        cell->textLabel()->setText("交易密码 ");
        if (m_bfirstflag) cell->contentView()->addSubview(m_jymmtext);
    } else {
        cell->textLabel()->setText("");
        if (m_bfirstflag && m_bButtonshowflag) {
            for (int tag : {kConfirmTag, kCancelTag})
                if (ui::View* old = cell->contentView()->viewWithTag(tag)) old->removeFromSuperview();
            auto self = std::static_pointer_cast<popMmViewController>(shared_from_this());
            // For the 320-point table at x 0 the centre is 160, so "确 定" spans 32 to 128 and "取 消"
            // 192 to 288, each 32 points from its edge.
            const double centre = table.frame().midX();
            auto done = popup::pictureButton("确 定", cg::Rect(centre - 128, 1, 96, 39), kConfirmTag);
            done->addTarget(ns::Action::method(self, "doneButtonClick", &popMmViewController::doneButtonClick),
                            ui::TouchUpInside);
            auto cancel = popup::pictureButton("取 消", cg::Rect(centre + 32, 1, 96, 39), kCancelTag);
            cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &popMmViewController::cancelButtonClick),
                              ui::TouchUpInside);
            cell->contentView()->addSubview(done);
            cell->contentView()->addSubview(cancel);
        }
        m_bfirstflag = false;
    }
    return cell;
}

// An empty entry only raises the alert and keeps the prompt open. Otherwise the order matters: the
// hub must get the password before the wipe, and the wipe comes before the delegate call so
// nothing typed remains while the delegate runs.
void popMmViewController::doneButtonClick() {
    if (m_entry.empty()) {
        popup::showAlert("请输入交易密码");
        m_jymmtext->becomeFirstResponder();
        return;
    }
    if (m_eGetData) m_eGetData->EncryptZjmm(m_entry.secret().reveal());
    m_entry.clear(*m_jymmtext);
    if (auto d = mydelegate()) d->donekhxyBtnClick(m_nflag);
}

void popMmViewController::cancelButtonClick() {
    m_entry.clear(*m_jymmtext);
    if (auto d = mydelegate()) d->cancelkhxyBtnClick(m_nflag);
}

void popMmViewController::onButton() {
    popup::markTradeActivity(m_eGetData.get());
    if (m_textIndex != 0) return;
    m_jymmtext->resignFirstResponder();
    doneButtonClick();
}

void popMmViewController::didBeginEditing(ui::TextField& field) {
    popup::markTradeActivity(m_eGetData.get());
    if (&field == m_jymmtext.get()) m_textIndex = 0;
}

void popMmViewController::didEndEditing(ui::TextField&) { popup::markTradeActivity(m_eGetData.get()); }

// The limit of 16 is applied by the entry, not here. Other fields are let through unchanged.
bool popMmViewController::shouldChangeCharacters(ui::TextField& field, ns::Range range16,
                                                 const std::string& replacement) {
    popup::markTradeActivity(m_eGetData.get());
    if (&field != m_jymmtext.get()) return true;
    return m_entry.edit(field, range16, replacement, m_jymmtext->nlimitlen);
}

// The stored text has to go together with the mask; otherwise the field would look empty while
// doneButtonClick still sent the old password.
bool popMmViewController::shouldClear(ui::TextField& field) {
    if (&field == m_jymmtext.get()) m_entry.clear(field);
    return true;
}

// Focus is given up before confirming, so that doneButtonClick can take it back when the entry is
// empty.
bool popMmViewController::shouldReturn(ui::TextField& field) {
    popup::markTradeActivity(m_eGetData.get());
    if (&field == m_jymmtext.get()) {
        field.resignFirstResponder();
        doneButtonClick();
    }
    return true;
}
