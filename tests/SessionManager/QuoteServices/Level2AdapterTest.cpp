// The level-2 adapter: level-2 stocks' quote requests answered from the held answer and the latest
// push, the outside source's JSON answers rebuilt into binary records, and requests of other stocks
// left alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "SessionManager/QuoteServices/CProtocolSZSDK2QORSrc.h"
#include "SessionManager/QuoteServices/Level2Records.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "formats/Json.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CProtocolSZSDK2QORSrc;
namespace l2 = qm::l2;

// The maintenance service as the adapter's pushes reach it: the keys and the records.
class MaintainDouble : public qm::IDataService {
public:
    // The arguments are read in the order record, length, kind, and the types must match what the
    // adapter passes, since a variable argument list carries none. The bytes are copied, and key
    // and kind are joined, as in "SetPushHQ:111".
    int SetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        const auto* record = va_arg(args, const uint8_t*);
        const int length = va_arg(args, int);
        const int kind = va_arg(args, int);
        va_end(args);
        calls.push_back({std::string(key) + ":" + std::to_string(kind), std::vector<uint8_t>(record, record + length)});
        return 0;
    }
    int GetValue(const char*, ...) override { return 0; }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> calls;
};

// Chosen so that order and rounding show: the bids rise to the best, 10.41, at the end, the asks
// start with the best, 10.43, and a volume of 100.5 gives 101 when rounded but 100 when cut.
constexpr char kQuoteJson[] =
    R"({"datetime":"20261214103005","preClosePrice":10,"openPrice":10.1,"highPrice":10.6,"lowPrice":9.9,)"
    R"("lastPrice":10.42,"volume":123456,"amount":1.5e6,"afterHoursVolume":2,)"
    R"("buyPrices":[10.39,10.40,10.41],"buyVolumes":[300.6,200.4,100.5],"sellPrices":[10.43,10.44],)"
    R"("sellVolumes":[400.5,500.2],"averageBuyPrice":10.2,"averageSellPrice":10.6,"totalBuyVolume":9000,"totalSellVolume":8000})";

// The test plays three sides: stock requests go in through Send, the server's answers through
// Answer, and the source's through SetValue with "SetAnsData" or "SetPushData". What the adapter
// gives back is read from the session's events.
class Level2Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        core.system = service_test::MemoryCfg(R"({"Public":{"UserSZYL2":1}})");
        core.clients.push_back(std::make_unique<service_test::FakeClient>(&session));
        core.services["HQDataMaintainSvr"] = &maintain;
        service = std::make_unique<CProtocolSZSDK2QORSrc>(nullptr, &core, clock);
    }
    // The adapter goes first, while the jobs it may still hold are alive; the test's own
    // references are released after that.
    void TearDown() override {
        service.reset();
        for (QuoteJob* job : jobs) job->Release();
    }
    QuoteJob* Job(int reqNo, const Bytes& body, int target = 4) {
        QuoteJob* job = QuoteJob::Redirect(reqNo, body.vec());
        job->ints_["Target"] = target;
        jobs.push_back(job);
        return job;
    }
    // A result of 0 lets the request go on to the server, 1 means the adapter has taken it.
    int Send(QuoteJob* job) {
        qm::EventRecord event{qm::kEventJobSend, &session, job};
        return service->OnSendBefore(&session, &event);
    }
    // The answer replaces the request in the same job's body, so a test must look at the request
    // before calling this.
    int Answer(QuoteJob* job, const Bytes& body) {
        job->body() = body.vec();
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        return service->OnJobAnswer(&session, &event);
    }
    // The notices to the outside source, newest last: their JSON requests.
    std::vector<std::string> SourceRequests() {
        std::vector<std::string> out;
        for (auto& [type, job] : session.events) {
            if (job->text("Name") != "Local:ProtocolSZSDK2QORSrc") continue;
            const std::string body(job->body().begin(), job->body().end());
            const size_t at = body.find("{\"FuncID\"");
            out.push_back(body.substr(at, body.find('|', at) - at));
        }
        return out;
    }
    std::string JobIdOf(const std::string& request) {
        // Eight is the length of the key with its quotes and colon. The id is taken up to the
        // first closing brace, which works because JobID is the last member.
        const size_t at = request.find("\"JobID\":") + 8;
        return request.substr(at, request.find('}', at) - at);
    }
    // Runs the 4680 the adapter executed through its own send hook, as the session would.
    std::string PassPushRequest() {
        QuoteJob* push = session.Sent("CTAJob_Redirect").back();
        EXPECT_EQ(push->integer("ReqNo"), 4680);
        EXPECT_EQ(push->integer("Target"), 4);
        EXPECT_EQ(Send(push), 1);
        return JobIdOf(SourceRequests().back());
    }
    // An empty result means either that the job was not delivered or that its answer has no bytes;
    // where the difference matters, count the events.
    std::vector<uint8_t> Delivered(QuoteJob* job) {
        for (auto& [type, j] : session.events)
            if (j == job) return j->body();
        return {};
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    MaintainDouble maintain;
    std::unique_ptr<CProtocolSZSDK2QORSrc> service;
    std::vector<QuoteJob*> jobs;
};

