// The login form: construction, field rules, rows, pickers and keyboard navigation.
#include "Classes/Trade/Login/ETLoginView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/RichLabel.h"

using login_rules::Row;

namespace {

constexpr int kReturnDone = 9;

constexpr const char* kProtectNotice =
    "温馨提示:\r客户应对登录密码及交易密码严格保密,切勿向任何人(包括客户主任)透露或与他人共用。\r"
    "Gentle Reminder:\rClients should keep the login password and the trading password strictly "
    "confidential and should never disclose them to or share them with anyone, including the account "
    "executive.";

// Builds one rounded entry field; all four fields of the form come from here and differ only in
// keyboard, masking and length limit. The limit is a starting value kept in nlimitlen, which
// InitLoginset may replace with the broker's own.
std::shared_ptr<KBCustomTextField> makeField(int keyboard, bool secure, int16_t limit) {
    auto f = ui::make<KBCustomTextField>(cg::Rect(100, 3, 160, 34));
    f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
    f->keyboardType = keyboard;
    f->returnKeyType = kReturnDone;
    f->textAlignment = ui::TextAlignment::Center;
    f->placeholder = "";
    f->secureTextEntry = secure;
    f->autocorrectionType = 1;
    f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
    f->nlimitlen = limit;
    return f;
}

// Label that shows the current choice of a picker row. It starts at x = 100, beside the title, and
// stops 5 points short of the table's edge: a table 320 wide gives a label 215 wide, from 100 to
// 315.
std::shared_ptr<ui::Label> makeValueLabel(double tableWidth) {
    auto l = ui::make<ui::Label>(cg::Rect(100, 1, tableWidth - 105, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(ui::Color::blue());
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

// Puts `view` into the cell's content once (it may come from another cell).
void place(ui::TableViewCell& cell, const std::shared_ptr<ui::View>& view) {
    // The parent check makes repeated calls harmless: a view already in this cell is left where it
    // is, so reloading a row does not add it again.
    if (view->superview() != cell.contentView().get()) cell.contentView()->addSubview(view);
}

// Bounds-checked list access for the pickers. A null list, a negative index or one past the end
// gives nullptr, so callers need a single null test, which also catches null entries stored in the
// list.
template <class T>
std::shared_ptr<T> at(const ListRef<T>& list, int32_t index) {
    return list && index >= 0 && index < static_cast<int32_t>(list->size()) ? (*list)[index] : nullptr;
}

}  // namespace

// Builds the form and its long-lived controls. The wiring is done here and not in the constructor
// because self() relies on shared_from_this, which works only once a shared_ptr owns the object.
// The fields, labels and switch are created once and later moved into cells by cellForRow, so what
// the user typed survives a reload.
std::shared_ptr<ETLoginView> ETLoginView::initWithFram(const cg::Rect& frame, double, Style style) {
    auto v = std::make_shared<ETLoginView>(frame, style);
    auto self = v->self();
    // The data source is the form itself, so it is held weakly; a strong reference would make the
    // form own itself and never be freed.
    v->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    v->setDelegate(self);
    v->scrollEnabled = false;
    v->separatorStyle = 0;
    v->separatorColor = ui::Color::clear();
    v->setBackgroundColor(ui::Color::clear());

    v->progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    v->progressInd->setFrame(cg::Rect(0, 0, 40, 40));
    v->progressInd->setTag(kIndicatorTag);

    const double w = frame.width();
    v->yybLabel = makeValueLabel(w);
    v->zhlxLabel = makeValueLabel(w);
    v->aqfsLabel = makeValueLabel(w);
    v->userText = makeField(ui::TextField::kKeyboardNumbersAndPunctuation, false, 30);
    v->passwordText = makeField(ui::TextField::kKeyboardNumbersAndPunctuation, true, 30);
    v->authpassText = makeField(ui::TextField::kKeyboardNumberPad, true, 20);
    v->yzmText = makeField(ui::TextField::kKeyboardNumberPad, false, 4);
    for (const auto& f : {v->userText, v->passwordText, v->authpassText, v->yzmText}) {
        f->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
        f->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
    }
    v->m_yzmview = ui::make<CustomCellBackground>(cg::Rect(270, 3, 90, 34));
    v->m_yzmview->bshowyzm = true;
    v->savezhSwitch1 = ui::make<ui::Switch>(cg::Rect(100, 8, 90, 32));
    v->savezhSwitch1->setTag(kSaveSwitchTag);
    v->savezhSwitch1->setBackgroundColor(ui::Color::clear());
    v->savezhSwitch1->setOn(true);
    // Captures the form weakly because the form owns this callback; a strong capture would be a
    // cycle. Returns -1 when the form, its hub or the trade link is gone, otherwise whatever
    // connect returns.
    v->connectLink = [weak = std::weak_ptr<ETLoginView>(self)](bool alert, bool lastflag) {
        auto form = weak.lock();
        auto h = form ? form->hub() : nullptr;
        return h && h->g_TradeComm() ? h->g_TradeComm()->connect(alert, lastflag) : -1;
    };
    return v;
}

ETLoginView::ETLoginView(const cg::Rect& frame, Style style) : ui::TableView(frame, style) {}

std::shared_ptr<ETLoginView> ETLoginView::self() {
    return std::static_pointer_cast<ETLoginView>(shared_from_this());
}

void ETLoginView::initT2ee() { m_t2ee = QorT2EEEx::InitWithParam(m_eGetData, std::weak_ptr<SSLDelegate>(self())); }

// Registers the form as a receiver on the trade link and keeps the result in windindex. Without a
// hub or trade link nothing is registered and windindex keeps its old value.
void ETLoginView::registerForAnswers() {
    if (auto h = hub(); h && h->g_TradeComm())
        windindex = h->g_TradeComm()->areceiver().SetWinobjs(std::static_pointer_cast<TradeReceiver>(self()));
}

// Borrowed pointer to the hub's broker configuration, null when there is no hub or no
// configuration. Callers fetch it anew in each method and test it; do not store it, since this
// form does not keep the configuration alive.
const JyConfig* ETLoginView::config() const {
    auto h = hub();
    return h ? h->brokerConfig().get() : nullptr;
}

// Broker number from the client info, or 0 when the hub or client info is missing. InitLoginset
// writes this number from the configuration, so calls made before it see the earlier value.
int16_t ETLoginView::broker() const {
    auto h = hub();
    return h && h->clientinfos ? h->clientinfos->m_nQsbs : 0;
}

// False for brokers 16 and 28, which makes the first row read as a login method instead of a
// branch. The fallback number 0 counts as an ordinary broker and gives true.
bool ETLoginView::IsYybLoginflag() const { return broker() != 16 && broker() != 28; }

// Applies the broker's configuration to the fields. m_ploginset is dropped first, so it stays null
// when there is no configuration or the login set is switched off; in that case the length limits
// stay as they were, at first 30 for account and password and 20 for the second password.
void ETLoginView::InitLoginset() {
    m_ploginset.reset();
    const JyConfig* c = config();
    if (!c) return;
    // Default by trade type: type 2 gets the keyboard with punctuation, the rest the number pad.
    // This must come before the login set is read, because a password rule with characters == 1
    // then forces the number pad even for type 2.
    passwordText->keyboardType = c->tradeType == 2 ? ui::TextField::kKeyboardNumbersAndPunctuation : ui::TextField::kKeyboardNumberPad;
    if (auto h = hub(); h && h->clientinfos) h->clientinfos->m_nQsbs = c->qsid;
    if (c->loginsets && c->loginsets->buse != 0) {
        m_ploginset = c->loginsets;
        userText->nlimitlen = static_cast<int16_t>(m_ploginset->maxzhlen);
        const login_rules::PasswordRule password = login_rules::passwordRule(c), auth = login_rules::authRule(c);
        passwordText->nlimitlen = static_cast<int16_t>(password.maxLength);
        if (password.characters == 1) passwordText->keyboardType = ui::TextField::kKeyboardNumberPad;
        authpassText->nlimitlen = static_cast<int16_t>(auth.maxLength);
        if (auth.characters == 1) authpassText->keyboardType = ui::TextField::kKeyboardNumberPad;
    }
    m_yzmview->bcoloryzm = c->pmisc && c->pmisc->coloryzm != 0;
}

// ---- rows ----------------------------------------------------------------------------------------

int ETLoginView::numberOfRows(ui::TableView&, int) {
    // Settles the default choices before the rows are computed, because formRows takes the account
    // type and branch as input. The result is kept in m_rows, which heightForRow, cellForRow,
    // didSelectRow and onButton all read, so row positions have a meaning only after this has run.
    const JyConfig* c = config();
    // While no account type is chosen, picks the one the saved login used. With list types 1, 6
    // and 9 and a saved type of 6, the second entry is taken and nzhtypeindex becomes 1, so the
    // picker opens on it. Without a match the choice stays empty and cellForRow falls back to the
    // first entry.
    if (c && c->yybs && !c->yybs->empty() && !m_ploginmode && c->loginmode) {
        auto h = hub();
        const auto saved = h && h->clientinfos ? h->clientinfos->logininfos : nullptr;
        for (size_t i = 0; saved && i < c->loginmode->size(); ++i)
            if ((*c->loginmode)[i] && (*c->loginmode)[i]->zhlx == saved->m_loginWtType) {
                m_ploginmode = (*c->loginmode)[i];
                nzhtypeindex = static_cast<int32_t>(i);
                break;
            }
    }
    if (c && c->yybs && !c->yybs->empty() && !m_pyyb) {
        m_pyyb = c->yybs->front();
        nyybindex = 0;
    }
    // With a single security mode there is nothing to choose, so it is selected outright before
    // the rows are laid out.
    if (c && c->secure && c->secure->size() == 1) m_psecuremode = c->secure->front();
    m_rows = login_rules::formRows({c, m_ploginmode.get(), m_pyyb.get(), m_bButtonshowflag});
    ntotalrow = static_cast<int32_t>(m_rows.size());
    return ntotalrow;
}

// Height by row kind, with 43 for a position outside the current rows.
std::optional<double> ETLoginView::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int>(m_rows.size())) return 43.0;
    return login_rules::rowHeight(m_rows[path.row]);
}

// Fills the cell for one row kind. Besides drawing, it fills in missing default choices, draws new
// check codes and, on the last row, ends the first pass, so the order in which cells are requested
// matters.
ui::TableViewCellRef ETLoginView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const Row row = path.row < static_cast<int>(m_rows.size()) ? m_rows[path.row] : Row::SaveAccount;
    // The reuse identifier carries the row kind, so a recycled cell returns only to the same kind
    // of row. The subviews left in it, such as the drop-down button or the OK and Cancel buttons,
    // therefore still belong there.
    const std::string id = "loginCell" + std::to_string(static_cast<int>(row));
    ui::TableViewCellRef cell = table.dequeueReusableCell(id);
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, id);
        cell->selectionStyle = 0;
        cell->setBackgroundColor(ui::Color::clear());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    }
    const JyConfig* c = config();
    const bool hk = m_pyyb && m_pyyb->hosttype == login_rules::kHongKongHost;
    const Colours colours = textColours();
    cell->textLabel()->setTextColor(colours.title);
    // The value labels are shared members and not cell content, so all three are recoloured on
    // every pass; the colours depend on whether the form is shown as a pop-up.
    for (const auto& l : {yybLabel, zhlxLabel, aqfsLabel}) l->setTextColor(colours.value);
    auto title = [&](const std::string& t) { cell->textLabel()->setText(t); };
    switch (row) {
    case Row::Branch:
        title(IsYybLoginflag() ? "营 业  部 " : "登录方式 ");
        if (!m_pyyb && c && c->yybs && !c->yybs->empty()) {
            m_pyyb = c->yybs->front();
            nyybindex = 0;
        }
        yybLabel->setText(m_pyyb ? m_pyyb->yybname.value_or("") : "");
        place(*cell, yybLabel);
        break;
    case Row::AccountType:
        title("账号类型 ");
        if (!m_ploginmode && c && c->loginmode && !c->loginmode->empty()) {
            m_ploginmode = c->loginmode->front();
            nzhtypeindex = 0;
        }
        // A Hong Kong branch fixes the account type: the label shows a set text, and the entry
        // with zhlx 9, if the list has one, replaces whatever type was chosen before.
        if (hk) {
            zhlxLabel->setText("港股账号");
            for (size_t i = 0; c && c->loginmode && i < c->loginmode->size(); ++i)
                if ((*c->loginmode)[i] && (*c->loginmode)[i]->zhlx == 9) {
                    m_ploginmode = (*c->loginmode)[i];
                    nzhtypeindex = 0;
                    break;
                }
        } else {
            zhlxLabel->setText(m_ploginmode ? m_ploginmode->zhdesc.value_or("") : "");
        }
        place(*cell, zhlxLabel);
        break;
    case Row::Account: {
        title(!m_ploginmode ? "帐    号 " : hk ? "客   户 号 " : m_ploginmode->zhdesc.value_or("") + " ");
        place(*cell, userText);
        // A recycled cell already holds its drop-down button; looking it up by tag keeps a second
        // one from being stacked on top.
        if (!cell->contentView()->viewWithTag(kOkTag + 10)) {
            auto drop = ui::Button::withType(ui::Button::Type::Custom);
            drop->setFrame(cg::Rect(320, 5, 43, 32));
            drop->setTag(kOkTag + 10);
            drop->setImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
            drop->setImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
            drop->setTitle("");
            drop->addTarget(ns::Action::method(self(), "selmorezh", &ETLoginView::selmorezh), ui::TouchUpInside);
            cell->contentView()->addSubview(drop);
        }
        break;
    }
    case Row::Password:
        title(hk ? "登录密码 " : "交易密码 ");
        place(*cell, passwordText);
        break;
    case Row::CheckCode:
        title("验  证  码 ");
        place(*cell, yzmText);
        place(*cell, m_yzmview);
        // A new code is drawn only on a first pass, so a plain reload keeps both the code on
        // screen and the digits typed. GenYzm has to run before GetYzmstr, as an automatic login
        // copies the code just generated into the field.
        if (m_bfirstflag) {
            yzmText->setHidden(false);
            yzmText->setText("");
            m_yzmview->setHidden(false);
            m_yzmview->GenYzm();
            if (automaticLoginRunning()) yzmText->setText(m_yzmview->GetYzmstr());
        }
        break;
    case Row::SecureMode:
        title("安全方式 ");
        if (!m_psecuremode && c && c->secure && !c->secure->empty()) {
            m_psecuremode = c->secure->front();
            naqfsindex = 0;
        }
        aqfsLabel->setText(m_psecuremode ? m_psecuremode->sname.value_or("") : "");
        place(*cell, aqfsLabel);
        break;
    // The check code and the second password share this cell. All three views are placed in it,
    // and checkCodeInUse decides which are visible. Unlike the CheckCode row this does not wait
    // for a first pass: each build in check-code mode draws a new code and empties the entry.
    case Row::SecureEntry:
        title((m_psecuremode ? m_psecuremode->sname.value_or("") : "") + " ");
        place(*cell, yzmText);
        place(*cell, m_yzmview);
        place(*cell, authpassText);
        if (checkCodeInUse()) {
            yzmText->setHidden(false);
            yzmText->setText("");
            authpassText->setHidden(true);
            m_yzmview->GenYzm();
            m_yzmview->setHidden(false);
        } else {
            authpassText->setHidden(false);
            yzmText->setHidden(true);
            m_yzmview->setHidden(true);
        }
        break;
    case Row::SaveAccount:
        title("保存账号 ");
        place(*cell, savezhSwitch1);
        break;
    case Row::Buttons:
        title("");
        // Built on first passes only; later reloads find the buttons still in the recycled cell.
        if (m_bfirstflag) buildButtons(*cell, table);
        break;
    case Row::Notice:
        title("");
        if (m_bfirstflag) {
            // Walks over a copy of the subviews because each removal changes the cell's own list.
            // Emptying the cell first keeps labels and their tap recognizers from piling up when a
            // later first pass reuses it.
            for (const auto& v : std::vector<ui::ViewRef>(cell->contentView()->subviews())) v->removeFromSuperview();
            auto label = ui::make<ui::RichLabel>(
                cg::Rect(15, 10, cell->contentView()->bounds().width() - 30, 33));
            label->setTextAlignment(ui::TextAlignment::Right);
            label->setText(ns::format("<font face='Arial' size=%i color=red><u color=red>%@</u></font>", 15,
                                      std::string("密码保护温馨提示")));
            label->setUserInteractionEnabled(true);
            label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
                ns::Action::method(self(), "ProtectMmtip", &ETLoginView::ProtectMmtip)));
            cell->contentView()->addSubview(label);
        }
        break;
    }
    // The last row ends the first pass. Rows above it must have been built while m_bfirstflag was
    // still true, or their buttons, notice and check code would be skipped. An automatic login is
    // scheduled here, when the rows and the copied code are in place, and through a delay so that
    // it does not run inside the table's own layout.
    if (path.row == ntotalrow - 1) {
        m_bfirstflag = false;
        if (automaticLoginRunning()) after(1, &ETLoginView::doasynclogin6);
    }
    return cell;
}

