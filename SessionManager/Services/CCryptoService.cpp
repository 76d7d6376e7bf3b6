/*
 * Passes password storage and text enciphering requests from the generic key interface to texts_,
 * which holds the state. A password set through SetValueV is fetched again through GetValueV under
 * the same name. No lock is taken, so the calls must stay on one thread.
 */
#include "SessionManager/Services/CCryptoService.h"

#include <cstring>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"

namespace qor::mobile {

IDataService* CCryptoService::Create(IMBClient* client, IAppCore* core) { return new CCryptoService(client, core); }

CCryptoService::CCryptoService(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "CryptoSvr", 0) {}

const DataServiceInfo* CCryptoService::GetServiceInfo() { return FindServiceInfo("CryptoSvr"); }

int CCryptoService::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "TradeCrypto") == 0) {
        const char* name = va_arg(args, const char*);
        const char* password = va_arg(args, const char*);
        texts_.SetTradeCrypto(name, password);
        return 0;
    }
    // Answered without reading the arguments, so callers may pass any list with these keys.
    if (key && (std::strcmp(key, "BlowfishKey") == 0 || std::strcmp(key, "OtherCrypto") == 0)) return 0;
    return CDataServiceBase::SetValueV(key, args);
}

int CCryptoService::GetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "TradeCrypto") == 0) {
        const char* name = va_arg(args, const char*);
        int kind = va_arg(args, int);
        char* buffer = va_arg(args, char*);
        int size = va_arg(args, int);
        // Passes the result on, so the caller can tell a missing name from a filled buffer.
        return texts_.GetTradeCrypto(name, kind, buffer, size);
    }
    if (key && std::strcmp(key, "BlowfishCrypto") == 0) {
        const char* text = va_arg(args, const char*);
        int hex = va_arg(args, int);
        char* buffer = va_arg(args, char*);
        int size = va_arg(args, int);
        texts_.BlowfishCrypto(text, hex != 0, buffer, size);
        // Answers 0 whatever the enciphering did; the outcome shows only in the buffer.
        return 0;
    }
    if (key && std::strcmp(key, "OtherCrypto") == 0) return 0;
    // Unknown keys are logged and answered 0 here, while SetValueV hands them to the base class.
    XLOG(XLOG_NOTICE, 0, "不支持Key-->%s", key ? key : "");
    return 0;
}

}  // namespace qor::mobile
