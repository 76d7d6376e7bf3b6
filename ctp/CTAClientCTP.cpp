/*
 * Carries jobs to the futures interface and its answers and reports back. FuturesCall hands a job
 * to Call, which parses the body; Dispatch finds the operation's row in kOperations, and Request
 * fills the record, registers the job in m_pending and sends. The OnRsp callbacks pass to Answer
 * with the request number, and the report callbacks pass to Push, which may complete a waiting
 * order request before it sends a push job. m_connLock guards the use of m_pApi in calls, while
 * m_lock covers the topic modes.
 */
#include "ctp/CTAClientCTP.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "clib/GbkText.h"
#include "clib/clibText.h"
#include "ctp/CTAIdentityCTP.h"
#include "ctp/CTPAnswerText.h"
#include "ctp/CTPRecords.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_InetTQL.h"
#include "taapi/TAOriginJob.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAClientCTP, CTAClient)

namespace {

constexpr int kRefused = 9999;
constexpr int kPushType = 41205;
constexpr int kFailed = 10012;
// Room for the client system information of a log-in: 272 bytes and a zero.
constexpr int kSystemInfoRoom = 273;

// Ties an operation name to its record layout and sender. The sender casts the untyped record
// back, so info and send in one row must name the same record type.
struct Operation {
    std::string_view name;
    const ctp::RecordInfo* info;
    CTAClientCTP::Sender send;
    bool order;  // the order reference identifies the request to order reports
};

// An operation named here needs an OrderRef field in its request record, because Request
// dereferences the result of the field lookup without a test.
constexpr bool IsOrderOperation(std::string_view name) {
    return name == "OrderInsert" || name == "ParkedOrderInsert" || name == "ParkedOrderAction" ||
           name == "OrderAction";
}

// Unlike the other senders, this one also reads the request object: the decoded system information
// and its byte count travel beside the record. With no such value the count stays 0 and the buffer
// all zero.
int SendLogin(CThostFtdcTraderApi* api, const void* record, int32_t number, JsonVariant* request) {
    char info[kSystemInfoRoom] = {};
    int count = 0;
    JsonVariantPtr value = request ? JsonVariantGetMember(request, "ClientSystemInfo", 0) : nullptr;
    if (JsonVariantGetType(value) != JT_NULL) count = clibBase64DecodeString(JsonVariantAsStr(value, 0), info, sizeof info);
    return api->ReqUserLogin(static_cast<const ctp::UserLoginRecord*>(record), number, count, info);
}

int SendLogout(CThostFtdcTraderApi* api, const void* record, int32_t number, JsonVariant*) {
    return api->ReqUserLogout(static_cast<const ctp::UserLogoutRecord*>(record), number);
}

// Every operation a call may name, compared exactly: the session's two, then the dispatcher's.
const Operation kOperations[] = {
    {"UserLogin", &ctp::RecordTraits<ctp::UserLoginRecord>::info, &SendLogin, false},
    {"UserLogout", &ctp::RecordTraits<ctp::UserLogoutRecord>::info, &SendLogout, false},
#define CTP_OPERATION_ROW(Op, RequestT, AnswerT)                                                         \
    {#Op, &ctp::RecordTraits<ctp::RequestT>::info,                                                   \
     [](CThostFtdcTraderApi* api, const void* record, int32_t number, JsonVariant*) {           \
         return api->Req##Op(static_cast<const ctp::RequestT*>(record), number);                     \
     },                                                                                         \
     IsOrderOperation(#Op)},
    CTP_REQUEST_OPERATIONS(CTP_OPERATION_ROW)
#undef CTP_OPERATION_ROW
};

// Returns -1 without touching the job when it is no CTAOriginJob, and -1 after failing the job
// when the client is of another class. A result of 0 means that Call took the job over, even if
// Call then failed it.
int FuturesCall(CTAClient* client, CTAJob* job, const char* name) {
    auto* origin = dynamic_cast<CTAOriginJob*>(job);
    if (!origin) return -1;
    auto* futures = dynamic_cast<CTAClientCTP*>(client);
    if (!futures) {
        origin->CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("连接未建立"));
        return -1;
    }
    futures->Call(origin, name ? name : "");
    return 0;
}

}  // namespace

CTAClientCTP::CTAClientCTP() { TAPrintLog(5, "CTAClientCTP()"); }

CTAClientCTP::~CTAClientCTP() {
    {
        std::lock_guard<std::recursive_mutex> conn(m_connLock);
        if (m_pApi) ReleasrIvodurApi();
    }
    TAPrintLog(5, "~CTAClientCTP(),0x%p", static_cast<void*>(this));
}

void CTAClientCTP::Register() {
    CTAEngine::BindClientFamily("CT_CTP", RTCLASS(CTAClientCTP), RTCLASS(CTAIdentityCTP));
    TASetFuturesCallEntry(&FuturesCall);
}

void CTAClientCTP::Unregister() {
    TASetFuturesCallEntry(nullptr);
    CTAEngine::UnbindClientFamily("CT_CTP");
}

int CTAClientCTP::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "SubscribeTopic") == 0) {
        // The two modes must be read in the order the caller passes them, public first. They are
        // stored only; CreatrIvodurApi copies them, so a change takes effect with the next
        // interface object.
        const int32_t publicMode = va_arg(args, int32_t);
        const int32_t privateMode = va_arg(args, int32_t);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_nPublicTopic = publicMode;
        m_nPrivateTopic = privateMode;
        return 0;
    }
    return CTAClientCTPBase::_set(name, args);
}

