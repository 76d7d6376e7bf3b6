/*
 * Probes a list of sites in parallel, one thread per site, and chooses one from the results.
 * FindNearSite creates the sockets, starts the threads and collects their signals through
 * CCountingWait until all have ended or the time is up. A probe writes only to its own FINDINFO,
 * and a set hThread marks that record as still belonging to it; JoinProbe hands it back. Sites are
 * added before the search. Probes that outlast it keep the finder busy, so it is released through
 * SafeDestroy, which waits for them in the background.
 */
#include "skep/SiteFinder.h"

#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clib/clibTime.h"
#include "platform/sys/Clock.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"

namespace {

// Connect slots in use by throttled probes of every finder of the process.
std::atomic<int> g_connectSlots{0};

constexpr char kSlotTimeout[] = "等待TCPIP.SYS超时";
constexpr char kSlotSearchOver[] = "等待TCPIP.SYS过程查找已经完成";
constexpr char kConnectSearchOver[] = "等待连接过程查找已经完成";
constexpr char kStillProbing[] = "still probing";

void CopyStatus(FINDINFO& f, const char* text) {
    std::snprintf(f.szStatus, sizeof(f.szStatus), "%s", text ? text : "");
}

// Measures waits, because the steady clock does not jump when the system time is changed.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The family of a stream socket that will first reach host.
int FamilyFor(const char* host) {
    BOOL v6 = FALSE;
    SocketResolve(host, TRUE, &v6);
    return v6 ? AF_INET6 : AF_INET;
}

// Appends at the terminator and cuts what does not fit: with size 10 and "abc" present, six more
// characters and the terminator fit. A buffer without a terminator is ended at size - 1 first.
void AppendCut(char* buffer, int size, const char* format, ...) {
    if (!buffer || size <= 0) return;
    const size_t used = strnlen(buffer, static_cast<size_t>(size - 1));
    buffer[used] = '\0';
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, static_cast<size_t>(size) - used, format, args);
    va_end(args);
}

// Prints four stages in whole seconds, "--" for one that never began and "->" for one without an
// end. Times of 1000, 1000, 3500, 0 and 0 give "00|02|->|--".
void FormatTiming(char* out, size_t size, int64_t searchStart, const FINDINFO& f) {
    const int64_t times[5] = {searchStart, f.nThreadStart, f.nConnectStart, f.nConnectEnd, f.nProbeEnd};
    out[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < 4; i++) {
        char part[24];
        if (times[i] == 0) {
            std::snprintf(part, sizeof(part), "--");
        } else if (times[i + 1] == 0) {
            std::snprintf(part, sizeof(part), "->");
        } else {
            std::snprintf(part, sizeof(part), "%02d", static_cast<int>((times[i + 1] - times[i]) / 1000));
        }
        used += static_cast<size_t>(std::snprintf(out + used, size - used, i ? "|%s" : "%s", part));
        // snprintf returns the length it wanted, so a cut shows as used >= size. Going on would
        // make size - used wrap round.
        if (used >= size) return;
    }
}

}  // namespace

void AppendSiteTable(char* buffer, int size, int64_t searchStart, const SITEINFO* sites,
                     const FINDINFO* infos, int count) {
    AppendCut(buffer, size, "%3s %11s %6s %7s %6s %3s %6s %6s %6s %8s %6s %6s %-40s\r\n", "ID", "CR|WT|CO|DT",
              "DELAY", "IDELAY", "METRIC", "FIN", "ERRNO", "F-EXCP", "B-EXCP", "BE-DELAY", "CUR", "MAX", "STATUS");
    for (int i = 0; i < count; i++) {
        const FINDINFO& f = infos[i];
        char timing[64];
        FormatTiming(timing, sizeof(timing), searchStart, f);
        char status[sizeof(f.szStatus)];
        std::memcpy(status, f.szStatus, sizeof(status));
        status[sizeof(status) - 1] = '\0';
        char row[512];
        // The IDELAY column is bits 8 to 15 of nParam1: 0x1234 prints as 18.
        std::snprintf(row, sizeof(row), "%11s %6d %7d %6d %3s %6d %6s %6s %8d %6d %6d %-40s\r\n", timing, f.nDelay,
                      (sites[i].nParam1 >> 8) & 0xff, f.nMetric, f.bFound ? "Y" : "-", f.nErrno,
                      f.bFrontException ? "Y" : "-", f.bBackException ? "Y" : "-", f.nBackDelay, f.nCur, f.nMax,
                      status);
        const size_t len = std::strlen(row);
        // A row cut at the end of its array has lost its line break, so one is added here.
        AppendCut(buffer, size, "%3d %s%s", i, row, len && row[len - 1] == '\n' ? "" : "\r\n");
    }
    const size_t used = strnlen(buffer, static_cast<size_t>(size));
    if (used + 2 < static_cast<size_t>(size)) AppendCut(buffer, size, "\r\n");
}

