/*
 * Downloads byte ranges one after another on a single worker thread. AddTask queues a range and
 * Startup brings up the socket model and the worker; Run takes the oldest task, lets Exchange send
 * the request and collect header and body, and hands the outcome to Notify. The queue, the socket
 * map and the last error share m_lock, which is released during the network exchange so that Stop
 * and AddTask need not wait for it. The notify pointer has its own lock, which the destructor
 * takes first.
 */
#include "SessionManager/Upgrade/CHttpDownFile.h"

#include <algorithm>
#include <cstring>

#include "SessionManager/Upgrade/HttpRangeHead.h"
#include "clib/XLog.h"
#include "skep/PlexSock.h"

namespace qor::mobile {

namespace {

constexpr int kThreadType = 5;
constexpr int kPollMs = 50;
constexpr int kSlowBrokerPauseMs = 150;
constexpr size_t kHeaderRoom = 1024;
constexpr int kHeaderReads = 3;
constexpr int kHeaderReadMinimum = 10;
constexpr size_t kMaxHost = 255;
constexpr size_t kMaxPath = 259;

std::string Failed(const char* what) { return std::string("通信失败-->") + what; }

}  // namespace

CHttpDownFile::CHttpDownFile(CDownNotify* notify, ISysRSManager* rsm, int brokerId)
    : m_pNotify(notify), m_pRSM(rsm), m_nBrokerId(brokerId), m_worker(kThreadType, "DownFile") {}

// The order matters: callbacks are cut off first, then the worker is told to stop and its sockets
// are shut, and the wait for its end comes last, with m_lock released.
CHttpDownFile::~CHttpDownFile() {
    {
        std::lock_guard<std::mutex> notifying(m_notifyLock);
        m_pNotify = nullptr;
    }
    std::map<std::string, SockPtr> sockets;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        XLOG(XLOG_INFO, 0, "析构HTTP下载类,开始退出");
        m_worker.SignalStop();
        if (m_model) m_model->StopThreads();
        m_bStopped = true;
        // The sockets move into a local map that lives past the wait below, so none is freed while
        // an exchange may still be using it.
        sockets.swap(m_sockets);
        for (auto& [host, sock] : sockets) {
            XLOG(XLOG_INFO, 0, "析构HTTP下载类,关闭socket链接");
            sock->Shutdown();
        }
    }
    // Startup makes the model before it starts the worker, so without a model there is no thread
    // to wait for.
    if (m_model) {
        XLOG(XLOG_INFO, 0, "析构HTTP下载类,等待线程退出");
        // The wait happens outside m_lock because a finishing worker takes that lock in Fail and
        // DropSocket. On the worker itself there is no wait, since a thread cannot wait for its
        // own end.
        const bool ended = !m_worker.IsRunning() || std::this_thread::get_id() == m_workerId.load() ||
                           m_worker.Stop(m_pRSM, 1);
        XLOG(XLOG_INFO, 0, "析构HTTP下载类,线程等待完成");
        if (ended) {
            sockets.clear();
            m_model->Shutdown();
        } else {
            // A worker that did not end in time may still be inside a socket call: its socket and
            // the model it runs on are left to it rather than freed under it.
            for (auto& entry : sockets) new SockPtr(entry.second);
            (void)m_model.release();
        }
    }
}

uint32_t CHttpDownFile::AddTask(const char* host, const char* path, uint32_t start, uint32_t length) {
    if (length == 0) return 0;
    uint32_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        DownTask task;
        task.id = id = m_nNextTaskId++;
        task.host = std::string(host ? host : "").substr(0, kMaxHost);
        task.path = std::string(path ? path : "").substr(0, kMaxPath);
        task.start = start;
        task.length = length;
        m_tasks.push_back(std::move(task));
    }
    // m_lock must be free here, as Startup may wait for an old worker that still needs it. The id
    // is returned even if Startup fails; LastCode is then -1 and the task stays queued.
    Startup();
    return id;
}

