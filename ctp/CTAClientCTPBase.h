// CTAClientCTPBase: the state and the session side of the "CT_CTP" engine client, which trades
// futures through the outside futures trader interface instead of a socket of its own.
//
// It holds the connection to a trading front (the open job's host is handed to the interface,
// whose front reports move the client to connected and back), the pending requests, the answer
// envelope every answer callback runs, the error, log-in and log-out answers, and the default
// texts of CTACTP. CTAClientCTP adds the options, the calls and the other callbacks.
//
// Threads and locks: calls come from the engine's job threads, callbacks from the interface's
// threads. The connection lock guards the interface object and the whole call path; the base's
// lock guards the state; the pending table has its own lock. The connection lock is taken first;
// the other two are never held together. Answer and report callbacks never take the connection
// lock, so they never wait for a call in progress.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ctp/CTACTP.h"
#include "ctp/CTPPendingTable.h"
#include "ctp/stub/TraderApi.h"
#include "taapi/TAClient.h"

class CTAOriginJob;

class CTAClientCTPBase : public CTAClient, public CTACTP, public CThostFtdcTraderSpi {
public:
    CTAClientCTPBase();
    ~CTAClientCTPBase() override;

    // --- the engine's client operations
    int _set(const char* name, va_list args) override;  // "FlowPath"
    // The open job hands its chosen host to ExtensionHook instead of attaching a connection.
    BOOL WorksWithoutPeer() override { return TRUE; }
    BOOL HaveBalance() override { return FALSE; }
    // The close flag stays set, so every close job releases the interface object.
    void ClearCloseFlag() override {}
    BOOL BalanceRequestBuilder(BYTE*, int, const IPADDR16&, UINT64, uint16_t*, int*) override { return FALSE; }
    BOOL BalanceAnswerHandler(const BYTE*, int, FINDINFO*) override { return FALSE; }
    SKEPTRANS* LoaderRequestBuilder(CTAPeer*, int) override { return nullptr; }
    BOOL LoaderAnswerHandler(CTAPeer*, SKEPMSG*, TAOpenCandidate*) override { return FALSE; }
    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer*, int) override { return nullptr; }
    BOOL HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) override { return FALSE; }
    // Releases the interface object; sends nothing.
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override;
    BOOL CloseAnswerHandler(CTAPeer*, SKEPMSG*) override { return FALSE; }
    // Connects to the open job's host of that id: non-zero when the interface object was started
    // (the job waits for the front to connect), 0 when the job has been failed.
    int ExtensionHook(CSkepJob* openJob, uint32_t hostId) override;

    // --- front reports and session answers
    void OnFrontConnected() override;
    // Empties the pending table (each request fails at once with 10005 "连接未建立") and sets the
    // client idle.
    void OnFrontDisconnected(int32_t reason) override;
    void OnRspError(const ctp::ErrorRecord* error, int32_t number, bool last) override;
    void OnRspUserLogin(const ctp::LoginAnswerRecord* record, const ctp::ErrorRecord* error, int32_t number,
                        bool last) override;
    void OnRspUserLogout(const ctp::UserLogoutRecord* record, const ctp::ErrorRecord* error, int32_t number,
                         bool last) override;

    // --- CTACTP
    void GetBrokerID(char* buffer, int size) override;
    void GetUserID(char* buffer, int size) override;
    void GetInvestorID(char* buffer, int size) override;

    // --- for the call path, the answers and the pushes
    int32_t GetFrontID() const { return m_nFrontID.load(); }
    int32_t GetSessionID() const { return m_nSessionID.load(); }
    CTPPendingTable& Pending() { return m_pending; }
    bool HasInterface();

protected:
    virtual bool CreatrIvodurApi(const char* front, const char* flowFolder) = 0;
    virtual void ReleasrIvodurApi() = 0;

    // How an answer callback turns its calls into the answer text.
    enum class AnswerForm {
        Gathered,  // record arrays of partial calls gathered, read back, and completed by the last
        Single,    // one call answers; the record stands as written
        Content,   // partial calls add their "Content" to the one row of the last
    };
    // Builds the answer for the request number and completes its pending job with it. A record
    // of a Single answer is written only on the last call; its texts are returned in written.
    void Answer(AnswerForm form, const ctp::RecordInfo& info, const void* record, const ctp::ErrorRecord* error,
                int32_t number, bool last);
    // Completes the job with the text as its answer and drops the reference that came with it.
    static void CompleteWithBody(CTAOriginJob* job, const std::string& text);

    std::recursive_mutex m_connLock;
    CThostFtdcTraderApi* m_pApi = nullptr;  // owned; guarded by m_connLock
    std::string m_strFlowPath;
    CSkepJob* m_pConnectJob = nullptr;  // the open job waiting for the front, one reference
    CTPPendingTable m_pending;
    std::atomic<int32_t> m_nRequestCounter{0};
    std::atomic<int32_t> m_nFrontID{0};
    std::atomic<int32_t> m_nSessionID{0};
    std::atomic<int32_t> m_nOrderRef{0};
    std::mutex m_idLock;  // the two default texts, written by the log-in answer
    std::string m_strBrokerID;
    std::string m_strUserID;
    int32_t m_nPublicTopic = 2;
    int32_t m_nPrivateTopic = 2;

private:
    void CopyDefault(const std::string& text, char* buffer, int size);
    void FailDropped(const std::vector<CTAOriginJob*>& jobs);
};
