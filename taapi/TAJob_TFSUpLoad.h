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
