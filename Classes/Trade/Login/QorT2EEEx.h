#pragma once
// The trade-link key exchange: before each trade login (and after a reconnect) the client agrees a
// fresh trade-cipher key with the trade site. Kind 183 asks for the site's public key and the key
// size; kind 184 sends the client's public key enciphered under it; its answer carries the new key
// under the client's key, which is then installed (SetDesKey). The owner hears the outcome once
// per exchange through SSLDelegate::StartLogin.
//
// A failed exchange leaves the cipher on its default key and alerts "连接交易中心超时或网络已断开."
// — except on the reconnection's object (m_breloginflag) for a time-out or a not-logged-in state,
// where the reconnection reports for itself.
//
// Settings: "TradeLink.rsa_min_bits" (0: any size the site asks for) refuses smaller keys;
// "TradeLink.server_key_sha256" (comma-separated SHA-256 fingerprints of accepted site key
// records; empty: any) pins the site's key. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Trade/Login/QorT2EE.h"

class EGetData;

class SSLDelegate {
public:
    virtual ~SSLDelegate() = default;
    // YES: the key is agreed, send the login; NO: the exchange failed (it has said why).
    virtual void StartLogin(bool ok) = 0;
};

class QorT2EEEx : public TradeReceiver, public std::enable_shared_from_this<QorT2EEEx> {
public:
    static constexpr int16_t kTouch = 183, kShake = 184;
    // A site asking for a smaller key is logged at WARN (the exchange goes on unless the minimum
    // setting refuses it).
    static constexpr int64_t kWeakBits = 1024;
    static constexpr const char* kFailureText = "连接交易中心超时或网络已断开.";

    // InitWithParam: — registers with the hub's receiver registry; the owner is told the outcome.
    static std::shared_ptr<QorT2EEEx> InitWithParam(std::weak_ptr<EGetData> hub, std::weak_ptr<SSLDelegate> delegate);
    virtual ~QorT2EEEx() = default;

    // Back to the default key, then kind 183.
    virtual void StartSSLShake();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    std::weak_ptr<SSLDelegate> delegate;  // mydelegate
    bool m_breloginflag = false;
    int32_t windindex = 0;
    QorT2EE m_t2ee;

protected:
    std::weak_ptr<EGetData> m_eGetData;

private:
    void fail(const std::string& number);
    void tell(bool ok);
    // An exchange runs from StartSSLShake to its one outcome; answers outside it are ignored.
    bool m_running = false;
};
