// CTcJobSteps: the bodies of the TC job's steps: what each request carries and how each answer is
// read. The step engine (CTcJob) decides which step runs; these write the request in place in the
// transaction's buffer, send it through the job, and turn the answer into the client's stored
// values, the job's result set or the job's error.
//
// Login: server information (tag 1, request 3002), key negotiation (2, 3005), client check (7,
// 3017/3006), dictionary information (9, 3007), dictionary download in pieces (10, 3014), and the
// function calls of steps 11 to 13 (112, 1122, 908). Calls: raw (16), simple (17, 3013), function
// (18, 3018/4000) with paging through field 1207. Others: logout (21, function 116), system and
// branch notices (27, 3008; 28, 3009), heartbeat (29, 3001) and raw data (19, 3023).
//
// Request offsets count from the start of the packet (12-byte head, then the head extension, then
// the body); answer offsets from the start of the answer packet (16-byte head). Little-endian.
//
// Threads: bodies run under the client lock, from Execute or from the job's OnTransaction.
#pragma once

#include "tcapi/TcHostGroups.h"
#include "tcapi/TcJob.h"

class CIXCommon;
class CTcResultSet;
class CTcParameterSet;
struct SKEPTRANS;

// Transaction tags (the user value of a request transaction).
enum : int {
    TCTAG_SERVER_INFO = 1,
    TCTAG_KEYS = 2,
    TCTAG_CLIENT_CHECK = 7,
    TCTAG_DICT_INFO = 9,
    TCTAG_DICT_FETCH = 10,
    TCTAG_RAWCALL = 16,
    TCTAG_SIMPCALL = 17,
    TCTAG_FUNCCALL = 18,
    TCTAG_RAWDATA = 19,
    TCTAG_LOGOUT = 21,
    TCTAG_CONNECTED = 22,
    TCTAG_MAIN_LOAD = 23,
    TCTAG_BRANCH_LOAD = 24,
    TCTAG_SYS_NOTICE = 27,
    TCTAG_BRANCH_NOTICE = 28,
    TCTAG_HEARTBEAT = 29,
};

enum : WORD {
    TCREQ_SYS_NOTICE = 3008,
    TCREQ_BRANCH_NOTICE = 3009,
    TCREQ_DICT_FETCH = 3014,
    TCREQ_RAWDATA = 3023,
};

class CTcJobSteps : public CTcSteps {
public:
    // Request buffer of size class 3; records and raw values fill it up to its last byte.
    static constexpr int kRequestRoom = 4096;
    static constexpr int kRawCallMost = 4079;

    // The bodies every model uses unless it was given others.
    static CTcJobSteps& Instance();

    void StartFirstStep(CTcJob* job) override;
    void RunLoginStep(CTcJob* job, int step) override;
    void OnAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) override;

    // --- connection: the server of the client's group (one, all at once, or the one a threaded
    // search found), its load, the choice among them, then the server information
    static void StepConnect(CTcJob* job);
    // Tags 22 (connection result), 23 and 24 (main-station and branch load answers).
    static void OnConnectEvent(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans);

    // --- login steps
    static void StepServerInfo(CTcJob* job, WORD protocol, DWORD options);
    static void StepKeyNegotiate(CTcJob* job, const char* first, const char* second, BOOL sendKey);
    static void StepClientCheck(CTcJob* job);
    static void StepDictInfo(CTcJob* job);
    static void StepDictFetch(CTcJob* job);
    // The login answers (job types 0, 1, 2): 2 goes on, 0 the job was completed.
    static int OnLoginAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans);

    // --- calls
    static void SendRawCall(CTcJob* job, int tag, WORD funcNo, const CTcParameterSet* params);
    static void SendSimpCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params);
    static void SendFuncCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params);
    static void SendPagedCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params,
                              CTcResultSet* result);

    struct AnswerError {
        int type = 0;
        int code = 0;
        char text[260] = {};
    };
    // Whether the transaction brought the answer to its request (unpacked in place); else the
    // error: the transaction's, the job's unpack fault for an answer that does not unpack, the
    // server's error notice (4200, type 4), or the job's fault for any other request number.
    static bool CheckAnswer(CTcJob* job, SKEPTRANS* trans, CTcPeer* peer, AnswerError* error);
    // Read the answer record into reader (whose buffer is data); 2 read, 0 the job was completed.
    static int DecodeFuncAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CIXCommon* reader,
                                std::vector<char>* data, BOOL completeOnError);
    static int DecodeSimpAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CIXCommon* reader,
                                std::vector<char>* data);
    // 2 done, 1 the next page was asked for, 0 failed.
    static int ReadPagedAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CTcResultSet* result,
                               BOOL completeOnError);

    // --- logout, notices, heartbeat, raw data
    static void StepLogout(CTcJob* job);
    static void StepSysNotice(CTcJob* job);
    static void StepBranchNotice(CTcJob* job);
    static void StepHeartbeat(CTcJob* job);
    static void StepRawData(CTcJob* job);
    // The heartbeat's answer: the peer's heartbeat count drops, then the answer is checked.
    static void OnHeartbeatAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans);

    // The text a call gets when the client's state refuses it (10014).
    static const char* StateRefusalText(int state);

private:
    static void ConnectTo(CTcJob* job, const TCHOSTSERVER& host, int groupMode);
    static void SendLoadQuery(CTcJob* job, CTcPeer* peer, bool branch);
    static void RunSelection(CTcJob* job);
    static int OnDictInfoAnswer(CTcJob* job, CTcPeer* peer, const BYTE* answer, int length);
    static int OnDictPieceAnswer(CTcJob* job, CTcPeer* peer, const BYTE* answer, int length, bool* repeat);
    static int ProcessLoginRecord(CTcJob* job);
    static int OnLoginQueryAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, int step);
};