// Picks the title and value colours from the brightness of the pop-up sheet. Outside a pop-up the
// result is always black and blue.
ETLoginView::Colours ETLoginView::textColours() const {
    // The pop-up's sheet takes the colour set's pop-up colour, dark in the shipped set: black
    // titles and blue values would not read there.
    const ui::Color sheet = screen::color(m_eGetData, &tagEMBCLRCFG::WT_SDMMBACKCOLOR);
    // Weighted brightness from 0 to 1, with green counting most. A sheet of 0.2 in each channel
    // gives 0.2, below 0.5, so light text is used; pure green gives 0.587 and keeps the dark text.
    const double luminance = 0.299 * sheet.r() + 0.587 * sheet.g() + 0.114 * sheet.b();
    if (bpopupflag && luminance < 0.5) return {ui::Color::white(0.92), ui::Color(0.49, 0.76, 1)};
    return {ui::Color::black(), ui::Color::blue()};
}

// Replaces the OK and Cancel buttons. Any old pair is removed by tag first, since a repeated first
// pass can meet a recycled cell that still has them.
void ETLoginView::buildButtons(ui::TableViewCell& cell, ui::TableView& table) {
    for (int tag : {kOkTag, kCancelTag})
        if (ui::View* old = cell.contentView()->viewWithTag(tag)) old->removeFromSuperview();
    // Both buttons are 96 wide and sit 32 points either side of the middle. In a table 320 wide
    // the centre is 160, so they cover 32 to 128 and 192 to 288.
    const double centre = table.frame().width() / 2;
    auto button = [&](const std::string& text, double x, int tag, void (ETLoginView::*m)(), const char* name) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame(cg::Rect(x, 1, 96, 39));
        b->setTag(tag);
        b->titleLabel()->setFont(ui::Font::systemFont(17));
        b->setTitle(text);
        b->setTitleColor(ui::Color::black());
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding3.png"), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding4.png"), ui::StateHighlighted);
        b->addTarget(ns::Action::method(self(), name, m), ui::TouchUpInside);
        cell.contentView()->addSubview(b);
    };
    button("确 定", centre - 128, kOkTag, &ETLoginView::doneButtonClick, "doneButtonClick");
    button("取 消", centre + 32, kCancelTag, &ETLoginView::cancelButtonClick, "cancelButtonClick");
}

