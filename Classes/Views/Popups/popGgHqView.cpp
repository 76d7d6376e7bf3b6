/*
 * Shows a small login form for real-time Hong Kong quotes and runs the login as a chain of three
 * requests. GetRealHqFlag, AddBridge and OnUserLogin each queue an operation whose callback either
 * starts the next step or ends the chain in finish(). A step goes on when RESULTSTAT is at least 1
 * and m_brealggflag in clientinfos is on; this view only ever clears that flag. The delegate gets
 * the same call after success, failure and cancel, so the flag carries the outcome. The password
 * is read from m_password, not from the field's text, so changes to that field have to pass
 * through m_password.
 */
#include "Classes/Views/Popups/popGgHqView.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

std::shared_ptr<popGgHqView> popGgHqView::initWithFrame(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
    auto v = ui::make<popGgHqView>(frame);
    v->m_eGetData = std::move(hub);
    // build() needs shared_from_this(), so it runs after make has returned and not in the
    // constructor.
    v->build();
    return v;
}

void popGgHqView::build() {
    auto self = std::static_pointer_cast<popGgHqView>(shared_from_this());
    const cg::Rect f = frame();
    m_bar = ui::make<ui::NavigationBar>();
    m_bar->setFrame(cg::Rect(0, 0, f.size.width, 40));
    m_bar->setTag(kBarTag);
    m_bar->barStyle = screen::colorSet(m_eGetData.get()).njybarstyle;
    // A black bar carries a white title, as the tablet draws it.
    if (m_bar->barStyle == 1) m_bar->titleColor = ui::Color::white();
    auto picture = ui::make<ui::ImageView>(cg::Rect(0, 0, f.size.width, 40));
    picture->setImage(QorNSExtendedData::QorimageNamed("navibar.png"));
    picture->setTag(kBarImageTag);
    picture->setAlpha(0.5);
    picture->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_bar->addSubview(picture);
    m_item.title = "请输入实时港股行情账号";
    // The bar gets a pointer, so the item is a member that lives as long as the view.
    m_bar->pushNavigationItem(&m_item);
    addSubview(m_bar);

    m_mtable = ui::make<ui::TableView>(cg::Rect(0, 40, f.size.width, f.size.height - 40));
    m_mtable->scrollEnabled = false;
    m_mtable->separatorStyle = 0;
    m_mtable->separatorColor = ui::Color::clear();
    m_mtable->setBackgroundColor(cellColour());
    m_mtable->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    m_mtable->setDelegate(self);
    addSubview(m_mtable);

    // Both fields differ in secure entry alone. Their delegates are weak because the view owns the
    // fields, and a strong reference back would keep both alive for good.
    auto field = [&self](bool secure) {
        auto t = ui::make<KBCustomTextField>(cg::Rect(100, 3, 180, 34));
        t->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        t->returnKeyType = 9;
        t->textAlignment = ui::TextAlignment::Left;
        t->keyboardType = 2;
        t->placeholder = "";
        t->nlimitlen = kFieldLimit;
        t->autocorrectionType = 1;
        t->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
        t->secureTextEntry = secure;
        t->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
        t->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
        return t;
    };
    m_userText = field(false);
    m_passwordText = field(true);

    m_savezhSwitch = UICustomSwitchEx::make(cg::Rect(100, 3, 180, 34), "否", "是", 1);
    m_savezhSwitch->setLeftLabelText(" 是", ui::Font::systemFont(16), ui::Color::black());
    m_savezhSwitch->setRightLabelText(" 否", ui::Font::systemFont(16), ui::Color::black());
    m_savezhSwitch->setOn(true);

    m_pLinkLabel = ui::make<ui::RichLabel>(cg::Rect(0, 5, 280, 32));
    m_pLinkLabel->setTextAlignment(ui::TextAlignment::Right);
    m_pLinkLabel->setTextColor(textColour());
    m_pLinkLabel->setUserInteractionEnabled(true);
    m_pLinkLabel->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        ns::Action::method(self, "clickurl", &popGgHqView::clickurl)));

    m_progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    m_progressInd->setFrame(cg::Rect(0, 0, 40, 40));
    m_progressInd->sizeToFit();
    m_progressInd->setAutoresizingMask(45);
    m_progressInd->setTag(1);
    // While this is true, cellForRow puts the controls into their cells and fills them from the
    // saved login. Row 6 turns it off, so a later reload does not overwrite what the person has
    // typed.
    m_bfirstflag = true;
    m_textIndex = 0;
}