// ---------------------------------------------------------------------------------------------

BOOL CCountingWait::Signal(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_counts.size()) return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Signals are counted, so one sent before anyone waits is not lost. m_nPending is the sum
        // of the counts and spares the wait condition a scan.
        m_counts[static_cast<size_t>(index)]++;
        m_nPending++;
    }
    m_cond.notify_one();
    return TRUE;
}

// Takes one signal and returns its index, or -1 when the time passes; a negative time waits
// without limit. The lowest index goes first: with 4 and 2 signalled, 2 is returned and 4 stays
// for the next call.
int CCountingWait::WaitAny(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [this] { return m_nPending > 0; };
    if (milliseconds < 0) {
        m_cond.wait(lock, ready);
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return -1;
    }
    for (size_t i = 0; i < m_counts.size(); i++) {
        if (m_counts[i] > 0) {
            m_counts[i]--;
            m_nPending--;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

CSiteFinder::CSiteFinder(void* owner) : CDirectIo(owner), m_threads(new std::thread[kMaxSites]) {}

CSiteFinder::~CSiteFinder() {
    // A finder freed with probes still running (which SafeDestroy exists to avoid) still waits
    // for them rather than leave threads writing into freed records.
    for (int i = 0; i < kMaxSites; i++) {
        if (m_threads[i].joinable()) m_threads[i].join();
    }
}

BOOL CSiteFinder::AddSite(const char* host, uint16_t port, int32_t param1, int32_t param2) {
    if (m_nSiteNum >= kMaxSites) return FALSE;
    SITEINFO& site = m_aSites[m_nSiteNum];
    std::snprintf(site.szHost, sizeof(site.szHost), "%s", host ? host : "");
    site.nPort = port;
    site.nParam1 = param1;
    site.nParam2 = param2;
    m_nSiteNum++;
    return TRUE;
}

int64_t CSiteFinder::SinceStart() const { return clibGetTimeMillis() - m_llSearchStart; }

void CSiteFinder::PrintSiteTable(char* buffer, int size) {
    bool running = false;
    for (int i = 0; i < m_nSiteNum && !running; i++) running = m_aFindInfos[i].hThread != nullptr;
    if (!running) {
        AppendSiteTable(buffer, size, m_llSearchStart, m_aSites, m_aFindInfos, m_nSiteNum);
        return;
    }
    // A probe still running owns its record, which is not read; its row shows the start values.
    std::vector<FINDINFO> rows(static_cast<size_t>(m_nSiteNum));
    for (int i = 0; i < m_nSiteNum; i++) {
        FINDINFO& row = rows[static_cast<size_t>(i)];
        if (m_aFindInfos[i].hThread) {
            row.nIndex = i;
            CopyStatus(row, kStillProbing);
        } else {
            row = m_aFindInfos[i];
        }
    }
    AppendSiteTable(buffer, size, m_llSearchStart, m_aSites, rows.data(), m_nSiteNum);
}

// Runs on the site's own thread and returns 1 only when SendProbe reports a useful answer. The
// stages before it return 0 and leave their reason in the record's status.
int CSiteFinder::Probe(FINDINFO& f) {
    const SITEINFO& site = m_aSites[f.nIndex];
    f.nThreadStart = clibGetTimeMillis();
    DWORD err = PROXYERR_START;
    char msg[sizeof(f.szStatus)] = "";

    // Read once, so that a slot taken is also given back if the flag changes meanwhile.
    const bool throttled = m_bThrottle != 0;
    if (throttled) {
        const int64_t waitStart = SteadyMs();
        // Takes a slot first and tests afterwards, so two threads cannot both claim the last one.
        // The thread that goes over the limit gives its slot back and tries again 10 ms later.
        while (g_connectSlots.fetch_add(1) + 1 > kConnectSlots) {
            g_connectSlots.fetch_sub(1);
            // Compares whole seconds: with a time-out of 5, 5999 ms still counts as 5, so the wait
            // is given up from 6000 ms on.
            if ((SteadyMs() - waitStart) / 1000 > m_nConnectTimeout) {
                f.nErrno = static_cast<int32_t>(PROXYERR_START);
                CopyStatus(f, kSlotTimeout);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The search may have ended during the wait. The slot is already held here, so this exit
        // has to return it; the count is shared by the whole process.
        if (!m_bAtFinding.load()) {
            g_connectSlots.fetch_sub(1);
            f.nErrno = static_cast<int32_t>(PROXYERR_START);
            CopyStatus(f, kSlotSearchOver);
            return 0;
        }
    }
    f.nConnectStart = clibGetTimeMillis();
    int socket = f.conn.hSocket;
    const BOOL connected = ConnectViaProxy(&socket, site.szHost, site.nPort, &err, msg, sizeof(msg));
    // A slot covers the connect only and is returned before the result is looked at, so failed
    // connects release theirs too.
    if (throttled) g_connectSlots.fetch_sub(1);
    f.nConnectEnd = clibGetTimeMillis();
    if (!connected) {
        f.nErrno = static_cast<int32_t>(err);
        CopyStatus(f, msg);
        return 0;
    }
    if (!m_bAtFinding.load()) {
        f.nErrno = static_cast<int32_t>(PROXYERR_START);
        CopyStatus(f, kConnectSearchOver);
        return 0;
    }
    // The local end of the connection shows which adapter address carries it; the MAC for the
    // probe is looked up from that. The IPv6 structure has room for either family.
    sockaddr_in6 local{};
    SocketGetNames(f.conn.hSocket, reinterpret_cast<sockaddr*>(&local), nullptr);
    const IPADDR16 address = clibSockAddrToIPAddr(reinterpret_cast<sockaddr*>(&local));
    BYTE mac[6] = {};
    GetLocalMacAddress(address, mac);
    if (site.nParam2 == 3) {
        CopyStatus(f, kSslNotSupported);
        return 0;
    }
    const int64_t probeStart = clibGetTimeMillis();
    const int useful = SendProbe(address, mac, &f);
    f.nProbeEnd = clibGetTimeMillis();
    if (!useful) return 0;
    // Only a useful probe gets a delay, while nProbeEnd is set in both cases, so the table can
    // show a finished stage without one.
    f.nDelay = static_cast<int32_t>(std::min<int64_t>(f.nProbeEnd - probeStart, INT32_MAX));
    return 1;
}

void CSiteFinder::ProbeThread(int index) {
    // The exit code is stored before the signal, and JoinProbe reads it only after the join.
    m_nExitCode[index] = Probe(m_aFindInfos[index]);
    m_pCompletedEvent->Signal(index);
}

// Returns the probe's result, or -1 if there was no thread to join. Clearing hThread afterwards
// tells the other methods that the record may be read again.
int CSiteFinder::JoinProbe(int index) {
    int code = -1;
    if (m_threads[index].joinable()) {
        m_threads[index].join();
        code = m_nExitCode[index];
    }
    m_aFindInfos[index].hThread = nullptr;
    return code;
}

// Called only once no probe is running. A closed socket is set to -1, so a second call does not
// close the number again.
void CSiteFinder::CloseAllSockets(TClibStr& trace) {
    for (int i = 0; i < m_nSiteNum; i++) {
        DIRECTIO_CONN& conn = m_aFindInfos[i].conn;
        trace.AppendFormat("\tT+%dms  Socket[%d] Closing...\r\n", static_cast<int>(SinceStart()), i);
        if (conn.hSocket != -1) {
            DropLeftover(conn.hSocket);
            SocketClose(conn.hSocket);
            conn.hSocket = -1;
        }
        trace.AppendFormat("\tT+%dms  Socket[%d] Closed!\r\n", static_cast<int>(SinceStart()), i);
    }
    trace.AppendFormat("\tT+%dms  AllClosed!\r\n", static_cast<int>(SinceStart()));
}

int CSiteFinder::FindNearSite(TClibStr& trace) {
    // Refused during a search, and also after one whose late probes have not been joined: they
    // still write to the records that are reset below.
    if (m_bAtFinding.load() || !m_bCanSafeClose.load()) {
        trace.Format("FindNearSite refused: %s\r\n", m_bAtFinding.load() ? "!m_bAtFinding" : "m_bCanSafeClose");
        return -1;
    }
    trace.Format("FindNearSite by core(%s %s)\r\n", sys::buildDate().c_str(), sys::buildTime().c_str());
    m_nSiteNum = std::clamp(m_nSiteNum, 0, kMaxSites);
    // A new object for each search, so signals left from an earlier one cannot be taken for probes
    // of this one.
    m_pCompletedEvent = std::make_unique<CCountingWait>(m_nSiteNum);
    m_llSearchStart = clibGetTimeMillis();
    const int want = WantAckNum();
    char pole[32] = "";
    clibFormatDateTime(std::time(nullptr), pole, sizeof(pole));
    trace.AppendFormat("\tT+%dms  Ready,SiteNum=%d,SleepMore=%d,WantAckNum=%d,Pole=%s\r\n",
                       static_cast<int>(SinceStart()), m_nSiteNum, m_bSleepMore, want, pole);

    for (int i = 0; i < m_nSiteNum; i++) {
        m_aFindInfos[i] = FINDINFO{};
        m_aFindInfos[i].pFinder = this;
        m_aFindInfos[i].nIndex = i;
        m_nExitCode[i] = -1;
    }
    // A status set beforehand cancels the search before any socket or thread exists, and each row
    // shows it as the reason.
    if (!m_strStatus.IsEmpty()) {
        trace.AppendFormat("\tT+%dms  Abort:%s\r\n", static_cast<int>(SinceStart()), m_strStatus.GetString());
        for (int i = 0; i < m_nSiteNum; i++) CopyStatus(m_aFindInfos[i], m_strStatus.GetString());
        return -1;
    }

    // Sends never raise SIGPIPE here (the socket layer sends with MSG_NOSIGNAL), so the sockets
    // need no option for it.
    int firstHop = -1;
    for (int h = 0; h < 2 && firstHop < 0; h++) {
        if (m_proxy.naType[h] != PROXY_NONE) firstHop = h;
    }
    // With a proxy all sockets go to the same first hop, so one lookup serves them all; otherwise
    // each site is looked up. These lookups run on the calling thread, before the time limit
    // starts to count.
    const int proxyFamily = firstHop >= 0 ? FamilyFor(m_proxy.szServer[firstHop]) : 0;
    for (int i = 0; i < m_nSiteNum; i++) {
        FINDINFO& f = m_aFindInfos[i];
        DWORD err = 0;
        f.conn.hSocket = SocketCreate(firstHop >= 0 ? proxyFamily : FamilyFor(m_aSites[i].szHost), TRUE, 0, &err);
        if (f.conn.hSocket < 0) f.nErrno = static_cast<int32_t>(err);
    }
    trace.AppendFormat("\tT+%dms  AllSocketsCreated\r\n", static_cast<int>(SinceStart()));

    // Both flags are set before the first thread starts, because a probe that saw m_bAtFinding
    // clear would give up at once.
    m_bAtFinding = true;
    m_bCanSafeClose = false;
    for (int i = 0; i < m_nSiteNum; i++) {
        // Assigning to a std::thread that is still joinable ends the process; the check at the top
        // guarantees that earlier probes were joined.
        m_threads[i] = std::thread(&CSiteFinder::ProbeThread, this, i);
        m_aFindInfos[i].hThread = &m_threads[i];
        if (m_bSleepMore) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    trace.AppendFormat("\tT+%dms  AllThreadsCreated\r\n", static_cast<int>(SinceStart()));

    int64_t limit = static_cast<int64_t>(m_nSearchLimit) * 1000;
    // The deadline is a point in time and can only shorten the limit: 10 seconds with a deadline
    // 4000 ms away gives 4000, and a deadline already past gives 0.
    if (m_nDeadline > 0) limit = std::min(limit, std::max<int64_t>(m_nDeadline - clibGetTimeMillis(), 0));
    // Capped at the number of sites: wanting 3 of 2 could never be met, and the shorter grace
    // period would never apply.
    const int wanted = std::min(want, m_nSiteNum);
    const int64_t waitStart = SteadyMs();
    int64_t lastSecond = clibGetTimeMillis() / 1000;
    int ended = 0, found = 0;
    while (ended < m_nSiteNum) {
        const int64_t waited = SteadyMs() - waitStart;
        // Once enough sites are found, the wait ends at the grace period, counted from the start
        // of the wait and not from the last find. With a limit of 10000 and a grace of 2000 ms,
        // success at 1500 waits on until 2000, and success at 3000 ends the loop at once.
        const int64_t end = found < wanted ? limit : std::min<int64_t>(limit, m_nGracePeriod);
        if (waited >= end) break;
        // Waits in slices of at most 100 ms, so that the trace gets its line for each second even
        // when no probe ends.
        const int index = m_pCompletedEvent->WaitAny(static_cast<int>(std::min<int64_t>(end - waited, 100)));
        const int64_t second = clibGetTimeMillis() / 1000;
        if (second != lastSecond) {
            lastSecond = second;
            trace.AppendFormat("\tT+%dms  Waiting for Finished...\r\n", static_cast<int>(SinceStart()));
        }
        if (index < 0) continue;
        trace.AppendFormat("\tT+%dms  Thread[%d] Signed,%d/%d Finished,%dms Passed...\r\n",
                           static_cast<int>(SinceStart()), index, found, wanted,
                           static_cast<int>(SteadyMs() - waitStart));
        const int code = JoinProbe(index);
        trace.AppendFormat("\tT+%dms  Thread[%d] Finished(%d)\r\n", static_cast<int>(SinceStart()), index, code);
        ended++;
        if (code == 1) {
            m_aFindInfos[index].bFound = 1;
            found++;
        }
    }

    // Tells probes to stop at their next check. One inside a connect or an exchange is not
    // interrupted and runs on.
    m_bAtFinding = false;
    bool safe = true;
    int delayed = 0;
    for (int i = 0; i < m_nSiteNum; i++) {
        // Also true for a probe that has signalled but was not joined before the loop ended: only
        // JoinProbe clears hThread. Reap takes such signals later.
        if (m_aFindInfos[i].hThread) {
            m_aFindInfos[i].bFound = 0;
            safe = false;
            delayed++;
        }
    }
    m_bCanSafeClose = safe;
    trace.AppendFormat("\tT+%dms  Found=%d,Want=%d,DelayCloseNum=%d,Total=%d!\r\n", static_cast<int>(SinceStart()),
                       found, wanted, delayed, m_nSiteNum);
    // With late probes no socket is closed yet, because their threads still use them; Reap closes
    // them all after the last join.
    if (safe) {
        trace.AppendFormat("\tT+%dms  CloseAllSockets...\r\n", static_cast<int>(SinceStart()));
        CloseAllSockets(trace);
        trace.AppendFormat("\tT+%dms  CloseAllSockets Done!\r\n", static_cast<int>(SinceStart()));
    }

    // Records of probes still running are theirs until SafeDestroy joins them; their found flag
    // is clear, so the choice reads nothing else of them.
    return ChooseNearSite(m_aFindInfos, m_nSiteNum, [this](int i) { return Metric(m_aSites[i], m_aFindInfos[i]); });
}

// The caller must not touch the finder after this call: it is destroyed either at once or later on
// a thread of its own.
void CSiteFinder::SafeDestroy() {
    if (m_bCanSafeClose.load()) {
        Destroy();
        return;
    }
    std::thread(&CSiteFinder::Reap, this).detach();
}

void CSiteFinder::Reap() {
    for (;;) {
        // Takes the signals that the search left unread as well as new ones. A probe signals once,
        // so each late one is joined here; the one second limit only leads to another count.
        const int index = m_pCompletedEvent->WaitAny(1000);
        if (index >= 0) {
            JoinProbe(index);
            m_aFindInfos[index].bFound = 0;
        }
        int running = 0;
        for (int i = 0; i < m_nSiteNum; i++) {
            if (m_aFindInfos[i].hThread) running++;
        }
        if (running == 0) break;
    }
    m_bCanSafeClose = true;
    TClibStr scratch;
    // Sockets are closed only after the last join, and Destroy comes last because nothing may use
    // the object after it.
    CloseAllSockets(scratch);
    Destroy();
}
