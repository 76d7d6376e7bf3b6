// CTcSiteFinder: the TC library's threaded nearest-server search among the servers of a server
// group. The transport's finder opens one probe thread and one connection per site; this class
// says what a probe is (a 60-byte main-station or branch load query in packet family 14), how many
// answers are enough and how a site scores.
//
// Score (lower is better), with the site's weights word w (byte 0 weight A, byte 1 initial delay
// I, byte 2 weight B; weights above 100 count as 100): d = DELAY + BE-DELAY, less I when I is set;
// p = CUR x 100 / MAX (MAX 0 counts as 1); x = d / 10; base p + 9x while d is at most 80, else
// 2p + 8x, and 3p + 7x whenever p is above 90; then (base x (100 - A) / 100) x (100 - B) / 100.
#pragma once

#include "skep/SiteFinder.h"

class CTcSiteFinder : public CSiteFinder {
public:
    static constexpr int kProbeSize = 60;
    static constexpr int kAnswerBuffer = 65556;

    CTcSiteFinder() : CSiteFinder(nullptr) {}

    void Destroy() override { delete this; }
    int WantAckNum() override { return AckNumFor(m_nSiteNum); }
    int SendProbe(const IPADDR16& local, const BYTE mac[6], FINDINFO* info) override;
    uint32_t Metric(const SITEINFO& site, const FINDINFO& info) override;
    int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) override;
    int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) override;
    using CDirectIo::Send;

    // n for up to 2 sites, 2n/3 up to 7, n/2 up to 17, n/3 up to 56, else 18.
    static int AckNumFor(int sites);
    // The score of a site whose base formula is chosen by the delay d (at most 80).
    static uint32_t ScoreByDelay(uint32_t weights, uint32_t delay, uint32_t backDelay, uint32_t current,
                                 uint32_t maximum);
    // The 60-byte load query of a site.
    static void WriteProbe(BYTE out[kProbeSize], bool branchLoad, uint16_t branchId, int32_t connectMode);

    // What the search asks: the group, the branch-load mode and the branch for its queries.
    int m_nGroupId = 0;
    bool m_bBranchLoad = false;
    uint16_t m_wBranchId = 0;
    char m_szError[64] = {};
};
