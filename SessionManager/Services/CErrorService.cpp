/*
 * Watches finished jobs for errors and turns them into local "ErrorNotify" notices, holding back
 * repeats of the same text. The core calls OnJobAnswer through the hook registered in the
 * constructor; it filters by event and job class, asks window_ whether a notice is due, and
 * records each one sent. One lock covers the whole decision, so two threads cannot both report the
 * same text as due.
 */
#include "SessionManager/Services/CErrorService.h"

#include <cstring>
#include <ctime>
#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"

namespace qor::mobile {
namespace {

// Session events whose records the service looks at: a job received, the connection closed, a push.
constexpr int kJobReceived = 16;
constexpr int kClosed = 20;
constexpr int kPush = 23;

// Gives 0 without a core or system configuration, and as the setting's default.
int reNotifySeconds(IAppCore* core) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    return system ? system->GetInt("Public", "ErrReNotifyTime", 0, -1, 0) : 0;
}

}  // namespace

// The client is dropped on purpose: one service serves the core, and OnJobAnswer sets the client
// for each event.
IDataService* CErrorService::Create(IMBClient*, IAppCore* core) { return new CErrorService(nullptr, core); }

CErrorService::CErrorService(IMBClient*, IAppCore* core)
    : CDataServiceBase(nullptr, core, "ErrorSvc", 0), window_(reNotifySeconds(core)) {
    if (core) core->RegisterEventHook(this);
}

CErrorService::~CErrorService() {
    if (m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CErrorService::GetServiceInfo() { return FindServiceInfo("ErrorSvc"); }

int CErrorService::OnJobAnswer(ISession* session, EventRecord* event) {
    if (!event || (event->type != kJobReceived && event->type != kClosed && event->type != kPush)) return 0;
    if (!event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    // Answers come on several threads; the map and the current session and client go together.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SetSessionRef(session);
    SetClientRef(m_pIAppCore && session ? m_pIAppCore->FindMBClientBySession(session) : nullptr);

    const char* errInfo = nullptr;
    const char* jobClass = nullptr;
    uint32_t errType = 0;
    // The variables start as null and 0, so an option the job lacks reads as no error or empty
    // text.
    event->job->Get("ErrInfo", &errInfo);
    event->job->Get("ObjClsName", &jobClass);
    event->job->Get("ErrType", &errType);
    if (errType == 0) return 0;

    const std::string text = errInfo ? errInfo : "";
    const std::string cls = jobClass ? jobClass : "";
    const time_t now = std::time(nullptr);
    // Only the text and the time are passed, so equal texts with different error types share one
    // interval.
    const bool due = window_.IsDue(text, now);
    auto notify = [&] {
        NotifyLocal("{}", "ErrorNotify", "0", int(errType), text.c_str(), true);
        // Recorded only after a notice was sent; suppressed repeats do not reach this call.
        window_.Noticed(text, now);
    };
    if (cls == "CTAJob_Redirect") {
        // A suppressed redirect error answers 0, whereas the cache notice below answers 1 whether
        // or not it was shown.
        if (!due) return 0;
        notify();
        return 1;
    }
    if (cls == "CTAJob_InetTQL") {
        const char* name = nullptr;
        event->job->Get("Name", &name);
        if (!name || std::strcmp(name, "Local:CacheNotify") != 0) return 0;
        if (due) notify();
        return 1;
    }
    return 0;
}

}  // namespace qor::mobile
