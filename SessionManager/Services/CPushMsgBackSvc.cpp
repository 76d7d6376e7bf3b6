/*
 * Listens to the events of all sessions and returns a receipt for message pushes that ask for one.
 * The constructor registers the hook and the destructor takes it back. In between, OnJobAnswer
 * picks out push events, lets ReceiptOf decide from the JSON body whether a receipt is due, and
 * sends the result as a new job.
 */
#include "SessionManager/Services/CPushMsgBackSvc.h"

#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

constexpr int kPushEvent = 23;
constexpr uint32_t kMessagePush = 105;

}  // namespace

IDataService* CPushMsgBackSvc::Create(IMBClient* client, IAppCore* core) { return new CPushMsgBackSvc(client, core); }

CPushMsgBackSvc::CPushMsgBackSvc(IMBClient* client, IAppCore* core)
    : CDataServiceBase(client, core, "PushMsgBackSvc", 1) {
    if (core) core->RegisterEventHook(this);
}

CPushMsgBackSvc::~CPushMsgBackSvc() {
    if (m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CPushMsgBackSvc::GetServiceInfo() { return FindServiceInfo("PushMsgBackSvc"); }

// Returns empty text for an empty body, text that is not a JSON object, or a recv_type other than
// 1. A body with recv_type 1 and content 42 gives a one-element array whose object has msg_id
// "42". A missing content still gives a receipt, with an empty id.
std::string CPushMsgBackSvc::ReceiptOf(const char* pushBody, size_t length) {
    if (!pushBody || length == 0) return {};
    JsonVariantPtr root = JsonVariantParseBuffer(pushBody, int(length), 936, 936);
    if (!root || JsonVariantGetType(root) != JT_OBJECT) return {};
    JsonVariantPtr recvType = JsonVariantGetMember(root, "recv_type", 0);
    if (!recvType || JsonVariantAsInteger(recvType) != 1) return {};
    JsonVariantPtr content = JsonVariantGetMember(root, "content", 0);
    const std::string id = content ? JsonVariantAsStr(content, 1) : "";
    std::string receipt = "[{\"msg_id\":";
    JsonVariantAppendQuoted(receipt, id.data(), id.size());
    return receipt + "}]";
}

int CPushMsgBackSvc::OnJobAnswer(ISession* session, EventRecord* event) {
    if (event && event->job && event->type == kPushEvent) {
        // SendJob takes no session, so the delivering session is recorded first.
        SetSessionRef(session);
        const uint8_t* body = nullptr;
        uint32_t length = 0;
        uint32_t pushType = 0;
        event->job->Get("PushBody", &body, &length);
        event->job->Get("PushType", &pushType);
        if (pushType == kMessagePush && session) {
            const std::string receipt = ReceiptOf(reinterpret_cast<const char*>(body), length);
            if (!receipt.empty()) {
                if (qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr)) {
                    job->Set("Name", "VESK.1040");
                    job->Set("Body", receipt.data(), int(receipt.size()));
                    SendJob(job, 0);
                    // Gives up the reference from CreateJob, whatever the send returned.
                    job->Release();
                }
            }
        }
    }
    // Receipt or not, the event goes on to the base class.
    return CDataServiceBase::OnJobAnswer(session, event);
}

}  // namespace qor::mobile
