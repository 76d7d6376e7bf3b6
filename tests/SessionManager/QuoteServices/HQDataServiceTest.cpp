// The quote data service: JSON requests sent as binary quote requests, binary answers handed back
// as JSON, requests that cannot be converted never sent, and the limit prices.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/CHQDataService.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CHQDataService;

// The members are built in the order in which they are declared, and each needs the ones before
// it: the client points to the session, the service to the client and the core.
class HQDataService : public ::testing::Test {
protected:
    // Answers the last sent request with `body` (or an error); 1 when the service took it.
    int AnswerLast(const std::vector<uint8_t>& body, int errType = 0) {
        // Reuses the job that was sent, so at least one request must have gone out before. Its
        // body is overwritten and can't be checked afterwards.
        QuoteJob* job = session.sent.back();
        job->body() = body;
        job->ints_["ErrType"] = errType;
        job->texts_["ErrInfo"] = errType ? "busy" : "";
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        return service.OnJobAnswer(&session, &event);
    }
    // The last job handed to the session as received: its name and body text.
    std::string Received() {
        // Without any event the result is an empty text, so a comparison fails instead of reading
        // past an empty list.
        if (session.events.empty()) return "";
        QuoteJob* job = session.events.back().second;
        std::string body(job->body().begin(), job->body().end());
        // The body may carry a closing zero byte, and the text is cut there. Without one the whole
        // body is taken.
        return job->text("Name") + " " + body.substr(0, body.find('\0'));
    }

    QuoteSession session;
    service_test::FakeClient client{&session};
    TimerCore core;
    CHQDataService service{&client, &core};
};

TEST_F(HQDataService, RequestNumberComesFromTheCallerOrFromReq) {
    EXPECT_EQ(service.SetValue("Target", 2), 0);
    // The request number passed is 0, so the "req" in the JSON supplies it.
    EXPECT_EQ(service.SetValue("RedirectData", 0, R"({"req":4611,"setcode":1,"code":"600000"})"), 0);
    EXPECT_EQ(service.Run(77, "", 0), 0);
    ASSERT_EQ(session.sent.size(), 1u);
    QuoteJob* job = session.sent[0];
    EXPECT_EQ(job->cls(), "CTAJob_Redirect");
    EXPECT_EQ(job->integer("ReqNo"), 4611);
    EXPECT_EQ(job->integer("Target"), 2);
    // The 14 bytes hold the request number at 0, the market at 2 and the code at 4.
    EXPECT_EQ(job->body(), Bytes(14).u16(0, 4611).u16(2, 1).text(4, "600000").vec());

    // A caller's number wins over "req".
    service.SetValue("RedirectData", 4630, R"({"req":4611,"setcode":1,"code":"600000"})");
    service.Run(78, "", 0);
    EXPECT_EQ(session.sent.back()->integer("ReqNo"), 4630);
    int target = 0;
    service.GetValue("Target", &target);
    // The target was set once, before the first request, and still holds after the second.
    EXPECT_EQ(target, 2);
}

TEST_F(HQDataService, AnswersComeBackAsJsonUnderTheLocalName) {
    service.SetValue("RedirectData", 4611, R"({"setcode":1,"code":"600000"})");
    service.Run(0, "", 0);
    // Two zero bytes are an answer with no rows, which must give an empty list and not an error.
    EXPECT_EQ(AnswerLast(Bytes(2).vec()), 1);
    std::string text = Received();
    // Spaces are dropped so that the layout of the JSON doesn't matter. This also removes the one
    // Received puts between name and body.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    EXPECT_EQ(text, R"(Local:HQDataService{"titlenum":0,"list":[]})");

    // An error answer: the base's error notice, with the server's error.
    service.Run(0, "", 0);
    EXPECT_EQ(AnswerLast({}, 7), 1);
    EXPECT_EQ(session.events.back().second->integer("ErrType"), 7);
    EXPECT_EQ(session.events.back().second->text("Name"), "Local:HQDataService");
}

TEST_F(HQDataService, WhatCannotBeConvertedIsNeverSent) {
    // Text that isn't JSON is refused right here. A request that parses but lacks its code is
    // accepted, and fails only at conversion, where its length becomes -1.
    EXPECT_EQ(service.SetValue("RedirectData", 0, "{not json"), -1);
    EXPECT_EQ(service.SetValue("RedirectData", 4650, R"({"setcode":1})"), 0);
    EXPECT_EQ(service.RequestLength(), -1);
    service.Run(5, "", 0);
    EXPECT_TRUE(session.sent.empty());
    // The caller still gets exactly one event, an error with type -1, so it doesn't wait for an
    // answer that can't come.
    ASSERT_EQ(session.events.size(), 1u);
    EXPECT_EQ(session.events[0].second->integer("ErrType"), -1);
    EXPECT_EQ(session.events[0].second->text("ErrInfo"), "数据转换失败");
}

TEST_F(HQDataService, LimitPricesFromThePreviousClose) {
    struct Case {
        const char* code;
        const char* name;
        const char* close;
        int market, precision;
        float up, down;
    };
    // The common limit is 10 per cent, rounded to the precision: 9.87 gives 10.857 and 8.883, so
    // 10.86 and 8.88. Two rows get 5 per cent, which is 10.50 and 9.50. Where both are 0, no limit
    // price is given, though the call still succeeds.
    const Case cases[] = {
        {"600000", "PFYH", "10.00", 1, 2, 11.00f, 9.00f},
        {"600000", "PFYH", "10.00", 1, 3, 11.000f, 9.000f},
        {"600000", "PFYH", "9.87", 1, 2, 10.86f, 8.88f},
        {"600001", "NXGF", "10.00", 1, 2, 0, 0},
        {"600002", "XST", "10.00", 1, 2, 10.50f, 9.50f},
        {"430001", "ABC", "10.00", 0, 2, 10.50f, 9.50f},
        {"201000", "GZ", "10.00", 1, 2, 0, 0},
        {"030001", "QZ", "10.00", 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a result of 0 was really written by the service.
        float up = -1, down = -1;
        EXPECT_EQ(service.GetValue("CalcDZT", c.code, c.name, c.close, c.market, &up, &down, c.precision), 0);
        EXPECT_FLOAT_EQ(up, c.up) << c.code << " " << c.name;
        EXPECT_FLOAT_EQ(down, c.down) << c.code << " " << c.name;
    }
    EXPECT_EQ(service.GetValue("Other"), 1);
}

}  // namespace
}  // namespace quote_test
