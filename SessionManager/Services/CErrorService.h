// The data service "ErrorSvc": watches every answer of every session (a global event hook) and
// turns failed quote requests and failed cache notifications into one local notification
// "ErrorNotify" per distinct error text within the re-notify window, so the screens show a
// network or server error once instead of once per request. The first failed quote answer of a
// text in a window is taken (its requester gets no answer); later ones of the window go on.
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Services/ErrorNoticeWindow.h"

namespace qor::mobile {

class CErrorService : public CDataServiceBase {
public:
    CErrorService(IMBClient* client, IAppCore* core);
    ~CErrorService() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;

private:
    ErrorNoticeWindow window_;
};

}  // namespace qor::mobile
