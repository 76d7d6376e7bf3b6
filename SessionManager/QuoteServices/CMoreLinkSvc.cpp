/*
 * Holds back jobs bound for the main quote session and releases them through a send window of
 * limited size, over that session or, when the network is weak or the session is down, over a pool
 * of short links. OnSendBefore queues a job, TrySend moves it into the window, and its answer
 * reaches Bookkeeping, which frees the slot, times the request and calls TrySend again. The
 * measured times switch weak mode, in which requests of the open stock page go first. The
 * recursive m_lock guards queues, maps, counters and mode; jobs are executed after it is released.
 */
#include "SessionManager/QuoteServices/CMoreLinkSvc.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <ctime>
#include <utility>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/CShortLink.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/XMLCore.h"

namespace qor::mobile {

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Milliseconds. A redirect answered within 30 ms still frees its window slot but is left out of
// the average, so it neither raises nor clears weak mode.
constexpr int64_t kCountedUseMs = 30;
// Seconds, compared with the clock's Now(), unlike the millisecond values taken from NowMs().
constexpr int64_t kBalanceSpacing = 600;
// Failed short-link connects since the last successful one: up to 2 the one-second timer may still
// declare the network weak, from 3 on it does not, and the 4th forces normal mode.
constexpr uint32_t kLinkFailuresToNormal = 4, kLinkFailuresWatched = 2;
enum : int { kAnswered = 16, kConnected = 18, kReconnected = 19, kConnectFailed = 20 };

// One time stamp for the process: the balance link reconnects at most every ten minutes.
int64_t g_lastBalanceConnect = 0;

// For these requests ClassifyJob reads the stock from the body and compares it with the open page.
bool IsPageNumber(int reqNo) {
    switch (reqNo) {
    case 4650: case 4651: case 4653: case 4654: case 4655: case 4670: case 4679: case 4680: return true;
    default: return false;
    }
}

// An empty value counts as missing and gives the default.
std::string Section(ILocalCfg* cfg, const char* key, const char* def) {
    char text[1024] = {};
    cfg->GetString("HQ/ShortLink", key, def, text, sizeof text, -1, 0);
    return text[0] ? text : def;
}

// 0 stands for a missing entry, so 0 cannot be configured: ShortLinkMaxConnect=0 gives 15.
int Number(ILocalCfg* cfg, const char* key, int def) {
    const int value = cfg->GetInt("HQ/ShortLink", key, 0, -1, 0);
    return value == 0 ? def : value;
}

}  // namespace

