// CTAJob_RAW: sends a request whose command number, option area and body the caller gives as
// they are ("CmdNo", "Option", "Body") and gathers the whole answer: the bodies of all fragments
// are joined into the job's "Body", the length of each can be kept ("FragList"), and "JobNotify"
// runs for every fragment. For server functions without a job class of their own.
#pragma once

#include <vector>

#include "taapi/TABinaryJob.h"

class CTAJob_RAW : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_RAW)
public:
    CTAJob_RAW();
    ~CTAJob_RAW() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

    uint16_t m_wCmdNo = 0;
    bool m_bFragList = false;
    std::vector<uint32_t> m_fragLengths;
};
