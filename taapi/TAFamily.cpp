/*
 * Writes and reads the packet heads of the three families, choosing the byte layout from m_nFamily
 * on each call. For a request, a fresh head is laid down first and its kinds and body lengths are
 * filled in once packing has settled them. For an answer, the size methods say how many bytes to
 * gather, the head is then decoded, and the body is located or the answer matched against its
 * request. The family and head version members are the only state, and they must be set
 * beforehand: with an unknown family the methods report failure or do nothing.
 */
#include "taapi/TAFamily.h"
#include "clib/GbkText.h"
#include "taapi/TAWire.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using namespace ta_wire;

// Family 14 uses different head sizes for requests and answers, so its two directions must not
// share a constant or an offset.
constexpr int kHead11 = 14;
constexpr int kRequestHead14 = 12;
constexpr int kAnswerHead14 = 16;

// The end of an HTTP head ("\r\n\r\n" included) and its Content-Length; false while incomplete.
bool ParseHttp(const BYTE* data, int length, int* headLength, long* contentLength) {
    std::string_view text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    size_t end = text.find("\r\n\r\n");
    // Neither output has been written at this point, so callers must not use them after false.
    if (end == std::string_view::npos) return false;
    *headLength = static_cast<int>(end + 4);
    *contentLength = 0;
    // The cut drops the closing blank line, so the last header line has no line break after it and
    // the loop below ends there.
    std::string_view head = text.substr(0, end);
    constexpr std::string_view kName = "content-length:";
    for (size_t line = 0; line < head.size();) {
        size_t next = head.find("\r\n", line);
        std::string_view field = head.substr(line, next == std::string_view::npos ? std::string_view::npos : next - line);
        // The size test comes first so that the comparison stays inside the field, and it also
        // demands at least one character after the colon. Letter case does not matter.
        if (field.size() > kName.size() && strncasecmp(field.data(), kName.data(), kName.size()) == 0) {
            // At most 1 GiB, so the head and the body together stay an int's size.
            long value = 0;
            // Blanks are skipped wherever they stand; another non-digit or a value above the limit
            // gives -1. If the header is repeated, the last one counts.
            for (char c : field.substr(kName.size())) {
                if (c == ' ' || c == '\t') continue;
                if (c < '0' || c > '9' || (value = value * 10 + (c - '0')) > (1L << 30)) {
                    value = -1;
                    break;
                }
            }
            *contentLength = value;
        }
        if (next == std::string_view::npos) break;
        line = next + 2;
    }
    // A refused length returns false just as an incomplete head does, and callers cannot tell the
    // two apart. A head without Content-Length passes with length 0.
    return *contentLength >= 0;
}