// Short links imply the request limit, so the other methods can test reqLimit alone to know
// whether the service is active. The remaining settings are read only when the limit is on.
CMoreLinkSvc::Config CMoreLinkSvc::ReadConfig(ILocalCfg* system) {
    Config c;
    if (!system) return c;
    c.shortLinks = system->GetInt("HQ", "UseHQShortLink", 0, -1, 0) == 1;
    c.reqLimit = c.shortLinks || system->GetInt("HQ", "UseReqLimit", 0, -1, 0) == 1;
    if (!c.reqLimit) return c;
    c.clusterId = Section(system, "DefClusterID", "1000");
    c.averageUseTime = Number(system, "AverageUseTime", 250);
    c.oneReqMaxUseTime = Number(system, "OneReqMaxUseTime", 350);
    c.shortLinkMaxConnect = Number(system, "ShortLinkMaxConnect", 15);
    c.shortLinkFreeDisCon = Number(system, "ShortLinkFreeDisCon", 5);
    c.delayJobTime = Number(system, "DelayJobTime", 3000);
    c.sendPendingNumMax = static_cast<uint32_t>(Number(system, "SendPendingNumMax", 5));
    c.mainSessionName = Section(system, "HQSessionName", "HQSession");
    const std::string funcs = Section(system, "ShortLinkFuncName", "");
    // Splits at commas and skips empty items: "A.x,,B.*" gives A.x and B.*. Blanks are not trimmed
    // and would become part of a name.
    for (size_t start = 0; start <= funcs.size();) {
        const size_t comma = funcs.find(',', start);
        const std::string item = funcs.substr(start, comma - start);
        if (!item.empty()) c.shortLinkFuncs.insert(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    c.connectTouch = system->GetInt("HQ/ShortLink", "ConnectTouch", 0, -1, 0) == 1;
    return c;
}

IDataService* CMoreLinkSvc::Create(IMBClient* client, IAppCore* core) { return new CMoreLinkSvc(client, core); }

CMoreLinkSvc::CMoreLinkSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "MoreLinkSvc", 2), m_clock(std::move(clock)) {
    m_cfg = ReadConfig(core ? core->GetSystemCfg() : nullptr);
    // Without the limit neither the event hook nor a timer is set up, which is why the destructor
    // returns early on the same test.
    if (!m_cfg.reqLimit) return;
    core->RegisterEventHook(this);
    if (m_cfg.shortLinks) {
        // The balance link is kept apart from m_links, so GetFreeLink never hands it out and
        // CheckLinks never closes it. OnSessionLoginSuccess starts its connection.
        m_balance = std::make_shared<CShortLink>(this, core, "", m_cfg.clusterId, "", m_clock->Now());
        m_balance->CreateLink(0, 0, true, false);
        m_hostId = PickHost();
        m_nFiveSecondTimer = core->SetTimer(5, this, true);
    }
    m_nOneSecondTimer = core->SetTimer(1, this, true);
    // The average starts just under the limit: with 250 each slot holds 240, so the sum has to
    // grow by more than 10 ms per slot before the average alone means a weak network.
    m_ring.fill(m_cfg.averageUseTime - 10);
}

CMoreLinkSvc::~CMoreLinkSvc() {
    if (!m_cfg.reqLimit) return;
    // Comes first, while m_pMain is still held, because cancelled jobs get their error answer
    // through it.
    ClearLastPageReq();
    if (m_pIAppCore) {
        m_pIAppCore->UnRegisterEventHook(this);
        if (m_nOneSecondTimer) m_pIAppCore->KillTimer(m_nOneSecondTimer);
        if (m_nFiveSecondTimer) m_pIAppCore->KillTimer(m_nFiveSecondTimer);
    }
    XLOG(XLOG_INFO, 0, "CMoreLinkSvc ClearLastPageReq");
    std::vector<std::shared_ptr<CShortLink>> links;
    {
        // The links are swapped out so that they are destroyed without m_lock held.
        Guard guard(m_lock);
        links.swap(m_links);
    }
    links.clear();
    m_balance.reset();
    if (m_pMain) m_pMain->Release();
}

const DataServiceInfo* CMoreLinkSvc::GetServiceInfo() { return FindServiceInfo("MoreLinkSvc"); }

// Picks a random host from the first cluster whose ID equals clusterId as text; the XML is read
// with code page 936. The result is empty when the text cannot be parsed, the cluster is absent or
// none of its hosts has a numeric ID.
std::string RandomClusterHost(const std::string& engineCfg, const std::string& clusterId) {
    CXMLCore doc;
    if (engineCfg.empty() || !doc.LoadFromBuffer(engineCfg.c_str(), static_cast<int>(engineCfg.size()), 936)) return "";
    XMLNODE* engine = doc.FindChildNode(doc.GetRootElement(), "TAEngine");
    XMLNODE* group = engine ? doc.FindChildNode(engine, "ClusterGroup") : nullptr;
    auto named = [&](XMLNODE* node, const char* name) {
        const char* nodeName = doc.GetNodeName(node);
        return nodeName && std::strcmp(nodeName, name) == 0;
    };
    for (XMLNODE* cluster = group ? doc.GetFirstChildNode(group) : nullptr; cluster;
         cluster = doc.GetNextSiblingNode(cluster)) {
        const char* id = doc.GetAttribValueByName(cluster, "ID");
        if (!named(cluster, "Cluster") || !id || clusterId != id) continue;
        std::vector<int> hosts;
        for (XMLNODE* host = doc.GetFirstChildNode(cluster); host; host = doc.GetNextSiblingNode(host)) {
            const char* hostId = named(host, "Host") ? doc.GetAttribValueByName(host, "ID") : nullptr;
            // An id that is not a number in range names no host (atoi would make one up).
            if (!hostId || !*hostId) continue;
            int number = 0;
            const char* end = hostId + std::strlen(hostId);
            const auto [at, error] = std::from_chars(hostId, end, number);
            // The whole attribute must be consumed: "12" is taken, while "12a" stops at the letter
            // and is skipped.
            if (error == std::errc() && at == end) hosts.push_back(number);
        }
        if (hosts.empty()) return "";
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        return std::to_string(hosts[static_cast<size_t>(std::rand()) % hosts.size()]);
    }
    return "";
}

// The host given to new short links until the balance link connects and OnTPLinkAns stores the one
// it reports.
std::string CMoreLinkSvc::PickHost() {
    char host[32] = {};
    bool balance = false;
    if (m_pIAppCore->GetClusterHost(m_cfg.clusterId.c_str(), host, sizeof host, &balance) && host[0]) return host;
    // No best host yet: a random host of the cluster in the engine configuration.
    ILocalCfg* taapi = m_pIAppCore->GetTaapiCfg();
    return RandomClusterHost(taapi ? taapi->ToText() : "", m_cfg.clusterId);
}

// ---- keys ----------------------------------------------------------------------------------------------

int CMoreLinkSvc::GetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "WeakNetworkFlag") == 0) {
        auto* flag = va_arg(args, uint8_t*);
        Guard guard(m_lock);
        if (flag) *flag = m_bWeak ? 1 : 0;
        return 0;
    }
    return CDataServiceBase::GetValueV(key, args);
}

