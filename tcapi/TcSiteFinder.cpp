/*
 * Probes a site for its load and turns the reply into a score that rises with delay and load.
 * SendProbe writes the request, exchanges it through Send and RecvAnswer, and stores the load
 * words in the FINDINFO record, from which Metric later takes the inputs of ScoreByDelay. Sending
 * and receiving share one deadline.
 */
#include "tcapi/TcSiteFinder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "taapi/TAHostFinder.h"
#include "taapi/TAWire.h"

using ta_wire::Get32;
using ta_wire::Put16;
using ta_wire::Put32;

namespace {

constexpr DWORD kUnpackError = 10013;

void SetStatus(FINDINFO* info, DWORD error, const char* text) {
    info->nErrno = static_cast<int32_t>(error);
    std::snprintf(info->szStatus, sizeof(info->szStatus), "%s", text);
}

}  // namespace

// The engine's host finder waits for as many answers; a count below zero waits for none.
int CTcSiteFinder::AckNumFor(int n) { return CTAHostFinder::AckNumFor(std::max(n, 0)); }

// The weights word packs two percentage reductions, in bits 0-7 and 16-23, around a delay
// allowance in bits 8-15. With weights 0x0A0A, delay 50, back delay 30 and load 20 of 100, the
// delay drops from 80 to 70, the base is 20 + 63 = 83, and the 10 percent reduction leaves 74.
uint32_t CTcSiteFinder::ScoreByDelay(uint32_t weights, uint32_t delay, uint32_t backDelay, uint32_t current,
                                     uint32_t maximum) {
    const uint32_t a = std::min<uint32_t>(weights & 0xFF, 100);
    const uint32_t idle = (weights >> 8) & 0xFF;
    const uint32_t b = std::min<uint32_t>((weights >> 16) & 0xFF, 100);
    uint32_t d = delay + backDelay;
    // Raising the delay to the allowance first keeps the unsigned subtraction from wrapping: delay
    // 5 with allowance 10 gives 0.
    if (idle) d = std::max(d, idle) - idle;
    // A maximum of 0 is divided as 1, and the 64-bit product keeps a large current value from
    // overflowing.
    const uint32_t p = static_cast<uint32_t>(uint64_t{current} * 100 / (maximum ? maximum : 1));
    const double x = static_cast<double>(d) / 10.0;
    double base;
    if (p > 90)
        base = 3.0 * p + 7 * x;
    else if (d <= 80)
        base = p + 9 * x;
    else
        base = 2.0 * p + 8 * x;
    // The base is capped before the cast, since converting a double beyond the 32-bit range is
    // undefined.
    const uint32_t whole = static_cast<uint32_t>(std::min(base, 4294967295.0));
    return whole * (100 - a) / 100 * (100 - b) / 100;
}

void CTcSiteFinder::WriteProbe(BYTE out[kProbeSize], bool branchLoad, uint16_t branchId, int32_t connectMode) {
    std::memset(out, 0, kProbeSize);
    out[0] = 0x0E;
    // Packed and plain length are equal because the body goes out neither compressed nor
    // enciphered; 48 bytes after the 12-byte head end at offset 60.
    Put16(out + 6, 48);
    Put16(out + 8, 48);
    Put16(out + 10, branchLoad ? 3010 : 3000);
    if (branchLoad) Put16(out + 12, branchId);
    Put32(out + 52, static_cast<uint32_t>(connectMode));
    Put32(out + 56, 1);
}

int CTcSiteFinder::SendProbe(const IPADDR16&, const BYTE*, FINDINFO* info) {
    BYTE probe[kProbeSize];
    const SITEINFO& site = m_aSites[info->nIndex];
    WriteProbe(probe, m_bBranchLoad, m_wBranchId, site.nParam2);
    DWORD error = 0;
    if (Send(&info->conn, probe, kProbeSize, &error) < 0) {
        SetStatus(info, error, "发送负载请求数据失败!");
        return FALSE;
    }
    std::vector<BYTE> answer(kAnswerBuffer);
    error = 0;
    const int length = RecvAnswer(&info->conn, answer.data(), kAnswerBuffer, &error);
    if (length <= 0) {
        SetStatus(info, error, "接收负载应答数据失败!");
        return FALSE;
    }
    // The load words lie at 16, 20 and 24 of the answer packet.
    if (length < 28) {
        SetStatus(info, kUnpackError, "接收负载应答数据失败!");
        return FALSE;
    }
    SetStatus(info, 0, "处理成功!");
    info->bFrontException = 0;
    info->nCur = static_cast<int32_t>(Get32(answer.data() + 16));
    info->nMax = static_cast<int32_t>(Get32(answer.data() + 20));
    const uint32_t third = Get32(answer.data() + 24);
    // The third word depends on the request sent: for a branch it is the back delay, with all ones
    // marking a front exception; otherwise only its lowest bit counts, as the back exception.
    if (m_bBranchLoad) {
        info->bBackException = 0;
        info->nBackDelay = static_cast<int32_t>(third);
        if (third == 0xFFFFFFFF) info->bFrontException = 1;
    } else {
        info->bBackException = static_cast<BYTE>(third & 1);
        info->nBackDelay = 0;
    }
    return TRUE;
}

uint32_t CTcSiteFinder::Metric(const SITEINFO& site, const FINDINFO& info) {
    return ScoreByDelay(static_cast<uint32_t>(site.nParam1), static_cast<uint32_t>(info.nDelay),
                        static_cast<uint32_t>(info.nBackDelay), static_cast<uint32_t>(info.nCur),
                        static_cast<uint32_t>(info.nMax));
}

int CTcSiteFinder::Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) {
    return CDirectIo::Send(conn, data, length, m_nDeadline, error);
}

int CTcSiteFinder::RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) {
    // A 16-byte answer head whose packed length (at 12) says how much follows.
    BYTE* bytes = static_cast<BYTE*>(buffer);
    int held = CDirectIo::Recv(conn, bytes, size, 0, 16, m_nRecvTimeout, m_nDeadline, error);
    if (held < 16) {
        // An error already reported by the receive is kept; the unpack code only fills in when
        // there is none.
        if (error && *error == 0) *error = kUnpackError;
        return -1;
    }
    // The length is little-endian: bytes 0x2C 0x01 mean 300, so 316 bytes are wanted in all.
    const int want = 16 + (bytes[12] | (bytes[13] << 8));
    // Checked before reading on, so that a length claimed by the server cannot exceed the buffer.
    if (want > size) {
        if (error) *error = kUnpackError;
        return -1;
    }
    if (held < want) held = CDirectIo::Recv(conn, bytes, size, held, want, m_nRecvTimeout, m_nDeadline, error);
    if (held < want) {
        if (error && *error == 0) *error = kUnpackError;
        return -1;
    }
    return want;
}
