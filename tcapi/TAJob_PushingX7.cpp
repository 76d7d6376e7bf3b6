/*
 * Turns a pushed packet into a completed job and lets its parser answer option reads. OnAnswer
 * checks and decodes the packet, stores the body in the job and completes it; OnComplete later
 * hands that stored body to the parser. The concrete classes each embed their own parser type and
 * publish it through m_pParser, which the shared code uses.
 */
#include "tcapi/TAJob_PushingX7.h"

#include "clib/GbkText.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob_PushingX7, CTAJob_Pushing)
RT_IMPLEMENT_CLASS(CTAJob_PushingX7ByRoute, CTAJob_PushingX7)
RT_IMPLEMENT_CLASS(CTAJob_PushingX7ByRoam, CTAJob_PushingX7)
RT_IMPLEMENT_CLASS(CTAJob_PushingX7ByChain, CTAJob_PushingX7)

CTAJob_PushingX7::CTAJob_PushingX7() { TAPrintLog(5, "CTAJob_PushingX7(),0x%p", static_cast<void*>(this)); }

// The derived class's parser is already destroyed when this runs, so m_pParser must not be used
// here.
CTAJob_PushingX7::~CTAJob_PushingX7() { TAPrintLog(5, "~CTAJob_PushingX7(),0x%p", static_cast<void*>(this)); }

int CTAJob_PushingX7::_set(const char* name, va_list args) {
    if (m_pParser) {
        // The parser reads from a copy because va_arg uses up the list; when it declines the name,
        // the base class must still find the first argument in args.
        va_list copy;
        va_copy(copy, args);
        const bool taken = m_pParser->_set(name, copy);
        va_end(copy);
        if (taken) return 0;
    }
    return CTAJob_Pushing::_set(name, args);
}

void CTAJob_PushingX7::_get(const char* name, va_list args) {
    if (m_pParser) {
        va_list copy;
        va_copy(copy, args);
        const bool answered = m_pParser->_get(name, copy);
        va_end(copy);
        if (answered) return;
    }
    CTAJob_Pushing::_get(name, args);
}

void CTAJob_PushingX7::OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) {
    CTAPeer* peer = GetTAPeer();
    // This reference is held until the Release at the end, so no branch may return early.
    if (peer) peer->AddRef();
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, bodyLength = 0;
    if (!trans || !CheckAnswerHead(trans, &type, &code, text, sizeof(text)) ||
        !DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
    } else if (fragment && peer && !peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &bodyLength)) {
        Fail(TAERR_UNPACK, GbkText("数据解包错误。"));
    } else {
        // The parser's texts point into this copy, which lives as long as the job.
        if (body && bodyLength > 0) SetBody(body, static_cast<uint32_t>(bodyLength));
        CompleteOK("%s", "");
    }
    if (peer) peer->Release();
}

void CTAJob_PushingX7::OnComplete() {
    // Parsed once: its user actions must not run twice.
    if (m_bParsed || !m_pParser || m_pParser->GetPushType() == kUnparsedType) return;
    // Set before the parse, so a nested call made during Set returns at once.
    m_bParsed = true;
    if (GetBody() && GetBodyLength() > 0) m_pParser->Set(GetBody(), static_cast<int>(GetBodyLength()));
}

CTAJob_PushingX7ByRoute::CTAJob_PushingX7ByRoute() {
    // The parser is a member of this class and does not exist yet while the base constructor runs,
    // so m_pParser can only be set here.
    m_parser.SetOwner(this);
    m_pParser = &m_parser;
    TAPrintLog(5, "CTAJob_PushingX7ByRoute(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByRoute::~CTAJob_PushingX7ByRoute() {
    TAPrintLog(5, "~CTAJob_PushingX7ByRoute(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByRoam::CTAJob_PushingX7ByRoam() {
    m_parser.SetOwner(this);
    m_pParser = &m_parser;
    TAPrintLog(5, "CTAJob_PushingX7ByRoam()");
}

CTAJob_PushingX7ByRoam::~CTAJob_PushingX7ByRoam() {
    TAPrintLog(5, "~CTAJob_PushingX7ByRoam(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByChain::CTAJob_PushingX7ByChain() {
    m_parser.SetOwner(this);
    m_pParser = &m_parser;
    TAPrintLog(5, "CTAJob_PushingX7ByChain(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByChain::~CTAJob_PushingX7ByChain() {
    TAPrintLog(5, "~CTAJob_PushingX7ByChain(),0x%p", static_cast<void*>(this));
}
