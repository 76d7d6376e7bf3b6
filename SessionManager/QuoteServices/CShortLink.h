// CShortLink: an extra quote connection beside the main quote session, opened by the multi-link
// service (CMoreLinkSvc). It owns a session of its own ("XXXXXX_ShortLink_<n>", or
// "ShortLink_Balance" for the link that only asks the server which host to use) and carries one
// quote job at a time: it copies the main session's job onto its own session, sends the copy, and
// when the copy is answered copies the answer back onto the main job and delivers that on the main
// session, as if the main session had answered it.
//
// Every way a copy cannot be answered reaches the main job as 101/20004 with one of "链接退出",
// "短链接连接失败", "状态异常,清理应答", "处理异常,对象析构" or "页面切换,请求撤销".
//
// Ownership: shared (the service's link list and its in-flight map hold it); while a job waits for
// the session's connect, the link holds itself. Threads: session messages arrive on the engine's
// threads, jobs come from the thread that runs the service's send window; the link lock guards the
// job pointers and flags, and jobs are executed and delivered outside it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CMoreLinkSvc;

// The request options of a job copied onto another job: "Target" and "ReqNo" of a redirect,
// "Name" of a named call, then "Body".
void CopyJobRequest(qor::taapi::IJob* from, qor::taapi::IJob* to);
// The answer: the error triple and an empty body when it failed, else its body.
void CopyJobAnswer(qor::taapi::IJob* from, qor::taapi::IJob* to);

class CShortLink : public IMsgNotify, public std::enable_shared_from_this<CShortLink> {
public:
    CShortLink(CMoreLinkSvc* owner, IAppCore* core, std::string name, std::string clusterId, std::string hostId,
               int64_t now);
    ~CShortLink() override;
    CShortLink(const CShortLink&) = delete;
    CShortLink& operator=(const CShortLink&) = delete;

    // Opens the link's session (lazily connected): true when it is (or already was) open.
    bool CreateLink(int index, int lazyTimeOut, bool balance, bool useOpenEx);
    // A copy of the main job on this link's session, or null (the link is then no longer busy).
    qor::taapi::IJob* CreateJobCopy(qor::taapi::IJob* main, int64_t now);
    void SetPendingJob(qor::taapi::IJob* copy, qor::taapi::IJob* main);
    void SendJob(qor::taapi::IJob* copy, qor::taapi::IJob* main);
    // Answers the main job of the pending copy with 101/20004 and the text.
    void SendErrorAns(const char* text);
    void SetBusy(bool busy, int64_t now);
    // Marks the link waiting for its session's connect and starts it.
    void StartConnect();

    // The session's messages (IMsgNotify).
    void Notify() override;
    void OnMessage(int event, qor::taapi::IJob* job);

    ISession* Session() const { return m_pSession; }
    const std::string& Name() const { return m_name; }
    bool Busy();
    bool Sending();
    bool Failed();
    bool ConnectPending();
    int64_t LastUse();
    bool Working();

private:
    void FinishAnswer(qor::taapi::IJob* answered, bool normal);

    CMoreLinkSvc* m_owner;
    IAppCore* m_pCore;
    ISession* m_pSession = nullptr;  // one reference
    std::string m_name, m_clusterId, m_hostId;
    int m_nIndex = 0;
    bool m_bBalance = false;
    bool m_bOpened = false;
    bool m_bConnectPending = false;
    bool m_bSending = false;
    bool m_bBusy = false;
    bool m_bFailed = false;
    int64_t m_tLastUse = 0;
    qor::taapi::IJob* m_pPending = nullptr;  // one reference
    qor::taapi::IJob* m_pMain = nullptr;     // one reference
    std::shared_ptr<CShortLink> m_self;
    std::recursive_mutex m_lock;
};

}  // namespace qor::mobile
