/*
 * Builds the verification form and moves it through two steps, asking for a code and checking it,
 * over one of two transports chosen by the mode. On the bridge road each request is an IX record
 * whose answer comes back to its own handler; on the trade road both answers arrive in
 * OnReceiveData. Pending flags and the disabled code button hold back repeated requests, and a
 * one-second timer drives the countdown. Both roads meet in finishOnNextTurn, after which
 * doneButtonClick2 stores the number where needed and reports to the delegate.
 */
#include "Classes/Views/Popups/popSmsViewController.h"

#include <algorithm>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Device.h"

namespace {

constexpr const char* kCountdownText = "时间还剩 %i 秒";

// The buffer has ample room: in UTF-8 the fixed text takes 17 bytes and an int at most 11
// characters, so with the terminator 29 of the 64 bytes can be used.
std::string countdownText(int seconds) {
    char text[64];
    std::snprintf(text, sizeof(text), kCountdownText, seconds);
    return text;
}

std::shared_ptr<ui::Label> formLabel(const cg::Rect& frame, const std::string& text) {
    auto l = ui::make<ui::Label>(frame);
    l->setText(text);
    l->setTextColor(ui::Color::black());
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

// Accepts ASCII digits only, so full-width digits fail. An empty text passes, which is why
// checkNumber tests the length as well.
bool allDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One call object for the whole process, shared by every pop-up. It stays empty until something is
// assigned through this reference, and callBridge then posts nothing and returns false.
popSmsViewController::BridgeCall& popSmsViewController::bridgeCall() {
    static BridgeCall call;
    return call;
}

// Registers the pop-up with the trade receiver before the form is built; the index it gets goes
// out with requests 165 and 166. Without a hub or trade link the index stays 0. As in the password
// prompt, build needs an owned object for shared_from_this.
std::shared_ptr<popSmsViewController> popSmsViewController::initWithflag(int mode, std::shared_ptr<EGetData> hub) {
    auto vc = std::make_shared<popSmsViewController>();
    vc->m_mode = mode;
    vc->m_eGetData = std::move(hub);
    if (vc->m_eGetData && vc->m_eGetData->g_TradeComm())
        vc->m_windindex = vc->m_eGetData->g_TradeComm()->areceiver().SetWinobjs(vc);
    vc->build();
    return vc;
}

// Either timer may be null, since the first exists only while a countdown runs and the second only
// after a code was accepted.
popSmsViewController::~popSmsViewController() {
    for (const auto& t : {m_refreshtimer, m_finishTimer})
        if (t) t->invalidate();
}

// Lays the form out from top to bottom with F as the running y position. The notice covers 8 to
// 143 and F starts at 148, 5 points below it.
void popSmsViewController::build() {
    auto self = std::static_pointer_cast<popSmsViewController>(shared_from_this());
    m_aView = std::make_shared<ui::ViewController>();
    m_aView->view()->setBackgroundColor(ui::Color::white());
    m_aView->setTitle("手机号码验证");
    navigationBar().barStyle = 0;
    // The tablet lays the page under the navigation bar from system 7 on and moves the form down
    // by the bar's 44 points, which leaves the buttons of modes 35 and 45 partly outside the
    // 380-point sheet. Here the page starts below the bar, and the form starts 8 points into it so
    // its last row ends at the sheet's edge.
    double F = kFormTop + 140;

    m_tipinfo = ui::make<ui::TextView>(cg::Rect(10, kFormTop, 350, 135));
    m_tipinfo->editable = false;
    m_tipinfo->textAlignment = ui::TextAlignment::Left;
    if (auto georgia = ui::Font::named("Georgia", 18)) m_tipinfo->setFont(*georgia);
    m_tipinfo->textColor = ui::Color(107 / 255.0, 106 / 255.0, 106 / 255.0);
    m_tipinfo->setBackgroundColor(ui::Color(233 / 255.0, 233 / 255.0, 233 / 255.0));
    if (m_mode == kFirstMode)
        m_tipinfo->setText("根据监管要求,首次使用需进行手机号验证.点击获取验证码即表示已阅读并同意免责声明");
    else if (m_mode == kNewNumberMode)
        m_tipinfo->setText("请输入新的手机号码验证.点击获取验证码即表示已阅读并同意免责声明");
    else
        m_tipinfo->setText("温馨提示:\r\n您的手机号" + loginMobile() +
                           "未通过系统验证。请点击<获取验证码>按钮,系统将发送短信验证码到您的手机。"
                           "如果1分钟内未收到，请点击<获取验证码>按钮重试。请您输入验证码进行验证！");
    m_aView->view()->addSubview(m_tipinfo);

    // Shared set-up for the number and code fields. Both delegates are weak because the pop-up
    // owns the fields. The lambda holds self by reference, so it must not outlive build.
    auto field = [&self](const cg::Rect& frame, int16_t limit) {
        auto f = ui::make<KBCustomTextField>(frame);
        f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        f->keyboardType = 4;
        f->returnKeyType = 9;
        f->textAlignment = ui::TextAlignment::Center;
        f->placeholder = "";
        f->nlimitlen = limit;
        f->autocorrectionType = 1;
        f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
        f->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
        f->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
        return f;
    };
    // Only the bridge road has a number row, and it pushes the rest down by 50: the confirm
    // buttons then start at 298 and end at 336, which with the 44-point bar fills the 380-point
    // sheet. On the trade road they end at 286, and m_smslabel and m_smstext stay null, so code
    // shared by both roads must test for that.
    if (bridgeRoad()) {
        m_smslabel = formLabel(cg::Rect(10, F, 120, 40), "手机号码(+86) ");
        m_smstext = field(cg::Rect(140, F + 2, 220, 34), kPhoneLength);
        // Mode 45 starts with the number already on record as a base for editing; checkNumber
        // refuses it if it is left as it is.
        if (m_mode == kNewNumberMode && m_eGetData && m_eGetData->m_strphone) m_smstext->setText(*m_eGetData->m_strphone);
        m_aView->view()->addSubview(m_smslabel);
        m_aView->view()->addSubview(m_smstext);
        F += 50;
    }
    // The label shares a row with the code button and is hidden by alpha, not removed, so
    // startCountdown and delaytime only have to switch its alpha.
    m_time1label = formLabel(cg::Rect(10, F, 120, 40), countdownText(0));
    m_time1label->setAlpha(0);
    m_codeButton = popup::pictureButton("获取验证码", cg::Rect(140, F, 220, 38), kCodeButtonTag);
    m_codeButton->setTitleColor(ui::Color::gray());
    m_codeButton->addTarget(ns::Action::method(self, "GetYzm", &popSmsViewController::GetYzm), ui::TouchUpInside);
    m_yzmlabel = formLabel(cg::Rect(10, F + 50, 80, 40), "验证码 ");
    m_yzmtext = field(cg::Rect(140, F + 52, 220, 34), kFieldMost);
    auto confirm = popup::pictureButton("确 定", cg::Rect(80, F + 100, 100, 38), kConfirmTag);
    confirm->addTarget(ns::Action::method(self, "doneButtonClick", &popSmsViewController::doneButtonClick),
                       ui::TouchUpInside);
    auto cancel = popup::pictureButton("取 消", cg::Rect(261, F + 100, 100, 38), kCancelTag);
    cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &popSmsViewController::cancelButtonClick),
                      ui::TouchUpInside);
    for (const ui::ViewRef& v :
         std::initializer_list<ui::ViewRef>{m_time1label, m_codeButton, m_yzmlabel, m_yzmtext, confirm, cancel})
        m_aView->view()->addSubview(v);
}