// ---- pickers -------------------------------------------------------------------------------------

void ETLoginView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, false);
    if (path.row < 0 || path.row >= static_cast<int>(m_rows.size())) return;
    const bool hk = m_pyyb && m_pyyb->hosttype == login_rules::kHongKongHost;
    switch (m_rows[path.row]) {
    case Row::Branch:
        choosePicker(kPickBranch, broker() == 16 ? "登录方式选择" : "营业部选择", yybLabel, nyybindex);
        break;
    case Row::AccountType: {
        const bool branchRow = !m_rows.empty() && m_rows.front() == Row::Branch;
        // For a Hong Kong branch cellForRow has already fixed the account type, so the tap opens
        // nothing when the form has a branch row or the broker is 16.
        if (hk && (branchRow || broker() == 16)) return;
        choosePicker(kPickAccountType, "账户类型选择", zhlxLabel, nzhtypeindex);
        break;
    }
    case Row::SecureMode:
        choosePicker(kPickSecureMode, "安全方式选择", aqfsLabel, naqfsindex);
        break;
    default:
        break;
    }
}

// Records which picker is open and its starting row, then asks the action service for the sheet.
// npickindex must be set before the call, because the picker's row count, its titles and
// OnActionOk all depend on it. If the service is gone, only the two indices change.
void ETLoginView::choosePicker(int32_t picker, const std::string& title, const std::shared_ptr<ui::View>& anchor,
                               int32_t row) {
    npickindex = picker;
    nselindex = row;
    if (auto service = myActionDelegate.lock())
        service->popupActionSheet(300, 300, std::static_pointer_cast<actionDelegate1>(self()), anchor, title, row,
                                  picker, myActionViewController::List, ns::Date(), 1);
}

