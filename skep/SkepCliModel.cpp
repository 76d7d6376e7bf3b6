#include "skep/SkepCliModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "clib/Interlocked.h"
#include "clib/THeapList.h"
#include "clib/clibTime.h"
#include "skep/DirectIo.h"
#include "skep/SkepClient.h"
#include "skep/SockErrors.h"

namespace {

constexpr const char* kHeapTrans = "skep-transaction";
constexpr const char* kHeapMsg = "skep-msg";
constexpr const char* kHeapMessage = "skep-message";
constexpr const char* kHeapSignal = "skep-signal";
constexpr int kFirstBufferClass = 1;

char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* p = new char[n + 1];
    std::memcpy(p, text, n + 1);
    return p;
}

// The model's in-flight records and active peers are lists threaded through their members
// (`prev`, `next`), so joining or leaving one costs no allocation; the caller holds the list's lock.
template <class T>
void PushFront(T*& head, T* node, T* T::*prev, T* T::*next) {
    node->*prev = nullptr;
    node->*next = head;
    if (head) head->*prev = node;
    head = node;
}

template <class T>
void Unlink(T*& head, T* node, T* T::*prev, T* T::*next) {
    if (node->*prev) {
        (node->*prev)->*next = node->*next;
    } else {
        head = node->*next;
    }
    if (node->*next) (node->*next)->*prev = node->*prev;
    node->*prev = node->*next = nullptr;
}

}  // namespace

namespace {

BOOL SslErrorText(int code, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "SSLError=%d", code);
    return TRUE;
}

BOOL SslMissingText(int, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", kSslNotSupported);
    return TRUE;
}

// Message number of a SKEP error code.
int SkepErrorMessage(int code) {
    if (code >= 0 && code <= 22) return 20261 + code;
    switch (code) {
    case 23: return 20285;
    case 24: return 20284;
    case 25: return 20286;
    case 26: return 20287;
    case 27: return 20289;
    case 28: return 20290;
    default: return 20291;
    }
}

}  // namespace

CSkepCliModel::CSkepCliModel(ISysRSManager* rsm, int, int workers)
    : m_pRSM(rsm),
      m_nWorkers(workers < 1 ? 1 : workers),
      m_timer(1, "通讯心跳线程(SKEP)"),
      m_pSslProvider(std::make_unique<CSSLProviderAPI>()) {
    m_pSslProvider->AttachCore(this);
    m_pSslProvider->AttachSPI(this);
    RegisterErrorText(1000, 2000, &SslErrorText);
    RegisterErrorText(2000, 3000, &SslMissingText);
}

void CSkepCliModel::RegisterErrorText(int firstCode, int endCode, PFN_SKEP_ERROR_TEXT function) {
    std::lock_guard lock(m_lock);
    for (auto it = m_errorRanges.begin(); it != m_errorRanges.end(); ++it) {
        if (it->first != firstCode || it->end != endCode) continue;
        if (function) {
            it->function = function;
        } else {
            m_errorRanges.erase(it);
        }
        return;
    }
    if (function) m_errorRanges.push_back({firstCode, endCode, function});
}

char* CSkepCliModel::GetErrorText(int errType, int code, const char* text, char* buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    buffer[0] = '\0';
    if (text) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s(%d,%d)", text, errType, code);
        return buffer;
    }
    if (errType == SKEP_ERRT_SYSTEM) {
        std::snprintf(buffer, static_cast<size_t>(size), "<SYS:%d>", code);
    } else if (errType == SKEP_ERRT_SKEP) {
        PFN_SKEP_ERROR_TEXT function = nullptr;
        int first = 0;
        {
            std::lock_guard lock(m_lock);
            for (const auto& r : m_errorRanges) {
                if (code >= r.first && code < r.end) {
                    function = r.function;
                    first = r.first;
                    break;
                }
            }
        }
        if (!function || !function(code - first, buffer, size)) {
            LoadTransportMessage(SkepErrorMessage(code), buffer, size);
            if (!buffer[0]) std::snprintf(buffer, static_cast<size_t>(size), "<SKEP:%d>", code);
        }
    }
    return buffer;
}

CSkepCliModel::~CSkepCliModel() {
    Cleanup();
    m_pSslProvider->AttachSPI(nullptr);
}

void CSkepCliModel::AddRef() { InterlockedIncrement(&m_nRef); }

