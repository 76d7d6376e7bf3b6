// Saved login, account history, the accounts logged in during the run, automatic login and the way
// back to the previous account.
#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Login/ETLoginView.h"
#include "platform/foundation/RunLoop.h"

// Applies the saved account type, branch and security mode to the form. Entries are matched by
// their values, since a stored position could point elsewhere in a changed configuration; what
// finds no match keeps the present choice. The result tells the caller whether a reload is needed:
// a matched type or a switched security mode counts, a branch alone does not.
bool ETLoginView::chooseFromSavedLogin() {
    auto h = hub();
    const JyConfig* c = config();
    if (!h || !h->clientinfos || !h->clientinfos->logininfos || !c) return false;
    const LoginInfo& saved = *h->clientinfos->logininfos;
    bool changed = false;
    for (size_t i = 0; c->loginmode && i < c->loginmode->size(); ++i) {
        const auto& m = (*c->loginmode)[i];
        if (m && m->zhlx == saved.m_loginWtType) {
            m_ploginmode = m;
            nzhtypeindex = static_cast<int32_t>(i);
            zhlxLabel->setText(m->zhdesc.value_or(""));
            changed = true;
            break;
        }
    }
    for (size_t i = 0; c->yybs && i < c->yybs->size(); ++i) {
        const auto& b = (*c->yybs)[i];
        // The saved branch is id and name joined, so id "12" and name "Main" must equal "12Main".
        // recordLogin() writes the same join; the two have to change together.
        if (b && b->yybid.value_or("") + b->yybname.value_or("") == saved.m_rawbranchid.value_or("")) {
            m_pyyb = b;
            nyybindex = static_cast<int32_t>(i);
            yybLabel->setText(b->yybname.value_or(""));
            break;
        }
    }
    for (size_t i = 0; c->secure && i < c->secure->size(); ++i) {
        const auto& m = (*c->secure)[i];
        if (m && m->ntype == saved.naqfs) {
            // Unlike the account type, a mode that is already selected is not reported as a
            // change.
            if (static_cast<int32_t>(i) != naqfsindex || !m_psecuremode) {
                m_psecuremode = m;
                naqfsindex = static_cast<int32_t>(i);
                aqfsLabel->setText(m->sname.value_or(""));
                changed = true;
            }
            break;
        }
    }
    return changed;
}

void ETLoginView::reloadData1() {
    auto h = hub();
    if (!h || !h->clientinfos || !h->clientinfos->logininfos) return;
    const bool changed = chooseFromSavedLogin();
    const LoginInfo& saved = *h->clientinfos->logininfos;
    savezhSwitch1->setOn(saved.bsavezh);
    // An account that was not to be kept leaves the field as it is.
    if (saved.bsavezh) userText->setText(saved.m_rawzjzh.value_or(""));
    if (changed) reloadData();
}

// Takes the run's entry at `index` as the saved login, its site as the one to try first and its
// stored passwords into the (masked) password fields.
void ETLoginView::takeRunAccount(int32_t index) {
    // The hub, its client data and the index are not checked here: callers first make sure of
    // them, the index through automaticLoginRunning().
    auto h = hub();
    const auto& entry = h->multizhlogin->zhinfo[index];
    if (!entry || !entry->zhinfo) return;
    // A copy, because recordLogin() empties and refills logininfos in place; sharing the object
    // would wipe the run's own entry.
    h->clientinfos->logininfos = entry->zhinfo->deepcopy();
    if (h->clientinfos->localjysites) h->clientinfos->localjysites->nlastindex = entry->nsiteindex;
    sys::SecretString password = EGetData::GetMmString2(entry->password);
    m_password.set(*passwordText, password.reveal());
    sys::SecretString auth = EGetData::GetMmString2(entry->authpassword);
    m_auth.set(*authpassText, auth.reveal());
}

void ETLoginView::onviewWillAppearEx() {
    auto h = hub();
    // Outside an automatic login, a password typed earlier does not survive the form's
    // reappearance.
    if (h && h->clientinfos && automaticLoginRunning()) takeRunAccount(m_nautologinindex);
    else m_password.clear(*passwordText);
}

void ETLoginView::SetAutoLoginIndex(int32_t index) {
    m_nautologinindex = index;
    m_bautologin = true;
}

void ETLoginView::SetAutoLogin() {
    // With -1 automaticLoginRunning() stays false, so the person fills in the form. The raised
    // flag still lets cancelButtonClick() and ResumeLogin() lead back to the previous account.
    m_nautologinindex = -1;
    m_bautologin = true;
}

void ETLoginView::autologin() {
    // Makes OnReceiveData() answer a refused login with the way back to the previous account.
    m_bautoswitchflag = true;
    auto h = hub();
    if (!h || !h->clientinfos || !automaticLoginRunning()) {
        m_password.clear(*passwordText);
        return;
    }
    // Dropped first, so that a missing run entry leaves no saved login rather than that of another
    // account.
    h->clientinfos->logininfos.reset();
    takeRunAccount(m_nautologinindex);
    if (h->clientinfos->logininfos) {
        chooseFromSavedLogin();
        userText->setText(h->clientinfos->logininfos->m_rawzjzh.value_or(""));
    }
    m_yzmview->GenYzm();
    after(1, &ETLoginView::doasynclogin6);
}

