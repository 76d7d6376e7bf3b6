/*
 * Checks outgoing quote requests against rules loaded from the system configuration and answers a
 * refused one locally. The constructor registers the send hook only when the rules load.
 * OnSendBefore then reads target, request number and body from a redirect job, asks the rules for
 * a verdict, and on refusal writes the error into the job and feeds it back to its session as a
 * received answer. SetHQRight changes the level inside the same rules, so both paths take m_lock.
 */
#include "SessionManager/Services/CHQRightCtrl.h"

#include <cstring>
#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"

namespace qor::mobile {
namespace {

constexpr uint32_t kRefusedType = 101;
constexpr uint32_t kRefusedCode = 200001;

}  // namespace

IDataService* CHQRightCtrl::Create(IMBClient* client, IAppCore* core) { return new CHQRightCtrl(client, core); }

CHQRightCtrl::CHQRightCtrl(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "HQRightCtrl", 1) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    const std::string text = system ? system->ToText() : std::string();
    if (rules_.Load(text.data(), text.size()) && core) {
        core->RegisterEventHook(this);
        hooked_ = true;
    }
    region_ = core ? core->GetDataService(nullptr, "CacheUserInfo") : nullptr;
}

CHQRightCtrl::~CHQRightCtrl() {
    // hooked_ is set only when the constructor had a core, so the pointer needs no check of its
    // own here.
    if (hooked_) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CHQRightCtrl::GetServiceInfo() { return FindServiceInfo("HQRightCtrl"); }

int CHQRightCtrl::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "SetHQRight") == 0) {
        const int level = va_arg(args, int);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        rules_.SetHQRight(level);
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

int CHQRightCtrl::OnSendBefore(ISession* session, EventRecord* event) {
    if (!event || !event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    qor::taapi::IJob* job = event->job;
    const char* jobClass = nullptr;
    job->Get("ObjClsName", &jobClass);
    if (!jobClass || std::strcmp(jobClass, "CTAJob_Redirect") != 0) return 0;
    int target = 0;
    int reqNo = 0;
    const BYTE* body = nullptr;
    int length = 0;
    job->Get("Target", &target);
    job->Get("ReqNo", &reqNo);
    job->Get("Body", &body, &length);
    // Targets above 4 pass unchecked; a job without a target keeps 0 and is still put to the
    // rules.
    if (target > 4) return 0;

    char country[32] = {};
    if (region_) region_->GetValue("Country", country, int(sizeof country));
    HQRightRules::Verdict verdict;
    {
        // The guard ends with this block, before the user notice and the session's handlers are
        // called.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A negative length becomes 0, since the cast alone would turn it into a huge size.
        verdict = rules_.Check(target, reqNo, body, length > 0 ? size_t(length) : 0, country);
    }
    if (!verdict.refused) return 0;

    if (verdict.firstOfTarget && m_pIAppCore && m_pIAppCore->GetAppInfo())
        m_pIAppCore->GetAppInfo()->IOCtrlNotify(int(kRefusedType), verdict.message.c_str());
    job->Set("ErrType", kRefusedType);
    job->Set("ErrCode", kRefusedCode);
    job->Set("ErrInfo", verdict.message.c_str());
    if (session) {
        EventRecord received{kEventJobReceived, session, job};
        session->OnJobEvent(&received);
    }
    return 1;
}

}  // namespace qor::mobile
