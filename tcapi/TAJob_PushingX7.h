// The jobs that carry the RPC family's server pushes. The engine makes one per pushed packet from
// the class registered for its (version 11, message type 2, command): 200 route, 201 roam, 202
// chain. The job keeps its own copy of the packet as its body and parses it once, on the engine
// thread, just before it is delivered; the session then reads the push values through the job's
// options (the parser answers first, then the binary job).
#pragma once

#include "taapi/TAJob_Link.h"
#include "tcapi/PushParse.h"

class CTAJob_PushingX7 : public CTAJob_Pushing {
    RT_DECLARE_CLASS(CTAJob_PushingX7)
public:
    // A push type set before delivery that keeps the packet unparsed.
    static constexpr uint32_t kUnparsedType = 41205;

    CTAJob_PushingX7();
    ~CTAJob_PushingX7() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    void OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) override;
    void OnComplete() override;

protected:
    CPushParse* m_pParser = nullptr;

private:
    bool m_bParsed = false;
};

class CTAJob_PushingX7ByRoute : public CTAJob_PushingX7 {
    RT_DECLARE_CLASS(CTAJob_PushingX7ByRoute)
public:
    CTAJob_PushingX7ByRoute();
    ~CTAJob_PushingX7ByRoute() override;

private:
    CPushParse_X7Route m_parser;
};

class CTAJob_PushingX7ByRoam : public CTAJob_PushingX7 {
    RT_DECLARE_CLASS(CTAJob_PushingX7ByRoam)
public:
    CTAJob_PushingX7ByRoam();
    ~CTAJob_PushingX7ByRoam() override;

private:
    CPushParse_X7Roam m_parser;
};

class CTAJob_PushingX7ByChain : public CTAJob_PushingX7 {
    RT_DECLARE_CLASS(CTAJob_PushingX7ByChain)
public:
    CTAJob_PushingX7ByChain();
    ~CTAJob_PushingX7ByChain() override;

private:
    CPushParse_X7Chain m_parser;
};