void CTAClientCTP::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "Version") == 0) {
        *va_arg(args, const char**) = CThostFtdcTraderApi::Version();
        return;
    }
    if (name && std::strcmp(name, "TradingDay") == 0) {
        const char** out = va_arg(args, const char**);
        // The lock keeps the interface object from being released by the destructor while it is
        // asked for the day.
        std::lock_guard<std::recursive_mutex> conn(m_connLock);
        if (m_pApi) *out = m_pApi->TradingDay();
        return;
    }
    CTAClientCTPBase::_get(name, args);
}

void CTAClientCTP::NextOrderRef(char* buffer, int size) {
    // The counter advances even when there is no buffer to write to. A value of 42 becomes ten
    // spaces and "42", so the whole text with its zero byte takes 13 bytes.
    const int32_t value = ++m_nOrderRef;
    if (!buffer || size < 1) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%*d", 12, value);
}

bool CTAClientCTP::CreatrIvodurApi(const char* front, const char* flowFolder) {
    // The old interface goes first, so when Create then yields nothing, m_pApi is left null and
    // calls are refused as not connected.
    if (m_pApi) ReleasrIvodurApi();
    TAPrintLog(5, "CThostFtdcTraderApi Version:%s", CThostFtdcTraderApi::Version());
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::Create(flowFolder);
    if (!api) return false;
    int32_t publicMode, privateMode;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        publicMode = m_nPublicTopic;
        privateMode = m_nPrivateTopic;
    }
    m_pApi = api;
    // Callback target, topic modes and front are all in place before Start, since callbacks may
    // begin once the interface runs.
    api->RegisterSpi(this);
    api->SubscribePublicTopic(publicMode);
    api->SubscribePrivateTopic(privateMode);
    api->RegisterFront(front);
    api->Start();
    return true;
}

void CTAClientCTP::ReleasrIvodurApi() {
    CThostFtdcTraderApi* api = m_pApi;
    // The member is cleared before Release, so code that looks at m_pApi during the release finds
    // null and not a dying object.
    m_pApi = nullptr;
    if (api) api->Release();
}

// ---- calls -------------------------------------------------------------------------------------

void CTAClientCTP::Call(CTAOriginJob* job, const char* operation) {
    // Held from the connection test to the end of the send, so the interface tested here is the
    // one that Request uses.
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    if (!m_pApi || GetConnState() != TACLIENT_ESTABLISHED) {
        job->CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("连接未建立"));
        return;
    }
    TAPrintLog(4, "发送作业 %s, 0x%p, 0x%p", CTAJob::ClassNameOf(job), static_cast<void*>(ToIClient()),
               static_cast<void*>(job->ToIJob()));
    const uint32_t length = job->GetBodyLength();
    JsonVariantPtr root = length ? JsonVariantParseBuffer(reinterpret_cast<const char*>(job->GetBody()),
                                                          static_cast<int>(length), 936, 936)
                                 : nullptr;
    // The request body is dumped only at the debug level, and never for a log-in.
    TAPrintLog(4, "CTAClientCTP::Call:0x%p,JSON://CTP.%s", static_cast<void*>(this), operation);
    if (std::strcmp(operation, "UserLogin") != 0 && TAPrintLogGetLevel() >= 5) {
        TAPrintLog(5, "CTAClientCTP::Call:0x%p,JSON://CTP.%s,%s", static_cast<void*>(this), operation,
                   root ? JsonVariantAsStr(root, 0) : "");
    }
    // A body that is there but not JSON describes no request: nothing is sent for it.
    const int result = length && !root ? kRefused : Dispatch(job, root, operation);
    // On 0 the job stays pending for its answer or order report. Any other result ends it here: an
    // unknown operation gives 9999 and the text "9999,CTP执行失败".
    if (result != 0) job->CompleteFailed(kFailed, GbkText("%d,CTP执行失败"), result);
}

int CTAClientCTP::Dispatch(CTAOriginJob* job, JsonVariant* root, const char* operation) {
    for (const Operation& op : kOperations) {
        if (op.name == operation) return Request(job, root, *op.info, op.send, op.order);
    }
    return kRefused;
}