ui::Color popGgHqView::cellColour() const {
    return screen::color(m_eGetData.get(), &tagEMBCLRCFG::WT_CellBackColor);
}

ui::Color popGgHqView::textColour() const {
    // The row texts stay readable on a dark cell colour of the colour set.
    const ui::Color back = cellColour();
    // A weighted brightness from 0 to 1, since the weights add up to 1. Pure blue gives 0.114 and
    // so white text; pure green gives 0.587 and black. A fully transparent cell colour gets black
    // whatever its components.
    const double light = 0.299 * back.r() + 0.587 * back.g() + 0.114 * back.b();
    return back.alpha() > 0 && light < 0.5 ? ui::Color::white() : ui::Color::black();
}

void popGgHqView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // The bar and table are null until build() has made them, and the frame may be set before
    // that.
    if (m_bar) m_bar->setFrame(cg::Rect(0, 0, frame.size.width, 40));
    if (m_mtable) m_mtable->setFrame(cg::Rect(0, 40, frame.size.width, frame.size.height - 40));
}

ui::TableViewCellRef popGgHqView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const int row = path.row;
    // One identifier for each row, so a reused cell comes back to the row whose controls it
    // already holds.
    const std::string id = "ggrealCell" + std::to_string(row);
    ui::TableViewCellRef cell = table.dequeueReusableCell(id);
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, id);
        cell->selectionStyle = 0;
        cell->setBackgroundColor(cellColour());
    }
    // Null when there is no hub, no session state or no saved login; the rows then start with
    // empty fields.
    const std::shared_ptr<RealGgInfo> saved =
        m_eGetData && m_eGetData->clientinfos ? m_eGetData->clientinfos->realggInfos : nullptr;
    auto& label = *cell->textLabel();
    label.setFont(ui::Font::systemFont(17));
    label.setTextColor(textColour());
    auto self = std::static_pointer_cast<popGgHqView>(shared_from_this());
    switch (row) {
        case 1:
            label.setText("行情账号 ");
            if (m_bfirstflag) {
                cell->contentView()->addSubview(m_userText);
                m_userText->setText(saved && saved->username ? *saved->username : "");
            }
            break;
        case 2:
            label.setText("行情密码 ");
            if (m_bfirstflag) {
                cell->contentView()->addSubview(m_passwordText);
                // Both are tested because dealUserLogin stores the password together with the
                // flag, even when the flag is off. Unless the flag is on and a password is there,
                // the field and m_password start empty.
                if (saved && saved->bsavepass && saved->userpass)
                    m_password.set(*m_passwordText, *saved->userpass);
                else
                    m_password.clear(*m_passwordText);
            }
            break;
        case 3:
            label.setText("保存密码 ");
            if (m_bfirstflag) {
                cell->contentView()->addSubview(m_savezhSwitch);
                // The switch is the inverse of bsavepass, here and in dealUserLogin: a saved true
                // shows as off, and off is stored as true again. Without a saved login it is off,
                // replacing the value from build().
                m_savezhSwitch->setOn(saved && !saved->bsavepass, false);
            }
            break;
        case 4:
            if (m_bfirstflag) {
                // This row can be asked for more than once before row 6 clears the first-time
                // flag; without the removal its cell would collect a second pair of buttons.
                for (int tag : {kConfirmTag, kCancelTag})
                    if (ui::View* old = cell->contentView()->viewWithTag(tag)) old->removeFromSuperview();
                // The pair sits evenly about the table's middle. With a middle of 200, the first
                // button spans 82 to 178 and the second 222 to 318, each 22 from the centre.
                const double centre = table.frame().midX();
                auto done = popup::pictureButton("确  定", cg::Rect(centre - 118, 4, 96, 35), kConfirmTag);
                done->addTarget(ns::Action::method(self, "doneButtonClick", &popGgHqView::doneButtonClick),
                                ui::TouchUpInside);
                auto cancel = popup::pictureButton("取  消", cg::Rect(centre + 22, 4, 96, 35), kCancelTag);
                cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &popGgHqView::cancelButtonClick),
                                  ui::TouchUpInside);
                cell->contentView()->addSubview(done);
                cell->contentView()->addSubview(cancel);
            }
            break;
        case 5:
            label.setText("如果点击取消,将使用延时行情");
            label.setTextColor(ui::Color::red());
            label.setTextAlignment(ui::TextAlignment::Center);
            break;
        case 6:
            label.setText("");
            if (m_bfirstflag) {
                cell->contentView()->addSubview(m_pLinkLabel);
                const std::string source = sys::Settings::shared().text(kSourceSetting, "");
                m_pLinkLabel->setText("<font face='Arial' size=17>    " + source +
                                      "  <u color=blue>免责声明</u></font>");
                // Cleared here, after the link is in place, which ends the first-time filling for
                // all rows. Clearing it in an earlier row would leave the rows after it without
                // their controls.
                m_bfirstflag = false;
            }
            break;
        default:
            label.setText("");
            break;
    }
    return cell;
}