int CMoreLinkSvc::SetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    if (k == "OneStockStart") {
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        if (!m_cfg.reqLimit) return 1;
        // Cancels the former page's requests before the new stock is stored, and before m_lock is
        // taken, since this delivers error answers.
        ClearLastPageReq();
        Guard guard(m_lock);
        m_pageCode = code ? code : "";
        m_nPageMarket = market;
        m_tPageStartMs = m_clock->NowMs();
        m_bPageActive = true;
        // The new page starts with an empty window although older requests may still be in
        // m_inFlight. Their late answers go on decrementing the count, which MeasureUseTime stops
        // at 0.
        m_dwSendPendingNum = 0;
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc OneStockStart Code=%s,SetCode=%d", m_pageCode.c_str(), market);
        return 0;
    }
    if (k == "OneStockEnd") {
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        if (!m_cfg.reqLimit) return 1;
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc OneStockEnd Code=%s,SetCode=%d", code ? code : "", market);
        ClearLastPageReq();
        // Closes idle links and drops dead ones now instead of at the next five-second tick.
        CheckLinks();
        Guard guard(m_lock);
        m_bPageActive = false;
        m_tPageStartMs = 0;
        m_pageCode.clear();
        m_nPageMarket = 0;
        return 0;
    }
    if (k == "OID") {
        const char* oid = va_arg(args, const char*);
        Guard guard(m_lock);
        m_oid = oid ? oid : "";
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

bool CMoreLinkSvc::WeakNetwork() {
    Guard guard(m_lock);
    return m_bWeak;
}
uint32_t CMoreLinkSvc::SendPending() {
    Guard guard(m_lock);
    return m_dwSendPendingNum;
}
size_t CMoreLinkSvc::Queued() {
    Guard guard(m_lock);
    return m_priority.size() + m_normal.size();
}
size_t CMoreLinkSvc::Links() {
    Guard guard(m_lock);
    return m_links.size();
}

// The caller gets a reference of its own and must release it; null when no main session is known
// yet.
ISession* CMoreLinkSvc::AcquireMainSession() {
    Guard guard(m_lock);
    if (m_pMain) m_pMain->AddRef();
    return m_pMain;
}

// ---- holding and the send window --------------------------------------------------------------------------

bool CMoreLinkSvc::IsShortLinkFunc(qor::taapi::IJob* job) const {
    // Colons become dots, so the function "A:b" matches a configured "A.b" or the group entry
    // "A.*". Configured names are not converted and therefore need the dot form.
    if (quotejobs::Text(job, "ObjClsName") != "CTAJob_InetTQL") return false;
    std::string name = quotejobs::Text(job, "Name");
    for (char& c : name)
        if (c == ':') c = '.';
    if (m_cfg.shortLinkFuncs.count(name)) return true;
    const size_t dot = name.find('.');
    return dot != std::string::npos && m_cfg.shortLinkFuncs.count(name.substr(0, dot) + ".*");
}

// Returns 1 for a job taken into the queue, to be sent later by TrySend, and 0 for one left alone:
// a link's own copy, a job of another session, a raw job or the user check. Jobs left alone take
// no window slot.
int CMoreLinkSvc::OnSendBefore(ISession* session, EventRecord* event) {
    qor::taapi::IJob* job = event ? event->job : nullptr;
    if (!job || !m_cfg.reqLimit) return 0;
    {
        Guard guard(m_lock);
        // The main session is looked up by name until it is found and then kept with a reference;
        // a later login may replace it in OnSessionLoginSuccess.
        if (!m_pMain && m_pIAppCore && m_pIAppCore->GetSessionManager())
            if ((m_pMain = m_pIAppCore->GetSessionManager()->GetSession(m_cfg.mainSessionName.c_str())))
                m_pMain->AddRef();
        // SendOnShortLink enters its copies in this map before sending them, so they are
        // recognised here and not queued a second time.
        if (m_linkJobs.count(job)) return 0;
        if (!m_pMain || session != m_pMain) return 0;
    }
    const std::string cls = quotejobs::Text(job, "ObjClsName");
    if (cls == "CTAJob_RAW") return 0;
    if (cls == "CTAJob_InetTQL") {
        const std::string name = quotejobs::Text(job, "Name");
        if (strcasecmp(name.c_str(), "ACL:checkuser") == 0 || strcasecmp(name.c_str(), "ACL.checkuser") == 0) return 0;
    }
    QueueJob(job, ClassifyJob(job));
    TrySend();
    return 1;
}

// Reads shared state, so callers hold m_lock. With a delay of 3000, a page opened at 10000 ms has
// priority up to 12999 ms, and only in weak mode.
bool CMoreLinkSvc::InPriorityWindow(int64_t nowMs) const {
    return m_bWeak && m_bPageActive && nowMs - m_tPageStartMs < m_cfg.delayJobTime;
}

// True sends the job to the priority queue. The job is examined without the lock, which is taken
// again at the end to compare with the page as it is then.
bool CMoreLinkSvc::ClassifyJob(qor::taapi::IJob* job) {
    {
        Guard guard(m_lock);
        if (!InPriorityWindow(m_clock->NowMs())) return false;
    }
    if (quotejobs::Text(job, "ObjClsName") != "CTAJob_Redirect") return false;
    const int reqNo = quotejobs::Int(job, "ReqNo");
    // The multi-stock request gets priority without a look at its stocks.
    if (reqNo == hqrec::kReqMultiHQ) return true;
    if (!IsPageNumber(reqNo)) return false;
    const quotejobs::BodyView body = quotejobs::Body(job);
    std::string code;
    int market = 0;
    if (!hqrec::GetReqStockKey(reqNo, body.data, body.length, &code, &market)) return false;
    Guard guard(m_lock);
    return code == m_pageCode && market == m_nPageMarket;
}

// The queue takes a reference, which passes to whoever pops the job. With a window of 5, the 16th
// waiting job exceeds the limit of 15 and everything queued is cancelled, the job just added
// included.
void CMoreLinkSvc::QueueJob(qor::taapi::IJob* job, bool priority) {
    bool overfull;
    {
        Guard guard(m_lock);
        job->Set("AddRef");
        // Of the priority jobs the newest goes first, while normal jobs keep their order of
        // arrival.
        if (priority) m_priority.push_front(job);
        else m_normal.push_back(job);
        overfull = m_priority.size() + m_normal.size() > 3 * size_t(m_cfg.sendPendingNumMax);
    }
    if (overfull) {
        XLOG(XLOG_WARN, 0, "CMoreLinkSvc 积累为发送请求太多,清空一次窗口(%d)", int(Queued()));
        ClearLastPageReq();
    }
}

// Priority jobs always go first. With window set, normal jobs are held back and null is returned
// even if some are waiting; with false both queues can be drained, as ClearLastPageReq needs.
qor::taapi::IJob* CMoreLinkSvc::PopQueuedJob(bool window) {
    Guard guard(m_lock);
    std::deque<qor::taapi::IJob*>* list = !m_priority.empty() ? &m_priority
                                          : window             ? nullptr
                                                               : &m_normal;
    if (!list || list->empty()) return nullptr;
    qor::taapi::IJob* job = list->front();
    list->pop_front();
    return job;
}

// Sends until the window is full or no job may go. Choosing a job and entering it in the window
// happen in one locked step, so two threads cannot both take the last slot; the sending itself
// runs unlocked on the values copied there.
void CMoreLinkSvc::TrySend() {
    for (;;) {
        qor::taapi::IJob* job;
        bool weak, connected;
        int target = 0;
        {
            Guard guard(m_lock);
            if (m_dwSendPendingNum >= m_cfg.sendPendingNumMax) return;
            const int64_t now = m_clock->NowMs();
            job = PopQueuedJob(InPriorityWindow(now));
            if (!job) return;
            const bool redirect = quotejobs::Text(job, "ObjClsName") == "CTAJob_Redirect";
            if (redirect) target = quotejobs::Int(job, "Target");
            weak = m_bWeak;
            connected = m_pMain && m_pMain->IsConnected();
            ++m_dwSendPendingNum;
            // Entered before the job is sent, so that an answer arriving at once on another thread
            // finds the start time and frees the slot.
            m_inFlight[job] = {now, redirect};
            ++m_nAllReq;
            XLOG(XLOG_INFO, 0, "CMoreLinkSvc TrySend:pszClsName=%s,WeakNetwork =%d,IfConnected=%d,Target=%d",
                 quotejobs::Text(job, "ObjClsName").c_str(), weak, connected, target);
            if (redirect && target <= 1 && (weak || !connected)) {
                m_mainLink[job] = m_pMain;
                ++m_nMainLinkCount;
                XLOG(XLOG_INFO, 0,
                     "CMoreLinkSvc 主连接发送请求个数:Count=%d,pJob=%p,pISession=%p,SendPending=%d,AllReqNum=%d,Target=%d",
                     m_nMainLinkCount, static_cast<void*>(job), static_cast<void*>(m_pMain), m_dwSendPendingNum,
                     m_nAllReq, target);
            }
        }
        const bool redirect = quotejobs::Text(job, "ObjClsName") == "CTAJob_Redirect";
        // Target is read for redirects alone and stays 0 for functions, so it excludes only
        // redirects with a target above 1, such as the 3 and 4 of GetHQJobTarget.
        const bool linkable = (redirect || IsShortLinkFunc(job)) && target <= 1;
        // A short link is tried only for a linkable job while the network is weak or the main
        // session is down. SendOnShortLink stands last because it sends when it succeeds; when it
        // returns false the job is executed the ordinary way.
        if (!linkable || (!weak && connected) || !SendOnShortLink(job)) job->Execute();
        // Gives back the reference QueueJob took.
        job->Release();
    }
}

// Sends a copy of the job over a free link. False means nothing was sent and the caller must
// execute the job itself.
bool CMoreLinkSvc::SendOnShortLink(qor::taapi::IJob* job) {
    if (!m_cfg.shortLinks) return false;
    std::shared_ptr<CShortLink> link = GetFreeLink();
    if (!link) return false;
    qor::taapi::IJob* copy = link->CreateJobCopy(job, m_clock->Now());
    if (!copy) return false;
    {
        Guard guard(m_lock);
        // The map keeps the copy alive while it names it: a copy freed under its key would let a
        // later job at the same address pass as a link's own.
        copy->Set("AddRef");
        // If the copy is already in the map, the extra reference is returned, so the map holds
        // exactly one for each entry.
        if (!m_linkJobs.emplace(copy, link).second) copy->Release();
        ++m_nLinkJobCount;
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc 所有短链接发送请求个数 Count=%d,pJob=%p", m_nLinkJobCount,
             static_cast<void*>(copy));
    }
    if (link->Working()) {
        link->Session()->SetOpt("LastExecTime");
        link->SendJob(copy, job);
    } else {
        // The job is stored before the connection starts, so that it is there when the link comes
        // up.
        link->SetPendingJob(copy, job);
        link->StartConnect();
    }
    // Drops the creating reference; from here the map's reference stays until ForgetLinkJob or
    // ClearLastPageReq releases it.
    copy->Release();
    return true;
}

