/*
 * Gathers the fragments of a binary answer, unpacks and checks them in order, and exposes the
 * first one's option and body without copying them. ParseAnswer drives this: TakeFragments moves
 * the arrived messages into m_fragments, DecodeFragment handles each in turn, and the loop stops
 * at the final fragment or the first failure. Because option and body may point into a fragment,
 * FreeFragments copies them into the job before the messages go back. On the sending side,
 * FillRequestBody writes the job's body into the request.
 */
#include "taapi/TABinaryJob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clib/GbkText.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTABinaryJob, CTAOriginJob)

CTABinaryJob::CTABinaryJob() { TAPrintLog(5, "CTABinaryJob(),0x%p", static_cast<void*>(this)); }

CTABinaryJob::~CTABinaryJob() {
    TAPrintLog(5, "~CTABinaryJob(),0x%p", static_cast<void*>(this));
    // The vector holds bare pointers, so the messages must be returned to the model here;
    // destroying the vector alone would leave them allocated.
    FreeFragments();
}

int CTABinaryJob::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "JobNotify") == 0) {
        auto notify = va_arg(args, PFN_TA_JOB_PROGRESS);
        void* data = va_arg(args, void*);
        // The first non-null function wins. A later "JobNotify" still returns 0 but changes
        // nothing.
        if (!m_pfnNotify) {
            m_pfnNotify = notify;
            m_pNotifyData = data;
        }
        return 0;
    }
    return CTAOriginJob::_set(name, args);
}

void CTABinaryJob::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "LastCmdNo") == 0) {
        // A 16-bit value travels promoted; the caller's pointer is to 16 bits.
        *va_arg(args, uint16_t*) = m_wLastCmdNo;
        return;
    }
    CTAOriginJob::_get(name, args);
}

void CTABinaryJob::OnExecuted() {
    ClearOption();
    ClearBody();
}

bool CTABinaryJob::CheckAnswerHead(const SKEPTRANS* trans, int* errType, int* errCode, char* text, int size) {
    if (trans->nStatus == SKEP_ST_DELIVERED) return true;
    *errType = trans->nErrType;
    *errCode = trans->nErrCode;
    // Only text may be null; errType and errCode are written without a test and must be valid.
    if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), kTATransportErrorText, trans->nErrType,
                                        trans->nErrCode);
    return false;
}

bool CTABinaryJob::DecodeFragment(const SKEPTRANS* trans, CTAPeer* peer, SKEPMSG* fragment, int* errType,
                                  int* errCode, char* text, int size) {
    if (!fragment) return true;
    // Unpacking has to come first, since CheckAnswer below reads the fragment's data after
    // UnpackAnswer has gone over it.
    if (!peer || !peer->UnpackAnswer(const_cast<SKEPTRANS*>(trans), fragment)) {
        *errType = SKEPJOB_ERRT_ENGINE;
        *errCode = TAERR_UNPACK;
        if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", GbkText("数据解包错误。"));
        return false;
    }
    return peer->CheckAnswer(trans->wReqNo, fragment->Data(), fragment->nDataLen, errType, errCode, text, size);
}

void CTABinaryJob::TakeFragments(CTAPeer* peer, SKEPTRANS* trans) {
    SKEPMSG* chain = peer ? peer->TakeMessages(trans, FALSE) : nullptr;
    while (chain) {
        SKEPMSG* next = chain->pNext;
        // Each fragment must stand alone in the list. FreeFragments passes them one by one to
        // FreeMsgChain, and a link left in place would lead it on to fragments that get their own
        // turn later.
        chain->pNext = nullptr;
        m_fragments.push_back(chain);
        chain = next;
    }
}