namespace {
// The model whose timer or IO worker runs on this thread, if any.
thread_local const CSkepCliModel* t_runningModel = nullptr;

// Deletes the models whose last reference went on one of their own threads, one after another on
// a thread of its own that the process joins as it ends: a detached thread could still be in a
// model's destructor (its sockets, files and threads half gone) when the process ended.
class ModelReleaser {
public:
    static ModelReleaser& Instance() {
        static ModelReleaser releaser;
        return releaser;
    }
    ModelReleaser() = default;
    ModelReleaser(const ModelReleaser&) = delete;
    ModelReleaser& operator=(const ModelReleaser&) = delete;
    ~ModelReleaser() {
        {
            std::lock_guard lock(m_lock);
            m_bEnding = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void Hand(CSkepCliModel* model) {
        {
            std::lock_guard lock(m_lock);
            m_models.push_back(model);
            if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

private:
    void Run() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bEnding || !m_models.empty(); });
            if (m_models.empty()) return;
            CSkepCliModel* model = m_models.front();
            m_models.pop_front();
            lock.unlock();
            model->CSkepCliModel::Shutdown(0);
            delete model;
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<CSkepCliModel*> m_models;
    bool m_bEnding = false;
    std::thread m_thread;
};
}  // namespace

void CSkepCliModel::Release() {
    if (InterlockedDecrement(&m_nRef) != 0) return;
    // The last reference can go on one of the model's own threads, when its timer or an IO worker
    // held a peer for a moment and the peer held the last reference to the model. That thread
    // still runs the model's code after this call, and the destructor stops and waits for it:
    // the model is deleted from another thread instead, once its threads have ended (a derived
    // model's destructor runs before the base's stops them, and the timer would call into the
    // part already destroyed).
    if (t_runningModel == this) {
        ModelReleaser::Instance().Hand(this);
        return;
    }
    delete this;
}

// ---------------------------------------------------------------------------------------------
// Start and stop

BOOL CSkepCliModel::Startup(char* errorText, int size) {
    if (errorText && size > 0) errorText[0] = '\0';
    DestroyHeaps();
    m_heapTrans = m_pRSM->CreateHeapList(kHeapTrans, 0, 0, 64, sizeof(SKEPTRANS), -1);
    m_heapMsg = m_pRSM->CreateHeapList(kHeapMsg, 0, 0, 64, sizeof(SKEPMSG), -1);
    m_heapMessage = m_pRSM->CreateHeapList(kHeapMessage, 0, 0, 64, sizeof(SKEPTRANS), -1);
    m_heapSignal = m_pRSM->CreateHeapList(kHeapSignal, 0, 0, 64, sizeof(SKEPTRANS), -1);
    {
        std::lock_guard lock(m_spareLock);
        m_bSpareOpen = m_heapTrans && m_heapMsg;
    }

    const int portCount = m_bPerWorkerPorts ? m_nWorkers : 1;
    m_lists = std::vector<PortLists>(static_cast<size_t>(portCount));
    for (int i = 0; i < portCount; i++) {
        DWORD err = 0;
        CIocpInst* port = CreateIocpInst(this, nullptr, m_bPerWorkerPorts ? 512 : 10240, TRUE, &err);
        if (!port) {
            if (errorText && size > 0) {
                char text[256];
                LoadTransportMessage(MSG_SKEP_PORT_FAILED, text, sizeof(text));
                std::snprintf(errorText, static_cast<size_t>(size), "%s(%u)", text, err);
            }
            Cleanup();
            return FALSE;
        }
        m_ports.push_back(port);
        m_lists[static_cast<size_t>(i)].port = port;
    }
    {
        std::lock_guard lock(m_lock);
        m_pActivePeers = nullptr;
        m_nActivePeers = 0;
    }
    {
        std::lock_guard lock(m_inFlightLock);
        m_pInFlight = nullptr;
        m_nInFlight = 0;
    }
    m_nRunningIo = m_nWorkers;
    for (int i = 0; i < m_nWorkers; i++) {
        auto w = std::make_unique<Worker>();
        w->model = this;
        w->index = i;
        // The record is in place before the thread runs: the thread reads it.
        w->thread = m_pRSM->RegisterThread(6, "通讯线程(SKEP)", this);
        if (!w->thread || !m_pRSM->StartThread(w->thread, &CSkepCliModel::IoThreadProc, w.get())) {
            w->thread.reset();
            m_nRunningIo--;
        }
        m_workers.push_back(std::move(w));
    }
    if (m_bTimer && !m_timer.Start(m_pRSM, &CSkepCliModel::TimerThreadProc, this)) {
        if (errorText && size > 0) {
            char text[256];
            LoadTransportMessage(MSG_SKEP_TIMER_FAILED, text, sizeof(text));
            std::snprintf(errorText, static_cast<size_t>(size), "%s(0)", text);
        }
        Cleanup();
        return FALSE;
    }
    return TRUE;
}

BOOL CSkepCliModel::Shutdown(int seconds) {
    if (m_nRunningIo > 0) {
        for (auto& w : m_workers) {
            if (!w->thread) continue;
            PostQueuedCompletionStatus(m_ports[static_cast<size_t>(w->index) % m_ports.size()], 0, 0, nullptr, nullptr);
        }
        auto start = std::chrono::steady_clock::now();
        bool told = false;
        while (m_nRunningIo > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nRunningIo > 0 ? 5 : 0));
            if (!told && seconds != 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
                OnShutdownTimeout();
                told = true;
            }
        }
    }
    m_nRunningIo = 0;
    for (auto& w : m_workers) {
        if (w->thread) m_pRSM->CloseThread(w->thread, -1);
        w->thread.reset();
    }
    m_workers.clear();
    BOOL ok = TRUE;
    if (m_timer.IsRunning() && !m_timer.Stop(m_pRSM, seconds > 0 ? seconds : 5)) {
        OnShutdownTimeout();
        ok = FALSE;
    }
    return ok;
}

