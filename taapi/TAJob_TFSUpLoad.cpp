#include "taapi/TAJob_TFSUpLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "clib/CodePage.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_TFS.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_TFSUpLoadEx, CTAJob_InetTQL)

namespace {

constexpr char kBodyCall[] = "QORDFS.UpLoadBody";
constexpr char kOverCall[] = "QORDFS.UpLoadOver";
constexpr uint32_t kDefaultServerBlock = 2046;

void Put16(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put64(unsigned char* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t Get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

std::string RemoteForm(const char* path) {
    std::string out = path ? path : "";
    std::replace(out.begin(), out.end(), '/', '|');
    std::replace(out.begin(), out.end(), '\\', '|');
    return out;
}

}  // namespace

CTAJob_TFSUpLoadEx::CTAJob_TFSUpLoadEx() {
    m_strName = "QORDFS.UpLoadHead";
    m_bNoEncrypt = true;
    TAPrintLog(5, "CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSUpLoadEx::~CTAJob_TFSUpLoadEx() {
    CloseFile();
    TAPrintLog(5, "~CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this));
}

void CTAJob_TFSUpLoadEx::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int CTAJob_TFSUpLoadEx::_set(const char* name, va_list args) {
    if (!name) return CTAJob_InetTQL::_set(name, args);
    if (std::strcmp(name, "TFSParam") == 0) {
        m_strRemote = RemoteForm(va_arg(args, const char*));
        const char* local = va_arg(args, const char*);
        m_strLocal = local ? local : "";
        m_bCover = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "TFSParamRemotePath") == 0) {
        m_strRemote = RemoteForm(va_arg(args, const char*));
    } else if (std::strcmp(name, "TFSParamLocalPath") == 0) {
        const char* local = va_arg(args, const char*);
        m_strLocal = local ? local : "";
    } else if (std::strcmp(name, "TFSParamCover") == 0) {
        m_bCover = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "TFSParamFlag") == 0) {
        m_nFlag = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "RetryCount") == 0) {
        m_nRetryCount = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "RateControl") == 0) {
        m_nRateControl = va_arg(args, uint32_t);
    } else {
        return CTAJob_InetTQL::_set(name, args);
    }
    return 0;
}

void CTAJob_TFSUpLoadEx::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "TFSFullSize") == 0) {
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(m_nFileSize);
    } else if (name && std::strcmp(name, "TFSCurrSize") == 0) {
        uint64_t left = static_cast<uint64_t>(m_planned.size()) * m_nBlockSize;
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(m_nFileSize > left ? m_nFileSize - left : 0);
    } else if (name && std::strcmp(name, "TFSServerPath") == 0) {
        char* buffer = va_arg(args, char*);
        uint32_t* length = va_arg(args, uint32_t*);
        const std::string& path = m_strServerPath.empty() ? m_strRemote : m_strServerPath;
        // The caller's buffer holds the whole path: no terminator is written.
        if (buffer && length) {
            std::memcpy(buffer, path.data(), path.size());
            *length = static_cast<uint32_t>(path.size());
        }
    } else {
        CTAJob_InetTQL::_get(name, args);
    }
}

void CTAJob_TFSUpLoadEx::OnExecute() {
    CloseFile();
    std::vector<char> utf8(3072);
    if (clibMultiByteToUtf8(m_strLocal.c_str(), 54936, utf8.data(), static_cast<int>(utf8.size())) >= 0) {
        m_pFile = std::fopen(utf8.data(), "rb");
    }
    if (!m_pFile) {
        Fail(TAERR_JOB_DATA, "Can Not Open File");
        return;
    }
    const int reqBufSize = m_pEngine ? static_cast<int>(m_pEngine->Config().nReqSegmentSize) : 4096;
    if (reqBufSize <= 511) {
        Fail(TAERR_JOB_DATA, "ReqBufSize is illegal");
        return;
    }
    m_nBlockSize = static_cast<uint32_t>(reqBufSize - 512);
    struct stat info {};
    if (fstat(fileno(m_pFile), &info) != 0) {
        Fail(TAERR_JOB_DATA, "Can Not Open File");
        return;
    }
    m_nFileSize = static_cast<uint64_t>(info.st_size);
    if (m_nFileSize >= (uint64_t(1) << 32)) {
        Fail(TAERR_JOB_DATA, "File is too big");
        return;
    }
    unsigned char record[kHeadSize] = {};
    Put16(record, 3503);
    record[2] = m_bCover ? 1 : 0;
    std::memcpy(record + 3, m_strRemote.data(), std::min<size_t>(m_strRemote.size(), 255));
    std::string digest = TFSFileDigest(m_pFile);
    std::memcpy(record + 259, digest.data(), std::min<size_t>(digest.size(), 32));
    Put64(record + 291, m_nFileSize);
    Put32(record + 299, static_cast<uint32_t>((m_nFileSize + m_nBlockSize - 1) / m_nBlockSize));
    Put16(record + 303, m_nFlag);
    SetBody(record, sizeof(record));
    m_nSent = 1;
    CTAJob_InetTQL::OnExecute();
}

void CTAJob_TFSUpLoadEx::PlanBlocks() {
    m_planned.clear();
    const uint64_t whole = m_nFileSize / m_nBlockSize;
    for (uint64_t i = 0; i < whole; ++i) {
        m_planned.push_back({static_cast<uint32_t>(i * m_nBlockSize), m_nBlockSize, static_cast<uint32_t>(i)});
    }
    if (m_nFileSize % m_nBlockSize) {
        m_planned.push_back({static_cast<uint32_t>(whole * m_nBlockSize), static_cast<uint32_t>(m_nFileSize % m_nBlockSize),
                             static_cast<uint32_t>(whole)});
    }
    TAPrintLog(5, "CTAJob_TFSUpLoadEx, File Block=%u", static_cast<unsigned>(m_planned.size()));
}

