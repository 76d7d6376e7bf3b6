// The data service "CfgService": one road to the core's configuration files for the screens and
// the core. "SetUserCfg" / "GetUserCfg" read and write the current user's "UserSetCfg.json";
// "CfgData" reads or writes one value of any configuration object named by a JSON command.
//
// The command names its file from outside, so the file must stay inside its owner's folder: a
// "RelativeName" with "..", an absolute path or a backslash, and a "CfgHomeType" other than one of
// the core's own folders, fail the command (1) like a file that cannot be found.
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CCfgService : public CDataServiceBase {
public:
    CCfgService(IMBClient* client, IAppCore* core);
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;
    int SetValueV(const char* key, va_list args) override;

private:
    ILocalCfg* UserSetCfg();
    int CfgData(const char* text, int length, char* buffer, int size);
    bool IsCoreFolder(const char* folder);
};

}  // namespace qor::mobile