void CSkepCliModel::Cleanup() {
    Shutdown(0);
    std::vector<CSkepPeer*> peers = CollectPeers(false);
    for (CSkepPeer* p : peers) p->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
    // Everything still due reaches its caller on this thread.
    for (CSkepPeer* p : peers) {
        for (;;) {
            SKEPTRANS* t;
            {
                std::lock_guard lock(p->m_lock);
                t = p->TakeDone();
            }
            if (!t) break;
            t->llDeliver = clibGetTimeMillisCoarse();
            if (!t->bDiscard) {
                if (t->nStatus == SKEP_ST_PENDING) SetTransError(t, SKEP_ST_ABORTED, SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr);
                InterlockedDecrement(&p->m_nBusy);
                CSkepCaller* caller = t->pCaller ? t->pCaller : p;
                caller->AddRef();
                caller->OnTransaction(nullptr, p, t);
                caller->Release();
            }
            ReleaseBinding(t);
        }
    }
    for (auto& lists : m_lists) {
        for (;;) {
            CSkepJob* job = nullptr;
            {
                std::lock_guard lock(m_lock);
                if (!lists.timed.empty()) {
                    job = lists.timed.front();
                    lists.timed.pop_front();
                    job->m_bTimed = false;
                } else if (!lists.finish.empty()) {
                    job = lists.finish.front();
                    lists.finish.pop_front();
                }
            }
            if (!job) break;
            job->OnAbort();
            job->Finish();
            job->Release();
        }
        RunSignalList(lists, TRUE);
    }
    // Drain what the ports still hold, then release every record still in flight.
    for (CIocpInst* port : m_ports) {
        for (size_t i = 0, n = InFlightCount() + 1; i < n; i++) {
            DWORD bytes;
            ULONG_PTR key;
            IOCP_OVERLAPPED* ov = nullptr;
            BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &ov, 10, nullptr);
            if (!ok && !ov) break;
            if (ov) UnsetInFlight(reinterpret_cast<SKEPTRANS*>(ov));
        }
    }
    for (CIocpInst* port : m_ports) CloseIocpInst(port);
    m_ports.clear();
    for (;;) {
        SKEPTRANS* t = nullptr;
        {
            std::lock_guard lock(m_inFlightLock);
            if (!m_pInFlight) break;
            t = m_pInFlight;
        }
        UnsetInFlight(t);
    }
    std::vector<CSkepClient*> clients;
    {
        std::lock_guard lock(m_lock);
        for (auto& [c, n] : m_clients) {
            c->AddRef();
            clients.push_back(c);
        }
    }
    for (CSkepClient* c : clients) {
        c->DetachPeer();
        c->Release();
    }
    if (m_pCompletionQueue) m_pCompletionQueue->Clear();
    ReleasePeers(peers);
    m_lists.clear();
    DestroyHeaps();
}

