/*
 * Sends a request assembled from the caller's own command number, option and body, then joins the
 * reply. _set stores the command number and the fragment-list switch, so it has to be called
 * before the job runs. OnExecute copies option and body into a transaction and hands it to
 * SendTransaction. ParseAnswer lets the base class parse first, then walks m_fragments, appending
 * and notifying fragment by fragment.
 */
#include "taapi/TAJob_RAW.h"

#include <cstring>

#include "clib/GbkText.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_RAW, CTABinaryJob)

CTAJob_RAW::CTAJob_RAW() {
    m_bComposite = true;
    m_bNoEncrypt = true;
    m_bCompress = false;
    TAPrintLog(5, "CTAJob_RAW(),0x%p", static_cast<void*>(this));
}

CTAJob_RAW::~CTAJob_RAW() { TAPrintLog(5, "~CTAJob_RAW(),0x%p", static_cast<void*>(this)); }

int CTAJob_RAW::_set(const char* name, va_list args) {
    // The number arrives as an int and keeps its low 16 bits, so 65537 would be stored as 1.
    if (name && std::strcmp(name, "CmdNo") == 0) {
        m_wCmdNo = static_cast<uint16_t>(va_arg(args, int));
        return 0;
    }
    if (name && std::strcmp(name, "FragList") == 0) {
        m_bFragList = va_arg(args, int) != 0;
        return 0;
    }
    return CTABinaryJob::_set(name, args);
}

void CTAJob_RAW::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "CmdNo") == 0) {
        *va_arg(args, int*) = m_wCmdNo;
    } else if (name && std::strcmp(name, "FragCount") == 0) {
        *va_arg(args, int*) = static_cast<int>(m_fragLengths.size());
    } else if (name && std::strcmp(name, "FragDataLen") == 0) {
        // Two arguments are read, the index and then the output pointer. With the list off or the
        // index out of range the caller's int is left as it was, so it should be preset.
        int index = va_arg(args, int);
        int* out = va_arg(args, int*);
        if (m_bFragList && index >= 0 && static_cast<size_t>(index) < m_fragLengths.size()) {
            *out = static_cast<int>(m_fragLengths[static_cast<size_t>(index)]);
        }
    } else {
        CTABinaryJob::_get(name, args);
    }
}

void CTAJob_RAW::OnExecute() {
    TAPrintLog(3, "ProtolNO = %u", static_cast<unsigned>(m_wCmdNo));
    CTAPeer* peer = GetTAPeer();
    // Looked up once: the text is needed only when a call fails.
    static const char* const tooBig = GbkText("参数太大。");
    // The option length travels in one byte of the head.
    if (GetOptionLength() > 255) {
        Fail(TAERR_PARAM_TOO_BIG, tooBig);
        return;
    }
    // The constructor sets m_bNoEncrypt, so the identity's level counts only after that flag has
    // been cleared.
    int mode = m_bNoEncrypt ? 0 : IdentityEncryptLevel();
    if (FailWithoutSessionKey(peer, mode)) return;
    // The option and the body are copied in whole below; a plain request carries nothing past
    // them, so only a ciphered one needs the body area cleared first.
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, m_wCmdNo, kTABufferClass3,
                                                      static_cast<int>(GetOptionLength()), mode,
                                                      mode == 0 ? 0 : CTAPeer::kBodyClearBytes)
                            : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // The test keeps memcpy from being called for an empty option or without an option area.
    if (optionLength && option) std::memcpy(option, GetOption(), static_cast<size_t>(optionLength));
    TAPrintLog(5, "write option len = %u", static_cast<unsigned>(optionLength));
    if (!FillRequestBody(peer, trans, TAERR_PARAM_TOO_BIG, tooBig)) return;
    SendTransaction(trans, peer, false);
}

void CTAJob_RAW::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    if (IsCompleted() && GetErrType() != 0) return;
    for (SKEPMSG* fragment : m_fragments) {
        const BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, bodyLength = 0;
        // A fragment whose buffers cannot be read is passed over: it adds no length entry and
        // causes no notification.
        if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &bodyLength)) continue;
        m_nFragNo = fragment->dwFragment;
        TAPrintLog(5, "\tCTAJob_RAW<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this),
                   static_cast<int>(fragment->dwFragment), static_cast<unsigned>(bodyLength));
        // Recorded before Notify, so a callback can already ask for this fragment's length.
        if (m_bFragList) m_fragLengths.push_back(static_cast<uint32_t>(bodyLength));
        AppendAnswerBody(body, bodyLength);
        Notify();
    }
    FreeFragments();
}