// Prefers the first working link that is not busy, else creates one. The returned link is already
// marked busy.
std::shared_ptr<CShortLink> CMoreLinkSvc::GetFreeLink() {
    Guard guard(m_lock);
    std::shared_ptr<CShortLink> chosen;
    int working = 0;
    for (const auto& link : m_links) {
        if (!link->Session()) {
            XLOG(XLOG_WARN, 0, "CMoreLinkSvc 数据指针错误(ShortLinkPoint=%p)", static_cast<void*>(link.get()));
            return nullptr;
        }
        if (!link->Working()) continue;
        ++working;
        if (!chosen && !link->Busy()) {
            chosen = link;
            XLOG(XLOG_INFO, 0, "CMoreLinkSvc 直接使用已经连接好的连接(Name=%s,ShortLinkPoint=%p)", link->Name().c_str(),
                 static_cast<void*>(link.get()));
        }
    }
    // Links still connecting are not counted. With a maximum of 15, a new link is still created at
    // 15 working ones; at 16 with none free the result is null and the job goes the ordinary way.
    if (working > m_cfg.shortLinkMaxConnect) {
        if (!chosen) {
            XLOG(XLOG_WARN, 0, "CMoreLinkSvc 并发链接太多,使用主连接(%d)", working);
            return nullptr;
        }
    } else if (!chosen) {
        chosen = std::make_shared<CShortLink>(this, m_pIAppCore, m_oid, m_cfg.clusterId, m_hostId, m_clock->Now());
        chosen->CreateLink(static_cast<int>(m_nLinkCounter++), m_cfg.shortLinkFreeDisCon, false, m_cfg.connectTouch);
        m_links.push_back(chosen);
    }
    // Marked under the same lock as the search, so two threads cannot be given the same link.
    chosen->SetBusy(true, m_clock->Now());
    return chosen;
}

