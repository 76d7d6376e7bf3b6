#pragma once
// The small piece of HTTP that the site finder and the site access classes speak: where an answer
// ends, and the start line of a request or an answer.
#include <cstddef>
#include <cstdint>

#include "clib/TClibStr.h"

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