void ETLoginView::doasynclogin6() {
    // One automatic attempt at a time: the autologin timer and a layout's timer may both come.
    if (!IsCanQueryOther()) return;
    // No person types during an automatic login, and doLogin() would stop at an empty check code
    // field.
    if (checkCodeInUse()) yzmText->setText(m_yzmview->GetYzmstr());
    // doLogin() has already checked and stored the input, hence false: it is not checked again and
    // the Hong Kong notice is not shown.
    if (doLogin()) doasynclogin(false);
}

void ETLoginView::recordLogin() {
    auto h = hub();
    ClientInfo& client = *h->clientinfos;
    if (!client.logininfos) client.logininfos = std::make_shared<LoginInfo>();
    // The account is already in the run's list, so it is only saved and marked as the last one
    // used. The form's choices are not read.
    if (automaticLoginRunning()) {
        if (client.caches) client.caches->SaveLoginInfo(client.logininfos);
        h->m_nlastzhindex = m_nautologinindex;
        if (client.tradeccf) client.tradeccf->m_blandcxgpcp = false;
        m_bautologin = false;
        return;
    }
    LoginInfo& saved = *client.logininfos;
    saved.releasecontent();
    saved.bsavezh = savezhSwitch1->isOn();
    const std::string account = userText->text();
    // With the switch off the saved login holds an empty account, and so does what goes to the
    // cache. The number typed goes only to the run's entry, through SetZjzh() below.
    saved.m_rawzjzh = saved.bsavezh ? account : std::string();
    client.m_nrealIndex = 0;
    saved.m_loginWtType = m_ploginmode ? m_ploginmode->zhlx : 9;
    saved.m_rawbranchid = m_pyyb ? m_pyyb->yybid.value_or("") + m_pyyb->yybname.value_or("") : std::string();
    saved.m_strzhlx = zhlxLabel->text();
    saved.naqfs = m_psecuremode ? m_psecuremode->ntype : 0;
    if (client.caches) client.caches->SaveLoginInfo(client.logininfos);

    if (saved.bsavezh) {
        if (!client.multilogininfos) client.multilogininfos = std::make_shared<MultizhLogininfo>();
        auto& history = client.multilogininfos->zhinfos;
        if (!history) history = std::make_shared<std::vector<std::shared_ptr<LoginInfo>>>();
        // Type and account together identify an entry: the same number under another account type
        // is kept as a second one.
        const bool known = std::any_of(history->begin(), history->end(), [&](const auto& e) {
            return e && e->m_loginWtType == saved.m_loginWtType && e->m_rawzjzh == saved.m_rawzjzh;
        });
        if (!known) {
            history->push_back(saved.deepcopy());
            if (client.caches) client.caches->SaveMultiloginInfo(client.multilogininfos);
        }
    }
    const int32_t site = client.localjysites ? client.localjysites->nlastindex : 0;
    h->m_nlastzhindex = h->multizhlogin->AddLoginZh(saved, h->inputSave->password, h->inputSave->authpassword, site);
    if (!saved.bsavezh) h->multizhlogin->SetZjzh(h->m_nlastzhindex, account);
}

void ETLoginView::selmorezh() {
    auto h = hub();
    if (!h || !h->clientinfos) return;
    // -1 means not looked up yet: the typed account is then searched in the history so that the
    // list opens on it. Without a history the first line is taken.
    if (nmultizhindex == -1) {
        const auto& history = h->clientinfos->multilogininfos;
        nmultizhindex = history ? history->getIndex(userText->text(), m_ploginmode.get()) : 0;
    }
    npickindex = kPickHistory;
    nselindex = nmultizhindex;
    if (auto service = myActionDelegate.lock())
        service->popupActionSheet(300, 300, std::static_pointer_cast<actionDelegate1>(self()), userText, "历史登录账户",
                                  nmultizhindex, kPickHistory, myActionViewController::List, ns::Date(), 1);
}

void ETLoginView::cancelButtonClick() {
    if (!IsCanQueryOther()) return;
    auto h = hub();
    // Going back needs an account logged in during this run other than the one being tried. After
    // SetAutoLogin() the index is -1, so with one account at 0 the condition holds, and answering
    // the alert runs ResumeLogin().
    if (h && h->clientinfos && m_bautologin && h->m_nlastzhindex != m_nautologinindex && h->m_nlastzhindex >= 0 &&
        h->m_nlastzhindex < h->multizhlogin->multizhnum()) {
        h->clientinfos->logininfos.reset();
        if (h->multizhlogin->zhinfo[h->m_nlastzhindex]) {
            alert("增加账户失败,点击确定后自动切换到上一个登录账户!", kTagAddFailed);
            return;
        }
    }
    m_password.clear(*passwordText);
    m_auth.clear(*authpassText);
    if (bpopupflag)
        if (auto d = mypopDelegate.lock()) d->cancelBtnClick();
}

void ETLoginView::ResumeLogin() {
    auto h = hub();
    if (!h || !h->clientinfos || !m_bautologin || h->m_nlastzhindex == m_nautologinindex) return;
    // Moved before the test, so that automaticLoginRunning() checks the range of the index about
    // to be used. A repeated call then finds both indexes equal and returns above.
    m_nautologinindex = h->m_nlastzhindex;
    if (!automaticLoginRunning() || !h->multizhlogin->zhinfo[m_nautologinindex]) return;
    takeRunAccount(m_nautologinindex);
    chooseFromSavedLogin();
    if (const auto& saved = h->clientinfos->logininfos) {
        savezhSwitch1->setOn(saved->bsavezh);
        userText->setText(saved->m_rawzjzh.value_or(""));
    }
    m_bfirstflag = true;
    reloadData();
}
