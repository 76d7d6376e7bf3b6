// Named calls: request 9803 asks the server to run a function chosen by name. The name and a small
// JSON object of call options travel in the option area ("name\0json\0", at most 254 bytes), the
// function's parameters in the body; the bodies of all answer fragments are joined into the job's
// body. CTAJob_InetTJS (JSON bodies) and CTAJob_IX (IX record sets) are the same call under other
// class names, so callers and client filters can tell the kinds apart; the job never looks into
// the body.
//
// A call route of the engine ("JobOptionRIGroup") makes a call carry its stored route value ("RI")
// or ask for one ("RIR" "1"); the "RI" of an answer's option area is kept for the next call.
//
// Names beginning "JSON://CTP." (any case) are futures calls: they go to the futures adapter's
// entry with the rest of the name, and nothing is sent here.
#pragma once

#include "formats/Json.h"
#include "taapi/TABinaryJob.h"

class CTAClient;
class CTAJob;

// The futures adapter's call entry: (client, job, name after the prefix) -> result.
using PFN_TA_FUTURES_CALL = int (*)(CTAClient* client, CTAJob* job, const char* name);
// Installed by the futures adapter when it joins the process; null detaches it.
void TASetFuturesCallEntry(PFN_TA_FUTURES_CALL entry);

class CTAJob_InetTQL : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_InetTQL)
public:
    static constexpr uint16_t kRequest = 9803;
    // Room of the option area: name, its zero, the JSON text and its zero.
    static constexpr int kOptionRoom = 254;

    CTAJob_InetTQL();
    ~CTAJob_InetTQL() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    void Describe(TClibStr& text) override;

    const char* GetName() const { return m_strName; }
    void SetName(const char* name);

protected:
    void OnExecute() override;
    // A futures call's body belongs to the adapter once handed over: its answer may already
    // have been set there, so it is not cleared as a sent request's is.
    void OnExecuted() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    // The option area "name\0json\0" into out; FALSE when it does not fit kOptionRoom.
    bool BuildOptionArea(std::string& out);

    uint16_t m_wReqNo = kRequest;
    TClibStr m_strName;
    CJson m_options;
    bool m_bFuturesCall = false;
};

class CTAJob_InetTJS : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_InetTJS)
public:
    CTAJob_InetTJS();
    ~CTAJob_InetTJS() override;
};

class CTAJob_IX : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_IX)
public:
    CTAJob_IX();
    ~CTAJob_IX() override;
};