// ---- answers and the measured network ------------------------------------------------------------------

int CMoreLinkSvc::OnJobAnswer(ISession*, EventRecord* event) {
    if (event && event->job && m_cfg.reqLimit) Bookkeeping(event->job);
    return 0;
}

// Ends a job's stay in the service. m_inFlight and m_mainLink are keyed by the original job and
// m_linkJobs by the link's copy, so a lookup that finds nothing is normal. The slot is freed
// before TrySend, which can then fill it.
void CMoreLinkSvc::Bookkeeping(qor::taapi::IJob* job) {
    MeasureUseTime(job);
    TrySend();
    {
        Guard guard(m_lock);
        if (m_mainLink.erase(job)) {
            XLOG(XLOG_INFO, 0, "CMoreLinkSvc 主连接接收请求个数:Count=%d,pJob=%p,pISession=%p", m_nMainLinkCount,
                 static_cast<void*>(job), static_cast<void*>(m_pMain));
        }
    }
    ForgetLinkJob(job);  // the link is let go of here, after the lock
}

std::shared_ptr<CShortLink> CMoreLinkSvc::ForgetLinkJob(qor::taapi::IJob* copy) {
    std::shared_ptr<CShortLink> link;
    {
        Guard guard(m_lock);
        auto found = m_linkJobs.find(copy);
        if (found == m_linkJobs.end()) return nullptr;
        // The link is moved out so that, if this was its last reference, it is not destroyed under
        // m_lock.
        link = std::move(found->second);
        m_linkJobs.erase(found);
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc 短链接接受请求个数 Count=%d,pJob=%p", m_nLinkJobCount, static_cast<void*>(copy));
    }
    copy->Release();  // the map's reference; whoever passed the copy still holds one
    return link;
}

