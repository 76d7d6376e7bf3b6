/*
 * Runs the trade-link key exchange as a two-step conversation over the hub's senders.
 * StartSSLShake sends the first request; OnReceiveData answers the site's offer with the client's
 * key and, on the second answer, installs the new cipher key in the hub. The key pair made for the
 * first answer stays in m_t2ee until the second one needs it. Success and failure both end in
 * tell, which closes the exchange and informs the delegate.
 */
#include "Classes/Trade/Login/QorT2EEEx.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "clib/XLog.h"
#include "platform/uikit/AlertView.h"
#include "platform/sys/Settings.h"

namespace {

// Splits the setting at commas, trims blanks, skips empty entries and lowers A to F, because
// fingerprint() writes lower-case hex: " AB, ,cd" gives "ab" and "cd".
std::vector<std::string> pinnedKeys() {
    std::vector<std::string> pins;
    const std::string text = sys::Settings::shared().text("TradeLink.server_key_sha256", "");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string pin = text.substr(start, end - start);
        pin.erase(0, pin.find_first_not_of(" \t"));
        pin.erase(pin.find_last_not_of(" \t") + 1);
        for (char& c : pin)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!pin.empty()) pins.push_back(pin);
        start = end + 1;
    }
    return pins;
}

// The smallest key the site may ask for (a number, or a text holding one, as the user's file or a
// screen may write it); 0 when unset.
int64_t minimumBits() {
    const auto& settings = sys::Settings::shared();
    if (auto n = settings.integer("TradeLink.rsa_min_bits")) return *n;
    return std::atoll(settings.text("TradeLink.rsa_min_bits", "0").c_str());
}

// The decimal after "type=" up to "&pkey=", and the text after "&pkey="; false when either marker
// or the number is missing.
bool readOffer(const std::string& text, int& type, std::string& key) {
    // For "type=512&pkey=AbC", t is 0 and p is 8, so the number is the 3 characters from 5 and the
    // key starts at 14.
    const size_t t = text.find("type="), p = text.find("&pkey=");
    if (t == std::string::npos || p == std::string::npos || p < t + 5) return false;
    const std::string number = text.substr(t + 5, p - t - 5);
    // Nine digits at most keep the value within an int, so atoi cannot overflow.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    type = std::atoi(number.c_str());
    key = text.substr(p + 6);
    return !key.empty();
}

}  // namespace

std::shared_ptr<QorT2EEEx> QorT2EEEx::InitWithParam(std::weak_ptr<EGetData> hub, std::weak_ptr<SSLDelegate> delegate) {
    auto exchange = std::make_shared<QorT2EEEx>();
    exchange->m_eGetData = std::move(hub);
    exchange->delegate = std::move(delegate);
    // Without a hub or a trade link the object is not registered here and windindex stays 0.
    if (auto h = exchange->m_eGetData.lock(); h && h->g_TradeComm())
        exchange->windindex = h->g_TradeComm()->areceiver().SetWinobjs(exchange);
    return exchange;
}

void QorT2EEEx::StartSSLShake() {
    auto hub = m_eGetData.lock();
    if (!hub) return tell(false);
    hub->ResetDesKey();
    // Set before the request goes out, since OnReceiveData drops exchange answers while it is
    // false.
    m_running = true;
    hub->tradeSenders().sendTradeQueryData(kTouch, static_cast<int16_t>(windindex), 0);
}

bool QorT2EEEx::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = m_eGetData.lock();
    if (!parser || !hub) return true;
    // The session id is taken from every answer that did not time out, even one the next check
    // ignores.
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    if ((kind != kTouch && kind != kShake) || !m_running) return true;
    if (parser->psErrorSign != "I") {
        fail(parser->psErrorNum);
        return true;
    }
    const std::string& text = parser->psErrorData;
    if (kind == kTouch) {
        int type = 0;
        std::string key;
        if (!readOffer(text, type, key)) return fail(parser->psErrorNum), true;
        const int64_t minimum = minimumBits(), bits = QorT2EE::keyBits(type);
        if (bits < kWeakBits)
            XLOG(XLOG_WARN, 0, "trade site asks for a %lld-bit key exchange (type=%d)", static_cast<long long>(bits), type);
        // The test uses the size really made, not the one asked for: with a minimum of 1024,
        // type=2048 becomes 512 bits and is refused.
        if (bits < minimum) return fail(parser->psErrorNum), true;
        auto answer = m_t2ee.GetSecrityKey(type, key, pinnedKeys());
        if (!answer) return fail(parser->psErrorNum), true;
        hub->tradeSenders().sendTradeWTDataYzm(kShake, static_cast<int16_t>(windindex), 0, *answer);
        return true;
    }
    const size_t at = text.find("Key=");
    auto key = at == std::string::npos ? std::nullopt : m_t2ee.GetDeskey(text.substr(at + 4));
    if (!key) return fail(parser->psErrorNum), true;
    // The key must be in place before tell, because StartLogin is the owner's signal to send the
    // login.
    hub->SetDesKey(key->c_str());
    std::fill(key->begin(), key->end(), '\0');
    tell(true);
    return true;
}

void QorT2EEEx::fail(const std::string& number) {
    // Only the alert is held back here; the delegate still hears of the failure.
    if (!(m_breloginflag && (number == "-100" || number == "-101"))) {
        auto hub = m_eGetData.lock();
        ui::make<ui::AlertView>(hub ? hub->brokerName() : std::string("Vesk证券"), kFailureText,
                                std::weak_ptr<ui::AlertViewDelegate>(), "确定", std::vector<std::string>{})
            ->show();
    }
    tell(false);
}

void QorT2EEEx::tell(bool ok) {
    // Cleared before the call, so that a delegate starting a new exchange inside StartLogin does
    // not have it switched off on return.
    m_running = false;
    if (auto d = delegate.lock()) d->StartLogin(ok);
}
