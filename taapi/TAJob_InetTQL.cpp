/*
 * Sends a named request whose option area carries the name and a JSON options document, and
 * collects the answer fragment by fragment. Setting the name lets the owning client add its route
 * values to the document; answers bring new route text, which goes back to the client under the
 * same name. Names with the futures prefix leave this path and go to a registered entry function.
 * The two derived classes reuse all of this.
 */
#include "taapi/TAJob_InetTQL.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "clib/GbkText.h"
#include "taapi/TAClient.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_InetTQL, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_InetTJS, CTAJob_InetTQL)
RT_IMPLEMENT_CLASS(CTAJob_IX, CTAJob_InetTQL)

namespace {

// Atomic because the entry may be set on one thread while a job runs on another; OnExecute loads
// it once, so it tests and calls the same value.
std::atomic<PFN_TA_FUTURES_CALL> g_futuresEntry{nullptr};

constexpr char kFuturesPrefix[] = "JSON://CTP.";
// The array size counts the terminating zero: 12 - 1 = 11 characters to compare and to skip.
constexpr size_t kFuturesPrefixLength = sizeof(kFuturesPrefix) - 1;

// Answers that tell the client its route value is stale.
bool IsRouteResetCode(int code) { return code == -7431 || code == -7430 || code == -7429; }

INT64 NowSeconds() { return static_cast<INT64>(time(nullptr)); }

// Sets a string member of the document, or with an empty member name parses the text as the
// whole document.
void TAJsonSetString(CJson& document, const char* member, const char* text) {
    if (!text) text = "";
    if (!member || !*member) {
        document.Parse(text, static_cast<int>(std::strlen(text)), 936, 936);
        return;
    }
    JsonVariantPtr value = JsonVariantCreateString(text);
    JsonVariantSetMember(document.GetRoot(), member, value.Get());
}

// Copies the member's text, or the first element's for an empty name, cut to size - 1.
void TAJsonGetString(char* buffer, int size, CJson& document, const char* member) {
    if (!buffer || size <= 0) return;
    // Emptied first, so each early return below leaves a valid empty string.
    buffer[0] = '\0';
    JsonVariant* root = document.PeekRoot();
    if (!root) return;
    JsonVariantPtr value;
    if (member && *member) {
        value = JsonVariantGetMember(root, member, 0);
    } else {
        JSONPOS pos = JsonVariantGetFirstPosition(root);
        if (pos) value = JsonVariantGetNext(root, pos);
    }
    const char* text = value.Get() ? JsonVariantAsStr(value.Get(), 1) : nullptr;
    if (!text) return;
    std::strncpy(buffer, text, static_cast<size_t>(size) - 1);
    // strncpy adds no zero when the text fills the room: size 4 and "hello" give "hel" plus this
    // zero.
    buffer[size - 1] = '\0';
}

}  // namespace

void TASetFuturesCallEntry(PFN_TA_FUTURES_CALL entry) { g_futuresEntry.store(entry); }

CTAJob_InetTQL::CTAJob_InetTQL() : m_options(JT_OBJECT) {
    m_bComposite = true;
    TAPrintLog(5, "CTAJob_InetTQL(),0x%p", static_cast<void*>(this));
}

CTAJob_InetTQL::~CTAJob_InetTQL() { TAPrintLog(5, "~CTAJob_InetTQL(),0x%p", static_cast<void*>(this)); }

void CTAJob_InetTQL::SetName(const char* name) {
    m_strName = name;
    // Without an owner no route values are added, so the owner has to be in place before the name
    // is set. Replacing the whole document through OptionRIJS belongs before this call too, or it
    // discards the values added here.
    if (m_pOwner) m_pOwner->AddRouteInfo(m_options.GetRoot(), m_strName, NowSeconds());
}

int CTAJob_InetTQL::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "Name") == 0) {
        SetName(va_arg(args, const char*));
        return 0;
    }
    if (name && std::strcmp(name, "OptionRIJS") == 0) {
        const char* member = va_arg(args, const char*);
        const char* value = va_arg(args, const char*);
        TAJsonSetString(m_options, member, value);
        return 0;
    }
    return CTABinaryJob::_set(name, args);
}

void CTAJob_InetTQL::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "Name") == 0) {
        *va_arg(args, const char**) = m_strName;
        return;
    }
    if (name && std::strcmp(name, "OptionRIJS") == 0) {
        const char* member = va_arg(args, const char*);
        char* buffer = va_arg(args, char*);
        int size = va_arg(args, int);
        TAJsonGetString(buffer, size, m_options, member);
        return;
    }
    CTABinaryJob::_get(name, args);
}

void CTAJob_InetTQL::Describe(TClibStr& text) {
    text.Format("ReqNO=%u,Name=%s", static_cast<unsigned>(m_wReqNo), static_cast<const char*>(m_strName));
}

