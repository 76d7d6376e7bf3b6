// The data service "HQRightCtrl": stops quote requests that the user's quote rights do not cover
// before they are sent (a global send hook of type 1). A refused request never leaves the device:
// it is completed at once with error type 101, code 200001 and the rule's text, and the first
// refusal per target is also shown to the user (IOCtrlNotify 101). Without the "HQRightCtrl"
// section in the system configuration it registers no hook and lets everything through.
//
// SetValue "SetHQRight" (int level) sets the user's level for targets 3 and 4.
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Services/HQRightRules.h"

namespace qor::mobile {

class CHQRightCtrl : public CDataServiceBase {
public:
    CHQRightCtrl(IMBClient* client, IAppCore* core);
    ~CHQRightCtrl() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    int OnSendBefore(ISession* session, EventRecord* event) override;
    int OnJobAnswer(ISession*, EventRecord*) override { return 0; }

private:
    HQRightRules rules_;
    IDataService* region_ = nullptr;
    bool hooked_ = false;
};

}  // namespace qor::mobile
