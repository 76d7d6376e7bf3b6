/*
 * Carries a JSON quote request to the server in binary form and brings the binary answer back as
 * JSON. SetValueV prepares the request number, body and length in members that the next Run sends,
 * so those two calls must follow each other with no other request between them. The request number
 * travels with the job and comes back to OnJobSuccess as its value, which is why answers are
 * translated without looking at m_nReqNo.
 */
#include "SessionManager/QuoteServices/CHQDataService.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/LimitPrice.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

namespace {

constexpr char kAnswerName[] = "Local:HQDataService";

}  // namespace

IDataService* CHQDataService::Create(IMBClient* client, IAppCore* core) { return new CHQDataService(client, core); }

CHQDataService::CHQDataService(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "HQDataService", 0) {
    if (client) client->AddEventHook(this);
}

const DataServiceInfo* CHQDataService::GetServiceInfo() { return FindServiceInfo("HQDataService"); }

int CHQDataService::SetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    if (k == "RedirectData") {
        // The arguments are read in the order number, then text; a caller passing them otherwise
        // breaks the va_arg reads.
        m_nReqNo = va_arg(args, int);
        const char* text = va_arg(args, const char*);
        JsonVariantPtr json = text ? JsonVariantParse(text, 936, 936) : nullptr;
        if (!json) {
            XLOG(XLOG_WARN, 0, "Json数据解析失败(%s)", text ? text : "");
            return -1;
        }
        // Zero asks for the number in the JSON member "req". It is narrowed to 16 bits, so 40000
        // is held as -25536, and the uint16_t cast for JsonToBin gives 40000 again.
        if (m_nReqNo == 0) {
            JsonVariantPtr req = JsonVariantGetMember(json, "req", 0);
            m_nReqNo = static_cast<int16_t>(req ? JsonVariantAsInteger(req) : 0);
        }
        // A result of -1 stays in m_nReqLen while the call still returns 0; Run is where the
        // caller hears of the failed conversion.
        m_nReqLen = m_trans.JsonToBin(json, static_cast<uint16_t>(m_nReqNo), m_request.data(), m_request.size());
        if (m_nReqLen == -1) XLOG(XLOG_WARN, 0, "数据转换失败");
        return 0;
    }
    if (k == "Target") {
        m_nTarget = va_arg(args, int);
        return 0;
    }
    // Both branches that consume args have returned by now, so the base class receives the list
    // unread.
    return CDataServiceBase::SetValueV(key, args);
}

int CHQDataService::GetValue(const char* key, ...) {
    const std::string k = key ? key : "";
    va_list args;
    va_start(args, key);
    int result = 0;
    if (k == "Target") {
        if (int* target = va_arg(args, int*)) *target = m_nTarget;
    } else if (k == "CalcDZT") {
        const char* code = va_arg(args, const char*);
        const char* name = va_arg(args, const char*);
        const char* close = va_arg(args, const char*);
        const int market = va_arg(args, int);
        float* up = va_arg(args, float*);
        float* down = va_arg(args, float*);
        const int precision = va_arg(args, int);
        const float previous = static_cast<float>(std::atof(close ? close : ""));
        const auto m = static_cast<int16_t>(market);
        const auto p = static_cast<int16_t>(precision);
        // Either output pointer may be null, and that price is then not calculated.
        if (up) *up = limit_price::CalcLimitPrice(code, name, m, true, p, previous);
        if (down) *down = limit_price::CalcLimitPrice(code, name, m, false, p, previous);
    } else {
        XLOG(XLOG_WARN, 0, "不支持Key-->%s", k.c_str());
        result = 1;
    }
    va_end(args);
    return result;
}

// Returns 0 on every path, so the result does not tell whether a job went out.
int CHQDataService::Run(int jobData, const char*, int) {
    if (m_nReqLen < 0) {
        // The body was never built: the caller learns it from a local answer, not from a send of
        // whatever the buffer still holds.
        m_nJobData = jobData;
        NotifyLocal("{}", "HQDataService", "0", -1, "数据转换失败", true);
        return 0;
    }
    ISession* session = GetCurSession();
    // The int job data is widened into a pointer here; OnJobSuccess reads it back as "JobData" and
    // puts it on the answer.
    qor::taapi::IJob* job = quotejobs::CreateRedirect(session, m_nReqNo, m_request.data(), size_t(m_nReqLen), m_nTarget,
                                                     reinterpret_cast<void*>(static_cast<intptr_t>(jobData)));
    if (!job) {
        XLOG(XLOG_ERR, 0, "%s %s %s", "pIJob != NULL", "Must be True", "pIJob != __null");
        return 0;
    }
    SendJob(job, m_nReqNo);
    job->Release();
    return 0;
}

void CHQDataService::OnJobSuccess(qor::taapi::IJob* job, const char* className, const char*, const BYTE* body,
                                  int length, intptr_t value) {
    if (!className || std::strcmp(className, "CTAJob_Redirect") != 0) return;
    void* jobData = nullptr;
    job->Get("JobData", &jobData);
    ISession* session = GetCurSession();
    qor::taapi::IJob* answer = session ? session->CreateJob("CTAJob_InetTQL", 5, jobData) : nullptr;
    if (!answer) {
        XLOG(XLOG_ERR, 0, "%s %s", "pIJobSend != NULL", "Must be True");
        return;
    }
    answer->Set("Name", kAnswerName);
    JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    const int reqNo = static_cast<int16_t>(value);
    // A negative length is passed on as zero. On -1 the caller gets an error notice, and the
    // answer job is released without being delivered.
    if (m_trans.BinToJson(reqNo, body, length > 0 ? size_t(length) : 0, object) == -1) {
        char text[64];
        std::snprintf(text, sizeof text, "该功能号翻译不存在(FuncID=%d)", reqNo);
        NotifyLocal("{}", "HQDataService", "0", -1, text, true);
    } else {
        std::string text;
        JsonVariantToString(object, 1, text);
        // The length includes the terminating zero, so the body can be read as a C string.
        answer->Set("Body", text.c_str(), static_cast<int>(text.size() + 1));
        if (GetClient()) quotejobs::Deliver(session, answer);
    }
    answer->Release();
}

}  // namespace qor::mobile
