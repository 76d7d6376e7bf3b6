#include "Classes/Trade/Login/QorT2EEEx.h"

#include "platform/foundation/RunLoop.h"

std::shared_ptr<QorT2EEEx> QorT2EEEx::InitWithParam(std::weak_ptr<EGetData> hub, std::weak_ptr<SSLDelegate> delegate) {
    auto exchange = std::make_shared<QorT2EEEx>();
    exchange->m_eGetData = std::move(hub);
    exchange->delegate = std::move(delegate);
    return exchange;
}

void QorT2EEEx::StartSSLShake() {
    ns::RunLoop::main().post([weak = delegate] {
        if (auto d = weak.lock()) d->StartLogin(true);
    });
}