void CHttpDownFile::Startup() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_model && !m_bStopped) return;
    }
    // AddTask may be called from inside a notification, on the worker itself. That thread cannot
    // wait for its own end, so after a Stop it clears m_bStopped and Run's loop carries on.
    const bool onWorker = std::this_thread::get_id() == m_workerId.load();
    // A worker left from before a Stop must have ended before a new one starts.
    if (!onWorker && m_worker.IsRunning()) m_worker.Stop(m_pRSM, 1);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Tested again because the lock was free during the wait and another call may have completed
    // the start.
    if (m_model && !m_bStopped) return;
    m_bStopped = false;
    if (!m_model) m_model = std::make_unique<CPlexSockModel>(m_pRSM, 1);
    if (!m_pRSM || !m_model->Startup()) {
        m_nLastCode = -1;
        m_strLastError = "Startup 失败";
        m_bStopped = true;
        return;
    }
    if (!onWorker) m_worker.Start(m_pRSM, &CHttpDownFile::Dojob, this);
}

// The worker holds a shared pointer of its own, so clearing the map does not free a socket in use.
// The thread is not waited for here: it leaves at its next look at m_bStopped, and Startup waits
// for it before starting another.
void CHttpDownFile::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [host, sock] : m_sockets) sock->Shutdown();
    m_sockets.clear();
    if (m_model) m_model->Shutdown();
    m_bStopped = true;
}

size_t CHttpDownFile::QueuedCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_tasks.size();
}

int CHttpDownFile::LastCode() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nLastCode;
}

std::string CHttpDownFile::LastError() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_strLastError;
}

DWORD CHttpDownFile::Dojob(const CLiteThread::Self& self, void* param) {
    auto* down = static_cast<CHttpDownFile*>(param);
    down->m_workerId = std::this_thread::get_id();
    down->Run(self);
    XLOG(XLOG_INFO, 0, "线程接到信号开始退出");
    XLOG(XLOG_INFO, 0, "Dojob退出设置信号量");
    // Cleared before SignalExit because the object is not touched after that call: whoever waited
    // for the thread may go on to destroy it.
    down->m_workerId = std::thread::id();
    self.SignalExit();
    XLOG(XLOG_INFO, 0, "Dojob线程退出完成");
    return 0;
}

void CHttpDownFile::Run(const CLiteThread::Self& self) {
    if (self.WaitStop(kPollMs)) return;
    while (!m_bStopped) {
        DownTask task;
        SockPtr sock;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (!m_tasks.empty() && m_model) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                // The key is the host text with its port, so "h" and "h:8080" get separate
                // sockets.
                SockPtr& slot = m_sockets[task.host];
                if (!slot) slot = std::make_shared<CPlexSock>(m_model.get(), 0, FALSE);
                sock = slot;
                m_nLastCode = 0;
                m_strLastError.clear();
            }
        }
        if (sock) {
            const std::string request = http_range::BuildRequest(task.host, task.path, task.start, task.length);
            std::vector<char> buffer;
            size_t headerSize = 0;
            const int code = Exchange(*sock, task, request, buffer, headerSize);
            if (code != 0) {
                // Bytes left of a failed answer must never be read as the next answer's header.
                DropSocket(task.host, sock);
                // An exchange cut short by Stop ends without a notification.
                if (!m_bStopped) {
                    const std::string text = LastError();
                    Notify(task, code, "", 0, text.data(), static_cast<int>(text.size()));
                }
            } else {
                if (m_nBrokerId == kSlowBroker && self.WaitStop(kSlowBrokerPauseMs)) break;
                const std::string_view header(buffer.data(), headerSize - 1);
                const http_range::RangeHead head = http_range::ReadHead(header);
                {
                    std::lock_guard<std::recursive_mutex> guard(m_lock);
                    if (m_nLastCode == 0) m_nLastCode = head.status;
                }
                // The closed socket stays in the map; the next Exchange for this host finds it
                // unconnected and connects it again.
                if (head.closes) sock->Close();
                // The body pointer leads into this pass's buffer, so the receiver must copy
                // whatever it wants to keep.
                if (!m_bStopped)
                    Notify(task, head.status, head.entityTag.c_str(), static_cast<int>(head.total),
                           buffer.data() + headerSize, static_cast<int>(buffer.size() - headerSize));
            }
        }
        if (self.WaitStop(kPollMs)) break;
    }
}