void popSmsViewController::viewDidAppear(bool) {
    if (viewControllers().empty()) pushViewController(m_aView, false);
    // The range is counted in UTF-16 units, so the byte length of the Chinese text would be wrong
    // here.
    m_tipinfo->scrollRangeToVisible(ns::Range{0, ns::str::length16(m_tipinfo->text())});
}

// Gives an empty string when the hub, the saved login or its mobile number is absent, so the
// notice can be built in each case.
std::string popSmsViewController::loginMobile() const {
    return m_eGetData && m_eGetData->inputSave && m_eGetData->inputSave->mobilephone
               ? *m_eGetData->inputSave->mobilephone
               : std::string();
}

std::string popSmsViewController::systemRemark() const { return "Zezo " + ui::Device::current().systemVersion(); }

// The length is compared in bytes, which equals the number of characters once allDigits has
// passed. Ten digits or eleven with a letter raise the first alert; in mode 45 a valid number
// equal to the stored one raises the second. Shows the alert itself, so callers just return on
// false.
bool popSmsViewController::checkNumber() {
    const std::string number = m_smstext ? m_smstext->text() : std::string();
    if (number.size() != kPhoneLength || !allDigits(number)) {
        popup::showAlert("请输入11位手机号码");
        return false;
    }
    if (m_mode == kNewNumberMode && m_eGetData && m_eGetData->m_strphone && *m_eGetData->m_strphone == number) {
        popup::showAlert("请输入新的11位手机号码");
        return false;
    }
    return true;
}