void CTABinaryJob::FreeFragments() {
    if (m_fragments.empty()) return;
    // Only a pointer that leads outside the job's own buffer needs rescuing, and this must happen
    // before the loop below frees the messages.
    if (m_pOption && m_pOption != m_option.GetData()) {
        m_option.Copy(m_pOption, static_cast<int>(m_nOptionLength));
        m_pOption = m_nOptionLength ? m_option.GetData() : nullptr;
    }
    if (m_pBody && m_pBody != m_body.GetData()) {
        m_body.Copy(m_pBody, static_cast<int>(m_nBodyLength));
        m_pBody = m_nBodyLength ? m_body.GetData() : nullptr;
    }
    CSkepCliModel* model = GetModel();
    for (SKEPMSG* fragment : m_fragments) {
        if (model) model->FreeMsgChain(fragment);
    }
    m_fragments.clear();
    // The list is empty now, so the next fragment taken lands at index 0 and the count of handled
    // ones must restart with it.
    m_nHandled = 0;
    m_pFirst = nullptr;
}

void CTABinaryJob::Notify() {
    if (m_pfnNotify) m_pfnNotify(ToIJob(), m_pNotifyData);
}

void CTABinaryJob::AppendAnswerBody(const BYTE* body, int length) {
    if (length <= 0) return;
    // The first fragment's body may still be exposed in place; the joined copy replaces it.
    if (m_pBody && m_pBody != m_body.GetData()) {
        m_pBody = nullptr;
        m_nBodyLength = 0;
    }
    if (m_body.Append(body, length) < 0) return;
    m_pBody = m_body.GetData();
    m_nBodyLength = static_cast<uint32_t>(m_body.GetSize());
}

bool CTABinaryJob::FillRequestBody(CTAPeer* peer, SKEPTRANS* trans, int code, const char* text) {
    BYTE* option = nullptr;
    BYTE* body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // The cap is 65535 - 64 = 65471 and the length must be strictly below the room, so the longest
    // body sent is 65470 bytes even when the buffer offers more.
    room = std::min(room, kTAMaxBody);
    int length = static_cast<int>(GetBodyLength());
    if (length >= room) {
        // After FALSE the transaction has been given back, so the caller must not touch trans
        // again.
        peer->ReleaseTransaction(trans);
        Fail(code, text);
        return false;
    }
    if (length > 0) std::memcpy(body, GetBody(), static_cast<size_t>(length));
    peer->SetRequestBodyLength(trans->pReq, length);
    return true;
}

void CTABinaryJob::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        CompleteTransportError(trans);
        return;
    }
    TakeFragments(peer, trans);
    // Starting at m_nHandled keeps earlier fragments from being unpacked twice. If two non-final
    // fragments were handled, m_nHandled is 2, and the next call begins with the third one at
    // index 2.
    for (size_t i = m_nHandled; i < m_fragments.size(); ++i) {
        SKEPMSG* fragment = m_fragments[i];
        int type = 0, code = 0;
        // Read only when the fragment fails, and then written terminated; not cleared for every answer.
        char text[SKEPJOB_ERRINFO_SIZE];
        text[0] = '\0';
        if (!DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
            CompleteEx(type, code, "%s", text);
            return;
        }
        if (!m_pFirst && !m_bFirstChosen) {
            const BYTE *option = nullptr, *body = nullptr;
            int optionLength = 0, bodyLength = 0;
            if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &bodyLength)) {
                Fail(TAERR_UNPACK, GbkText("数据解包错误。"));
                return;
            }
            m_pFirst = fragment;
            m_bFirstChosen = true;
            m_pOption = optionLength ? option : nullptr;
            m_nOptionLength = static_cast<uint32_t>(optionLength);
            m_pBody = body;
            m_nBodyLength = static_cast<uint32_t>(bodyLength);
            // A text body reads as a terminated string; message buffers keep a spare byte.
            BYTE* end = const_cast<BYTE*>(body) + bodyLength;
            if (end < fragment->Data() + fragment->Capacity()) *end = 0;
        }
        // The final fragment ends the loop, so the job's last command number comes from it and
        // nothing behind it in the list is decoded.
        if (fragment->dwFragment >= SKEP_FINAL_FRAGMENT) {
            m_bAnswerComplete = true;
            m_wLastCmdNo = fragment->wCmd;
            return;
        }
        m_nHandled = i + 1;
    }
}
