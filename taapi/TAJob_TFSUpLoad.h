// CTAJob_TFSUpLoad: sends a local file as a chain of jobs on an INet client. The head job
// ("QORDFS.UpLoadHead") becomes the client's job filter; each job of the chain that completes
// hands back the next one: a block ("QORDFS.UpLoadBody") of 2046 bytes, then the end call
// ("QORDFS.UpLoadOver"). The head job is posted once, with the last job's result. Without
// "TFSParam" the job is a plain named call with the caller's body, as the chain's own steps are.
//
// CTAJob_TFSUpLoadEx: sends a local file to the server's file service as one job over many
// requests on its peer: the head ("QORDFS.UpLoadHead": digest, size, block count) gives the file
// identifier and the server's block size; then the blocks ("QORDFS.UpLoadBody") go out with at
// most "RateControl" requests unanswered; a block the server refuses goes back into the plan, up
// to "RetryCount" refusals in a row; "QORDFS.UpLoadOver" ends the file and its answer completes
// the job.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "taapi/TAJob_InetTQL.h"

class CTAJob_TFSUpLoad : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_TFSUpLoad)
public:
    static constexpr uint32_t kBlockSize = 2046;

    CTAJob_TFSUpLoad();
    ~CTAJob_TFSUpLoad() override;

    int _set(const char* name, va_list args) override;
    // The client's job filter while the chain runs (a PFN_TA_JOB_FILTER).
    static int OnClientJob(void* data, qor::taapi::IJob* job, qor::taapi::IJob** next);

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    int OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next);
    void RemoveFilter();
    void CloseFile();

    bool m_bConfigured = false;
    bool m_bFilterInstalled = false;
    void* m_pfnPrevFilter = nullptr;  // PFN_TA_JOB_FILTER
    void* m_pPrevFilterData = nullptr;
    std::string m_strRemote, m_strLocal;
    bool m_bCover = false;
    FILE* m_pFile = nullptr;
    uint32_t m_nNextBlock = 0;
    std::string m_buffer;  // one block and its head while the chain runs
    uint64_t m_nFileSize = 0;
    uint64_t m_nBytesSent = 0;
    uint64_t m_nFileId = 0;
};

class CTAJob_TFSUpLoadEx : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_TFSUpLoadEx)
public:
    static constexpr int kHeadSize = 337;
    static constexpr int kBlockHead = 18;

    CTAJob_TFSUpLoadEx();
    ~CTAJob_TFSUpLoadEx() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // The most requests that were unanswered at once.
    uint32_t MaxUnanswered() const { return m_nMaxUnanswered; }
    uint32_t BlockSize() const { return m_nBlockSize; }

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    struct Block {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t number = 0;
    };
    // One answer fragment; false when the job ended on it.
    bool TakeFragment(CTAPeer* peer, SKEPTRANS* trans, SKEPMSG* fragment);
    void SendNextBlock(CTAPeer* peer);
    void PlanBlocks();
    void CloseFile();

    std::string m_strServerPath, m_strRemote, m_strLocal;
    bool m_bCover = false;
    uint32_t m_nFlag = 0;
    FILE* m_pFile = nullptr;
    uint32_t m_nBlockSize = 0;
    uint64_t m_nFileSize = 0;
    bool m_bHeadPending = true;
    uint64_t m_nFileId = 0;
    uint32_t m_nRetryCount = 3;
    uint32_t m_nRateControl = 13;
    uint32_t m_nFailures = 0;
    uint32_t m_nSent = 0;
    uint32_t m_nReceived = 0;
    uint32_t m_nMaxUnanswered = 0;
    bool m_bOverSent = false;
    std::deque<Block> m_planned;
    std::map<uint32_t, Block> m_inFlight;  // by transaction id
};
