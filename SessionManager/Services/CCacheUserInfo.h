// The data service "CacheUserInfo": the user's region as last stored in "datacache.json" (section
// "Region": country, region, city, network operator), reloaded whenever a session logs in.
// GetValue "Country", "Region", "City", "ISP" (buffer, int size) copy the text and answer 1.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CCacheUserInfo : public CDataServiceBase {
public:
    CCacheUserInfo(IMBClient* client, IAppCore* core);
    ~CCacheUserInfo() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;
    int OnSessionLoginSuccess(ISession* session) override;

private:
    std::string country_, region_, city_, isp_, updateTime_;
};

}  // namespace qor::mobile