void popGgHqView::doneButtonClick() {
    // A second tap during the chain would start another one beside it.
    if (m_chainRunning) return;
    if (m_userText->text().empty()) {
        popup::showAlert("请输入信实时港股行情账号");
        m_userText->becomeFirstResponder();
        return;
    }
    if (m_password.empty()) {
        popup::showAlert("请输入实时港股账号行情密码");
        m_passwordText->becomeFirstResponder();
        return;
    }
    GetRealHqFlag();
}

void popGgHqView::cancelButtonClick() {
    // Ignored during the chain, because finish() will call the delegate anyway and it would hear
    // twice.
    if (m_chainRunning) return;
    m_password.clear(*m_passwordText);
    if (auto d = m_realdelegate.lock()) d->DoAfterRealHq();
}

bool popGgHqView::granted() const {
    return m_eGetData && m_eGetData->clientinfos && m_eGetData->clientinfos->m_brealggflag;
}

void popGgHqView::setGranted(bool on) {
    if (m_eGetData && m_eGetData->clientinfos) m_eGetData->clientinfos->m_brealggflag = on;
}

int popGgHqView::resultStat(const ns::Value& result) const {
    auto d = result.dictionary();
    // A result without a dictionary counts as 0, which the callers, testing for less than 1, treat
    // as failure.
    return d ? d->objectForKey("RESULTSTAT").intValue() : 0;
}

void popGgHqView::GetRealHqFlag() {
    // Tested before m_chainRunning is set; otherwise a form without a hub would stay locked, as no
    // callback would come to release it.
    if (!m_eGetData) return;
    m_chainRunning = true;
    // A grant left from an earlier login must not let this chain pass, so the flag has to be
    // turned on afresh before the first callback tests it.
    setGranted(false);
    std::string pass(m_password.secret().reveal());
    auto body = m_eGetData->getGgRealHqReq(m_userText->text(), pass);
    // The plain copy serves only to build the request body and is wiped as soon as that is done.
    sys::wipe(pass);
    auto self = std::static_pointer_cast<popGgHqView>(shared_from_this());
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, 30, 10004, 1, 10004, std::move(body),
        ns::Action::method(self, "dealRealHqFlag:", &popGgHqView::dealRealHqFlag)));
}

