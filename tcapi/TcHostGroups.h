// The records of the TC client model's server-group table and the HTTPS provider's connection
// object. The model owns the table (under its group lock) and one default connection object, made
// at construction and destroyed at shutdown; the operations that read, fill and use them belong
// to the server-group and HTTPS-provider code.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "clib/clibTypes.h"
#include "skep/SslConn.h"

// One server of a group.
struct TCHOSTSERVER {
    int32_t nServerType = 0;  // handed to CTcCliModel::CreatePeer
    int32_t nServerId = 0;
    char szName[260] = {};
    char szHost[260] = {};
    uint16_t wPort = 0;
    uint32_t dwWeights = 0;   // byte 0 weight A, byte 1 initial delay, byte 2 weight B
    int32_t nConnectMode = 0; // 0: not set
};

// One server group.
struct TCHOSTGROUP {
    // The group settings the connection step reads.
    BYTE bSearchFastest = 0;
    int32_t nPreferredServerId = -1;
    int32_t nChosenServerId = -1;
    int32_t nGroupValue = 0;
    int64_t llChoiceTime = 0;   // seconds
    int32_t nConnectMode = 0;   // 0: not set
    SslConnOption sslOption;
    std::vector<TCHOSTSERVER> servers;
};