void CHttpDownFile::Notify(const DownTask& task, int code, const char* tag, int total, const void* data, int length) {
    std::lock_guard<std::mutex> notifying(m_notifyLock);
    if (m_pNotify) m_pNotify->RangeNotify(task.id, task.path.c_str(), code, tag, total, data, length);
}

void CHttpDownFile::DropSocket(const std::string& host, const SockPtr& sock) {
    sock->Close();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Stop may have emptied the map during the exchange, so the entry goes only if it still holds
    // this very socket.
    auto found = m_sockets.find(host);
    if (found != m_sockets.end() && found->second == sock) m_sockets.erase(found);
}

int CHttpDownFile::Fail(int code, std::string text) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nLastCode = code;
    m_strLastError = std::move(text);
    return code;
}

int CHttpDownFile::Exchange(IPlexSock& sock, const DownTask& task, const std::string& request,
                            std::vector<char>& buffer, size_t& headerSize) {
    if (!sock.IsConnected()) {
        const uint16_t port = http_range::HostPort(task.host);
        const std::string name = http_range::HostName(task.host);
        if (port == 0 || name.empty() || sock.Connect(name.c_str(), port) < 0) return Fail(-2, "连接无效!!");
    }
    const int sent = sock.Send(request.data(), static_cast<int>(request.size()));
    if (sent < 1) return Fail(sent, Failed("发送失败!!!"));

    // The header: at most three reads into a buffer sized for the range and a header.
    const size_t capacity = static_cast<size_t>(task.length) + kHeaderRoom;
    buffer.assign(capacity + 1, '\0');
    size_t received = 0;
    headerSize = 0;
    for (int read = 0; read < kHeaderReads && headerSize == 0; ++read) {
        if (received >= capacity) return Fail(-2, Failed("接受缓冲区溢出!!!"));
        const int room = static_cast<int>(capacity - received);
        const int got = sock.Recv(buffer.data() + received, std::min(kHeaderReadMinimum, room), room);
        if (got < 1) return Fail(-1, Failed("接受失败!!!"));
        received += static_cast<size_t>(got);
        // The search covers everything received so far, so a header end split between two reads is
        // still found.
        headerSize = http_range::HeaderEnd(std::string_view(buffer.data(), received));
    }
    if (headerSize == 0) return Fail(-2, Failed("数据包过大!!!"));

    const http_range::RangeHead head = http_range::ReadHead(std::string_view(buffer.data(), headerSize));
    if (!head.hasLength) return Fail(-2, Failed("数据包格式错误!!!") + "(包内没有Content-Length字段)");
    // The sum is made in 64 bits and cannot wrap. A range of 1000 bytes accepts a Content-Length
    // of up to 66536.
    if (head.contentLength > static_cast<uint64_t>(task.length) + kLengthSlack) {
        char text[128];
        std::snprintf(text, sizeof text, "(Content-Length=%llu,Range=%u)",
                      static_cast<unsigned long long>(head.contentLength), task.length);
        return Fail(-2, Failed("数据包过大!!!") + text);
    }
    const size_t expected = headerSize + static_cast<size_t>(head.contentLength);
    // With a header of 200 bytes, a Content-Length of 1000 and 700 bytes received, expected is
    // 1200 and one further read must bring exactly the missing 500.
    if (received < expected) {
        buffer.resize(expected + 1, '\0');
        const int missing = static_cast<int>(expected - received);
        const int got = sock.Recv(buffer.data() + received, missing, missing);
        if (got != missing) {
            char text[160];
            std::snprintf(text, sizeof text, "(HeaderSize=%d,DataLength=%d,ReceiveBufLen=%d)",
                          static_cast<int>(headerSize), static_cast<int>(head.contentLength),
                          static_cast<int>(received));
            return Fail(-1, Failed("接受失败") + text);
        }
    } else if (received > expected) {
        // More than the server announced: the stream no longer lines up with the answers, so the
        // connection is not used again.
        XLOG(XLOG_WARN, 0, "下载应答超出Content-Length(Host=%s,多余=%d)", task.host.c_str(),
             static_cast<int>(received - expected));
        sock.Close();
    }
    // Run takes the body length from the buffer's size, so spare room and surplus bytes have to be
    // cut off here.
    buffer.resize(expected);
    return 0;
}

}  // namespace qor::mobile