// Cuts the text to fit and always ends it with a zero byte: 10 bytes of text into a size of 8
// keeps 7. A null buffer or a size of 0 is left alone, so callers may pass no text buffer.
void SetText(char* out, int size, const char* text, size_t length) {
    if (!out || size <= 0) return;
    size_t n = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// Meant to be asked twice: gather the number of bytes returned, then ask again. In family 11, 5
// bytes held give 14; with all 14 there, an option length of 10 and a packed length of 300 give
// 324. The packed length is the one used, as it counts the bytes on the wire.
int CTAFamily::GetPacketSize(int defaultSize, const BYTE* data, int available) const {
    switch (m_nFamily) {
        case TAFAMILY_11:
            if (available < kHead11) return kHead11;
            return kHead11 + data[5] + Get16(data + 6);
        case TAFAMILY_14:
            if (available < kAnswerHead14) return kAnswerHead14;
            return kAnswerHead14 + Get16(data + 12);
        case TAFAMILY_HTTP: {
            int headLength = 0;
            long contentLength = 0;
            // The caller's default also comes back when the Content-Length was refused, not just
            // while the head is incomplete.
            if (!data || available <= 0 || !ParseHttp(data, available, &headLength, &contentLength)) return defaultSize;
            return headLength + static_cast<int>(contentLength);
        }
        default:
            return -1;
    }
}

// Zero stands both for HTTP, which has no request head, and for an unknown family. The methods
// below therefore deal with HTTP first and then treat zero as a failure.
int CTAFamily::GetRequestHeadLength() const {
    switch (m_nFamily) {
        case TAFAMILY_11:
            return kHead11;
        case TAFAMILY_14:
            return kRequestHead14;
        default:
            return 0;
    }
}

// The compression bits and the two body lengths at offsets 6 and 8 stay zero until
// SetRequestPacking fills them. For HTTP it succeeds without touching the buffer, which may then
// be null.
BOOL CTAFamily::WriteRequestHead(BYTE* buffer, int room, int encryptKind, uint32_t transId, int optionLength,
                                 uint16_t command) const {
    if (m_nFamily == TAFAMILY_HTTP) return TRUE;
    int headLength = GetRequestHeadLength();
    // The option length travels in the single byte at offset 5, hence the limit of 255.
    if (!headLength || !buffer || room < headLength || optionLength < 0 || optionLength > 255) return FALSE;
    std::memset(buffer, 0, static_cast<size_t>(headLength));
    if (m_nFamily == TAFAMILY_11) {
        // Family 11 packs byte 0 as version in bits 0-3, compression in bits 4-5 and encryption in
        // bits 6-7. Version 1 with encryption kind 2 gives 0x81.
        buffer[0] = static_cast<BYTE>((m_nHeadVersion & 0x0F) | ((encryptKind & 0x03) << 6));
        buffer[12] = 0;
        buffer[13] = 100;
    } else {
        // Family 14 has one compression bit, bit 4, and three encryption bits above it. Version 1
        // with encryption kind 2 gives 0x41.
        buffer[0] = static_cast<BYTE>((m_nHeadVersion & 0x0F) | ((encryptKind & 0x07) << 5));
    }
    Put32(buffer + 1, transId);
    buffer[5] = static_cast<BYTE>(optionLength);
    Put16(buffer + 10, command);
    return TRUE;
}

BOOL CTAFamily::ReadRequestHead(const BYTE* buffer, int length, TAPacketHead* head) const {
    *head = TAPacketHead();
    if (m_nFamily == TAFAMILY_HTTP) return TRUE;
    int headLength = GetRequestHeadLength();
    if (!headLength || !buffer || length < headLength) return FALSE;
    if (m_nFamily == TAFAMILY_11) {
        head->compressKind = (buffer[0] >> 4) & 0x03;
        head->encryptKind = (buffer[0] >> 6) & 0x03;
        head->msgType = buffer[12];
        head->fragment = buffer[13];
    } else {
        // The single bit is reported as kind 3, so that callers can test the same number for both
        // families.
        head->compressKind = (buffer[0] & 0x10) ? 3 : 0;
        head->encryptKind = (buffer[0] >> 5) & 0x07;
    }
    head->transId = Get32(buffer + 1);
    head->headLength = headLength;
    head->optionLength = buffer[5];
    head->packedLength = Get16(buffer + 6);
    head->unpackedLength = Get16(buffer + 8);
    head->command = Get16(buffer + 10);
    return TRUE;
}

// Keeps the version in the low half of byte 0 and replaces the rest. The lengths are 16-bit
// fields: 65536 for either gives FALSE with the head unchanged.
BOOL CTAFamily::SetRequestPacking(BYTE* buffer, int length, int compressKind, int encryptKind, int packedLength,
                                  int unpackedLength) const {
    if (m_nFamily == TAFAMILY_HTTP) return TRUE;
    int headLength = GetRequestHeadLength();
    if (!headLength || !buffer || length < headLength || packedLength > 0xFFFF || unpackedLength > 0xFFFF)
        return FALSE;
    if (m_nFamily == TAFAMILY_11) {
        buffer[0] = static_cast<BYTE>((buffer[0] & 0x0F) | ((compressKind & 0x03) << 4) | ((encryptKind & 0x03) << 6));
    } else {
        // Any nonzero compression kind shrinks to one bit here, so it reads back as 3 whatever it
        // was.
        buffer[0] = static_cast<BYTE>((buffer[0] & 0x0F) | (compressKind ? 0x10 : 0) | ((encryptKind & 0x07) << 5));
    }
    Put16(buffer + 6, static_cast<uint32_t>(packedLength));
    Put16(buffer + 8, static_cast<uint32_t>(unpackedLength));
    return TRUE;
}

// Starts by reporting Content-Length as both the packed and the unpacked length. A body whose
// first byte is below 32, a control code rather than printable text, is taken as a binary answer
// with fields of its own.
BOOL CTAFamily::ReadHttpHead(const BYTE* data, int length, TAPacketHead* head) const {
    int headLength = 0;
    long contentLength = 0;
    if (!data || !ParseHttp(data, length, &headLength, &contentLength)) return FALSE;
    head->headLength = headLength;
    head->optionLength = 0;
    head->packedLength = static_cast<int>(contentLength);
    head->unpackedLength = static_cast<int>(contentLength);
    const BYTE* body = data + headLength;
    int present = length - headLength;
    if (contentLength > 0 && present > 0 && body[0] < 32) {
        // A binary answer inside the HTTP body.
        if (present < 9 || contentLength < 20) return FALSE;
        head->transId = Get32(body + 5);
        head->compressKind = body[2];
        head->unpackedLength = static_cast<int>(contentLength - 20);
    }
    return TRUE;
}

BOOL CTAFamily::ReadAnswerHead(const BYTE* data, int length, TAPacketHead* head) const {
    *head = TAPacketHead();
    if (!data) return FALSE;
    switch (m_nFamily) {
        case TAFAMILY_11:
            if (length < kHead11) return FALSE;
            head->compressKind = (data[0] >> 4) & 0x03;
            head->encryptKind = (data[0] >> 6) & 0x03;
            head->transId = Get32(data + 1);
            head->headLength = kHead11;
            head->optionLength = data[5];
            head->packedLength = Get16(data + 6);
            head->unpackedLength = Get16(data + 8);
            head->command = Get16(data + 10);
            head->msgType = data[12];
            head->fragment = data[13];
            return TRUE;
        case TAFAMILY_14:
            if (length < kAnswerHead14) return FALSE;
            // An answer of family 14 has its kind byte at offset 4 instead of 0, and its id and
            // lengths also sit further on than in a request. The option length, message type and
            // fragment keep the defaults set above.
            head->compressKind = (data[4] & 0x10) ? 3 : 0;
            head->encryptKind = (data[4] >> 5) & 0x07;
            head->transId = Get32(data + 5);
            head->headLength = kAnswerHead14;
            head->command = Get16(data + 10);
            head->packedLength = Get16(data + 12);
            head->unpackedLength = Get16(data + 14);
            return TRUE;
        case TAFAMILY_HTTP:
            return ReadHttpHead(data, length, head);
        default:
            return FALSE;
    }
}

// Once the body has been replaced by its unpacked form, this makes GetPacketSize count the bytes
// now in the buffer. HTTP has no such field and is skipped.
void CTAFamily::SetAnswerPackedLength(BYTE* data, int length, int packedLength) const {
    if (m_nFamily == TAFAMILY_11 && length >= kHead11) Put16(data + 6, static_cast<uint32_t>(packedLength));
    if (m_nFamily == TAFAMILY_14 && length >= kAnswerHead14) Put16(data + 12, static_cast<uint32_t>(packedLength));
}

// Returns pointers into data, not copies, so they last only as long as that buffer. Outside HTTP
// the body must already be unpacked, as its unpacked length is used. For HTTP the option area is
// the message head itself.
BOOL CTAFamily::GetAnswerBuffers(const BYTE* data, int length, const BYTE** option, int* optionLength,
                                 const BYTE** body, int* bodyLength) const {
    TAPacketHead head;
    if (!ReadAnswerHead(data, length, &head)) return FALSE;
    // For a binary HTTP answer the unpacked length is 20 short of the body, so the packed length
    // is the one that covers it.
    int bodyBytes = m_nFamily == TAFAMILY_HTTP ? head.packedLength : head.unpackedLength;
    if (m_nFamily == TAFAMILY_HTTP) {
        *option = data;
        *optionLength = head.headLength;
        *body = data + head.headLength;
    } else {
        *option = head.optionLength ? data + head.headLength : nullptr;
        *optionLength = head.optionLength;
        *body = data + head.headLength + head.optionLength;
    }
    // The check comes after the pointers have been set, so on FALSE they may point past the data
    // and must not be used.
    if (static_cast<long>(head.headLength) + head.optionLength * (m_nFamily != TAFAMILY_HTTP) + bodyBytes > length)
        return FALSE;
    *bodyLength = bodyBytes;
    return TRUE;
}

// The error outputs are written only when the result is false. The order of tests matters: a zero
// transaction id or a matching command is accepted before the error commands are looked at.
bool CTAFamily::CheckAnswer(uint16_t request, const BYTE* data, int length, int* errType, int* errCode, char* text,
                            int size) const {
    auto engineError = [&](int code, const char* message) {
        *errType = 7;
        *errCode = code;
        SetText(text, size, message, std::strlen(message));
        return false;
    };
    if (m_nFamily == TAFAMILY_HTTP) return true;
    if (m_nFamily != TAFAMILY_11 && m_nFamily != TAFAMILY_14) return engineError(10006, GbkText("处理错误,架构版本太高。"));
    TAPacketHead head;
    if (!ReadAnswerHead(data, length, &head)) return engineError(10007, GbkText("处理错误,协议版本太高。"));
    if (head.transId == 0 || head.command == request) return true;
    bool error11 = m_nFamily == TAFAMILY_11 && head.command == TAFAMILY11_ERROR_COMMAND;
    bool error14 = m_nFamily == TAFAMILY_14 && head.command == TAFAMILY14_ERROR_COMMAND;
    if (!error11 && !error14) return engineError(10007, GbkText("处理错误,协议版本太高。"));
    // In family 11 the positions move with the option area: with none, the code is at 20 and the
    // text at 26; with 10 option bytes, at 30 and 36. Family 14 has no option area, so its
    // positions are fixed.
    long codeAt = error11 ? kHead11 + head.optionLength + 6 : 32;
    long textAt = error11 ? kHead11 + head.optionLength + 12 : 38;
    *errType = 4;
    *errCode = codeAt + 4 <= length ? static_cast<int>(Get32(data + codeAt)) : 0;
    if (textAt < length) {
        const char* start = reinterpret_cast<const char*>(data + textAt);
        // The text may run to the end of the packet without a zero byte, so the search stops at
        // the packet's length.
        SetText(text, size, start, strnlen(start, static_cast<size_t>(length - textAt)));
    } else {
        SetText(text, size, "", 0);
    }
    return false;
}

BOOL CTAFamily::WriteProbeHead(BYTE* buffer, int room, uint8_t headVersion, int* headLength,
                               int* optionLength) const {
    int need = m_nFamily == TAFAMILY_11 ? kHead11 : m_nFamily == TAFAMILY_14 ? kRequestHead14 : 0;
    if (!need || !buffer || room < need) return FALSE;
    // Twelve bytes are enough for both families, since family 11's bytes 12 and 13 are set just
    // below.
    std::memset(buffer, 0, kRequestHead14);
    if (m_nFamily == TAFAMILY_11) {
        buffer[0] = headVersion & 0x0F;
        buffer[12] = 0;
        buffer[13] = 100;
    } else {
        buffer[0] = headVersion;
    }
    *headLength = need;
    *optionLength = 0;
    return TRUE;
}

// Called after WriteProbeHead and after the body has been built, when its length is known. Both
// length fields get the same value because the body is sent unpacked.
BOOL CTAFamily::SetProbeHead(BYTE* buffer, int room, uint16_t command, int bodyLength) const {
    int need = m_nFamily == TAFAMILY_11 ? kHead11 : m_nFamily == TAFAMILY_14 ? kRequestHead14 : 0;
    if (!need || !buffer || room < need) return FALSE;
    Put16(buffer + 10, command);
    Put16(buffer + 6, static_cast<uint32_t>(bodyLength));
    Put16(buffer + 8, static_cast<uint32_t>(bodyLength));
    return TRUE;
}

// Here room is the buffer's capacity and available the bytes held. The result can be larger than
// room, because the lengths come from the peer, so the caller has to compare them before receiving
// more.
int CTAFamily::GetProbeAnswerSize(const BYTE* buffer, int room, int available) const {
    if (m_nFamily == TAFAMILY_11) {
        if (room < kHead11) return -1;
        if (available < kHead11) return kHead11;
        return kHead11 + buffer[5] + Get16(buffer + 6);
    }
    if (m_nFamily == TAFAMILY_14) {
        if (room < kAnswerHead14) return -1;
        if (available < kAnswerHead14) return kAnswerHead14;
        return kAnswerHead14 + Get16(buffer + 12);
    }
    return -1;
}