void CSkepCliModel::DestroyHeaps() {
    FreeSpares();
    std::lock_guard lock(m_lock);
    for (THeapList** h : {&m_heapTrans, &m_heapMsg, &m_heapMessage, &m_heapSignal}) {
        if (*h) m_pRSM->DestroyHeapList(*h);
        *h = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Threads

namespace {
// The socket completion an IO worker is handling on this thread: its port and peer. A delivery that
// peer asks for meanwhile is this thread's to run once the handler has let go of the peer's lock,
// with no packet through the port and nobody woken for it.
struct Dispatching {
    CIocpInst* port = nullptr;
    CSkepPeer* peer = nullptr;
    bool deliveryOwed = false;
};
thread_local Dispatching t_dispatch;
}  // namespace

DWORD CSkepCliModel::IoThreadProc(void* param) {
    auto* w = static_cast<Worker*>(param);
    t_runningModel = w->model;
    w->model->IoThread(w);
    t_runningModel = nullptr;
    return 0;
}

void CSkepCliModel::IoThread(Worker* worker) {
    CThdCtx ctx(m_pRSM, worker->thread.get(), this);
    m_pRSM->ThreadBegin(ctx);
    const size_t index = static_cast<size_t>(worker->index) % m_ports.size();
    CIocpInst* port = m_ports[index];
    PortLists& lists = m_lists[index];
    const int wait = m_bPerWorkerPorts ? 1000 : 3000;
    auto lastSweep = std::chrono::steady_clock::now();
    for (;;) {
        m_pRSM->ThreadIdle(ctx);
        DWORD bytes = 0, error = 0;
        ULONG_PTR key = 0;
        IOCP_OVERLAPPED* ov = nullptr;
        BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &ov, wait, &error);
        if (ok && !ov) break;  // quit packet
        if (m_bPerWorkerPorts && std::chrono::steady_clock::now() - lastSweep > std::chrono::milliseconds(1000)) {
            lastSweep = std::chrono::steady_clock::now();
            SweepJobTimeouts(static_cast<int>(index));
        }
        if (!ov) {
            if (error == SOCKERR_PORT_TIMEOUT) {
                m_pRSM->ThreadIdleOnTimeout(ctx);
            } else {
                m_pRSM->ThreadReportError(ctx, static_cast<int>(error));
                OnPortError(error);
            }
            continue;
        }
        m_pRSM->ThreadBusy(ctx, 0, "<SkepSvc.IO>");
        auto* trans = reinterpret_cast<SKEPTRANS*>(ov);
        // The record leaves the in-flight list before it is handled, so the handler may start
        // the record's next operation at once.
        CSkepPeer* peer = nullptr;
        const bool taken = TakeInFlight(trans, &peer);
        switch (trans->nEvent) {
        case SKEP_EVT_JOBFINISH:
            RunFinishList(lists);
            break;
        case SKEP_EVT_SIGNAL:
            RunSignalList(lists, FALSE);
            break;
        case SKEP_EVT_DELIVER:
            Deliver(&ctx, peer);
            break;
        default:
            // Peer IO runs no callbacks and returns here at once: the delivery it asks for is run
            // right after, on this thread, with neither lock held.
            t_dispatch = {port, peer, false};
            SKEPTRANS* first = Dispatch(&ctx, peer, trans, ok, bytes, error);
            if (t_dispatch.deliveryOwed) {
                t_dispatch = {};  // what the callbacks ask for goes through the port as before
                Deliver(&ctx, peer, first);
            }
            t_dispatch = {};
            break;
        }
        if (taken) {
            FreeTransaction(trans);
            if (peer) peer->Release();
        }
    }
    m_nRunningIo--;
    m_pRSM->ThreadEnd(ctx);
}

SKEPTRANS* CSkepCliModel::Dispatch(CThdCtx*, CSkepPeer* peer, SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error) {
    if (!peer) return nullptr;
    std::lock_guard lock(peer->m_lock);
    if (trans->bClosing) return nullptr;
    HandleCompletion(peer, trans, ok, bytes, error);
    // The delivery the handler asked of this thread starts with the lock still held.
    return t_dispatch.deliveryOwed ? peer->TakeDone() : nullptr;
}

void CSkepCliModel::HandleCompletion(CSkepPeer* peer, SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error) {
    const int ev = trans->nEvent;
    if (ev == SKEP_EVT_CONNECT) {
        peer->OnConnectDone(trans, ok, error);
    } else if (ev == SKEP_EVT_ACCEPT) {
        peer->OnAcceptDone(trans, ok, error);
    } else if (ev >= SKEP_FIRST_PROXYEVT && ev <= SKEP_LAST_PROXYEVT) {
        peer->OnProxyStep(trans, ok, bytes, error);
    } else if (ev == SKEP_EVT_SEND) {
        if (ok) m_dwBytesSent += bytes;
        peer->OnSendDone(trans, ok, bytes, error);
    } else if (ev == SKEP_EVT_RECV) {
        if (ok) m_dwBytesRecv += bytes;
        peer->OnRecvDone(trans, ok, bytes, error);
    }
}

void CSkepCliModel::Deliver(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* first) {
    if (!peer) return;
    std::unique_lock lock(peer->m_lock, std::defer_lock);
    if (!first) lock.lock();
    for (;;) {
        SKEPTRANS* t = first ? first : peer->TakeDone();
        first = nullptr;
        if (!t) break;
        if (lock.owns_lock()) lock.unlock();
        t->llDeliver = clibGetTimeMillisCoarse();
        if (!t->bDiscard) {
            if (t->nStatus == SKEP_ST_PENDING) t->nStatus = SKEP_ST_DELIVERED;
            InterlockedDecrement(&peer->m_nBusy);
            CSkepCaller* caller = t->pCaller ? t->pCaller : peer;
            caller->AddRef();
            caller->OnTransaction(ctx, peer, t);
            caller->Release();
        }
        ReleaseBinding(t);
        lock.lock();
    }
}

void CSkepCliModel::RunFinishList(PortLists& lists) {
    for (;;) {
        CSkepJob* job;
        {
            std::lock_guard lock(m_lock);
            if (lists.finish.empty()) return;
            job = lists.finish.front();
            lists.finish.pop_front();
        }
        job->Finish();
        job->Release();
    }
}

void CSkepCliModel::RunSignalList(PortLists& lists, BOOL cancelled) {
    for (;;) {
        SKEPTRANS* msg;
        {
            std::lock_guard lock(m_lock);
            if (lists.signals.empty()) return;
            msg = lists.signals.front();
            lists.signals.pop_front();
        }
        CSkepJob* job = msg->pJob;
        msg->llDeliver = clibGetTimeMillisCoarse();
        job->AddRef();
        job->OnSignal(cancelled, msg->nSignal, msg->param1, msg->param2);
        job->Release();
        msg->pJob = nullptr;
        job->Release();  // the record's reference
        FreeTransaction(msg);
    }
}

DWORD CSkepCliModel::TimerThreadProc(const CLiteThread::Self& self, void* param) {
    t_runningModel = static_cast<CSkepCliModel*>(param);
    static_cast<CSkepCliModel*>(param)->TimerThread(self);
    t_runningModel = nullptr;
    return 0;
}

void CSkepCliModel::TimerThread(const CLiteThread::Self& self) {
    CThdCtx ctx(m_pRSM, nullptr, this);
    const int period = std::max(m_nHeartbeatFactor * 10, 1);
    const auto tickLength = std::chrono::milliseconds(m_nTickMs);
    const bool everyTick = WantsEveryTick();
    // Ticks are numbered from 1; the heartbeat and the peer checks both fall on the first.
    auto heartbeatDue = [period](long tick) { return (tick - 1) % period == 0; };
    auto peerCheckDue = [](long tick) { return (tick - 1) % 10 == 0; };
    auto lastSweep = std::chrono::steady_clock::now();
    long tick = 0;
    long next = 1;
    // An idle model sleeps through the ticks that have nothing to do (all of them but one a
    // second, unless the model's own tick hook asks for each); the work keeps its tick.
    while (!self.WaitStop(static_cast<int>((next - tick) * m_nTickMs))) {
        tick = next;
        const auto now = std::chrono::steady_clock::now();
        if (heartbeatDue(tick)) OnHeartBeatTimer(&ctx);
        if (!m_bPerWorkerPorts && now - lastSweep > 10 * tickLength) {
            lastSweep = now;
            SweepJobTimeouts(0);
        }
        OnTimerTick(&ctx);
        if (peerCheckDue(tick)) CheckPeerTimeouts();
        next = tick + 1;
        if (everyTick) continue;
        // The sweep falls due on the first tick more than ten ticks after the last one.
        const auto sweepAt = lastSweep + 10 * tickLength;
        while (!heartbeatDue(next) && !peerCheckDue(next) &&
               (m_bPerWorkerPorts || now + (next - tick) * tickLength <= sweepAt))
            ++next;
    }
    self.SignalExit();
}

std::vector<CSkepPeer*> CSkepCliModel::CollectPeers(bool connectedOnly) {
    std::vector<CSkepPeer*> peers;
    std::lock_guard lock(m_lock);
    for (CSkepPeer* p = m_pActivePeers; p; p = p->m_pActiveNext) {
        if (connectedOnly && p->m_nState != SKEP_PEER_CONNECTED) continue;
        p->AddRef();
        peers.push_back(p);
    }
    return peers;
}

void CSkepCliModel::ReleasePeers(std::vector<CSkepPeer*>& peers) {
    for (CSkepPeer* p : peers) p->Release();
    peers.clear();
}

void CSkepCliModel::OnHeartBeatTimer(CThdCtx* ctx) {
    auto peers = CollectPeers(true);
    for (CSkepPeer* p : peers) p->OnHeartBeatTimer(ctx);
    ReleasePeers(peers);
}

void CSkepCliModel::CheckPeerTimeouts() {
    if (!m_bPeerTimeouts) return;
    auto peers = CollectPeers(true);
    INT64 now = clibGetTimeMillis();
    for (CSkepPeer* p : peers) p->CheckTimeouts(now);
    ReleasePeers(peers);
}

void CSkepCliModel::SweepJobTimeouts(int port) {
    if (port < 0 || static_cast<size_t>(port) >= m_lists.size()) return;
    std::vector<CSkepJob*> expired;
    const INT64 now = clibGetTimeMillis();
    const INT64 limit = now - m_nJobTimeout;
    {
        std::lock_guard lock(m_lock);
        auto& timed = m_lists[static_cast<size_t>(port)].timed;
        for (auto it = timed.begin(); it != timed.end();) {
            CSkepJob* job = *it;
            const int own = job->GetJobTimeoutMs();
            if (job->m_llTimed < limit || (own > 0 && job->m_llTimed < now - own)) {
                it = timed.erase(it);
                job->m_bTimed = false;
                expired.push_back(job);
            } else {
                ++it;
            }
        }
    }
    for (CSkepJob* job : expired) {
        job->OnTimeout();
        job->Release();
    }
}

void CSkepCliModel::OnJobFinished(CSkepJob* job) {
    if (m_pCompletionQueue) m_pCompletionQueue->PostQueuedCompletionJob(job);
}

void* CSkepCliModel::CreateSSLSession(const char*, const char*, uint16_t, int, const SslConnOption*,
                                      const SslConnString*, const SslConnFlags*, BOOL* sslError, char* text, int size) {
    if (sslError) *sslError = FALSE;
    m_pSslProvider->GetLastErrorText(text, size);
    return nullptr;
}

void CSkepCliModel::ReleaseSSLSession(void*) {}

// ---------------------------------------------------------------------------------------------
// Records

THeapList* CSkepCliModel::HeapFor(int kind) {
    if (kind == SKEP_KIND_JOBMSG) return m_heapMessage;
    if (kind == SKEP_KIND_PACKET) return m_heapSignal;
    return m_heapTrans;
}

SKEPTRANS* CSkepCliModel::TakeSpareRequest() {
    SKEPTRANS* t;
    {
        std::lock_guard lock(m_spareLock);
        t = m_pSpare;
        if (!t) return nullptr;
        m_pSpare = reinterpret_cast<SKEPTRANS*>(t->pReq->pNext);
        m_nSpare--;
    }
    SKEPMSG* req = t->pReq;
    SKEPMSG* ans = t->pAns;
    new (t) SKEPTRANS{};
    for (SKEPMSG* m : {req, ans}) {
        new (m) SKEPMSG{};
        m->dwFragment = SKEP_FINAL_FRAGMENT;
    }
    t->pReq = req;
    t->pAns = ans;
    return t;
}

bool CSkepCliModel::KeepSpareRequest(SKEPTRANS* t) {
    if (t->nKind != SKEP_KIND_REQUEST || !t->pReq || t->pReq->pNext || !t->pAns || t->pAns->pNext) return false;
    // Once in the store the record is the next request's: what it still owns leaves it first.
    TRSBuffer buffers[2] = {t->pReq->buf, t->pAns->buf};
    char* text = t->pszErrText;
    {
        std::lock_guard lock(m_spareLock);
        if (!m_bSpareOpen || m_nSpare >= kSpareRequests) return false;
        t->pReq->buf = t->pAns->buf = TRSBuffer();
        t->pszErrText = nullptr;
        for (TRSBuffer& b : buffers) {
            if (b.pBuffer && b.nClass == kFirstBufferClass && m_nSpareBuffers < kSpareBuffers) {
                m_spareBuffers[m_nSpareBuffers++] = b;
                b = TRSBuffer();
            }
        }
        t->pReq->pNext = reinterpret_cast<SKEPMSG*>(m_pSpare);
        m_pSpare = t;
        m_nSpare++;
    }
    for (TRSBuffer& b : buffers) {
        if (b.pBuffer) m_pRSM->FreeBuffer(b);
    }
    delete[] text;
    return true;
}

void CSkepCliModel::ReleaseMsgBuffer(TRSBuffer& buf) {
    if (!buf.pBuffer) return;
    if (buf.nClass == kFirstBufferClass) {
        std::lock_guard lock(m_spareLock);
        if (m_bSpareOpen && m_nSpareBuffers < kSpareBuffers) {
            m_spareBuffers[m_nSpareBuffers++] = buf;
            buf = TRSBuffer();
            return;
        }
    }
    m_pRSM->FreeBuffer(buf);
}

void CSkepCliModel::FreeSpares() {
    SKEPTRANS* t;
    TRSBuffer buffers[kSpareBuffers];
    int count;
    {
        std::lock_guard lock(m_spareLock);
        m_bSpareOpen = false;
        t = m_pSpare;
        m_pSpare = nullptr;
        m_nSpare = 0;
        count = m_nSpareBuffers;
        for (int i = 0; i < count; i++) buffers[i] = m_spareBuffers[i];
        m_nSpareBuffers = 0;
    }
    for (int i = 0; i < count; i++) m_pRSM->FreeBuffer(buffers[i]);
    while (t) {
        SKEPTRANS* next = reinterpret_cast<SKEPTRANS*>(t->pReq->pNext);
        t->pReq->pNext = nullptr;
        FreeMsgChain(t->pReq);
        FreeMsgChain(t->pAns);
        t->~SKEPTRANS();
        if (m_heapTrans) m_heapTrans->Free(t);
        t = next;
    }
}

SKEPTRANS* CSkepCliModel::AllocTransaction(DWORD connNo, int kind, int user) {
    THeapList* heap = HeapFor(kind);
    if (!heap) return nullptr;
    SKEPTRANS* t = kind == SKEP_KIND_REQUEST ? TakeSpareRequest() : nullptr;
    if (!t) {
        void* mem = heap->Alloc();
        if (!mem) return nullptr;
        t = new (mem) SKEPTRANS{};
    }
    t->nKind = kind;
    t->nUser = user;
    // Nothing measures from the creation or the delivery time, so they take the coarse clock;
    // the bind time, which transaction time-outs count from, keeps the precise one.
    t->llCreate = clibGetTimeMillisCoarse();
    t->nRef = 1;
    t->dwConnNo = connNo;
    if (kind != SKEP_KIND_PACKET && kind != SKEP_KIND_RECVBUF) t->dwTransId = NextTransId();
    bool ok = true;
    switch (kind) {
    case SKEP_KIND_CONNECT:
    case SKEP_KIND_LISTEN:
        ok = (t->pReq = AllocMsg(true)) && (t->pAns = AllocMsg(true));
        break;
    case SKEP_KIND_RECVBUF:
        ok = (t->pAns = AllocMsg(true)) != nullptr;
        break;
    case SKEP_KIND_REQUEST:
        ok = (t->pReq || (t->pReq = AllocMsg(false))) && (t->pAns || (t->pAns = AllocMsg(false)));
        break;
    case SKEP_KIND_RAWSEND:
        ok = (t->pReq = AllocMsg(false)) != nullptr;
        break;
    case SKEP_KIND_UNSOLICITED:
        ok = (t->pAns = AllocMsg(false)) != nullptr;
        break;
    default:
        break;
    }
    if (!ok) {
        FreeTransaction(t);
        return nullptr;
    }
    return t;
}

void CSkepCliModel::AddRefTransaction(SKEPTRANS* trans) { InterlockedIncrement(&trans->nRef); }

void CSkepCliModel::FreeTransaction(SKEPTRANS* t) {
    if (!t || InterlockedDecrement(&t->nRef) != 0) return;
    if (KeepSpareRequest(t)) return;
    FreeMsgChain(t->pReq);
    FreeMsgChain(t->pAns);
    delete[] t->pszErrText;
    THeapList* heap = HeapFor(t->nKind);
    t->~SKEPTRANS();
    if (heap) heap->Free(t);
}

void CSkepCliModel::BindTransaction(SKEPTRANS* t, CSkepPeer* peer, CSkepCaller* caller) {
    if (InterlockedIncrement(&t->nBinding) != 1) return;
    if (caller) caller->AddRef();
    peer->AddRef();
    t->pCaller = caller;
    t->pPeer = peer;
    t->llBind = clibGetTimeMillis();
    // A connected peer keeps its session record bound, so a call moves the count between one and
    // two: only a move from or to none changes the list and takes the model lock. A binding made
    // while another thread's first is still on its way to the list waits for it here, so the peer
    // is listed once this returns.
    if (peer->m_nActive.fetch_add(1) == 0 || !peer->m_bActiveLinked.load()) SyncActiveLink(peer);
}

void CSkepCliModel::SyncActiveLink(CSkepPeer* peer) {
    // Moves from and to none may race (a binding made on one thread while the last goes on
    // another); each is followed by this, which reads the count under the lock, so the last to run
    // sees the final count and the list ends up matching it.
    std::lock_guard lock(m_lock);
    const bool active = peer->m_nActive.load() > 0;
    if (active == peer->m_bActiveLinked.load()) return;
    if (active) {
        PushFront(m_pActivePeers, peer, &CSkepPeer::m_pActivePrev, &CSkepPeer::m_pActiveNext);
        m_nActivePeers++;
        peer->m_bActiveLinked.store(true);
        return;
    }
    // A binding that finds the peer listed takes no lock, so the mark goes before the count is
    // read again: a binding made meanwhile either shows in that count, and the peer stays, or
    // finds the mark gone and waits here to list it once more.
    peer->m_bActiveLinked.store(false);
    if (peer->m_nActive.load() > 0) {
        peer->m_bActiveLinked.store(true);
        return;
    }
    Unlink(m_pActivePeers, peer, &CSkepPeer::m_pActivePrev, &CSkepPeer::m_pActiveNext);
    m_nActivePeers--;
}

void CSkepCliModel::ReleaseBinding(SKEPTRANS* t) {
    if (InterlockedDecrement(&t->nBinding) == 0) {
        CSkepCaller* caller = t->pCaller;
        CSkepPeer* peer = t->pPeer;
        t->pCaller = nullptr;
        t->pPeer = nullptr;
        FreeTransaction(t);
        if (peer) {
            if (peer->m_nActive.fetch_sub(1) == 1) SyncActiveLink(peer);
            peer->Release();
        }
        if (caller) caller->Release();
        return;
    }
    FreeTransaction(t);
}

void CSkepCliModel::LinkInFlightLocked(SKEPTRANS* t) {
    PushFront(m_pInFlight, t, &SKEPTRANS::pInFlightPrev, &SKEPTRANS::pInFlightNext);
    m_nInFlight++;
}

void CSkepCliModel::UnlinkInFlightLocked(SKEPTRANS* t) {
    Unlink(m_pInFlight, t, &SKEPTRANS::pInFlightPrev, &SKEPTRANS::pInFlightNext);
    m_nInFlight--;
}

void CSkepCliModel::SetInFlight(CSkepPeer* peer, SKEPTRANS* t) {
    AddRefTransaction(t);
    if (peer) peer->AddRef();
    CSkepPeer* old = nullptr;
    bool again = false;
    {
        std::lock_guard lock(m_inFlightLock);
        t->bClosing = 0;
        if (t->bInFlight) {
            // Handed to a port again before it came back: it stays one entry with one hold.
            again = true;
            old = t->pInFlightPeer;
        } else {
            LinkInFlightLocked(t);
            t->bInFlight = 1;
        }
        t->pInFlightPeer = peer;
    }
    if (again) {
        FreeTransaction(t);
        if (old) old->Release();
    }
}

bool CSkepCliModel::TakeInFlight(SKEPTRANS* t, CSkepPeer** peer) {
    std::lock_guard lock(m_inFlightLock);
    *peer = nullptr;
    if (!t->bInFlight) return false;
    UnlinkInFlightLocked(t);
    t->bInFlight = 0;
    *peer = t->pInFlightPeer;
    t->pInFlightPeer = nullptr;
    return true;
}

void CSkepCliModel::UnsetInFlight(SKEPTRANS* t) {
    CSkepPeer* peer;
    {
        std::lock_guard lock(m_inFlightLock);
        if (!t->bInFlight) return;
        UnlinkInFlightLocked(t);
        t->bInFlight = 0;
        peer = t->pInFlightPeer;
        t->pInFlightPeer = nullptr;
    }
    FreeTransaction(t);
    if (peer) peer->Release();
}

BOOL CSkepCliModel::RequestDelivery(CSkepPeer* peer) {
    // An IO worker handling this peer's socket runs: the lists stay until the workers have ended.
    if (peer == t_dispatch.peer && t_dispatch.port && ListsOf(peer->m_dwLinkId).port == t_dispatch.port) {
        t_dispatch.deliveryOwed = true;
        return TRUE;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_lists.empty()) return FALSE;  // cleaning up: the clean-up delivers on its own thread
    }
    PortLists& lists = ListsOf(peer->m_dwLinkId);
    PostPacket(peer, lists, SKEP_EVT_DELIVER);
    return TRUE;
}

