// The data service "FileSecurityMagSvc": the secured resource packages of the home folder
// (CFileSecurityMag) behind the command GetValue "GetFile" (path, buffer, length), which answers
// the file's full size or -1. The bridge reads resource files through it.
//
// Configuration: "syscfg.json" "Public" "FileSecurityList" and "ZipPackageList" (comma-separated
// folders of the home folder) and "PkgSignPubKeyName" (a file of the home folder holding the
// package key). Without a key file the key is the setting "Tokens.secured_package_key".
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Upgrade/CFileSecurityMag.h"

namespace qor::mobile {

class CFileSecurityMagSvc : public CDataServiceBase {
public:
    static constexpr const char* kKeySetting = "Tokens.secured_package_key";

    CFileSecurityMagSvc(IMBClient* client, IAppCore* core);
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;

    CFileSecurityMag& Files() { return m_files; }

private:
    CFileSecurityMag m_files;
};

}  // namespace qor::mobile
