// HTTP answer framing and start-line reading over any bytes: no crash, and a frame never claims
// more header than was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skep/HttpHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    skep_http::AnswerFrame f = skep_http::FrameAnswer(bytes, size);
    if (f.headerComplete && f.headerLength > size) abort();
    if (f.hasLength && (!f.headerComplete || f.totalLength < f.headerLength)) abort();
    // Every prefix frames too; a complete header stays complete as bytes arrive.
    skep_http::AnswerFrame half = skep_http::FrameAnswer(bytes, size / 2);
    if (half.headerComplete && !f.headerComplete) abort();

    std::string text(bytes, size);  // stops at the first NUL
    CHTTPHeaders h;
    if (!h.Parse(TRUE, text.c_str()) || !h.Parse(FALSE, text.c_str())) abort();
    return 0;
}