// Lays out name, zero, JSON, zero: a 3-character name and 7 characters of JSON take 3 + 1 + 7 + 1
// = 12 bytes. An empty document adds no text, but both zeros stay, giving 5 bytes. A document that
// cannot be written as text also returns false, so OnExecute reports it as too big.
bool CTAJob_InetTQL::BuildOptionArea(std::string& out) {
    std::string json;
    JsonVariant* root = m_options.PeekRoot();
    if (root && JsonVariantGetCount(root) > 0 && !JsonVariantToString(root, 1, json)) return false;
    out.assign(m_strName);
    out.push_back('\0');
    out += json;
    out.push_back('\0');
    return out.size() <= static_cast<size_t>(kOptionRoom);
}

void CTAJob_InetTQL::OnExecute() {
    const char* name = m_strName;
    // The prefix matches in either case. A job without an owner takes the ordinary path even with
    // this prefix.
    if (m_pOwner && strncasecmp(name, kFuturesPrefix, kFuturesPrefixLength) == 0) {
        PFN_TA_FUTURES_CALL entry = g_futuresEntry.load();
        if (!entry) {
            Fail(TAERR_NOT_CONNECTED, GbkText("连接未建立"));
            return;
        }
        // Set before the call, so OnExecuted sees it even if the entry finishes the job at once.
        m_bFuturesCall = true;
        entry(m_pOwner, this, name + kFuturesPrefixLength);
        return;
    }
    TAPrintLog(5, "CTAJob_InetTQL name=%s", name);
    std::string option;
    if (!BuildOptionArea(option)) {
        Fail(TAERR_PARAM_TOO_BIG, GbkText("参数太大。"));
        return;
    }
    CTAPeer* peer = GetTAPeer();
    // Checked before a transaction exists, so this exit leaves none behind.
    if (FailWithoutSessionKey(peer, IdentityEncryptLevel())) return;
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, m_wReqNo, kTABufferClass3, static_cast<int>(option.size()),
                                                      IdentityEncryptLevel())
                            : nullptr;
    // A missing peer ends here as well, with the same error.
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    BYTE *area = nullptr, *body = nullptr;
    int areaLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &area, &areaLength, &body, &room);
    // The area was requested with option.size() in CreateTransaction; both lengths must stay
    // equal.
    std::memcpy(area, option.data(), option.size());
    if (!FillRequestBody(peer, trans, TAERR_OPTION_TOO_BIG, GbkText("选项参数太大。"))) return;
    SendTransaction(trans, peer, false);
}

void CTAJob_InetTQL::OnExecuted() {
    // The entry function has taken over a futures call, so the base class's step is skipped for
    // it.
    if (!m_bFuturesCall) CTABinaryJob::OnExecuted();
}

void CTAJob_InetTQL::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    // The base call above must come first, since the error code is read here. This stands before
    // the error exit so that a stale route reaches the client even when parsing stops there.
    if (m_pOwner && IsRouteResetCode(GetErrCode())) m_pOwner->SaveRouteInfo(m_strName, nullptr, 0, NowSeconds());
    if (GetErrType() != 0) return;
    for (SKEPMSG* fragment : m_fragments) {
        const BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, bodyLength = 0;
        // An unreadable fragment is skipped without giving up the others.
        if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &bodyLength)) continue;
        if (optionLength > 0 && m_pOwner) {
            // The option area is JSON text, possibly with its terminating zero.
            auto text = reinterpret_cast<const char*>(option);
            // Bounded by the area: 10 bytes ending in a zero give length 9, and 10 without one
            // give 10.
            int length = static_cast<int>(strnlen(text, static_cast<size_t>(optionLength)));
            m_pOwner->SaveRouteInfo(m_strName, text, length, NowSeconds());
        }
        TAPrintLog(5, "CTAJob_InetTQL<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this),
                   static_cast<int>(fragment->dwFragment), static_cast<unsigned>(bodyLength));
        // Number and body are stored before Notify, so a receiver that asks for FragNo gets the
        // fragment it is being told about.
        m_nFragNo = fragment->dwFragment;
        AppendAnswerBody(body, bodyLength);
        Notify();
    }
    // Freed after the loop, which still walks the list and reads buffers obtained from its
    // messages.
    FreeFragments();
}

CTAJob_InetTJS::CTAJob_InetTJS() {
    // OnExecute passes this number to CreateTransaction; everything else is inherited.
    m_wReqNo = kRequest;
    TAPrintLog(5, "CTAJob_InetTJS(),0x%p", static_cast<void*>(this));
}

CTAJob_InetTJS::~CTAJob_InetTJS() { TAPrintLog(5, "~CTAJob_InetTJS(),0x%p", static_cast<void*>(this)); }

// Sets no request number of its own, so the inherited m_wReqNo is what gets sent.
CTAJob_IX::CTAJob_IX() { TAPrintLog(5, "CTAJob_IX(),0x%p", static_cast<void*>(this)); }

CTAJob_IX::~CTAJob_IX() { TAPrintLog(5, "~CTAJob_IX(),0x%p", static_cast<void*>(this)); }