// The checks come before stopCountdown so that a refused tap leaves a running countdown alone. The
// roads differ in when the countdown starts: on the bridge road at once, after the request is
// issued, and on the trade road when answer 165 arrives. Until then m_codePending blocks further
// taps there.
void popSmsViewController::GetYzm() {
    if (m_codePending) return;
    if (bridgeRoad() && !checkNumber()) return;
    stopCountdown();
    if (bridgeRoad()) {
        GetSmsYzm();
        startCountdown();
        return;
    }
    if (!m_eGetData) return;
    m_codePending = true;
    const uint64_t session = m_eGetData->inputSave ? m_eGetData->inputSave->sessionID : 0;
    m_eGetData->tradeSenders().sendTradeQueryData(165, static_cast<int16_t>(m_windindex), session);
}

// Can be called while a countdown runs: the old timer is invalidated first, otherwise two timers
// would both count down and the seconds would pass twice as fast. The label shows 60 at once,
// before the first tick.
void popSmsViewController::startCountdown() {
    if (m_refreshtimer) m_refreshtimer->invalidate();
    m_timecount = kCountdown;
    m_time1label->setText(countdownText(m_timecount));
    m_time1label->setAlpha(1);
    m_codeButton->setEnabled(false);
    m_codeButton->setTitleColor(ui::Color::gray());
    m_refreshtimer = ns::RunLoop::main().scheduledTimer(
        1.0,
        ns::Action::method(std::static_pointer_cast<popSmsViewController>(shared_from_this()), "delaytime",
                           &popSmsViewController::delaytime),
        true);
}

// Stops the ticking only; the label and the code button keep their state, and delaytime restores
// them when the count runs out.
void popSmsViewController::stopCountdown() {
    if (m_refreshtimer) m_refreshtimer->invalidate();
    m_refreshtimer.reset();
}

// The test uses the value before the decrement. The first tick finds 60 and shows 59; the 59th
// finds 2 and shows 1; the 60th finds 1, hides the label and turns the button on again, so 0 is
// never displayed.
void popSmsViewController::delaytime() {
    const int before = m_timecount--;
    if (before > 1) {
        m_time1label->setText(countdownText(m_timecount));
        return;
    }
    m_time1label->setAlpha(0);
    m_codeButton->setEnabled(true);
    m_codeButton->setTitleColor(ui::Color::black());
    stopCountdown();
}

// Ignored while a check is under way and after a code was accepted, so the delegate is not told
// twice. The number is tested again on the bridge road because the person may have edited it since
// asking for the code.
void popSmsViewController::doneButtonClick() {
    if (m_checkPending || m_finished) return;
    if (bridgeRoad() && !checkNumber()) return;
    if (m_yzmtext->text().empty()) {
        popup::showAlert("请输入验证码");
        return;
    }
    // ValidSmsYzm sets m_checkPending itself, from whether the request could be posted; if it
    // could not, the flag stays false and the person can tap again.
    if (bridgeRoad()) {
        ValidSmsYzm();
        return;
    }
    if (!m_eGetData) return;
    // Set before sending, so that an answer arriving during the call would clear it and not be
    // overwritten.
    m_checkPending = true;
    const uint64_t session = m_eGetData->inputSave ? m_eGetData->inputSave->sessionID : 0;
    m_eGetData->tradeSenders().sendTradeWTDataYzm(166, static_cast<int16_t>(m_windindex), session, m_yzmtext->text());
}

// Stops the timer before the delegate hears of it, so no tick follows from a form that is being
// dismissed.
void popSmsViewController::cancelButtonClick() {
    stopCountdown();
    if (auto d = mydelegate()) d->cancelkhxyBtnClick(m_mode);
}

// Runs from the timer set in finishOnNextTurn. The number is stored before the report, so the
// delegate already finds the new one in the hub. The trade road has no number field and stores
// nothing.
void popSmsViewController::doneButtonClick2() {
    if (bridgeRoad() && m_eGetData) {
        const std::string number = m_smstext->text();
        m_eGetData->m_strphone = number;
        if (m_eGetData->clientinfos && m_eGetData->clientinfos->caches)
            m_eGetData->clientinfos->caches->SavePhonesms(number);
    }
    if (auto d = mydelegate()) d->donekhxyBtnClick(m_mode);
}

