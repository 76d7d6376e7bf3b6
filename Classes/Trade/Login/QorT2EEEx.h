#pragma once
// The key exchange of a trade login: after the connect it agrees the session key with the trade
// site and tells the login whether to go on (SSLDelegate::StartLogin).
//
// The exchange itself (kinds 183 and 184 with the server's key offer) is not built yet. Until it
// is, this object keeps the trade link on its default key and lets the login go on at the next
// turn of the run loop; the login screen reaches it only through StartSSLShake, so the exchange
// slots in here without touching the login.

#include <memory>

class EGetData;

class SSLDelegate {
public:
    virtual ~SSLDelegate() = default;
    // YES: the key is agreed, send the login; NO: the exchange failed (it has said why).
    virtual void StartLogin(bool ok) = 0;
};

class QorT2EEEx {
public:
    virtual ~QorT2EEEx() = default;
    // InitWithParam: — the hub and the login to tell.
    static std::shared_ptr<QorT2EEEx> InitWithParam(std::weak_ptr<EGetData> hub, std::weak_ptr<SSLDelegate> delegate);
    virtual void StartSSLShake();

    std::weak_ptr<SSLDelegate> delegate;

protected:
    std::weak_ptr<EGetData> m_eGetData;
};
