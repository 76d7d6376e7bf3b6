// CHttpDownFile: fetches byte ranges of files from plain HTTP hosts for the upgrade service. The
// caller queues one range at a time (host, path, start, length); the worker thread "DownFile"
// sends an HTTP/1.1 GET with a Range header over a socket of its own per host (kept open while
// the host keeps the connection), reads the answer and hands status, entity tag, total size and
// body to the caller's CDownNotify. It knows nothing of files or resuming: the caller decides
// which range comes next, also from inside its notification.
//
// Threads: AddTask, Stop and the destructor run on the caller's thread; the exchange and every
// RangeNotify on the worker. The queue and the socket map are guarded by one recursive lock; the
// notify pointer by a lock of its own, held while the worker notifies, so the destructor never
// returns while a notification is running.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clib/CLiteThread.h"

class CPlexSockModel;
class IPlexSock;
class ISysRSManager;

namespace qor::mobile {

// The downloader's result interface. On success code is the HTTP status, entityTag the "ETag"
// (or "Last-Modified") value, total the file's whole size and data the body. On failure code is
// negative (or the send result), entityTag "", total 0 and data the error text (not terminated).
class CDownNotify {
public:
    virtual ~CDownNotify() = default;
    virtual void RangeNotify(uint32_t taskId, const char* path, int code, const char* entityTag, int total,
                             const void* data, int length) = 0;
};

class CHttpDownFile {
public:
    // A Content-Length above the range asked for plus this much is refused before anything is
    // allocated for it.
    static constexpr uint32_t kLengthSlack = 64 * 1024;
    // The hosts' broker whose servers need a pause after every exchange.
    static constexpr int kSlowBroker = 55;

    struct DownTask {
        uint32_t id = 0;
        std::string host;  // "name" or "name:port", at most 255 bytes
        std::string path;  // sent as it is after "GET ", at most 259 bytes
        uint32_t start = 0;
        uint32_t length = 0;
    };

    CHttpDownFile(CDownNotify* notify, ISysRSManager* rsm, int brokerId);
    virtual ~CHttpDownFile();
    CHttpDownFile(const CHttpDownFile&) = delete;
    CHttpDownFile& operator=(const CHttpDownFile&) = delete;

    // Queues the range and starts the worker; the task id. A length of 0 asks for nothing: 0 is
    // returned and nothing is queued.
    uint32_t AddTask(const char* host, const char* path, uint32_t start, uint32_t length);
    // Closes every socket and shuts the socket model down; queued tasks stay for the next AddTask.
    void Stop();
    bool IsStopped() const { return m_bStopped.load(); }
    size_t QueuedCount();
    int LastCode();
    std::string LastError();

private:
    using SockPtr = std::shared_ptr<IPlexSock>;

    void Startup();
    static DWORD Dojob(const CLiteThread::Self& self, void* param);
    void Run(const CLiteThread::Self& self);
    // One exchange on the socket: 0 with buffer holding exactly header and body, or the failure
    // code with the error text set.
    int Exchange(IPlexSock& sock, const DownTask& task, const std::string& request, std::vector<char>& buffer,
                 size_t& headerSize);
    int Fail(int code, std::string text);
    void DropSocket(const std::string& host, const SockPtr& sock);
    void Notify(const DownTask& task, int code, const char* tag, int total, const void* data, int length);

    std::mutex m_notifyLock;
    CDownNotify* m_pNotify;
    ISysRSManager* m_pRSM;
    const int m_nBrokerId;
    uint32_t m_nNextTaskId = 1;

    std::recursive_mutex m_lock;
    std::deque<DownTask> m_tasks;
    std::map<std::string, SockPtr> m_sockets;
    std::unique_ptr<CPlexSockModel> m_model;
    std::string m_strLastError;
    int m_nLastCode = 0;
    std::atomic<bool> m_bStopped{false};

    CLiteThread m_worker;
    std::atomic<std::thread::id> m_workerId{};
};

}  // namespace qor::mobile