void CSkepCliModel::PostPacket(CSkepPeer* peer, PortLists& lists, int event) {
    SKEPTRANS* packet = AllocTransaction(0, SKEP_KIND_PACKET, 0);
    if (!packet || !lists.port) {
        FreeTransaction(packet);
        return;  // the next packet for the same list, or the clean-up, does the work
    }
    packet->nEvent = event;
    SetInFlight(peer, packet);
    // The header is rewritten by the post; the event lives in the record beside it.
    const BOOL posted = lists.port == t_dispatch.port
                            ? PostQueuedCompletionStatusToSelf(lists.port, 0, 0, &packet->ov, nullptr)
                            : PostQueuedCompletionStatus(lists.port, 0, 0, &packet->ov, nullptr);
    if (!posted) UnsetInFlight(packet);
    FreeTransaction(packet);
}

SKEPMSG* CSkepCliModel::AllocMsg(bool withBuffer) {
    if (!m_heapMsg) return nullptr;
    void* mem = m_heapMsg->Alloc();
    if (!mem) return nullptr;
    auto* m = new (mem) SKEPMSG{};
    m->dwFragment = SKEP_FINAL_FRAGMENT;
    if (withBuffer) {
        m->buf.pBuffer = m_pRSM->AllocBuffer(kFirstBufferClass, &m->buf.nCapacity);
        if (!m->buf.pBuffer) {
            m_heapMsg->Free(m);
            return nullptr;
        }
        m->buf.nClass = kFirstBufferClass;
    }
    return m;
}

