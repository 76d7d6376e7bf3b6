// The request jobs of the 5XH family, all request 3012 on a "CT_5XH" client, run in this order by
// the session: the touch fetches the gateway's public key, the shake sends the client's key and
// takes back the session Triple-DES key, then any number of calls.
//
//   CTAJob_5xhSSLTouch  "/Session.dll?CMD=ssltouch[&spki=<ideal key type>]", no body; answer
//                       "I|0|type=<bits>&pkey=<key>&spki=<key type>"
//   CTAJob_5xhSSLShake  "/Session.dll?CMD=sslshake", "skey=<client key>" under the default key;
//                       answer "I|0|Key=<session key>"
//   CTAJob_5xHttp       "/Trade.dll?", "FUNCTYPE=..&FUNCID=..&BRANCHID=..[&ip][&mac]&<body>" under
//                       the session key; answer "0..." (success, new session id) or "E|code|text"
//
// Request failures are error type 7; malformed or refused answers error type 4.
#pragma once

#include <string>

#include "taapi/TABinaryJob.h"

class CTAClient5XH;

class CTAJob_5xhRequest : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_5xhRequest)
public:
    static constexpr uint16_t kRequest = 3012;

protected:
    // The job's 5XH client; fails the job with 10005 when it has another.
    CTAClient5XH* Client();
    // Transaction, HTTP head, binary head and body, sent; FALSE (job failed) otherwise.
    bool Send(CTAClient5XH* client, const char* path, const BYTE* body, int length);
    // The answer of a complete good transaction, or null (the job failed or waits for more).
    const BYTE* Answer(int* length);
    // Fails with error type 4.
    void Refuse(int code, const char* text) { CompleteEx(4, code, "%s", text); }
    // The checks every answer starts with: its size, its first byte, the unsupported flag. TRUE
    // when the answer passes; fails the job otherwise.
    bool CheckAnswer(const BYTE* body, int length, int minimum, int maximum, bool unsupportedFlag);
};

class CTAJob_5xhSSLTouch : public CTAJob_5xhRequest {
    RT_DECLARE_CLASS(CTAJob_5xhSSLTouch)
public:
    CTAJob_5xhSSLTouch();
    ~CTAJob_5xhSSLTouch() override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
};

class CTAJob_5xhSSLShake : public CTAJob_5xhRequest {
    RT_DECLARE_CLASS(CTAJob_5xhSSLShake)
public:
    CTAJob_5xhSSLShake();
    ~CTAJob_5xhSSLShake() override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
};

class CTAJob_5xHttp : public CTAJob_5xhRequest {
    RT_DECLARE_CLASS(CTAJob_5xHttp)
public:
    static constexpr int kTextRoom = 1024;

    CTAJob_5xHttp();
    ~CTAJob_5xHttp() override;

    // "FuncID", "FuncType" (int, kept as 16 bits).
    int _set(const char* name, va_list args) override;
    // "SessionID" (u64), "FuncID", "FuncType" (int).
    void _get(const char* name, va_list args) override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    uint16_t m_wFuncType = 0;
    uint16_t m_wFuncID = 0;
    uint64_t m_qwSessionID = 0;
};