// Frees the job's window slot and, for a redirect, updates the average and the mode. A job not in
// m_inFlight is ignored, so a second report of the same answer cannot free another slot.
void CMoreLinkSvc::MeasureUseTime(qor::taapi::IJob* job) {
    int publish = -1;
    {
        Guard guard(m_lock);
        auto found = m_inFlight.find(job);
        if (found == m_inFlight.end()) return;
        const InFlight sent = found->second;
        m_inFlight.erase(found);
        // The test keeps the unsigned count from wrapping, since OneStockStart sets it to 0 while
        // requests are under way.
        if (m_dwSendPendingNum > 0) --m_dwSendPendingNum;
        const int64_t use = m_clock->NowMs() - sent.sentMs;
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc 连接窗口控制个数 m_dwSendPendingNum=%d,pIJob=%p,ObjClsName=%s,WeakNetwork=%d,UseTime=%d",
             m_dwSendPendingNum, static_cast<void*>(job), sent.redirect ? "CTAJob_Redirect" : "", m_bWeak, int(use));
        if (!sent.redirect || use <= kCountedUseMs) return;
        // Overwrites the oldest time, so the average covers the last m_ring.size() counted
        // requests.
        m_ring[m_nRingIndex++ % m_ring.size()] = use;
        int64_t sum = 0;
        for (int64_t t : m_ring) sum += t;
        const int64_t average = sum / int64_t(m_ring.size());
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc 业务耗时(%d),平均耗时(%d),m_dwAverageUseTime=%d,m_dwOneReqMaxUseTime=%d,bWeakNetwork=%d",
             int(use), int(average), m_cfg.averageUseTime, m_cfg.oneReqMaxUseTime, m_bWeak);
        // Either sign is enough for weak mode: with the defaults, one answer of 400 ms exceeds 350
        // whatever the average. Returning to normal takes an average of at most 250 and a last
        // answer of at most 350.
        if (average > m_cfg.averageUseTime || use > m_cfg.oneReqMaxUseTime) {
            if (!m_bWeak) {
                XLOG(XLOG_WARN, 0, "CMoreLinkSvc 切换到弱网络模式(%d)", int(average));
                publish = 1;
            }
            m_bWeak = true;
        } else if (m_bWeak) {
            XLOG(XLOG_INFO, 0, "CMoreLinkSvc 恢复网络连接模式(%d)", int(average));
            m_bWeak = false;
            publish = 0;
        }
    }
    // Published after the lock is released, and only when the mode has changed.
    if (publish >= 0) Publish(publish == 1);
}