int CTAClientCTP::Request(CTAOriginJob* job, JsonVariant* root, const ctp::RecordInfo& info, Sender send,
                          bool order) {
    alignas(8) unsigned char record[512];
    if (info.size > sizeof record) return kRefused;
    JsonVariantPtr request = ctp::RequestObject(root);
    // Passing *this supplies the default texts for fields that the body leaves out. A record that
    // cannot be read is refused before a request number is used up.
    if (!ctp::ReadRequestRecord(info, record, request, *this)) return kRefused;
    const int32_t number = ++m_nRequestCounter;
    std::string orderRef;
    // The reference is read back from the filled record and not from the JSON, because
    // NextOrderRef may have supplied it as a default.
    if (order) orderRef = ctp::FieldText(record, *ctp::FindField(info, "OrderRef"));
    // Registered before sending: the interface may answer before its request call returns.
    if (int added = m_pending.Add(number, job, std::move(orderRef))) return added;
    const int result = send(m_pApi, record, number, request);
    if (result != 0) {
        // Take may find no entry, and then there is nothing to release. Otherwise the reference
        // held for the table is dropped here, while Call still goes on to fail the job with the
        // returned result.
        if (auto withdrawn = m_pending.Take(number)) withdrawn->job->CSkepJob::Release(nullptr, 0);
    }
    return result;
}

// ---- answers -----------------------------------------------------------------------------------

namespace {
constexpr bool IsSingleAnswer(std::string_view op) { return op == "OrderInsert"; }
constexpr bool IsContentAnswer(std::string_view op) { return op == "QrySettlementInfo"; }
}  // namespace

// Defines one OnRsp method for each operation. They differ in record type and answer form:
// OrderInsert is Single, QrySettlementInfo is Content, and the rest are Gathered.
#define CTP_CLIENT_ANSWER(Op, Req, Ans)                                                                        \
    void CTAClientCTP::OnRsp##Op(const ctp::Ans* record, const ctp::ErrorRecord* error, int32_t number,        \
                                 bool last) {                                                                  \
        const AnswerForm form = IsSingleAnswer(#Op)    ? AnswerForm::Single                                    \
                                : IsContentAnswer(#Op) ? AnswerForm::Content                                   \
                                                       : AnswerForm::Gathered;                                 \
        Answer(form, ctp::RecordTraits<ctp::Ans>::info, record, error, number, last);                          \
    }
CTP_REQUEST_OPERATIONS(CTP_CLIENT_ANSWER)
#undef CTP_CLIENT_ANSWER

// ---- pushes ------------------------------------------------------------------------------------

#define CTP_CLIENT_REPORT(Report, Record)                                                                      \
    void CTAClientCTP::On##Report(const ctp::Record* record) {                                                 \
        Push(ctp::RecordTraits<ctp::Record>::info, record, #Report, std::string_view(#Report) == "RtnOrder");  \
    }
CTP_REPORTS(CTP_CLIENT_REPORT)
#undef CTP_CLIENT_REPORT

void CTAClientCTP::Push(const ctp::RecordInfo& info, const void* record, const char* name, bool orderReport) {
    if (!record) return;
    // Pending orders are looked up by reference text alone, so a report from another front or
    // session with an equal reference could complete the wrong job. Other kinds of report skip
    // this test.
    if (orderReport && (ctp::FieldInt32(record, *ctp::FindField(info, "FrontID")) != GetFrontID() ||
                        ctp::FieldInt32(record, *ctp::FindField(info, "SessionID")) != GetSessionID())) {
        return;
    }
    if (GetConnState() != TACLIENT_ESTABLISHED) return;

    std::string row;
    ctp::AppendRecordArray(row, info, record);
    const std::string text = ctp::AnswerText({0, "", 1}, info, row);
    if (orderReport) {
        // When no request waits under the reference, the report goes out as a push alone. This
        // step precedes the push, so an engine without the push job class still gets its order
        // request completed.
        if (CTAOriginJob* job = m_pending.TakeByRef(ctp::FieldText(record, *ctp::FindField(info, "OrderRef")))) {
            CompleteWithBody(job, text);
        }
    }

    const RTCLASS* cls = m_pEngine ? m_pEngine->FindJobClass("CTAJob_PushingX7ByChain") : nullptr;
    CRTObject* object = cls ? m_pEngine->CreateObject(this, cls, 0, 0, nullptr) : nullptr;
    auto* push = dynamic_cast<CTAOriginJob*>(object);
    if (!push) return;
    const std::string pushName = std::string("JSON://CTP.") + name;
    // SetBody must come before the options, because PushTQL is filled from the push job's own body
    // and length.
    push->SetBody(text.data(), static_cast<uint32_t>(text.size()));
    qor::taapi::IJob* options = push->ToIJob();
    options->Set("PushType", kPushType);
    options->Set("PushCmdDesc", pushName.c_str());
    options->Set("PushTQL", push->GetBody(), static_cast<int>(push->GetBodyLength()));
    TAPrintLog(5, "PUSH CTP:%s", pushName.c_str());
    push->CompleteOK("%s", "");
    push->CSkepJob::Release(nullptr, 0);
}
