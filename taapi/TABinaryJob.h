// CTABinaryJob: the origin job that reads a binary answer of one or more fragments. Every fragment
// of its transaction is kept, unpacked and checked; the first one's option area and body become
// the job's "Option" and "Body"; the fragment marked last (fragment value 100 or more) completes
// the job. The request's own option and body copies are freed once it is sent.
#pragma once

#include <vector>

#include "taapi/TAOriginJob.h"

// "JobNotify": called with the job and its user data for every fragment a derived job handles.
using PFN_TA_JOB_PROGRESS = void (*)(qor::taapi::IJob* job, void* userData);

// Request sizes by buffer class. Bodies travel with a 16-bit length, so no request body may pass
// kTAMaxBody whatever room the buffer has.
constexpr int kTABufferClass0 = 4096;
constexpr int kTABufferClass3 = 65536;
constexpr int kTAMaxBody = 65535 - 64;

class CTABinaryJob : public CTAOriginJob {
    RT_DECLARE_CLASS(CTABinaryJob)
public:
    CTABinaryJob();
    ~CTABinaryJob() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // TRUE when the transaction was answered; otherwise the transport's failure is written out.
    static bool CheckAnswerHead(const SKEPTRANS* trans, int* errType, int* errCode, char* text, int size);
    // Unpacks and checks one fragment against the transaction's request; TRUE without a fragment.
    static bool DecodeFragment(const SKEPTRANS* trans, CTAPeer* peer, SKEPMSG* fragment, int* errType, int* errCode,
                               char* text, int size);

protected:
    void OnExecuted() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    // Gives the fragments back to the model. An option or body that pointed into one of them is
    // copied into the job first, so nothing is left pointing at freed memory.
    void FreeFragments();
    // Moves the newly arrived fragments of the transaction into the job's list.
    void TakeFragments(CTAPeer* peer, SKEPTRANS* trans);
    void Notify();
    // Appends an answer body to the job's own body, which "Body" then covers whole.
    void AppendAnswerBody(const BYTE* body, int length);
    // A body area of the request for the job's body; FALSE (transaction released, job failed with
    // code and text) when it does not fit.
    bool FillRequestBody(CTAPeer* peer, SKEPTRANS* trans, int code, const char* text);

    std::vector<SKEPMSG*> m_fragments;
    size_t m_nHandled = 0;  // fragments before this index are handled
    SKEPMSG* m_pFirst = nullptr;
    bool m_bFirstChosen = false;  // the first fragment is chosen once, even after it is freed
    PFN_TA_JOB_PROGRESS m_pfnNotify = nullptr;
    void* m_pNotifyData = nullptr;
};