void CMoreLinkSvc::Publish(bool weak) {
    if (ILocalCfg* memory = m_pIAppCore ? m_pIAppCore->GetMemCacheCfg() : nullptr)
        memory->SetInt("Network", "WeakNetwork", weak ? 1 : 0, -1, 0);
}

void CMoreLinkSvc::OnTimer(unsigned timerId) {
    if (timerId == m_nFiveSecondTimer) return CheckLinks();
    if (timerId != m_nOneSecondTimer) return;
    bool switched = false;
    {
        Guard guard(m_lock);
        const int64_t now = m_clock->NowMs();
        // Catches requests that get no answer and so never reach MeasureUseTime. With the default
        // of 350, a redirect waiting more than 700 ms switches to weak mode, unless more than 2
        // link connects have failed.
        for (const auto& [job, sent] : m_inFlight) {
            const int64_t use = now - sent.sentMs;
            const bool slow = !switched && sent.redirect && use > 2 * int64_t(m_cfg.oneReqMaxUseTime) &&
                              m_dwShortLinkErrorCount <= kLinkFailuresWatched;
            XLOG(slow ? XLOG_WARN : XLOG_INFO, 0, "CMoreLinkSvc 定时器监控弱网络情况 UseTime=%d, pIJob=%p", int(use),
                 static_cast<void*>(job));
            if (slow) switched = m_bWeak = true;
        }
    }
    if (switched) Publish(true);
    // Also sends the normal jobs held back by the priority window once it has run out, even if no
    // answer arrives to trigger it.
    TrySend();
}

// ---- links -----------------------------------------------------------------------------------------------