// Row count of the picker named by npickindex. A missing hub, configuration or list counts as zero
// rows.
int ETLoginView::numberOfRows(ui::PickerView&, int) {
    const JyConfig* c = config();
    auto size = [](const auto& list) { return list ? static_cast<int>(list->size()) : 0; };
    switch (npickindex) {
    case kPickBranch: return c ? size(c->yybs) : 0;
    case kPickAccountType: return c ? size(c->loginmode) : 0;
    case kPickSecureMode: return c ? size(c->secure) : 0;
    case kPickHistory: {
        auto h = hub();
        return h && h->clientinfos && h->clientinfos->multilogininfos ? size(h->clientinfos->multilogininfos->zhinfos)
                                                                     : 0;
    }
    default: return 0;
    }
}

// Must read the same list as the row count above for each picker. A null entry or an index out of
// range shows as an empty title.
std::string ETLoginView::titleForRow(ui::PickerView&, int row, int) {
    const JyConfig* c = config();
    switch (npickindex) {
    case kPickBranch:
        if (auto b = c ? at(c->yybs, row) : nullptr) return b->yybname.value_or("");
        return "";
    case kPickAccountType:
        if (auto m = c ? at(c->loginmode, row) : nullptr) return m->zhdesc.value_or("");
        return "";
    case kPickSecureMode:
        if (auto m = c ? at(c->secure, row) : nullptr) return m->sname.value_or("");
        return "";
    case kPickHistory: {
        auto h = hub();
        if (!h || !h->clientinfos || !h->clientinfos->multilogininfos) return "";
        if (auto info = at(h->clientinfos->multilogininfos->zhinfos, row)) return info->GetZhDescribe(broker());
        return "";
    }
    default: return "";
    }
}