TEST_F(Level2Adapter, QuotesComeFromTheServerAnswerAndTheLatestPush) {
    // No cache yet: to the server with ten levels, and a push is asked of the outside source.
    QuoteJob* first = Job(4650, HQInfoRequest("600000", 1));
    EXPECT_EQ(Send(first), 0);
    // The hook rewrites the request in place before it leaves: byte 31 now asks for ten levels.
    EXPECT_EQ(first->body()[27], 1);
    EXPECT_EQ(first->body()[29], 1);
    EXPECT_EQ(first->body()[31], 10);
    const std::string pushId = PassPushRequest();
    EXPECT_EQ(SourceRequests().back(),
              R"({"FuncID":4680,"Data":{"setcode":1,"code":"600000","has_bspnum":10},"JobID":)" + pushId + "}");
    EXPECT_NE(pushId, "0");

    // The server answers first: the answer waits for the push.
    Quote q;
    EXPECT_EQ(Answer(first, HQInfoAnswer("600000", 1, q)), 1);
    // Here the id is quoted and Data is an object; the later answer has a bare id and Data as a
    // string of escaped JSON. The adapter has to take both forms.
    std::string answer = R"({"FuncID":4680,"JobID":")" + pushId + R"(","Data":)" + kQuoteJson + "}";
    service->SetValue("SetAnsData", answer.c_str());
    const std::vector<uint8_t> merged = Delivered(first);
    ASSERT_GE(merged.size(), 296u);
    EXPECT_FLOAT_EQ(F32At(merged, 96 + 28), 10.42f);
    EXPECT_EQ(U32At(merged, 96 + 36), 123456u);
    EXPECT_FLOAT_EQ(F32At(merged, 96 + 98), 10.2f) << "the averages of the source's answer";
    // The source lists 10.41 last, so the merge has reversed the bids; the levels start at byte
    // 296.
    EXPECT_FLOAT_EQ(F32At(merged, 296), 10.41f) << "the best bid first";
    EXPECT_EQ(U32At(merged, 296 + 4), 101u) << "volumes rounded";
    EXPECT_EQ(service->HeldCount(), 0u);

    // Within two seconds of the push: answered at once.
    clock->now += 2;
    QuoteJob* second = Job(4650, HQInfoRequest("600000", 1));
    // An age of exactly two seconds still counts as fresh.
    EXPECT_EQ(Send(second), 1);
    EXPECT_FLOAT_EQ(F32At(Delivered(second), 96 + 28), 10.42f);

    // Within nine seconds of the answer and after the push has aged: it waits for the next push.
    clock->now += 1;
    QuoteJob* third = Job(4650, HQInfoRequest("600000", 1));
    // The push is now three seconds old and too old to use, but the server's answer is still
    // within its limit, so there is no new server request.
    EXPECT_EQ(Send(third), 1);
    EXPECT_TRUE(Delivered(third).empty());
    const std::string nextId = PassPushRequest();
    answer = R"({"FuncID":4680,"JobID":)" + nextId + R"(,"Data":")" +
             std::string(R"({\"lastPrice\":10.5,\"buyPrices\":[],\"preClosePrice\":10})") + "\"}";
    service->SetValue("SetAnsData", answer.c_str());
    EXPECT_FLOAT_EQ(F32At(Delivered(third), 96 + 28), 10.5f);

    // Ten seconds on, the server is asked again.
    clock->now += 11;
    // The server's answer is now 2 + 1 + 11 = 14 seconds old.
    EXPECT_EQ(Send(Job(4650, HQInfoRequest("600000", 1))), 0);
}

