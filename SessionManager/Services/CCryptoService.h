// The data service "CryptoSvr": keeps trade passwords under a caller's key name and hands them out
// again, and enciphers texts with its Blowfish key for the screens. Called from the main thread.
//
// SetValue "TradeCrypto" (key name, password); "BlowfishKey" and "OtherCrypto" are accepted and
// change nothing. GetValue "TradeCrypto" (key name, int kind, buffer, int size): 1 when nothing is
// kept under the name; "BlowfishCrypto" (text, int hex flag, buffer, int size): 0.
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Services/CryptoSvrTexts.h"

namespace qor::mobile {

class CCryptoService : public CDataServiceBase {
public:
    CCryptoService(IMBClient* client, IAppCore* core);
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;
    int SetValueV(const char* key, va_list args) override;

private:
    CryptoSvrTexts texts_;
};

}  // namespace qor::mobile