// Takes over the confirmed row. Answers are dropped when no row is selected or when the tag is not
// that of the picker opened last, so a late answer from another sheet cannot change the wrong
// field.
void ETLoginView::OnActionOk(int32_t tag) {
    if (nselindex < 0 || tag != npickindex || tag >= 4) return;
    if (tag == kPickHistory) {
        nmultizhindex = nselindex;
        auto h = hub();
        if (!h || !h->clientinfos || !h->clientinfos->multilogininfos) return;
        auto entry = at(h->clientinfos->multilogininfos->zhinfos, nmultizhindex);
        if (!entry) return;
        const auto& saved = h->clientinfos->logininfos;
        // A history entry counts as new when nothing is saved, the account text differs, or the
        // account type is missing or different. Picking the login already shown returns early and
        // so leaves the form untouched.
        const bool differs = !saved || userText->text() != entry->m_rawzjzh.value_or("") || !m_ploginmode ||
                             m_ploginmode->zhlx != entry->m_loginWtType;
        if (!differs) return;
        // A deep copy, so that later changes to the current login do not reach into the history
        // list.
        h->clientinfos->logininfos = entry->deepcopy();
        reloadData1();
        return;
    }
    const JyConfig* c = config();
    if (!c) return;
    int32_t* index = tag == kPickBranch ? &nyybindex : tag == kPickAccountType ? &nzhtypeindex : &naqfsindex;
    // Confirming the row already in force does nothing: no reload takes place and a code or
    // password already typed stays.
    if (nselindex == *index) return;
    // Used when the chosen position has no entry: the index returns to 0 and the label is emptied,
    // while the caller drops the matching choice. The method then ends without a reload.
    auto reset = [&](ui::Label& label) {
        *index = 0;
        label.setText("");
    };
    if (tag == kPickBranch) {
        auto b = at(c->yybs, nselindex);
        if (!b) return reset(*yybLabel), void(m_pyyb.reset());
        m_pyyb = b;
        yybLabel->setText(b->yybname.value_or(""));
    } else if (tag == kPickAccountType) {
        auto m = at(c->loginmode, nselindex);
        if (!m) return reset(*zhlxLabel), void(m_ploginmode.reset());
        m_ploginmode = m;
        zhlxLabel->setText(m->zhdesc.value_or(""));
    } else {
        auto m = at(c->secure, nselindex);
        if (!m) return reset(*aqfsLabel), void(m_psecuremode.reset());
        m_psecuremode = m;
        aqfsLabel->setText(m->sname.value_or(""));
    }
    *index = nselindex;
    // Branch and account type feed formRows and can change which rows exist, so the next reload
    // counts as a first pass and rebuilds the buttons, the notice and the check code. A security
    // mode change keeps them.
    if (tag != kPickSecureMode) m_bfirstflag = true;
    reloadData();
    // After the reload has switched the visible entry, the matching field is emptied and given the
    // focus. The second password goes through m_auth, because the secret is held there and
    // clearing only the field's text would leave it behind.
    if (tag == kPickSecureMode) {
        auto& entry = checkCodeInUse() ? yzmText : authpassText;
        if (entry == authpassText) m_auth.clear(*authpassText);
        else yzmText->setText("");
        entry->SetTextFocus();
    }
}