TEST_F(Level2Adapter, TicksComeFromTheSourceOldestFirst) {
    QuoteJob* ticks = Job(4655, TickRequest("600000", 1, 20, 1));
    EXPECT_EQ(Send(ticks), 1);
    const std::string request = SourceRequests().back();
    EXPECT_EQ(request, R"({"FuncID":4655,"Data":{"setcode":1,"code":"600000","ldate":0,"startxh":0,"wantnum":20,)"
                       R"("has_attachinfo":1},"JobID":)" + JobIdOf(request) + "}");
    // The source sends the newest tick first. Its times hold hour, minute and second, then two
    // more digits that the seconds of the day leave out, so 14295900 is 14:29:59.
    const std::string answer =
        R"({"FuncID":4655,"JobID":)" + JobIdOf(request) +
        R"(,"Data":[{"transactionPrice":10.5,"transactionTime":14300512,"singleVolume":300,"transactionStatus":"B"},)"
        R"({"transactionPrice":10.4,"transactionTime":14295900,"singleVolume":200,"transactionStatus":"S"}]})";
    service->SetValue("SetAnsData", answer.c_str());
    const std::vector<uint8_t> tick = Delivered(ticks);
    // A 39-byte head with the count at byte 29, 18 bytes for each tick, then 120 bytes of
    // AttachInfo: 195 here. The second tick thus starts at 57 and the AttachInfo at 75.
    ASSERT_EQ(tick.size(), 39u + 2 * 18 + 120);
    EXPECT_EQ(U16At(tick, 29), 2);
    EXPECT_EQ(U32At(tick, 39), 14u * 3600 + 29 * 60 + 59);
    EXPECT_EQ(U16At(tick, 39 + 16), 1) << "S, the older, first";
    EXPECT_EQ(U32At(tick, 57), 14u * 3600 + 30 * 60 + 5);
    EXPECT_FLOAT_EQ(F32At(tick, 57 + 4), 10.5f);
    EXPECT_EQ(U32At(tick, 57 + 8), 300u);
    EXPECT_EQ(U16At(tick, 57 + 16), 0);
    EXPECT_EQ(tick[39 + 36 + 44], 2) << "price decimals";
    EXPECT_EQ(tick[39 + 36 + 45], 1) << "not an index";

    // No ticks: the length its count gives, 39 bytes and the AttachInfo.
    QuoteJob* none = Job(4655, TickRequest("600000", 1, 20, 1));
    Send(none);
    service->SetValue("SetAnsData", (R"({"FuncID":4655,"Data":[],"JobID":)" + JobIdOf(SourceRequests().back()) + "}").c_str());
    EXPECT_EQ(Delivered(none).size(), 39u + 120);

    // Answered once: a repeated answer finds nothing held.
    const size_t events = session.events.size();
    // The id was given up with the first answer, and text that is not JSON is dropped, so neither
    // adds an event.
    service->SetValue("SetAnsData", answer.c_str());
    service->SetValue("SetAnsData", "not json");
    EXPECT_EQ(session.events.size(), events);
}

TEST_F(Level2Adapter, AnAnswerOfAnotherKindIsNoAnswerToTheHeldRequest) {
    QuoteJob* ticks = Job(4655, TickRequest("600000", 1, 20, 1));
    ASSERT_EQ(Send(ticks), 1);
    const std::string id = JobIdOf(SourceRequests().back());
    // The id is that of the held tick request, but the number and data are those of a quote.
    service->SetValue("SetAnsData", (R"({"FuncID":4680,"JobID":)" + id + R"(,"Data":)" + kQuoteJson + "}").c_str());
    const auto answered = std::count_if(session.events.begin(), session.events.end(),
                                        [&](const auto& event) { return event.second == ticks; });
    EXPECT_EQ(answered, 1) << "answered, not left waiting";
    EXPECT_TRUE(Delivered(ticks).empty()) << "a quote record is no tick answer";
    EXPECT_EQ(service->HeldCount(), 0u);
}

TEST_F(Level2Adapter, OtherStocksAndTargetsAreLeftAlone) {
    EXPECT_EQ(Send(Job(4655, TickRequest("000001", 0))), 0);
    EXPECT_EQ(Send(Job(4650, HQInfoRequest("600000", 1), 0)), 0) << "not the level-2 target";
    EXPECT_EQ(Send(Job(4680, Bytes(37).u16(0, 4680).u16(2, 1).text(4, "999999"))), 0) << "an index";
    EXPECT_EQ(service->HeldCount(), 0u);
    // Nothing was sent either: no push is asked for stocks the adapter leaves alone.
    EXPECT_TRUE(session.sent.empty());
}

