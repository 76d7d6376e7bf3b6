#pragma once
// Site finding: probe many servers in parallel and pick the nearest. One probe thread per site
// connects (directly or through the proxy chain of the CDirectIo part), sends the derived class's
// probe and judges the answer; the search waits for enough answers, a short grace period for
// better ones, or its time limit, then picks the lowest metric.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clib/IPAddr.h"
#include "clib/TClibStr.h"
#include "clib/clibTypes.h"
#include "skep/DirectIo.h"

struct SITEINFO {
    char szHost[64] = {};  // at most 63 used
    uint16_t nPort = 0;
    int32_t nParam1 = 0;   // read by the derived metric; its second byte is shown as IDELAY
    int32_t nParam2 = 0;   // connection mode; 3 is SSL, which is not supported
};

class CSiteFinder;

struct FINDINFO {
    CSiteFinder* pFinder = nullptr;
    int32_t nIndex = 0;
    uint64_t nThreadId = 0;
    void* hThread = nullptr;  // cleared once the probe thread has been joined
    DIRECTIO_CONN conn;
    int64_t nThreadStart = 0;
    int64_t nConnectStart = 0;
    int64_t nConnectEnd = 0;
    int64_t nProbeEnd = 0;
    BYTE bFound = 0;
    char szStatus[260] = {};
    int32_t nErrno = 0;
    BYTE bFrontException = 0;
    BYTE bBackException = 0;
    int32_t nBackDelay = 0;
    int32_t nMax = -1;
    int32_t nCur = -1;
    int32_t nDelay = 9999;
    uint32_t nUser = 100;  // preset for the derived classes
    int32_t nMetric = 9999;
};

// The site whose metric is lowest (compared unsigned) among the found, error-free sites with
// usable back-end figures; metric(i) is asked once per candidate and stored in its record.
// 0xFFFFFFFF is never chosen and equal metrics keep the lower index. -1 when none qualifies.
template <typename MetricFn>
int ChooseNearSite(FINDINFO* infos, int count, MetricFn&& metric) {
    int best = -1;
    uint32_t bestMetric = 0xFFFFFFFFu;
    for (int i = 0; i < count; i++) {
        FINDINFO& f = infos[i];
        if (!f.bFound || f.nErrno != 0 || f.bFrontException || f.bBackException) continue;
        if (f.nBackDelay == -1 || f.nMax == -1 || f.nCur == -1) continue;
        const uint32_t m = metric(i);
        f.nMetric = static_cast<int32_t>(m);
        if (m < bestMetric) {
            best = i;
            bestMetric = m;
        }
    }
    return best;
}

// Counts the end of each probe, one counter per site and without a limit on the number of
// counters, so that every one of 512 sites can report.
class CCountingWait {
public:
    explicit CCountingWait(int counters) : m_counts(static_cast<size_t>(counters > 0 ? counters : 0), 0) {}
    // FALSE for an index outside the counters.
    BOOL Signal(int index);
    // Takes one signal of the lowest signalled counter and returns its index; -1 when none came
    // within the time (milliseconds, -1 without limit).
    int WaitAny(int milliseconds);

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<int> m_counts;
    int m_nPending = 0;
};

// Finds the nearest of up to 512 sites. Derived classes say what a probe is (SendProbe), how
// many answers are enough (WantAckNum) and how good a site is (Metric); a finder lives on the
// heap and is freed by Destroy. A search that ends with probes still running leaves the finder
// unsafe to free: release it with SafeDestroy, which frees it once they have ended.
class CSiteFinder : public CDirectIo {
public:
    static constexpr int kMaxSites = 512;
    // Probes of the whole process that may be in their connect step at once with the throttle.
    static constexpr int kConnectSlots = 8;

    explicit CSiteFinder(void* owner = nullptr);
    ~CSiteFinder() override;
    CSiteFinder(const CSiteFinder&) = delete;
    CSiteFinder& operator=(const CSiteFinder&) = delete;

    virtual void Destroy() = 0;
    virtual int WantAckNum() = 0;
    // On the site's probe thread, with its connected handle in info->conn: sends the probe,
    // reads and judges the answer and fills the record. Non-zero when the site answered usefully.
    virtual int SendProbe(const IPADDR16& local, const BYTE mac[6], FINDINFO* info) = 0;
    // Lower is better; 0xFFFFFFFF means unusable.
    virtual uint32_t Metric(const SITEINFO& site, const FINDINFO& info) = 0;
    virtual int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) = 0;
    // One whole answer into buffer: its length, or -1 with the error.
    virtual int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) = 0;
    using CDirectIo::Send;

    // FALSE when 512 sites are present; the host is cut to 63 characters.
    BOOL AddSite(const char* host, uint16_t port, int32_t param1, int32_t param2);
    // Runs a search; the index of the chosen site, or -1. The trace text is replaced by the
    // search's trace lines. Needs an idle finder (no search running, no probe left over).
    int FindNearSite(TClibStr& trace);
    // Appends the site table of the last search to the text in buffer.
    void PrintSiteTable(char* buffer, int size);
    // Frees the finder now, or from a thread of its own once the probes left over have ended.
    void SafeDestroy();

    BOOL IsFinding() const { return m_bAtFinding.load(); }
    BOOL CanSafeClose() const { return m_bCanSafeClose.load(); }

    int m_nGracePeriod = 300;  // ms after the wait began during which better answers may come
    int m_nSearchLimit = 8;    // seconds
    int m_nSiteNum = 0;
    BYTE m_bSleepMore = 0;     // start the probe threads 10 ms apart
    BYTE m_bThrottle = 0;      // share the process-wide connect slots
    SITEINFO m_aSites[kMaxSites];
    FINDINFO m_aFindInfos[kMaxSites];
    int64_t m_llSearchStart = 0;  // wall ms of the current search

private:
    int Probe(FINDINFO& info);
    void ProbeThread(int index);
    // Joins the ended probe of a site: its exit code.
    int JoinProbe(int index);
    void CloseAllSockets(TClibStr& trace);
    void Reap();
    int64_t SinceStart() const;

    std::unique_ptr<CCountingWait> m_pCompletedEvent;
    std::atomic<bool> m_bAtFinding{false};
    std::atomic<bool> m_bCanSafeClose{true};
    std::unique_ptr<std::thread[]> m_threads;
    int m_nExitCode[kMaxSites] = {};
};

// Appends the site table of a search to the text already in buffer (every append cut to size):
// a header line, one row per site, then a closing "\r\n" when there is room. The timing column
// shows the four intervals between search start, thread start, connect start, connect end and
// probe end: "--" when the interval has not begun, "->" while it runs, else whole seconds.
void AppendSiteTable(char* buffer, int size, int64_t searchStart, const SITEINFO* sites,
                     const FINDINFO* infos, int count);