void popSmsViewController::onButton() {
    popup::markTradeActivity(m_eGetData.get());
    m_yzmtext->resignFirstResponder();
    doneButtonClick();
}

// A field holding 20 or more units refuses any insertion, even one that would replace a selection,
// but still allows deletion, which comes with an empty replacement. Shorter texts go to
// CheckEditContent, which is asked for digits. The cast is valid because the identity test leaves
// only the two KBCustomTextField members.
bool popSmsViewController::shouldChangeCharacters(ui::TextField& field, ns::Range range16,
                                                  const std::string& replacement) {
    popup::markTradeActivity(m_eGetData.get());
    if (&field != m_yzmtext.get() && &field != m_smstext.get()) return true;
    if (ns::str::length16(field.text()) >= kFieldMost && !replacement.empty()) return false;
    return static_cast<KBCustomTextField&>(field).CheckEditContent(range16, replacement, KBCustomTextField::Digits, 0);
}

// Only the code field confirms on return; return in the number field does nothing more than be
// accepted.
bool popSmsViewController::shouldReturn(ui::TextField& field) {
    popup::markTradeActivity(m_eGetData.get());
    if (&field == m_yzmtext.get()) {
        field.resignFirstResponder();
        doneButtonClick();
    }
    return true;
}

// ---- the bridge road ----

bool popSmsViewController::callBridge(const char* function, const std::string& text,
                                      void (popSmsViewController::*answer)(const ns::Value&)) {
    // True means only that the request was posted; the outcome comes later through the answer
    // method. With no bridge set, that method is not called.
    const BridgeCall& call = bridgeCall();
    if (!call) return false;
    // The record holds the pop-up weakly: a late answer after it closed is dropped.
    auto callback = SessionCallParam::makeWeak(std::static_pointer_cast<popSmsViewController>(shared_from_this()),
                                               std::string(function) + ":Option:", answer, ns::Value(0));
    return call(function, text, kAccountServiceSession, std::move(callback)) != 0;
}

// The record is built in a fixed order: WriteInit with the function name, the items, AddEOL,
// SetEOR, and only then the text is taken. The name given to WriteInit is the one passed to
// callBridge and later to ReadInit, so the three must stay the same.
void popSmsViewController::GetSmsYzm() {
    IXCommon ix;
    ix.WriteInit(kGenerate, 2048);
    ix.SetItemValue("KHLY", EGetData::getip(), false);
    ix.SetItemValue("YYB", "999", false);
    ix.SetItemValue("Mobile", m_smstext->text(), false);
    ix.SetItemValue("LYXT", "2", false);
    ix.SetItemValue("YWBZ", "test", false);
    ix.SetItemValue("SMSType", "1", false);
    ix.SetItemValue("SMSTpl", "", false);
    ix.SetItemValue("CodeSize", "6", false);
    ix.SetItemValue("Remark", systemRemark(), false);
    ix.AddEOL();
    ix.SetEOR();
    callBridge(kGenerate, ix.GetIXStr(ns::Encoding::UTF8).value_or(""), &popSmsViewController::OnSendTrevamMMMIXGenerateSMSPass);
}

// Repeats the items KHLY, YYB, Mobile, LYXT, YWBZ and SMSType as GetSmsYzm sends them and adds the
// typed code as SMSPass; a change to one of these values belongs in both methods. Mobile is read
// from the field anew.
void popSmsViewController::ValidSmsYzm() {
    IXCommon ix;
    ix.WriteInit(kCheck, 2048);
    ix.SetItemValue("KHLY", EGetData::getip(), false);
    ix.SetItemValue("YYB", "999", false);
    ix.SetItemValue("Mobile", m_smstext->text(), false);
    ix.SetItemValue("LYXT", "2", false);
    ix.SetItemValue("YWBZ", "test", false);
    ix.SetItemValue("SMSPass", m_yzmtext->text(), false);
    ix.SetItemValue("SMSType", "1", false);
    ix.AddEOL();
    ix.SetEOR();
    m_checkPending = callBridge(kCheck, ix.GetIXStr(ns::Encoding::UTF8).value_or(""), &popSmsViewController::OnSendTrevamMMMIXCheckSMSPass);
}