void CSkepCliModel::FreeMsgChain(SKEPMSG* chain) {
    while (chain) {
        SKEPMSG* next = chain->pNext;
        ReleaseMsgBuffer(chain->buf);
        if (m_heapMsg) m_heapMsg->Free(chain);
        chain = next;
    }
}

BOOL CSkepCliModel::GrowMsgBuffer(SKEPMSG* msg, int size, int keep) {
    if (msg->buf.pBuffer && msg->buf.nCapacity >= size) return TRUE;
    if (!msg->buf.pBuffer) {
        std::lock_guard lock(m_spareLock);
        if (m_nSpareBuffers > 0 && m_spareBuffers[m_nSpareBuffers - 1].nCapacity >= size) {
            msg->buf = m_spareBuffers[--m_nSpareBuffers];
            return TRUE;
        }
    }
    return m_pRSM->GrowBuffer(msg->buf, size, keep);
}

BOOL CSkepCliModel::FitMsgBuffer(SKEPMSG* msg, int length) { return m_pRSM->FitBuffer(msg->buf, length); }

void CSkepCliModel::AppendMsg(SKEPMSG** chain, SKEPMSG* msg) {
    while (*chain) chain = &(*chain)->pNext;
    *chain = msg;
}

void CSkepCliModel::SetTransError(SKEPTRANS* t, int status, int errType, int code, const char* text) {
    t->nStatus = status;
    t->nErrType = errType;
    t->nErrCode = code;
    delete[] t->pszErrText;
    t->pszErrText = CopyText(text);
}