void CMoreLinkSvc::CheckLinks() {
    // Links are collected under the lock and closed or destroyed after it, with these vectors
    // keeping them alive meanwhile.
    std::vector<std::shared_ptr<CShortLink>> toClose, removed;
    {
        Guard guard(m_lock);
        const int64_t now = m_clock->Now();
        for (auto it = m_links.begin(); it != m_links.end();) {
            const auto& link = *it;
            ISession* session = link->Session();
            XLOG(XLOG_INFO, 0,
                 "CMoreLinkSvc 定时清理是链接状态 StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p,Connect=%d,SendPengding=%d,ConnectPending=%d",
                 link->Name().c_str(), static_cast<void*>(link.get()), static_cast<void*>(session),
                 session && session->IsConnected(), link->Sending(), link->ConnectPending());
            const bool connected = session && session->IsConnected();
            // Idle means 5 times the setting: with ShortLinkFreeDisCon at 5, a connected link
            // unused for more than 25 seconds is closed.
            if (connected && !link->Sending() && now - link->LastUse() > 5 * int64_t(m_cfg.shortLinkFreeDisCon))
                toClose.push_back(link);
            // A link that is not connected but has never logged in is kept, as it may still be
            // connecting.
            if (!session || link->Failed() || session->IsExiting() || (!connected && session->HasLoggedIn())) {
                XLOG(XLOG_INFO, 0, "CMoreLinkSvc 删除连接 ShortLinkPoint=%p,SissionPoint=%p", static_cast<void*>(link.get()),
                     static_cast<void*>(session));
                // Copied before the erase, because link refers to the element being erased.
                removed.push_back(link);
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
    }
    removed.clear();  // their sessions end with them
    for (const auto& link : toClose) {
        XLOG(XLOG_INFO, 0, "CMoreLinkSvc 断开当前界面未完成的连接 StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p",
             link->Name().c_str(), static_cast<void*>(link.get()), static_cast<void*>(link->Session()));
        if (link->Session()) link->Session()->Exit(1);
    }
}

// Called by a short link with one of the event codes above. A successful connect updates the host
// and the failure count; an answer or a failed connect with a job also ends that job through
// Bookkeeping.
void CMoreLinkSvc::OnTPLinkAns(CShortLink* link, int event, qor::taapi::IJob* job) {
    ISession* session = link ? link->Session() : nullptr;
    XLOG(XLOG_INFO, 0, "CMoreLinkSvc OnTPLinkAns 连接 StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p,JobPending=%p",
         link ? link->Name().c_str() : "", static_cast<void*>(link), static_cast<void*>(session), static_cast<void*>(job));
    if (event == kConnected || event == kReconnected) {
        Guard guard(m_lock);
        if (session && session->GetSessionName() && std::strcmp(session->GetSessionName(), "ShortLink_Balance") == 0) {
            char host[32] = {}, cluster[32] = {};
            session->GetOpt("HostID", host, int(sizeof host));
            session->GetOpt("ClusterID", cluster, int(sizeof cluster));
            XLOG(XLOG_INFO, 0, "CMoreLinkSvc 获取均衡链接的均衡信息(szHostID=%s,ClusterID=%s)", host, cluster);
            // Used for links created from now on; existing ones keep their host.
            m_hostId = host;
        }
        m_dwShortLinkErrorCount = 0;
        return;
    }
    if (event == kConnectFailed) {
        bool publish = false;
        {
            Guard guard(m_lock);
            const bool mainConnected = m_pMain && m_pMain->IsConnected();
            // A link that had connected before and fails to reconnect is not counted.
            if (mainConnected && session && !session->IsConnectedOnce()) {
                // Counted only while the main session is connected, when failures speak against
                // the short links and not the network. The count is not reset here, so each
                // further failure forces normal mode again until a link connects.
                if (++m_dwShortLinkErrorCount >= kLinkFailuresToNormal) {
                    XLOG(XLOG_NOTICE, 0, "CMoreLinkSvc 强制切换网络模式(m_dwShortLinkErrorCount =%d,SessionPoint=%p)",
                         m_dwShortLinkErrorCount, static_cast<void*>(session));
                    m_bWeak = false;
                    // The old slow times are wiped; otherwise the next counted answer could bring
                    // weak mode back through the average.
                    m_ring.fill(0);
                    publish = true;
                }
            }
        }
        if (publish) Publish(false);
    }
    // A failed connect must also end its pending job, or the job would keep its entry in
    // m_linkJobs.
    if ((event == kAnswered || event == kConnectFailed) && job) Bookkeeping(job);
}

int CMoreLinkSvc::OnSessionLoginSuccess(ISession* session) {
    std::shared_ptr<CShortLink> balance;
    {
        Guard guard(m_lock);
        if (!quotejobs::IsSessionNamed(session, "HQSession")) return 0;
        if (session != m_pMain) {
            // The new session is referenced before the old one is released, and the pointer is
            // changed under the lock OnSendBefore compares it with.
            session->AddRef();
            if (m_pMain) m_pMain->Release();
            m_pMain = session;
        }
        const int64_t now = m_clock->Now();
        if (m_balance && now - g_lastBalanceConnect > kBalanceSpacing) {
            // The time is stored when the attempt starts, so a failed connect also has to wait out
            // the 600 seconds.
            g_lastBalanceConnect = now;
            balance = m_balance;
        }
    }
    // Started outside the lock on a copied pointer, which keeps the link alive for the call.
    if (balance) balance->StartConnect();
    return 0;
}

// Cancels the unsent jobs of both queues and the jobs given to short links. Requests already sent
// on the main session are left to finish.
void CMoreLinkSvc::ClearLastPageReq() {
    ISession* main = AcquireMainSession();
    while (qor::taapi::IJob* job = PopQueuedJob(false)) {
        XLOG(XLOG_WARN, 0, "CMoreLinkSvc 清理未发送缓存Job=%p", static_cast<void*>(job));
        // Without a main session the job is dropped with no answer to its caller.
        if (main) quotejobs::DeliverError(main, job, 101, 20001, "请求撤销!");
        job->Release();
    }
    if (main) main->Release();
    std::map<qor::taapi::IJob*, std::shared_ptr<CShortLink>> inFlight;
    {
        Guard guard(m_lock);
        // With the map emptied first, a link that reports back during the loop finds no entry in
        // ForgetLinkJob, so the map's reference is released once, below.
        inFlight.swap(m_linkJobs);
    }
    for (auto& [copy, link] : inFlight) {
        XLOG(XLOG_WARN, 0, "CMoreLinkSvc 清理已发送待接收缓存 pShortLinPtr=%p", static_cast<void*>(link.get()));
        // Read before the error answer, so that the decision to close the session rests on the
        // state before it.
        const bool sending = link->Sending();
        link->SendErrorAns("页面切换,请求撤销");
        if (link->Session() && link->Session()->IsConnected() && sending) link->Session()->Exit(1);
        copy->Release();
    }
}

}  // namespace qor::mobile
