/*
 * Finds where an HTTP answer ends and picks apart the start line of a request or an answer.
 * RecvAnswer drives the reading: after each receive it hands all bytes held so far to FrameAnswer,
 * which scans them afresh and keeps no state. The length found there decides how many bytes the
 * next receive must wait for. CHTTPHeaders::Parse is separate and works on terminated text.
 */
#include "skep/HttpHeaders.h"

#include "skep/DirectIo.h"
#include "skep/SockErrors.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace skep_http {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthKey = "content-length:";
// Bodies are read into buffers sized by int; anything larger cannot be a real answer here.
constexpr size_t kMaxBody = 0x7fffffff;

// Only text is folded, so lowerKey must already be lower case. The cast matters because tolower is
// undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view lowerKey) {
    if (text.size() < lowerKey.size()) return false;
    for (size_t i = 0; i < lowerKey.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerKey[i]) return false;
    }
    return true;
}

}  // namespace

AnswerFrame FrameAnswer(const char* data, size_t size) {
    AnswerFrame frame;
    if (!data || size == 0) return frame;
    const std::string_view bytes(data, size);
    const size_t end = bytes.find(kHeaderEnd);
    if (end == std::string_view::npos) return frame;
    frame.headerComplete = true;
    frame.headerLength = end + kHeaderEnd.size();
    const std::string_view header = bytes.substr(0, frame.headerLength);

    // The key must start a header line; a value that merely contains the words does not count.
    size_t line = header.find("\r\n");
    // The search starts at the first line break, so the start line is never tested. The break that
    // ends the header fails the bound and stops the walk.
    while (line != std::string_view::npos && line + 2 < header.size()) {
        const std::string_view rest = header.substr(line + 2);
        if (StartsWithNoCase(rest, kLengthKey)) {
            size_t i = kLengthKey.size();
            while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) i++;
            size_t value = 0;
            size_t digits = 0;
            while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
                value = value * 10 + static_cast<size_t>(rest[i] - '0');
                // Checked at each digit, so a long run of digits is given up before value can
                // wrap.
                if (value > kMaxBody) return frame;
                i++;
                digits++;
            }
            // "-5" or an empty value stops here with no length, while "12abc" counts as 12. The
            // first matching line decides; later duplicates are not read.
            if (digits == 0) return frame;
            frame.hasLength = true;
            frame.totalLength = frame.headerLength + value;
            return frame;
        }
        line = header.find("\r\n", line + 2);
    }
    return frame;
}

int SendRequest(CDirectIo& io, DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) {
    // The qualified name calls CDirectIo's own Send even if a derived class overrides it.
    return io.CDirectIo::Send(conn, data, length, io.m_nDeadline, error);
}

int RecvAnswer(CDirectIo& io, DIRECTIO_CONN* conn, char* buffer, int size, DWORD* error) {
    if (error) *error = 0;
    if (!conn || conn->bSsl || !buffer || size <= 0) {
        if (error) *error = conn && conn->bSsl ? SOCKERR_SSL_UNSUPPORTED : HTTPERR_BUFFER_FULL;
        return -1;
    }
    int held = 0;
    for (;;) {
        const AnswerFrame frame = FrameAnswer(buffer, static_cast<size_t>(held));
        // Without a known length, any new byte is worth another look.
        int minimum = held + 1;
        if (frame.hasLength) {
            if (frame.totalLength > static_cast<size_t>(size)) {
                if (error) *error = HTTPERR_BUFFER_FULL;
                return -1;
            }
            // Bytes held beyond the answer are left out of the returned length.
            if (static_cast<size_t>(held) >= frame.totalLength) return static_cast<int>(frame.totalLength);
            // With a 40-byte header and Content-Length 10, minimum becomes 50. The check against
            // size above keeps the cast in range.
            minimum = static_cast<int>(frame.totalLength);
        }
        if (held >= size) {
            if (error) *error = HTTPERR_BUFFER_FULL;
            return -1;
        }
        const int n = io.Recv(conn, buffer, size, held, minimum, io.m_nRecvTimeout, io.m_nDeadline, error);
        if (n < 0) return -1;
        // Recv returns the new total in the buffer, not the bytes just added.
        held = n;
    }
}

}  // namespace skep_http

BOOL CHTTPHeaders::Parse(BOOL request, const char* text) {
    const std::string_view all = text ? std::string_view(text) : std::string_view();
    const size_t lineEnd = all.find("\r\n");
    const std::string_view first = all.substr(0, lineEnd);
    const size_t space = first.find(' ');
    const std::string_view token1 = first.substr(0, space);
    const std::string_view after1 = space == std::string_view::npos ? std::string_view() : first.substr(space + 1);
    const size_t space2 = after1.find(' ');
    // "HTTP/1.1 404 Not Found" gives token2 "404" and after2 "Not Found". Missing parts come out
    // empty.
    const std::string_view token2 = after1.substr(0, space2);
    const std::string_view after2 = space2 == std::string_view::npos ? std::string_view() : after1.substr(space2 + 1);

    if (request) {
        m_strMethod = TClibStr(token1.data(), static_cast<int>(token1.size()));
        m_strPath = TClibStr(token2.data(), static_cast<int>(token2.size()));
    } else {
        uint32_t status = 0;
        for (char c : token2) {
            if (c < '0' || c > '9') break;
            status = status * 10 + static_cast<uint32_t>(c - '0');
            if (status > 999999) break;  // no real status is this long; stop before it wraps
        }
        // Stays 0 when the second token does not start with a digit.
        m_nStatus = status;
        m_strReason = TClibStr(after2.data(), static_cast<int>(after2.size()));
    }
    // The header lines carry nothing the callers use; they are walked to their end and dropped.
    return TRUE;
}