bool CTAJob_TFSUpLoadEx::TakeFragment(CTAPeer* peer, SKEPTRANS* trans, SKEPMSG* fragment) {
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    if (!DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
        return false;
    }
    if (fragment->dwFragment >= SKEP_FINAL_FRAGMENT && m_planned.empty() && m_inFlight.empty() &&
        m_nSent == m_nReceived && !m_bHeadPending) {
        m_wLastCmdNo = fragment->wCmd;
        CompleteOK("%s", "");
        return false;
    }
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, length = 0;
    if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &length) || length <= 0) return true;
    if (m_bHeadPending) {
        if (length < 9) {
            CompleteFailed(TAERR_UNPACK, "UpLoad File Failed! %u", static_cast<unsigned>(body[0]));
            return false;
        }
        if (body[0] != 0) {
            Fail(TAERR_JOB_DATA, "UpLoad File Failed");
            return false;
        }
        uint32_t serverBlock = length >= 13 ? Get32(body + 9) : kDefaultServerBlock;
        if (length > 396) {
            const char* path = reinterpret_cast<const char*>(body + 13);
            m_strServerPath.assign(path, strnlen(path, 256));
        }
        m_nFileId = Get64(body + 1);
        m_nReceived = 1;
        m_bHeadPending = false;
        if (serverBlock) m_nBlockSize = std::min(m_nBlockSize, serverBlock);
        PlanBlocks();
        return true;
    }
    m_nReceived++;
    auto it = m_inFlight.find(trans->dwTransId);
    if (body[0] != 0) {
        if (++m_nFailures >= m_nRetryCount) {
            CompleteFailed(TAERR_JOB_DATA, "UpLoad File Failed! %u, retry count=%u", static_cast<unsigned>(body[0]),
                           static_cast<unsigned>(m_nFailures));
            return false;
        }
        if (it != m_inFlight.end()) {
            TAPrintLog(5, "CTAJob_TFSUpLoad<0x%p>:\tretry send block =%u", static_cast<void*>(this),
                       static_cast<unsigned>(it->second.number));
            m_planned.push_back(it->second);
        }
    } else {
        m_nFailures = 0;
    }
    if (it != m_inFlight.end()) m_inFlight.erase(it);
    ClearOption();
    ClearBody();
    return true;
}

void CTAJob_TFSUpLoadEx::SendNextBlock(CTAPeer* peer) {
    if (m_planned.empty()) {
        if (!m_inFlight.empty() || m_bOverSent) return;
        SKEPTRANS* trans = peer->CreateTransaction(0, m_wReqNo, kTABufferClass3, sizeof(kOverCall),
                                                   IdentityEncryptLevel());
        if (!trans) {
            Fail(TAERR_NO_TRANSACTION, "UpLoad File Failed");
            return;
        }
        BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, room = 0;
        peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
        std::memcpy(option, kOverCall, sizeof(kOverCall));
        Put64(body, m_nFileId);
        peer->SetRequestBodyLength(trans->pReq, 8);
        m_bOverSent = true;
        CloseFile();
        SendTransaction(trans, peer, false);
        return;
    }
    SKEPTRANS* trans = peer->CreateTransaction(0, m_wReqNo, kTABufferClass3, sizeof(kBodyCall), 0);
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, "UpLoad File Failed");
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    Block block = m_planned.front();
    if (kBlockHead + static_cast<int>(block.length) >= std::min(room, kTAMaxBody)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_PARAM_TOO_BIG, "参数太大。");
        return;
    }
    std::memcpy(option, kBodyCall, sizeof(kBodyCall));
    Put16(body, 3504);
    Put64(body + 2, m_nFileId);
    Put32(body + 10, block.number);
    Put32(body + 14, block.length);
    if (!m_pFile || fseeko(m_pFile, static_cast<off_t>(block.offset), SEEK_SET) != 0) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_JOB_DATA, "fseek failed");
        return;
    }
    if (std::fread(body + kBlockHead, 1, block.length, m_pFile) != block.length) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_JOB_DATA, "fread failed");
        return;
    }
    peer->SetRequestBodyLength(trans->pReq, kBlockHead + static_cast<int>(block.length));
    m_planned.pop_front();
    m_inFlight[trans->dwTransId] = block;
    m_nSent++;
    m_nMaxUnanswered = std::max(m_nMaxUnanswered, m_nSent - m_nReceived);
    TAPrintLog(5, "CTAJob_TFSUpLoad<0x%p>:\tSend Fragment=%u, Send Size=%u", static_cast<void*>(this),
               static_cast<unsigned>(block.number), static_cast<unsigned>(block.length));
    SendTransaction(trans, peer, false);
}

void CTAJob_TFSUpLoadEx::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    if (!CheckAnswerHead(trans, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
        return;
    }
    SKEPMSG* chain = peer->TakeMessages(trans, FALSE);
    bool going = true;
    for (SKEPMSG* fragment = chain; fragment && going; fragment = fragment->pNext) {
        going = TakeFragment(peer, trans, fragment);
        if (going) Notify();
    }
    if (chain) GetModel()->FreeMsgChain(chain);
    while (going && !IsCompleted() && !m_bHeadPending && m_pFile && m_nSent < m_nReceived + m_nRateControl &&
           (!m_planned.empty() || (m_inFlight.empty() && !m_bOverSent))) {
        const bool over = m_planned.empty();
        SendNextBlock(peer);
        if (over) break;
    }
}
