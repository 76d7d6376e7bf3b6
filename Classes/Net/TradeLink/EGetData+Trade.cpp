// The request hub's side of the trade link: what the link asks of the hub, the frame head and the
// opener of a held frame, the password store and the trade key switch, the senders, the heartbeat
// and the link's alerts.
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/View.h"

namespace {

constexpr double kHeartbeatSeconds = 30;

// The link's view of the hub. The link keeps this object; it holds the hub weakly, so the hub
// and its link do not keep each other alive. With the hub gone the link has no network.
class TradeLinkHub final : public RIvoduCommHub {
public:
    explicit TradeLinkHub(std::weak_ptr<EGetData> hub) : hub_(std::move(hub)) {}

    bool IsNetWorkOk() override {
        auto hub = hub_.lock();
        return hub && hub->IsNetWorkOk();
    }
    bool IsJyLocking() override {
        auto hub = hub_.lock();
        return hub && hub->IsJyLocking();
    }
    std::optional<std::pair<std::string, uint16_t>> GetJyLoginSite(bool lastflag) override {
        auto hub = hub_.lock();
        auto site = hub ? hub->GetJyLoginSite(lastflag) : nullptr;
        if (!site || !site->ip || site->nport < 0 || site->nport > 0xFFFF) return std::nullopt;
        return std::make_pair(*site->ip, static_cast<uint16_t>(site->nport));
    }
    int32_t GetSafariWindIndex() override { return client([](const ClientInfo& c) { return c.nsafariwindindex; }, -1); }
    int32_t GetSafariStartIndex() override { return client([](const ClientInfo& c) { return int32_t{c.nstartwebindex}; }, 0); }
    int32_t GetSafariWindIndex2() override { return client([](const ClientInfo& c) { return c.nsafariwindindex2; }, -1); }
    int32_t GetSafariStartIndex2() override {
        return client([](const ClientInfo& c) { return int32_t{c.nstartwebindex2}; }, 0);
    }
    std::vector<uint8_t> genReloginData(int32_t window) override {
        auto hub = hub_.lock();
        return hub ? hub->genReloginData(window) : std::vector<uint8_t>{};
    }
    void SetCHBSessionID(uint64_t session) override {
        if (auto hub = hub_.lock()) hub->SetCHBSessionID(session);
    }
    void ShowAlert(const std::string& text) override {
        if (auto hub = hub_.lock()) hub->ShowAlert(text);
    }

private:
    template <class F>
    int32_t client(F read, int32_t none) {
        auto hub = hub_.lock();
        return hub && hub->clientinfos ? read(*hub->clientinfos) : none;
    }
    std::weak_ptr<EGetData> hub_;
};

}  // namespace

void EGetData::attachTradeLink() {
    // No request is ever sealed under the all-zero key: the default key is set before any sender
    // can run. (A missing setting leaves the key as it is; the settings ship with it.)
    Des3SetDefaultKeyText();
    if (m_tradeComm)
        m_tradeComm->setHub(std::make_shared<TradeLinkHub>(std::static_pointer_cast<EGetData>(shared_from_this())));
}

// ---- frame ----------------------------------------------------------------------------------------

uint32_t EGetData::makedword(int32_t low, int32_t high) { return trade_frame::makedword(low, high); }

void EGetData::setExtendHead(std::vector<uint8_t>& data, uint64_t session, uint32_t transkey) {
    trade_frame::setExtendHead(data, session, transkey);
}

std::string EGetData::dealTheData(const std::vector<uint8_t>& frame) {
    const uint8_t* bytes = frame.data();
    const size_t length = frame.size();
    inputSave->sessionID = trade_frame::readU64(bytes, length, 9);
    const auto compressed = static_cast<int8_t>(trade_frame::readU8(bytes, length, 2));
    const auto enciphered = static_cast<int8_t>(trade_frame::readU8(bytes, length, 3));
    const int rawLength = m_tradeComm ? m_tradeComm->rawLen() : 0;
    return trade_frame::openBody(bytes, length, enciphered, compressed, rawLength).value_or(std::string());
}

// ---- passwords ------------------------------------------------------------------------------------

TradePasswords& EGetData::passwords() {
    // The store works on the login input and the account list the hub holds now; a screen that
    // replaced either gets a store over the new ones.
    if (!m_passwords || m_passwordsInput != inputSave.get() || m_passwordsAccounts != multizhlogin.get()) {
        m_passwords = std::make_shared<TradePasswords>(inputSave, multizhlogin);
        m_passwordsInput = inputSave.get();
        m_passwordsAccounts = multizhlogin.get();
    }
    return *m_passwords;
}

bool EGetData::EncryptJymm(std::string_view text) { return passwords().EncryptJymm(text); }
bool EGetData::EncryptauthPass(std::string_view text) { return passwords().EncryptauthPass(text); }
bool EGetData::EncryptDfjymm(std::string_view text) { return passwords().EncryptDfjymm(text); }
bool EGetData::EncryptZjmm(std::string_view text) { return passwords().EncryptZjmm(text); }
bool EGetData::Encryptmm2(std::string_view text, SecretBytes& target) { return TradePasswords::Encryptmm2(text, target); }
sys::SecretString EGetData::GetJymmString() { return passwords().GetJymmString(); }
sys::SecretString EGetData::GetauthpassString() { return passwords().GetauthpassString(); }
sys::SecretString EGetData::GetDfjymmString() { return passwords().GetDfjymmString(); }
sys::SecretString EGetData::GetZjmmString() { return passwords().GetZjmmString(); }
sys::SecretString EGetData::GetMmString2(const SecretBytes& enciphered) { return TradePasswords::GetMmString2(enciphered); }
void EGetData::EncryptReloginSession(std::string_view token) { passwords().EncryptReloginSession(token); }
std::string EGetData::GetReloginSessionString() { return passwords().GetReloginSessionString(); }
void EGetData::SetDesKey(const char* keyText) { passwords().SetDesKey(keyText); }
bool EGetData::ResetDesKey() { return passwords().ResetDesKey(); }