TEST_F(Level2Adapter, SourcePushesReachTheMaintenanceService) {
    // A bare quote without FuncID, under an empty code, is refused with 1 and not passed on, which
    // is why two calls are expected below, not three.
    EXPECT_EQ(service->SetValue("SetPushData", kQuoteJson, "", 1), 1);
    const std::string push = std::string(R"({"FuncID":4680,"Data":)") + kQuoteJson + "}";
    EXPECT_EQ(service->SetValue("SetPushData", push.c_str(), "600000", 1), 0);
    const std::string queue = R"({"FuncID":4671,"HQInfo":{"buyPrice":10.4,"sellPrice":10.5},"Data":{)"
                              R"("buyList":[{"QUANTITY_0":1000,"QUANTITY_1":250,"PRICE":10.4}],)"
                              R"("sellList":[{"QUANTITY_0":100},{"QUANTITY_0":700,"QUANTITY_1":1299}]}})";
    EXPECT_EQ(service->SetValue("SetPushData", queue.c_str(), "600000", 1), 0);
    ASSERT_EQ(maintain.calls.size(), 2u);
    EXPECT_EQ(maintain.calls[0].first, "SetPushHQ:111");
    const auto& record = maintain.calls[0].second;
    // The head takes 99 bytes and is followed by room for ten levels of 20 bytes, though byte 24
    // counts just the three given; the side with fewer prices stays zero in the third.
    ASSERT_EQ(record.size(), 99u + 200);
    EXPECT_EQ(record[24], 3);
    EXPECT_EQ(U32At(record, 35), 103005u);
    EXPECT_EQ(U32At(record, 99 + 4), 100u) << "cut, not rounded";
    EXPECT_FLOAT_EQ(F32At(record, 99 + 2 * 20), 10.39f);
    EXPECT_FLOAT_EQ(F32At(record, 99 + 2 * 20 + 10), 0.0f) << "only two asks";
    EXPECT_FLOAT_EQ(F32At(record, 90), 200.0f);
    EXPECT_EQ(maintain.calls[1].first, "SetQueue:112");
    const auto& q = maintain.calls[1].second;
    ASSERT_EQ(q.size(), 242u);
    EXPECT_FLOAT_EQ(F32At(q, 28), 10.4f);
    EXPECT_EQ(U16At(q, 36), 2);
    EXPECT_EQ(U16At(q, 38), 2);
    // Quantities become lots of 100 with the rest cut: 1000 gives 10, 250 gives 2, 700 gives 7 and
    // 1299 gives 12. The bids' two come first. On the ask side the last row of sellList is used;
    // its first would have given 1.
    EXPECT_EQ((std::vector<int>{U16At(q, 40), U16At(q, 42), U16At(q, 44), U16At(q, 46)}),
              (std::vector<int>{10, 2, 7, 12}));
}

TEST(Level2Records, PriceDecimalsAndIndexes) {
    struct Case {
        int market;
        const char* code;
        int decimals;
        bool index;
    };
    // 000001 is an index in market 1 and a share in market 0, so code and market have to be judged
    // together.
    const Case cases[] = {
        {1, "600000", 2, false}, {1, "000001", 2, true},  {1, "880001", 2, true},  {0, "399001", 2, true},
        {1, "900901", 3, false}, {1, "999999", 2, true},  {1, "201000", 3, false}, {0, "131810", 3, false},
        {0, "159915", 3, false}, {1, "510050", 3, false}, {0, "030001", 3, false}, {2, "", 0, false},
        {0, "000001", 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(l2::GetPriceDecimals(c.market, c.code), c.decimals) << c.market << " " << c.code;
        // The two functions take market and code in opposite order.
        EXPECT_EQ(l2::IsIndexCode(c.code, c.market), c.index) << c.market << " " << c.code;
    }
    // A code field holds 22 characters: a number that long is outside the share range, not an
    // overflow.
    EXPECT_TRUE(l2::IsIndexCode("-999999999999999999999", 1));
}

TEST(Level2Records, SourceNumbersOutsideAFieldTakeItsNearestBound) {
    JsonVariantPtr quote = JsonVariantParse(
        R"({"volume":1e300,"openInterest":-5,"buyPrices":[10],"buyVolumes":[-1e300],"sellPrices":[11],)"
        R"("sellVolumes":[5e9]})",
        936, 936);
    ASSERT_TRUE(quote);
    const std::vector<uint8_t> push = l2::BuildPushHQFromJson(quote, "600000", 1, 1, false);
    // Converting a double outside the target's range is undefined in C++, so the number has to be
    // limited before it is converted.
    EXPECT_EQ(U32At(push, qm::hqrec::pushhq::kVolume), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(push, qm::hqrec::pushhq::kOpenInterest), 0u);
    EXPECT_EQ(U32At(push, 99 + qm::hqrec::bsp::kBuyV), 0u) << "the bid's volume";
    // 5e9 is above 4294967295; cut to 32 bits it would read 705032704, a believable but wrong
    // volume.
    EXPECT_EQ(U32At(push, 99 + qm::hqrec::bsp::kSellV), 0xFFFFFFFFu) << "the ask's volume";
}

}  // namespace
}  // namespace quote_test