// Its answer handler uses nothing, so calling this changes no field, flag or timer of the pop-up.
void popSmsViewController::GetSmsPhone() {
    IXCommon ix;
    ix.WriteInit(kCheckMobile, 2048);
    ix.SetItemValue("KHLY", EGetData::getip(), false);
    ix.SetItemValue("YYB", "999", false);
    sys::SecretString token = sys::Settings::shared().secret(kTokenSetting);
    ix.SetItemValue("TOKEN", std::string(token.reveal()), false);
    ix.SetItemValue("Remark", systemRemark(), false);
    ix.AddEOL();
    ix.SetEOR();
    callBridge(kCheckMobile, ix.GetIXStr(ns::Encoding::UTF8).value_or(""), &popSmsViewController::OnSendTrevamMMMIXCheckMobile);
}

// A text "x" with number -1 gives "x(-1)"; an empty text leaves just the number in brackets.
std::string popSmsViewController::failure(const std::string& text, int number) {
    return text + "(" + std::to_string(number) + ")";
}

// There are two levels of failure: ERR_CODE tells whether the call itself worked, and the return
// number inside the IX record in KEY_DATA tells whether the function did. A result that is no
// dictionary counts as code -1, which also guarantees that d is set below the first return.
// Success shows nothing, as the countdown is already running.
void popSmsViewController::OnSendTrevamMMMIXGenerateSMSPass(const ns::Value& result) {
    ns::DictRef d = result.dictionary();
    const int code = d ? d->objectForKey("ERR_CODE").intValue() : -1;
    if (code != 0) {
        popup::showAlert(failure(d ? d->objectForKey("ERR_INFO").stringValue() : "", code));
        return;
    }
    IXCommon ix;
    ix.ReadInit(kGenerate, d->objectForKey("KEY_DATA").stringValue());
    if (ix.GetReturnNo() != 0)
        popup::showAlert(failure(ix.GetErrInfo(ns::Encoding::UTF8).value_or(""), static_cast<int>(ix.GetReturnNo())));
}

// The pending flag is cleared before anything else, so each failure path leaves the form ready for
// another try. Both paths also empty the code field, so the refused code has to be typed anew.
void popSmsViewController::OnSendTrevamMMMIXCheckSMSPass(const ns::Value& result) {
    m_checkPending = false;
    ns::DictRef d = result.dictionary();
    const int code = d ? d->objectForKey("ERR_CODE").intValue() : -1;
    if (code != 0) {
        m_yzmtext->setText("");
        popup::showAlert(failure(d ? d->objectForKey("ERR_INFO").stringValue() : "", code));
        return;
    }
    IXCommon ix;
    ix.ReadInit(kCheck, d->objectForKey("KEY_DATA").stringValue());
    if (ix.GetReturnNo() != 0) {
        m_yzmtext->setText("");
        popup::showAlert(failure(ix.GetErrInfo(ns::Encoding::UTF8).value_or(""), static_cast<int>(ix.GetReturnNo())));
        return;
    }
    finishOnNextTurn();
}

// m_finished is set before the timer is made, which keeps taps between now and the next turn from
// starting another check. The zero-delay, one-shot timer means the delegate is called from the run
// loop and not from inside the answer handler.
void popSmsViewController::finishOnNextTurn() {
    stopCountdown();
    m_finished = true;
    m_finishTimer = ns::RunLoop::main().scheduledTimer(
        0,
        ns::Action::method(std::static_pointer_cast<popSmsViewController>(shared_from_this()), "doneButtonClick2",
                           &popSmsViewController::doneButtonClick2),
        false);
}

void popSmsViewController::OnSendTrevamMMMIXCheckMobile(const ns::Value& result) {
    // Nothing uses the answer; it is only looked at in a debugger.
    (void)result;
}

// ---- the trade road ----

bool popSmsViewController::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& answer) {
    if (!answer) return true;
    // Done before the kind is looked at, so each answer that did not time out passes its session
    // number to the hub, including one that reports failure.
    if (!answer->IsTimeOut() && m_eGetData) m_eGetData->SetSessionID(answer->sessionID);
    if (kind == 166) {
        m_checkPending = false;
        // Same outcome as in OnSendTrevamMMMIXCheckSMSPass: success leads to the delayed report,
        // failure empties the code field and shows the server's text.
        if (answer->bsucflag) {
            finishOnNextTurn();
        } else {
            m_yzmtext->setText("");
            popup::showAlert(answer->psErrorData);
        }
    } else if (kind == 165) {
        // The countdown starts on failure too, so after a refused request the person also waits 60
        // seconds before the code button works again.
        m_codePending = false;
        startCountdown();
        if (!answer->bsucflag) popup::showAlert(answer->psErrorData);
    }
    return true;
}
