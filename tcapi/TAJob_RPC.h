// The jobs of the RPC family. Three connection steps the client runs itself:
//
//   CTAJob_RPCTouch       (4561) introduces the client: device, local address, MAC, build name,
//                         client type and version; the answer's first 16 bytes are the client's
//                         address as the access point sees it. It also sets the close flag, so
//                         the close job sends the close request.
//   CTAJob_RPCSessionKey  (4562) sends the client's preferred address; the answer is read like
//                         the touch's. No key travels: later requests at level 2 and up fall back
//                         to the connection's Blowfish key.
//   CTAJob_RPCLogin       (4563) the client's server id, login id and password.
//
// and the call job CTAJob_RPCInvoke (4565): one named call (TQL, TJS or IX) of one virtual user,
// answered in one or more fragments, each handed to "JobNotify" as it arrives.
#pragma once

#include "clib/CSequence.h"
#include "formats/Json.h"
#include "taapi/TABinaryJob.h"

class CTAClientRPC;
class CTARpcUserInfo;

// The three step jobs share the answer rule: a good answer's first 16 bytes become the
// connection's client address while it has none.
class CTAJob_RPCStep : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_RPCStep)
protected:
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    // A transaction with the body copied in and sent; the job failed when FALSE.
    BOOL SendBody(uint16_t request, int bufferBytes, int encryptLevel, const BYTE* body, int length);
    virtual bool TakesAddress() const { return true; }
    virtual void OnGoodAnswer() {}
};

class CTAJob_RPCTouch : public CTAJob_RPCStep {
    RT_DECLARE_CLASS(CTAJob_RPCTouch)
public:
    static constexpr uint16_t kRequest = 4561;
    static constexpr int kBodySize = 61;
    CTAJob_RPCTouch();
    ~CTAJob_RPCTouch() override;

protected:
    void OnExecute() override;
    void OnGoodAnswer() override;
};

class CTAJob_RPCSessionKey : public CTAJob_RPCStep {
    RT_DECLARE_CLASS(CTAJob_RPCSessionKey)
public:
    static constexpr uint16_t kRequest = 4562;
    static constexpr int kBodySize = 17;
    CTAJob_RPCSessionKey();
    ~CTAJob_RPCSessionKey() override;

protected:
    void OnExecute() override;
};

class CTAJob_RPCLogin : public CTAJob_RPCStep {
    RT_DECLARE_CLASS(CTAJob_RPCLogin)
public:
    static constexpr uint16_t kRequest = 4563;
    static constexpr int kBodySize = 37;
    CTAJob_RPCLogin();
    ~CTAJob_RPCLogin() override;

protected:
    void OnExecute() override;
    bool TakesAddress() const override { return false; }
};

class CTAJob_RPCInvoke : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_RPCInvoke)
public:
    static constexpr uint16_t kRequest = 4565;
    // The call head block, its 2-byte length included, stays below this.
    static constexpr int kHeadLimit = 255;
    static constexpr int kSequenceSize = 64 * 1024;

    CTAJob_RPCInvoke();
    ~CTAJob_RPCInvoke() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    int Execute() override;

    // The user reference and transaction id the job holds, handed over (once) to the caller.
    CTARpcUserInfo* TakeUser(uint32_t* transId);
    // "CT_TQL" 3, "CT_TJS" 4, "CT_IX" 5; 0 for another text.
    static int CallTypeOf(const char* text);

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    CTAClientRPC* Client() const;
    void SetName(const char* name);
    // The three blocks of the request body into m_sequence; FALSE (job failed) without a user or
    // when they do not fit.
    bool MakeRPCInvokeSequence();
    // The call head block; FALSE when it reaches kHeadLimit.
    bool MakeCallHead(CSequence& head);
    void EndOfAnswer();

    uint32_t m_dwVUserID = 0;
    int m_nCallType = 0;
    char m_szName[128] = {};
    CJson m_routeOptions;
    std::vector<BYTE> m_sequenceBuffer;
    CSequence m_sequence;
    CTARpcUserInfo* m_pUser = nullptr;
    uint32_t m_dwTransId = 0;
    bool m_bCounted = false;    // counted in the client's pending calls
    int m_nLastFragment = -1;   // fragment value of the last non-final fragment
    bool m_bRefused = false;
};