// ---------------------------------------------------------------------------------------------
// Jobs, clients, counters

CSkepCliModel::PortLists& CSkepCliModel::ListsOf(DWORD linkId) {
    return m_lists[linkId % m_lists.size()];
}

CIocpInst* CSkepCliModel::PortOf(DWORD linkId) {
    return m_ports.empty() ? nullptr : m_ports[linkId % m_ports.size()];
}

void CSkepCliModel::RegisterTimed(CSkepJob* job) {
    std::lock_guard lock(m_lock);
    if (job->m_bTimed || m_lists.empty()) return;
    auto& timed = ListsOf(job->m_dwLinkId).timed;
    job->AddRef();
    job->m_llTimed = clibGetTimeMillis();
    job->m_timedPos = timed.insert(timed.end(), job);
    job->m_bTimed = true;
}

BOOL CSkepCliModel::PostJobMessage(CSkepJob* job, int code, uintptr_t param1, uintptr_t param2) {
    SKEPTRANS* msg = AllocTransaction(0, SKEP_KIND_JOBMSG, 0);
    if (!msg) return FALSE;
    msg->nSignal = code;
    msg->param1 = param1;
    msg->param2 = param2;
    msg->nBinding = 1;
    job->AddRef();
    msg->pJob = job;
    // A job message waits on no time-out: its job's own stamp is taken at RegisterTimed.
    msg->llBind = msg->llCreate;
    {
        std::lock_guard lock(m_lock);
        if (m_lists.empty()) {
            job->Release();
            FreeTransaction(msg);
            return FALSE;
        }
        ListsOf(job->m_dwLinkId).signals.push_back(msg);
    }
    PostPacket(nullptr, ListsOf(job->m_dwLinkId), SKEP_EVT_SIGNAL);
    return TRUE;
}

