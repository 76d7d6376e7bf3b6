// Framing of HTTP answers and reading of HTTP start lines.
#include <gtest/gtest.h>

#include <string>

#include "skep/HttpHeaders.h"

using skep_http::AnswerFrame;
using skep_http::FrameAnswer;

namespace {

// A caller may pass a temporary string, as the header length test does, so use only the flags and
// lengths of the result afterwards.
AnswerFrame Frame(const std::string& s) { return FrameAnswer(s.data(), s.size()); }

}  // namespace

TEST(HttpAnswerFrame, LengthComesFromTheHeaderInAnyCase) {
    // total is header plus announced body, whether or not the body has arrived. The first row's
    // header is 17 + 19 + 2 = 38 bytes; the second lacks one space, hence 37, and its 5 body bytes
    // are counted though none are there. A negative, non-numeric or overflowing length counts as
    // no length, while the header is still complete.
    struct Case {
        const char* text;
        bool complete;
        bool hasLength;
        size_t total;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, true, 38 + 5},
        {"HTTP/1.1 200 OK\r\ncontent-length:5\r\n\r\n", true, true, 37 + 5},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 0\r\n\r\n", true, true, 38},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, false, 0},  // header not ended yet
        {"HTTP/1.1 200 OK\r\n\r\nbody", true, false, 0},                // ends when the server closes
        {"HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true, false, 0},
        {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 3\r\n\r\n", true, false, 0},  // only a line's key counts
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        AnswerFrame f = Frame(c.text);
        EXPECT_EQ(f.headerComplete, c.complete) << c.text;
        EXPECT_EQ(f.hasLength, c.hasLength) << c.text;
        // Without a length the table's 0 is only a filler, so totalLength is not compared.
        if (c.hasLength) {
            EXPECT_EQ(f.totalLength, c.total) << c.text;
        }
    }
}

TEST(HttpAnswerFrame, HeaderLengthCountsTheBlankLine) {
    const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\n";
    AnswerFrame f = Frame(head + "abc");
    // The header here is 24 + 19 + 2 = 45 bytes, which makes the total 48.
    EXPECT_EQ(f.headerLength, head.size());
    EXPECT_EQ(f.totalLength, head.size() + 3);
    // A null pointer gives an incomplete frame even when the length claims 10 bytes.
    EXPECT_FALSE(FrameAnswer(nullptr, 10).headerComplete);
}

TEST(HttpHeaders, ReadsRequestAndAnswerStartLines) {
    CHTTPHeaders req;
    // The first argument selects the start line's form: TRUE for a request, FALSE for an answer.
    EXPECT_TRUE(req.Parse(TRUE, "POST /probe/x HTTP/1.1\r\nHost: a\r\n\r\n"));
    EXPECT_STREQ(req.m_strMethod.GetString(), "POST");
    EXPECT_STREQ(req.m_strPath.GetString(), "/probe/x");

    CHTTPHeaders ans;
    EXPECT_TRUE(ans.Parse(FALSE, "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n\r\n"));
    EXPECT_EQ(ans.m_nStatus, 503u);
    // Only the first two spaces separate fields, so the reason keeps its own.
    EXPECT_STREQ(ans.m_strReason.GetString(), "Service Unavailable");

    CHTTPHeaders odd;
    // Parse returns TRUE even for text without a start line, so callers have to look at the status
    // or method to notice it.
    EXPECT_TRUE(odd.Parse(FALSE, "garbage"));
    EXPECT_EQ(odd.m_nStatus, 0u);
    EXPECT_TRUE(odd.m_strReason.IsEmpty());
    EXPECT_TRUE(odd.Parse(TRUE, nullptr));
    EXPECT_TRUE(odd.m_strMethod.IsEmpty());
}
