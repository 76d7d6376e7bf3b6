#pragma once
// Site finding: probe many servers in parallel and pick the nearest. The records of one site and
// the choice between the probed sites live here; the search itself is built on them.
#include <cstdint>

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

// Appends the site table of a search to the text already in buffer (every append cut to size):
// a header line, one row per site, then a closing "\r\n" when there is room. The timing column
// shows the four intervals between search start, thread start, connect start, connect end and
// probe end: "--" when the interval has not begun, "->" while it runs, else whole seconds.
void AppendSiteTable(char* buffer, int size, int64_t searchStart, const SITEINFO* sites,
                     const FINDINFO* infos, int count);