void CSkepCliModel::PostJobFinish(CSkepJob* job) {
    std::unique_lock lock(m_lock);
    if (m_lists.empty()) {
        lock.unlock();
        job->Finish();  // no IO thread will come: finish on the completing thread
        return;
    }
    PortLists& lists = ListsOf(job->m_dwLinkId);
    job->AddRef();
    lists.finish.push_back(job);
    if (job->m_bTimed) {
        lists.timed.erase(job->m_timedPos);
        job->m_bTimed = false;
        job->Release();
    }
    PostPacket(nullptr, lists, SKEP_EVT_JOBFINISH);
}

void CSkepCliModel::RegisterClient(CSkepClient* client, int count) {
    std::lock_guard lock(m_lock);
    auto it = m_clients.find(client);
    if (count >= 1) {
        if (it == m_clients.end()) {
            client->AddRef();
            m_clients.emplace(client, count);
        } else {
            it->second = count;
        }
    } else if (it != m_clients.end()) {
        m_clients.erase(it);
        client->Release();
    }
}

size_t CSkepCliModel::ClientCount() {
    std::lock_guard lock(m_lock);
    return m_clients.size();
}

DWORD CSkepCliModel::NextConnNo() {
    DWORD n = ++m_dwConnCounter;
    return n ? n : ++m_dwConnCounter;
}

DWORD CSkepCliModel::NextTransId() {
    DWORD n = ++m_dwTransCounter;
    return n ? n : ++m_dwTransCounter;
}

size_t CSkepCliModel::ActivePeerCount() {
    std::lock_guard lock(m_lock);
    return m_nActivePeers;
}

size_t CSkepCliModel::InFlightCount() {
    std::lock_guard lock(m_lock);
    return m_nInFlight;
}