// ---- fields --------------------------------------------------------------------------------------

bool ETLoginView::shouldBeginEditing(ui::TextField& field) {
    didBeginEditing(field);
    return true;
}

// Remembers which field is active; onButton uses textIndex to decide what comes next. An unknown
// field leaves the last value in place.
void ETLoginView::didBeginEditing(ui::TextField& field) {
    if (&field == passwordText.get()) textIndex = kEditPassword;
    else if (&field == userText.get()) textIndex = kEditAccount;
    else if (&field == authpassText.get()) textIndex = kEditAuth;
    else if (&field == yzmText.get()) textIndex = kEditCheckCode;
}

// Filters typing field by field. Both password fields hand accepted edits to their SecretEntry,
// with the length limit set by InitLoginset, and return its verdict. The check code takes digits
// only, and the account field accepts everything here.
bool ETLoginView::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    // A password field shows masks, so the broker's character rule is applied to what is typed
    // and the refused command words to the secret as it would become.
    auto allowed = [&](const SecretEntry& entry, const login_rules::PasswordRule& rule) {
        // An empty replacement is a deletion, which the character and word rules must not block,
        // or the user could not correct an entry.
        if (replacement.empty()) return true;
        if (!rule.takes(replacement)) return false;
        std::string after(entry.secret().reveal());
        after += replacement;
        const bool command = rule.refusesWord(after);
        // The joined text is a plain copy of the password, so it is wiped before returning,
        // whether or not the word was refused.
        sys::wipe(after);
        return !command;
    };
    if (&field == passwordText.get()) {
        if (!allowed(m_password, login_rules::passwordRule(config()))) return false;
        return m_password.edit(field, range16, replacement, passwordText->nlimitlen);
    }
    if (&field == authpassText.get()) {
        if (!allowed(m_auth, login_rules::authRule(config()))) return false;
        return m_auth.edit(field, range16, replacement, authpassText->nlimitlen);
    }
    if (&field == yzmText.get())
        return replacement.empty() || yzmText->CheckEditContent(range16, replacement, KBCustomTextField::Digits, 0);
    return true;
}

