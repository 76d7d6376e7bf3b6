// The data service "PushMsgBackSvc": answers the broker's message pushes that ask for a receipt.
// For every push of type 105 whose JSON body has "recv_type" 1 it sends "VESK.1040" with the
// message's id over the session that delivered the push. A global event hook of type 1.
#pragma once

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CPushMsgBackSvc : public CDataServiceBase {
public:
    CPushMsgBackSvc(IMBClient* client, IAppCore* core);
    ~CPushMsgBackSvc() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;

    // The receipt body of a push body, or empty when the push asks for none.
    static std::string ReceiptOf(const char* pushBody, size_t length);
};

}  // namespace qor::mobile
