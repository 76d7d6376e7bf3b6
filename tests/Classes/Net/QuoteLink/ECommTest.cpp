// The quote connection against the fake quote server: framing on the wire, the status of every
// kind of answer, reconnection, and answers that are short, long, surplus or do not inflate.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"

namespace nettest {
namespace {

class ECommTest : public ::testing::Test {
protected:
    // Nothing connects here: the first send opens the connection, so a test can still replace
    // hqSite before it.
    void SetUp() override {
        delegate->hqSite = site("127.0.0.1", server.port());
        comm.setMygetDataDelegate(delegate);
        comm.setTimeouts(quickTimeouts());
        server.onRequest(4617, [](const FakeQuoteServer::Request& r) {
            return FakeQuoteServer::Answer{r.body, {}, false};  // echo
        });
    }
    HqResultData send(const std::vector<uint8_t>& body, int16_t reqNo = 4617, int16_t port = 3005,
                      uint8_t target = 1) {
        return comm.sendIt(body, reqNo, port, static_cast<uint16_t>(body.size()), target);
    }

    // Members are destroyed in reverse order, so the client goes away before the server it talks
    // to.
    FakeQuoteServer server;
    std::shared_ptr<SiteDelegate> delegate = std::make_shared<SiteDelegate>();
    EComm comm;
};

// The extension repeats the request number (09 12 is 4617 in little-endian order) followed by the
// target; target 3 adds one more byte, and port 10000 has no extension at all. With the 5-byte
// body the announced lengths are 19 + 3 + 5 = 27, then 28 and 24.
TEST_F(ECommTest, RequestCarriesTheFixedHttpLinesTheHeaderAndTheExtension) {
    const std::vector<uint8_t> body{0x09, 0x12, 0xAA, 0xBB, 0xCC};
    struct Case {
        int16_t port;
        uint8_t target;
        std::vector<uint8_t> extension;
    } cases[] = {
        {3005, 1, {0x09, 0x12, 0x01}},
        {3005, 3, {0x09, 0x12, 0x03, 0x01}},
        {10000, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port * 10 + c.target);
        // Requests to this port are answered by port instead of by request number.
        server.onPort(10000, [](const FakeQuoteServer::Request&) { return FakeQuoteServer::Answer{}; });
        ASSERT_EQ(send(body, 4617, c.port, c.target).resultStat, 1);
        const auto r = server.requests().back();
        const size_t length = 19 + c.extension.size() + body.size();
        // Compared byte for byte, so spelling, spacing and order of the lines are all part of the
        // contract.
        EXPECT_EQ(r.head,
                  "POST / HTTP/1.1\r\nHost:test\r\nReferer:500\r\nAccpet: */*\r\nAccpet-Language: zh-cn\r\n"
                  "Accpet-Encoding: zip\r\nUser-Agent: NT 5.1\r\nConnection:Keep-Alive\r\nContent-Length:" +
                      std::to_string(length) + "\r\n\r\n");
        ASSERT_EQ(r.transfer.size(), length);
        const std::vector<uint8_t> header(r.transfer.begin(), r.transfer.begin() + 19);
        // Byte 14 holds the extension length, bytes 15 and 16 the body length and bytes 17 and 18
        // the port, low byte first: 3005 is 0x0BBD and goes out as BD 0B.
        const std::vector<uint8_t> expected{0x01, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                            static_cast<uint8_t>(c.extension.size()),
                                            static_cast<uint8_t>(body.size()), 0,
                                            static_cast<uint8_t>(c.port & 0xFF), static_cast<uint8_t>(c.port >> 8)};
        EXPECT_EQ(header, expected);
        EXPECT_EQ(std::vector<uint8_t>(r.transfer.begin() + 19, r.transfer.begin() + 19 + c.extension.size()),
                  c.extension);
        EXPECT_EQ(r.body, body);
    }
}

TEST_F(ECommTest, NegativeRequestNumberIsSentAsZero) {
    server.onRequest(0, [](const FakeQuoteServer::Request&) { return FakeQuoteServer::Answer{{}, 3000, false}; });
    ASSERT_EQ(send({1, 2}, -5).resultStat, 1);
    EXPECT_EQ(server.requests().back().reqNo, 0);
}

// Status 0 means that no complete answer came in time or before the connection ended; -1 means
// that something arrived but was refused: a code below 3000, a payload that does not inflate, or
// no HTTP head. In a script the second number is a pause, the third a code and the fourth a byte
// count. A pause of 100 has to pass and one of 700 has to fail, so the limits from quickTimeouts
// must stay between them.
TEST_F(ECommTest, AnswerStatusTable) {
    using F = FakeQuoteServer::Fault;
    struct Case {
        const char* what;
        FakeQuoteServer::Script script;
        int status;
    } cases[] = {
        {"answer", {}, 1},
        {"silence", {F::NoAnswer}, 0},
        {"stalled mid-body (D5)", {F::SplitBody, 1500}, 0},
        {"trickled past the whole-exchange limit", {F::Trickle, 50}, 0},
        {"delay past the limit", {F::Delay, 700}, 0},
        {"code 100", {F::LowCode, 0, 100}, -1},
        {"code 2999", {F::LowCode, 0, 2999}, -1},
        {"code 3000", {F::LowCode, 0, 3000}, 1},
        {"body split across reads", {F::SplitBody, 100}, 1},
        {"closed mid-answer", {F::CloseMidAnswer}, 0},
        {"body shorter than announced", {F::ShortBody, 0, 0, 40}, 0},
        {"payload does not inflate (D4)", {F::BadZlib}, -1},
        {"Content-Length without the blank", {F::TightLength}, 1},
        {"no HTTP head, connection kept open", {F::NoHttpHead}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.script(c.script);
        EXPECT_EQ(send({1, 2, 3, 4}).resultStat, c.status);
        // A failed case leaves the flag set, which makes the next send reconnect; that is why the
        // cases can share one connection object without disturbing each other.
        EXPECT_EQ(comm.errorFlag(), c.status != 1);
    }
}

// D6: a head that arrives in pieces is gathered, where the original gave -1.
TEST_F(ECommTest, HeadSplitAcrossReadsIsGathered_D6) {
    server.script({FakeQuoteServer::Fault::SplitHead, 100});
    HqResultData r = send({1, 2, 3});
    ASSERT_EQ(r.resultStat, 1);
    // The answer keeps its 18-byte header, so the payload starts at offset 18.
    EXPECT_EQ(std::vector<uint8_t>(r.resultData->begin() + 18, r.resultData->end()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(comm.errorFlag());
}

// A missing site and a refused connection give the same status. The flag stays set after both, so
// the third send tries again and picks up the site that the delegate holds by then.
TEST_F(ECommTest, FailedReconnectionGivesMinusTwoAndStaysMarked) {
    delegate->hqSite = nullptr;
    EXPECT_EQ(send({1}).resultStat, -2);
    EXPECT_TRUE(comm.errorFlag());
    delegate->hqSite = site("127.0.0.1", 1);  // nothing listens on port 1 of loopback
    EXPECT_EQ(send({1}).resultStat, -2);
    delegate->hqSite = site("127.0.0.1", server.port());
    EXPECT_EQ(send({1}).resultStat, 1);
}

// A script affects one exchange, so requests 4 and 6 get normal answers. Both kinds of failure, 0
// for silence and -1 for a low code, cost the connection, and the version check count rises in
// step with the connection count.
TEST_F(ECommTest, ReconnectsOnlyAfterAFailureAndStartsTheLoginChainOncePerConnection) {
    ASSERT_EQ(send({1}).resultStat, 1);
    ASSERT_EQ(send({2}).resultStat, 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(delegate->checkVersions, 1);

    server.script({FakeQuoteServer::Fault::NoAnswer});
    ASSERT_EQ(send({3}).resultStat, 0);
    ASSERT_EQ(send({4}).resultStat, 1);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(delegate->checkVersions, 2);

    server.script({FakeQuoteServer::Fault::LowCode, 0, 7});
    ASSERT_EQ(send({5}).resultStat, -1);
    ASSERT_EQ(send({6}).resultStat, 1);
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(delegate->checkVersions, 3);
}

// Uses a second server beside the IPv4 one of the fixture; the request counts show which of the
// two was reached.
TEST_F(ECommTest, IPv6LoopbackSiteIsReachedOverIPv6) {
    FakeQuoteServer v6(FakeQuoteServer::Family::IPv6);
    ASSERT_TRUE(v6.ok());
    v6.onRequest(4617, [](const FakeQuoteServer::Request& r) { return FakeQuoteServer::Answer{r.body, {}, true}; });
    delegate->hqSite = site("::1", v6.port());
    HqResultData r = send({7, 8, 9});
    ASSERT_EQ(r.resultStat, 1);
    EXPECT_EQ(std::vector<uint8_t>(r.resultData->begin() + 18, r.resultData->end()), (std::vector<uint8_t>{7, 8, 9}));
    ASSERT_EQ(v6.requestCount(), 1u);
    EXPECT_EQ(v6.requests()[0].reqNo, 4617);
    EXPECT_EQ(server.requestCount(), 0u);

    // Back to an IPv4 site after a failure; the IPv6 one again after the next.
    delegate->hqSite = site("127.0.0.1", server.port());
    // Changing the site does not move a live connection; the flag forces the reconnection that
    // reads the new site.
    comm.setErrorFlag(true);
    EXPECT_EQ(send({1}).resultStat, 1);
    EXPECT_EQ(server.requestCount(), 1u);
    delegate->hqSite = site("::1", v6.port());
    comm.setErrorFlag(true);
    EXPECT_EQ(send({2}).resultStat, 1);
    EXPECT_EQ(v6.requestCount(), 2u);
    // One connection from the first send and one from the return to IPv6.
    EXPECT_EQ(v6.connections(), 2);
}

TEST_F(ECommTest, ServerClosingAKeptConnectionFailsOneExchangeThenReconnects) {
    ASSERT_EQ(send({1}).resultStat, 1);
    server.dropConnections();
    // Whether the loss shows up while sending or while reading is left open, so any status below 1
    // will do. The failure is reported to the caller instead of being hidden by a silent retry.
    EXPECT_LT(send({2}).resultStat, 1);
    EXPECT_EQ(send({3}).resultStat, 1);
}

TEST_F(ECommTest, CompressedAnswerIsInflatedBehindTheHeaderAsReceived) {
    std::vector<uint8_t> payload(500);
    // The bytes count up and wrap to 0 after 255.
    std::iota(payload.begin(), payload.end(), 0);
    server.onRequest(4000, [&](const FakeQuoteServer::Request&) { return FakeQuoteServer::Answer{payload, {}, true}; });
    HqResultData r = send({1}, 4000);
    ASSERT_EQ(r.resultStat, 1);
    // 18 header bytes plus the 500 inflated ones; the packed size does not show in receiveLen.
    ASSERT_EQ(r.receiveLen, 518);
    ASSERT_EQ(r.resultData->size(), 518u);
    EXPECT_EQ((*r.resultData)[0], 0x11);
    // Bytes 13 and 14 hold the inflated length, low byte first: 0xF4 + 0x01 * 256 = 500.
    EXPECT_EQ((*r.resultData)[13] | ((*r.resultData)[14] << 8), 500);
    EXPECT_EQ(std::vector<uint8_t>(r.resultData->begin() + 18, r.resultData->end()), payload);
    EXPECT_EQ(comm.ansInfoEx(), 0x11);
    EXPECT_EQ(*comm.getAnsData(), *r.resultData);
}

TEST_F(ECommTest, LongAnswerSpanningManyReadsIsReadToItsEnd) {
    // 65000 still fits an unsigned 16-bit length, but read as a signed one it would become -536.
    std::vector<uint8_t> payload(65000);
    // Within a run of 256 bytes no value repeats, so a lost or misplaced piece shows up in the
    // comparison.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    server.onRequest(4001, [&](const FakeQuoteServer::Request&) { return FakeQuoteServer::Answer{payload, {}, false}; });
    HqResultData r = send({1}, 4001);
    ASSERT_EQ(r.resultStat, 1);
    EXPECT_EQ(std::vector<uint8_t>(r.resultData->begin() + 18, r.resultData->end()), payload);
}

TEST_F(ECommTest, SurplusBytesAreDroppedAndDoNotHangLaterRequests_D5) {
    server.script({FakeQuoteServer::Fault::Surplus, 0, 0, 37});
    HqResultData first = send({1, 2});
    ASSERT_EQ(first.resultStat, 1);
    // The 37 surplus bytes are cut off: the result is the 18-byte header and the 2 echoed bytes.
    EXPECT_EQ(first.resultData->size(), 18u + 2u);
    // The stream was out of step, so the next exchange starts on a new connection.
    EXPECT_TRUE(comm.errorFlag());
    // The first of these sends reconnects and the other two reuse that connection, hence two in
    // total.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send({3, 4}).resultStat, 1);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(ECommTest, FramingHelpers) {
    // The result is the offset just past the blank line: 17 bytes of status line, 5 of header line
    // and 2 for the blank line give 24. An unfinished head gives 0.
    EXPECT_EQ(EComm::getHttpFlag("HTTP/1.1 200 OK\r\nA:b\r\n\r\nbody"), 24u);
    EXPECT_EQ(EComm::getHttpFlag("HTTP/1.1 200 OK\r\n"), 0u);
    // The four parts become two groups of four hex digits with leading zeros kept: 192.0 is c000
    // and 2.1 is 0201. Input that is not a four-part IPv4 address gives an empty string.
    EXPECT_EQ(EComm::nat64Address("192.0.2.1"), "64:ff9b::c000:0201");
    EXPECT_EQ(EComm::nat64Address("10.1.255.3"), "64:ff9b::0a01:ff03");
    EXPECT_EQ(EComm::nat64Address("quote.example"), "");
    EXPECT_EQ(EComm::nat64Address("1.2.3.4.5"), "");
    // Loopback addresses of both families come back unchanged.
    EXPECT_EQ(EComm::getProperIPWithAddress("127.0.0.1", 3005), "127.0.0.1");
    EXPECT_EQ(EComm::getProperIPWithAddress("::1", 3005), "::1");
}

}  // namespace
}  // namespace nettest