void popGgHqView::dealRealHqFlag(const ns::Value& result) {
    if (resultStat(result) < 1) {
        setGranted(false);
        return finish();
    }
    // An accepted request is not enough: with the flag still off the chain ends here, without the
    // bridge request.
    if (granted()) return AddBridge();
    finish();
}

void popGgHqView::AddBridge() {
    auto self = std::static_pointer_cast<popGgHqView>(shared_from_this());
    // m_eGetData is used untested, here and in OnUserLogin, since both are reached only after
    // granted() has found it non-null. Keep that test in front of any new call.
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, 31, 9914, 3, 9914, EGetData::getGgBrigeReq(),
        ns::Action::method(self, "dealBridgeFlag:", &popGgHqView::dealBridgeFlag)));
}

void popGgHqView::dealBridgeFlag(const ns::Value& result) {
    auto d = result.dictionary();
    // The answer must both succeed and carry bridgestatus 1; anything else withdraws the grant, so
    // the delegate sees a failure.
    if (resultStat(result) < 1 || !d || d->objectForKey("bridgestatus").intValue() != 1) {
        setGranted(false);
        return finish();
    }
    if (granted()) return OnUserLogin();
    finish();
}

void popGgHqView::OnUserLogin() {
    auto self = std::static_pointer_cast<popGgHqView>(shared_from_this());
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, 32, 4610, 3, 3005, EGetData::getGgUserLoginReq(),
        ns::Action::method(self, "dealUserLogin:", &popGgHqView::dealUserLogin)));
}

void popGgHqView::dealUserLogin(const ns::Value& result) {
    // A failed login withdraws the grant, which also makes the block below skip saving.
    if (resultStat(result) < 1) setGranted(false);
    if (granted() && m_eGetData) {
        m_eGetData->btTatget = 3;
        // granted() has just shown that clientinfos is not null.
        ClientInfo& client = *m_eGetData->clientinfos;
        if (!client.realggInfos) client.realggInfos = std::make_shared<RealGgInfo>();
        RealGgInfo& login = *client.realggInfos;
        login.username = m_userText->text();
        login.bsavepass = !m_savezhSwitch->isOn();
        // The old password is wiped before the assignment, which by itself could leave its
        // characters in memory.
        model::wipe(login.userpass);
        login.userpass = std::string(m_password.secret().reveal());
        if (client.caches) client.caches->SaveRealGgInfo(client.realggInfos);
    }
    finish();
}

void popGgHqView::finish() {
    // Released before the call, so the delegate may start a new attempt from inside it.
    m_chainRunning = false;
    if (auto d = m_realdelegate.lock()) d->DoAfterRealHq();
}

void popGgHqView::onButton() {
    // The key acts as "next" in the account field and as "done" in the password field.
    if (m_textIndex == 0) {
        m_passwordText->becomeFirstResponder();
        return;
    }
    // Focus is given up before the check: doneButtonClick may put it back on an empty field, and
    // resigning afterwards could undo that.
    m_passwordText->resignFirstResponder();
    doneButtonClick();
}

// Any field other than the password one gives 0, the same value as before editing starts.
void popGgHqView::didBeginEditing(ui::TextField& field) { m_textIndex = &field == m_passwordText.get() ? 1 : 0; }

bool popGgHqView::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != m_passwordText.get()) return true;
    // m_password.edit sees the change first, and its answer decides whether the field applies it.
    // Skipping it would leave the stored password out of step with the field.
    return m_password.edit(field, range16, replacement, kFieldLimit);
}

bool popGgHqView::shouldClear(ui::TextField& field) {
    // The clear button empties the field alone; without this the old password would still be sent.
    if (&field == m_passwordText.get()) m_password.clear(field);
    return true;
}

bool popGgHqView::shouldReturn(ui::TextField& field) {
    if (&field == m_userText.get()) {
        m_passwordText->becomeFirstResponder();
    } else if (&field == m_passwordText.get()) {
        field.resignFirstResponder();
        doneButtonClick();
    }
    return true;
}
