// CTcConnectAttempts: the servers a TC connection step is trying, one record per server, and the
// choice among them: the load answers are read into the records, every finished usable server is
// scored, the selection waits for enough answers (or the window) and then keeps the best one, and
// the connection report is written.
//
// Score (lower is better), with the server's weights (byte 0 weight A, byte 1 initial delay I,
// byte 2 weight B; weights above 99 count as 100): d = (end - start) + LOADER, less I when I is
// set; p = CUR x 100 / MAX (MAX 0 counts as 1); x = d / 10; base p + 9x while p is at most 80,
// 2p + 8x up to 90, 3p + 7x above; then (base x (100 - A) / 100) x (100 - B) / 100. Unlike the
// site finder's score, the base formula is chosen by the load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clib/clibTypes.h"

class CTcPeer;
struct TCMODELSETTINGS;

struct TCCONNATTEMPT {
    DWORD serverId = 0;
    char site[260] = {};
    DWORD weights = 0;
    CTcPeer* peer = nullptr;  // one reference
    INT64 start = 0;
    INT64 end = 0;            // 0 while open
    BYTE ok = 0;
    int errType = 0;
    int errCode = 0;
    char errText[260] = {};
    DWORD cur = 0, max = 0, loader = 0;
    BYTE except = 0;
    char sslHost[260] = {};
    int channelMode = 1;
    BYTE channelOptions[3] = {1, 0, 0};
    DWORD metric = 0;
};

class CTcConnectAttempts {
public:
    static constexpr DWORD kRefusedLoader = 0xFFFFFFFF;
    static constexpr int kReportSize = 10240;

    // The score of a server whose base formula is chosen by its load p.
    static DWORD ScoreByLoad(DWORD weights, INT64 elapsedMs, DWORD loader, DWORD cur, DWORD max);
    // How many usable answers a selection among n attempts waits for.
    static int UsableNeeded(int n, int setting);
    // The server a reconnection goes to: the last index when it lies in the list, else the
    // preferred one, else 0; moved on by the reconnection mode (2 at random with random, 3 the
    // next) once the client reconnected before.
    static int ReconnectIndex(int count, int lastIndex, int preferred, int reconnects, int mode, unsigned random);

    // A load answer (the whole answer packet) into the attempt: request numbers 3000/3100/3130
    // (main station) and 3010/3101/3131 (branch); channel details from a body of 89 bytes or more.
    static void ReadLoadAnswer(TCCONNATTEMPT& attempt, const BYTE* answer, int length, INT64 now);

    TCCONNATTEMPT& Add(DWORD serverId, const char* name, const char* host, int port, DWORD weights, INT64 start);
    std::vector<TCCONNATTEMPT>& Items() { return m_items; }
    size_t Count() const { return m_items.size(); }

    enum Outcome { WAIT, DECIDED };
    // Scores the finished usable attempts and decides whether to wait for more; *kept is the
    // best attempt's index or -1.
    Outcome Select(const TCMODELSETTINGS& settings, INT64 now, INT64 lastRun, int* kept);
    // The connection report of the attempts with the kept one (-1 for none).
    std::string Report(int kept) const;

private:
    std::vector<TCCONNATTEMPT> m_items;
};
