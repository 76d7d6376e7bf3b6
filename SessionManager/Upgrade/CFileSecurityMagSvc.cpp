/*
 * Exposes CFileSecurityMag as a data service. The constructor reads the folder lists and the key
 * file's name from the system configuration, obtains the key and calls Init, so the file store is
 * set up before a request can arrive. Requests come through GetValueV, which unpacks the variable
 * arguments and forwards them to GetFile.
 */
#include "SessionManager/Upgrade/CFileSecurityMagSvc.h"

#include <cstring>
#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "platform/sys/Settings.h"

namespace qor::mobile {

namespace {

std::string PublicText(ILocalCfg* cfg, const char* key, int size) {
    // One character more than size leaves room for the terminator; the resize then drops the
    // unused padding, which would otherwise count as part of the value.
    std::string value(static_cast<size_t>(size) + 1, '\0');
    if (!cfg) return {};
    cfg->GetString("Public", key, "", value.data(), size + 1, -1, 0);
    value.resize(std::strlen(value.c_str()));
    return value;
}

}  // namespace

IDataService* CFileSecurityMagSvc::Create(IMBClient* client, IAppCore* core) { return new CFileSecurityMagSvc(client, core); }

CFileSecurityMagSvc::CFileSecurityMagSvc(IMBClient* client, IAppCore* core)
    : CDataServiceBase(client, core, "FileSecurityMagSvc", 0) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    CfgCheck(system != nullptr, "pSystemCfg != NULL");
    const std::string secured = PublicText(system, "FileSecurityList", 511);
    const std::string packages = PublicText(system, "ZipPackageList", 511);
    const std::string keyName = PublicText(system, "PkgSignPubKeyName", 259);
    const std::string home = core ? core->GetRootPath() : "";
    std::string fileKey;
    if (!keyName.empty()) {
        DWORD length = 0;
        if (BYTE* data = ReadWholeFile((home + keyName).c_str(), &length)) {
            // The key is text: it ends at the first NUL, or at the file's length if there is none.
            fileKey.assign(reinterpret_cast<char*>(data), ::strnlen(reinterpret_cast<char*>(data), length));
            ReleaseMem(data);
        }
    }
    // The shipped packages' key is the documented fallback when none is provisioned.
    const sys::SecretString fallback = sys::Settings::shared().secret(kKeySetting);
    // The fallback applies equally when no key name is configured, the key file cannot be read or
    // its text is empty.
    m_files.Init(home.c_str(), secured.c_str(), packages.c_str(), fileKey.empty() ? fallback.reveal() : fileKey);
}

const DataServiceInfo* CFileSecurityMagSvc::GetServiceInfo() { return FindServiceInfo("FileSecurityMagSvc"); }

int CFileSecurityMagSvc::GetValueV(const char* key, va_list args) {
    if (!key || std::strcmp(key, "GetFile") != 0) return 0;
    // Variable arguments carry no types, so callers must pass exactly path, buffer and int length,
    // in this order. An unknown key returns 0 before any is read.
    const char* path = va_arg(args, const char*);
    auto* buffer = va_arg(args, unsigned char*);
    const int length = va_arg(args, int);
    XLOG(XLOG_INFO, 0, "加载zip文件(%s)", path ? path : "");
    return m_files.GetFile(path, buffer, length);
}

}  // namespace qor::mobile
