// CHQDataService ("HQDataService"): lets a caller that speaks JSON use the binary quote requests of
// the F10, information-title, file and XML-block families. "RedirectData" turns the JSON request
// into its binary form (CProtocolTrans), the request operation (Run, the core's service call)
// sends it as a redirected job, and the answer comes back to the client as the local answer
// "Local:HQDataService" carrying the answer in JSON. It also gives the limit-up and limit-down
// prices of a stock ("CalcDZT", LimitPrice.h).
//
// Keys: SetValue "RedirectData" (request number, JSON text; -1 for a text that is not JSON),
// "Target" (int); GetValue "Target" (int*), "CalcDZT" (code, name, previous close text, market,
// float* up, float* down, precision).
//
// One request is prepared at a time: "RedirectData" and the send that follows run back to back on
// the caller's thread. A request that could not be converted is never sent; the caller gets a
// local answer with the error instead. Answers carry their request number as the job's value, so
// several may be in flight.
#pragma once

#include <array>
#include <cstdint>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/CProtocolTrans.h"

namespace qor::mobile {

class CHQDataService : public CDataServiceBase {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);

    CHQDataService(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValue(const char* key, ...) override;
    int SetValueV(const char* key, va_list args) override;
    // Sends the prepared request with the caller's job data.
    int Run(int jobData, const char* text, int flags) override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;

    int RequestLength() const { return m_nReqLen; }

private:
    int m_nTarget = 0;
    int m_nReqNo = 0;
    int m_nReqLen = 0;
    CProtocolTrans m_trans;
    std::array<uint8_t, 256> m_request{};
};

}  // namespace qor::mobile