// ---- senders --------------------------------------------------------------------------------------

TradeSenders& EGetData::tradeSenders() {
    // The session state object is rebuilt at every trade logout: the senders always read the one
    // the hub holds now. (Before the start-up has made one there is no session to read; an empty
    // one stands in, so a stray request is sent with empty values rather than crash.)
    if (!clientinfos) clientinfos = std::make_shared<ClientInfo>();
    const TradePasswords* store = &passwords();
    if (!m_senders || m_sendersClient != clientinfos.get() || m_sendersInput != inputSave.get() ||
        m_sendersPasswords != store) {
        std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
        TradeSenders::Session session{
            [input = inputSave] { return input; },
            [client = clientinfos] { return client; },
            [passwords = m_passwords] { return passwords; },
            [weak] {
                auto hub = weak.lock();
                return hub ? hub->saveDate : nullptr;
            },
            [weak] {
                auto hub = weak.lock();
                return hub ? hub->m_veskdyhzz : nullptr;
            },
            [weak] {
                auto hub = weak.lock();
                return hub ? hub->m_veskrzrq : nullptr;
            },
            [weak] {
                auto hub = weak.lock();
                return hub && hub->m_tradeComm ? hub->m_tradeComm->m_macsstr : std::string();
            },
            [weak] {
                auto hub = weak.lock();
                return hub && hub->m_machinfo ? *hub->m_machinfo : std::string();
            }};
        m_senders = std::make_shared<TradeSenders>(
            std::move(session),
            [weak](std::vector<uint8_t> frame, int16_t window, int16_t kind) {
                auto hub = weak.lock();
                if (hub && hub->m_tradeFrameSink)
                    hub->m_tradeFrameSink(std::move(frame), window, kind);
                else if (hub && hub->m_tradeComm)
                    hub->m_tradeComm->AsyncSendData(frame, window, kind);
            },
            [weak](int16_t window, int16_t kind, const std::string& why) {
                auto hub = weak.lock();
                if (!hub || !hub->m_tradeComm || kind == 0) return;
                auto answer = ParseRecv::localError("S", "-104", why);
                answer->nreqindex = kind;
                answer->btipflag = true;
                hub->m_tradeComm->areceiver().OnReceive(window, kind, answer);
            });
        m_sendersClient = clientinfos.get();
        m_sendersInput = inputSave.get();
        m_sendersPasswords = store;
    }
    return *m_senders;
}

std::vector<uint8_t> EGetData::genReloginData(int32_t window) {
    std::vector<uint8_t> frame;
    tradeSenders().genReloginData(frame, static_cast<int16_t>(window));
    return frame;
}

// ---- heartbeat, session id, reconnection, logout --------------------------------------------------

void EGetData::initCHBThread() {
    stopCHBTimer();
    wtCHBTimer = ns::RunLoop::main().scheduledTimer(
        kHeartbeatSeconds,
        ns::Action::method(std::static_pointer_cast<EGetData>(shared_from_this()), "startSendCHB", &EGetData::startSendCHB),
        true);
}

void EGetData::startSendCHB() {
    if (tradeLoginFlag) tradeSenders().sendTradeQueryData(0, 0, inputSave->sessionID);
}

void EGetData::stopCHBTimer() {
    if (wtCHBTimer && wtCHBTimer->isValid()) wtCHBTimer->invalidate();
    wtCHBTimer.reset();
}

bool EGetData::heartbeatRunning() const { return wtCHBTimer && wtCHBTimer->isValid(); }

void EGetData::SetCHBSessionID(uint64_t session) {
    if (!clientinfos) return;
    trade_answers::LoginTargets targets{*clientinfos, *inputSave, tradeLoginFlag};
    if (m_tradeComm) targets.linkSessionID = &m_tradeComm->sessionID;
    trade_answers::SetSessionID(targets, session);
}

void EGetData::changeJYHost() {
    if (tradeLoginFlag && m_tradeComm) m_tradeComm->reconnect();
}

void EGetData::logoutTradeLink() {
    tradeLoginFlag = false;
    stopCHBTimer();
    if (m_tradeComm) m_tradeComm->logout();
    InputSave& in = *inputSave;
    in.gddm = "";
    in.branchId = "";
    in.accout = "";
    in.releasePassword();
    in.releaseauthPassword();
    in.releasereloginsession();
    // Nothing after a logout needs the funds or counter-party password: they go with the rest.
    in.releasezjmm();
    in.releasedfjymm();
    in.sessionID = 0;
}

// ---- alerts ---------------------------------------------------------------------------------------

std::string EGetData::brokerName() const {
    if (!clientinfos || !clientinfos->qsconfigs || clientinfos->qsconfigs->jyconfigs.empty()) return "";
    const auto& config = clientinfos->qsconfigs->jyconfigs.front();
    return config && config->qsname ? *config->qsname : std::string();
}

void EGetData::ShowAlert(const std::string& text) {
    if (m_showAlert) {
        m_showAlert(brokerName(), text);
        return;
    }
    auto alert = ui::make<ui::AlertView>(brokerName(), text, std::weak_ptr<ui::AlertViewDelegate>(), "确定",
                                         std::vector<std::string>{});
    alert->show();
}
