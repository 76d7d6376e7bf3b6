#pragma once
// The small piece of HTTP that the site finder and the site access classes speak: where an answer
// ends, and the start line of a request or an answer.
#include <cstddef>
#include <cstdint>

#include "clib/TClibStr.h"
#include "clib/clibTypes.h"

class CDirectIo;
struct DIRECTIO_CONN;

// An HTTP answer that does not fit in the buffer given for it.
constexpr DWORD HTTPERR_BUFFER_FULL = 21019;

namespace skep_http {

// What the bytes received so far say about the length of one HTTP answer.
struct AnswerFrame {
    bool headerComplete = false;  // the bytes hold "\r\n\r\n"
    bool hasLength = false;       // the header names a usable Content-Length
    size_t headerLength = 0;      // up to and including "\r\n\r\n"
    size_t totalLength = 0;       // header plus body when hasLength
};

// Looks at any bytes (no terminator needed); a missing, negative, malformed or absurd
// Content-Length counts as no length, so the answer ends only when the server closes.
AnswerFrame FrameAnswer(const char* data, size_t size);

// Sends every byte of a request on the handle within the object's deadline; the length or -1.
// An SSL handle fails with 18004.
int SendRequest(CDirectIo& io, DIRECTIO_CONN* conn, const void* data, int length, DWORD* error);
// Reads one HTTP answer into buffer (within the object's idle time-out and deadline) and returns
// its length: the header and Content-Length bytes. Without a length the answer never ends well:
// the server's close gives 17007, silence 17010. An answer larger than size fails with 21019.
int RecvAnswer(CDirectIo& io, DIRECTIO_CONN* conn, char* buffer, int size, DWORD* error);

}  // namespace skep_http

class CHTTPHeaders {
public:
    CHTTPHeaders() = default;
    virtual ~CHTTPHeaders() = default;

    // Reads the start line of a request (method and path) or of an answer (status code and
    // reason); the header lines that follow are walked and dropped. NULL reads as "".
    BOOL Parse(BOOL request, const char* text);

    TClibStr m_strMethod;
    TClibStr m_strPath;
    uint32_t m_nStatus = 0;
    TClibStr m_strReason;
};