// The stored secret must be cleared together with the field; otherwise the field would look empty
// while the old password was still kept.
bool ETLoginView::shouldClear(ui::TextField& field) {
    if (&field == passwordText.get()) m_password.clear(field);
    if (&field == authpassText.get()) m_auth.clear(field);
    return true;
}

// Refreshes textIndex from the field that sent the event before onButton reads it, so the step
// taken matches that field.
bool ETLoginView::shouldReturn(ui::TextField& field) {
    didBeginEditing(field);
    onButton();
    return true;
}

// Moves from field to field and logs in at the end: account, then password, then the check code or
// second password if such a row exists. With no such row, return in the password field closes the
// keyboard and starts the login at once.
void ETLoginView::onButton() {
    const bool codeRow = std::find(m_rows.begin(), m_rows.end(), Row::CheckCode) != m_rows.end() ||
                         std::find(m_rows.begin(), m_rows.end(), Row::SecureEntry) != m_rows.end();
    switch (textIndex) {
    case kEditAccount:
        passwordText->becomeFirstResponder();
        break;
    case kEditPassword:
        if (codeRow && checkCodeInUse()) {
            yzmText->becomeFirstResponder();
        } else if (codeRow) {
            authpassText->becomeFirstResponder();
        } else {
            passwordText->resignFirstResponder();
            doasynclogin(true);
        }
        break;
    default:
        (textIndex == kEditAuth ? authpassText : yzmText)->resignFirstResponder();
        doasynclogin(true);
        break;
    }
}


