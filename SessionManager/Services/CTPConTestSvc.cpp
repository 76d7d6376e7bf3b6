/*
 * Runs a connection test on a client of its own and reports when the link stands. Run creates the
 * timer and the client on first use, marks the test as running and connects; OnTimer repeats the
 * connect while that mark is set. The session reports back through OnLinkMessage, which on a
 * connection event notifies the screens, commits the login and clears the mark.
 */
#include "SessionManager/Services/CTPConTestSvc.h"

#include <cstring>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"
#include "clib/clibText.h"

namespace qor::mobile {
namespace {

constexpr int kConTestConnected = 18;
constexpr int kConTestReconnected = 19;
constexpr int kTestClientType = 64;
// "服务器链接成功" in GBK.
constexpr char kConnectedText[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xb4\xbd\xd3\xb3\xc9\xb9\xa6";

}  // namespace

IDataService* CTPConTestSvc::Create(IMBClient* client, IAppCore* core) { return new CTPConTestSvc(client, core); }

CTPConTestSvc::CTPConTestSvc(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "TPConTestSvc", 0) {}

CTPConTestSvc::~CTPConTestSvc() {
    // A timer or notifier left behind would call into a destroyed service.
    if (timerId_ && m_pIAppCore) m_pIAppCore->KillTimer(timerId_);
    if (testClient_) testClient_->Release();
}

const DataServiceInfo* CTPConTestSvc::GetServiceInfo() { return FindServiceInfo("TPConTestSvc"); }

int CTPConTestSvc::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "ClusterID") == 0) {
        const char* cluster = va_arg(args, const char*);
        // A null text stores an empty cluster, not the default. Set the cluster before the first
        // Run, because it reaches the session only through Init, when the client is created.
        clusterId_ = cluster ? cluster : "";
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

int CTPConTestSvc::Run(int, const char*, int) {
    // A second Run during a test returns 0 and changes nothing.
    if (testing_) return 0;
    XLOG(XLOG_INFO, 0, "启动链接检查(%s)", clusterId_.c_str());
    if (!timerId_ && m_pIAppCore) timerId_ = m_pIAppCore->SetTimer(10, this, true);
    if (!testClient_) {
        testClient_ = m_pIAppCore ? m_pIAppCore->CreateMBClient(kTestClientType, "TPConTestSvc") : nullptr;
        ISession* session = testClient_ ? testClient_->GetSession() : nullptr;
        if (!session) return 1;
        testClient_->AddRef();
        IAppInfo* info = m_pIAppCore->GetAppInfo();
        char version[32] = {};
        clibGetField(info ? info->GetMachineInfo() : "", version, sizeof version, 14, ';');
        session->SetOpt("OpenJobName", "CTAJob_OpenEx");
        session->SetOpt("LazyTimeOut", 3);
        session->SetOpt("PushQueueTag", 1);
        session->SetOpt("ClientInfo", "PhoneTest", "Phone", 37, version, 0, "", "", "", 0);
        session->Init(this, kTestClientType, clusterId_.c_str());
    }
    ISession* session = testClient_->GetSession();
    if (!session) return 1;
    // Set before Connect, so the timer already counts the test as running while the link is being
    // made.
    testing_ = true;
    session->Connect();
    return 0;
}

void CTPConTestSvc::OnTimer(unsigned timerId) {
    // The timer is not stopped after a success; its ticks simply do nothing until Run sets
    // testing_ again.
    if (timerId != timerId_ || !testing_ || !testClient_) return;
    if (ISession* session = testClient_->GetSession()) session->Connect();
}

// Takes one message per call. A job obtained from GetMsg is released at the end, whether or not it
// was a connection event.
void CTPConTestSvc::OnLinkMessage() {
    ISession* session = testClient_ ? testClient_->GetSession() : nullptr;
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    if (!session || !session->GetMsg(&event, &job) || !job) return;
    int jobType = 0;
    job->Get("JobType", &jobType);
    if (jobType == 2 && (event == kConTestConnected || event == kConTestReconnected)) {
        // The notification below carries no client or session argument, so both references are set
        // first.
        SetClientRef(testClient_);
        SetSessionRef(session);
        NotifyLocal("{}", "ConnectOk", "0", 0, kConnectedText, false);
        XLOG(XLOG_INFO, 0, "通知链接成功(%s)", clusterId_.c_str());
        testClient_->SetUserInfo("ClientTPTest", "ClientTPTest", "0001", 999);
        session->CommitLoginSuccess();
        session->SetOpt("SetBestHost");
        // Ends the retries; the client and its session stay for the next Run.
        testing_ = false;
    }
    job->Release();
}

}  // namespace qor::mobile