// The login starts only if IsCanQueryOther agrees; otherwise the tap has no effect.
void ETLoginView::doneButtonClick() {
    if (IsCanQueryOther()) doasynclogin(true);
}

// Drops the stored password along with the visible text, so it must be typed again each time this
// is called.
void ETLoginView::onviewWillAppear() { m_password.clear(*passwordText); }

// Shows the confidentiality notice in an alert titled with the broker's name, or with no title if
// the configuration lacks one. The alert's message stays empty because the text sits in a label of
// its own, which allows left alignment and a chosen font.
void ETLoginView::ProtectMmtip() {
    const JyConfig* c = config();
    auto a = ui::make<ui::AlertView>(c && c->qsname ? *c->qsname : std::string(), "",
                                     std::weak_ptr<ui::AlertViewDelegate>(self()), "确定", std::vector<std::string>{});
    a->setTag(kTagProtect);
    auto text = ui::make<ui::Label>(cg::Rect(10, -20, 260, 240));
    text->setFont(ui::Font::systemFont(15));
    text->setTextColor(ui::Color::black());
    text->setBackgroundColor(ui::Color::clear());
    // Zero lifts the line limit, which the long two-language text with its own line breaks needs.
    text->setNumberOfLines(0);
    text->setTextAlignment(ui::TextAlignment::Left);
    text->setText(kProtectNotice);
    a->accessoryView = text;
    a->show();
}
