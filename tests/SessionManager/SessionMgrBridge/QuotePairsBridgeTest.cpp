// The quote pairs as methods of the bridge over a recording core: what each request hands to the
// core, and what its caller receives for answers with and without bytes, short answers and failed
// jobs; the deep warnings' option and the quote cache request's later delivery.
#include <gtest/gtest.h>

#include <functional>

#include "BridgeFakes.h"
#include "QuotePairsTestKit.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Data.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using namespace quote_test;
using bridge_test::BridgeCore;
using bridge_test::BridgeJob;
using bridge_test::RecordingSession;

// Runs the bridge between a fake core and a recording caller, so a test sees both ends of a
// request: the job the session executed and the dictionary that comes back. The fixture connects
// session type 0 and keeps its recording session in hq. A test then makes a request with a Record
// callback, inspects hq->executed.back() and lets AnswerLast queue a reply and run the loop. The
// stored answers only grow, so comparing their number before and after shows whether something
// arrived.
class Caller : public ns::Object {
public:
    void OnAnswer(const ns::Value& answer, const ns::Value& param) {
        answers.push_back(answer.dictionary());
        params.push_back(param);
    }
    void OnConnected(const ns::Value&) {}
    std::vector<ns::DictRef> answers;
    std::vector<ns::Value> params;
};

class QuotePairsOnBridge : public ns::test::PlatformFixture {
protected:
    // The order matters: the bridge is built on *mgr, and a request for a type without a session
    // returns 0, so type 0 is connected before any test runs. The core outlives both, because
    // members are destroyed in reverse order of declaration.
    void SetUp() override {
        PlatformFixture::SetUp();
        mgr = std::make_unique<qor::mobile::SessionMgr>(&core, nullptr);
        bridge = std::make_shared<SessionMgrBridge>(*mgr);
        bridge->ConnectSession(0, SessionCallParam::make(caller, "OnConnected:", &Caller::OnConnected), "1");
        hq = core.Session("HQSession");
    }
    // The bridge goes before the manager it refers to. The loop is then run dry so that queued
    // work finishes while the core and the caller still exist.
    void TearDown() override {
        bridge.reset();
        mgr.reset();
        loop.runUntilIdle();
        PlatformFixture::TearDown();
    }
    SessionCallParamRef Record(ns::Value param = "mine") {
        return SessionCallParam::make(caller, "OnAnswer:Option:", &Caller::OnAnswer, std::move(param));
    }
    // Answers the last job with the body (and error) and returns what the caller received.
    ns::DictRef AnswerLast(const std::string& body, int errType = 0, std::optional<std::string> info = {}) {
        // Taking the size first keeps an older answer from passing for a new one; without a new
        // entry the result is null. At least one job must have been executed, since back() on an
        // empty vector is undefined.
        const size_t before = caller->answers.size();
        auto* job = new BridgeJob(hq->executed.back()->cls);
        // The bridge's current jobIndex ties the reply to the latest request, so answer one
        // request before making the next.
        job->jobData = bridge->jobIndex();
        job->errType = errType;
        job->errCode = errType ? 10001 : 0;
        job->errInfo = std::move(info);
        job->body = body;
        hq->Queue(16, job);
        loop.runUntilIdle();
        return caller->answers.size() > before ? caller->answers.back() : nullptr;
    }
    static bool Has(const BridgeJob& job, const std::string& set) {
        return std::find(job.sets.begin(), job.sets.end(), set) != job.sets.end();
    }

    BridgeCore core;
    std::unique_ptr<qor::mobile::SessionMgr> mgr;
    std::shared_ptr<SessionMgrBridge> bridge;
    std::shared_ptr<Caller> caller = std::make_shared<Caller>();
    RecordingSession* hq = nullptr;
};

// What KEY_DATA holds when the job succeeds with an empty body: no value, an empty dictionary, an
// empty array, or a dictionary that still has two entries.
enum class Empty { Absent, Dictionary, Array, HotList };

TEST_F(QuotePairsOnBridge, EachPairSendsItsRecordAndAnswersWithoutBytesInItsForm) {
    using Call = std::function<int64_t(SessionMgrBridge&, SessionCallParamRef)>;
    // The two securities explain GetCombHQ's 72 bytes: a 24-byte head plus 2 * 24.
    const ns::DictRef request = Dict({{"Secu", ns::Value(Securities(2))}, {"Code", ns::Value("pf")}});
    // Lets pairs with the same signature share one table. The 7 must reappear as "Target=7" and
    // the 1 as "UseBridge=1"; the 0 picks the connected session type. GetXGSG2 takes no request
    // and so needs its own lambda.
    const auto pair = [&](auto method) {
        return Call([&request, method](SessionMgrBridge& b, SessionCallParamRef cb) {
            return (b.*method)(request, 7, 1, 0, std::move(cb));
        });
    };
    struct Case {
        const char* name;
        Call call;
        uint16_t function;
        size_t size;
        Empty empty;
    };
    const Case cases[] = {
        {"GetHQInfo", pair(&SessionMgrBridge::GetHQInfo), 4650, 42, Empty::Absent},
        {"GetCombHQ", pair(&SessionMgrBridge::GetCombHQ), 4651, 72, Empty::Absent},
        {"GetMultiHQ", pair(&SessionMgrBridge::GetMultiHQ), 4652, 45, Empty::Absent},
        {"GetTickInfo", pair(&SessionMgrBridge::GetTickInfo), 4655, 46, Empty::Absent},
        {"GetTMGPX", pair(&SessionMgrBridge::GetTMGPX), 4672, 37, Empty::Dictionary},
        {"GetTMGTK", pair(&SessionMgrBridge::GetTMGTK), 4673, 45, Empty::Dictionary},
        {"GetXGSG2", [](SessionMgrBridge& b, SessionCallParamRef cb) { return b.GetXGSG2(7, 1, 0, std::move(cb)); },
         4659, 16, Empty::Absent},
        {"GetXGNum", pair(&SessionMgrBridge::GetXGNum), 4651, 48, Empty::Dictionary},
        {"GetDeepWarn", pair(&SessionMgrBridge::GetDeepWarn), 4663, 71, Empty::Array},
        {"GetZSTInfo", pair(&SessionMgrBridge::GetZSTInfo), 4653, 40, Empty::Dictionary},
        {"GetFXTInfo", pair(&SessionMgrBridge::GetFXTInfo), 4654, 48, Empty::Dictionary},
        {"GetKeyLine", pair(&SessionMgrBridge::GetKeyLine), 4690, 115, Empty::Array},
        {"GetTipInfo", pair(&SessionMgrBridge::GetTipInfo), 4668, 44, Empty::Dictionary},
        {"GetSeatInfo", pair(&SessionMgrBridge::GetSeatInfo), 4640, 40, Empty::Dictionary},
        {"GetMarketChange", pair(&SessionMgrBridge::GetMarketChange), 4677, 50, Empty::Dictionary},
        {"GetXmlBlockInfo", pair(&SessionMgrBridge::GetXmlBlockInfo), 4632, 49, Empty::Dictionary},
        {"GetQQSearchInfo", pair(&SessionMgrBridge::GetQQSearchInfo), 4667, 354, Empty::Array},
        {"GetCalcDate", pair(&SessionMgrBridge::GetCalcDate), 4666, 174, Empty::Array},
        {"GetHotInfo", pair(&SessionMgrBridge::GetHotInfo), 4664, 16, Empty::HotList},
        {"GetOptionInfo", pair(&SessionMgrBridge::GetOptionInfo), 4660, 16, Empty::Array},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.call(*bridge, Record()), 1) << c.name;
        const BridgeJob& job = *hq->executed.back();
        EXPECT_EQ(job.cls, "CTAJob_Redirect") << c.name;
        // The function number travels twice, as ReqNo and as the record's first two bytes. The
        // size tells apart pairs that share a number: 4651 goes with 72 bytes for GetCombHQ and 48
        // for GetXGNum.
        EXPECT_TRUE(Has(job, "ReqNo=" + std::to_string(c.function))) << c.name;
        EXPECT_TRUE(Has(job, "Target=7")) << c.name;
        EXPECT_TRUE(Has(job, "UseBridge=1")) << c.name;
        EXPECT_EQ(job.body.size(), c.size) << c.name;
        EXPECT_EQ(At<uint16_t>(job.body, 0), c.function) << c.name;
        const ns::DictRef answer = AnswerLast("");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(caller->params.back().stringValue(), "mine") << c.name;
        const ns::Value data = answer->objectForKey("KEY_DATA");
        switch (c.empty) {
        case Empty::Absent: EXPECT_TRUE(data.isNil()) << c.name; break;
        case Empty::Dictionary: EXPECT_EQ(data.dictionary()->count(), 0u) << c.name; break;
        case Empty::Array: EXPECT_EQ(data.array()->count(), 0u) << c.name; break;
        case Empty::HotList: EXPECT_EQ(data.dictionary()->count(), 2u) << c.name; break;
        }
    }
    EXPECT_EQ(bridge->pendingJobs(), 0u);
}

// 81 securities is one past the limit of 80. GetCombHQ and GetSymbol refuse a null request, but
// GetHQInfo takes one and returns 1 in another test; its 0 here therefore comes from session type
// 9.
TEST_F(QuotePairsOnBridge, RefusedRequestsSendNothing) {
    EXPECT_EQ(bridge->GetCombHQ(Dict({{"Secu", ns::Value(Securities(81))}}), 0, 0, 0, Record()), 0);
    EXPECT_EQ(bridge->GetCombHQ(nullptr, 0, 0, 0, Record()), 0);
    EXPECT_EQ(bridge->GetDeepWarn(Dict({{"Secu", ns::Value(Securities(81))}}), 0, 0, 0, Record()), 0);
    EXPECT_EQ(bridge->GetSymbol(nullptr, 0, 0, 0, Record()), 0);
    EXPECT_TRUE(hq->executed.empty());
    // No session of the type: nothing kept, nothing will answer.
    EXPECT_EQ(bridge->GetHQInfo(nullptr, 0, 0, 9, Record()), 0);
    EXPECT_EQ(bridge->pendingJobs(), 0u);
}

TEST_F(QuotePairsOnBridge, DecodedAnswersShortAnswersAndFailedJobs) {
    ASSERT_EQ(bridge->GetTMGTK(nullptr, 0, 0, 0, Record()), 1);
    // The head takes 30 bytes (2 + 22 + 4 + 2) and ends with the count 1, so the 300 after it is
    // the single entry of SIM_TMGTK.
    LeRecord queue;
    queue.i16(1).text("600000", 22).i32(42).i16(1).i16(300);
    ns::DictRef answer = AnswerLast(std::string(queue.data().begin(), queue.data().end()));
    EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_EQ(answer->objectForKey("KEY_DATA").dictionary()->objectForKey("SIM_TMGTK").array()->count(), 1u);
    // An answer shorter than its head: the engine's format failure, and no data.
    ASSERT_EQ(bridge->GetTMGTK(nullptr, 0, 0, 0, Record()), 1);
    // 29 bytes is one short of the 30-byte head. The job itself succeeded, so type 7 and code
    // 10014 come from the decoding.
    answer = AnswerLast(std::string(29, '\0'));
    EXPECT_EQ(answer->objectForKey("ERR_TYPE").intValue(), 7);
    EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 10014);
    EXPECT_EQ(answer->objectForKey("ERR_INFO").stringValue(), "数据包格式错。");
    EXPECT_FALSE(answer->contains("KEY_DATA"));
    // A failed job without a body reaches the caller with its error keys.
    ASSERT_EQ(bridge->GetHQInfo(nullptr, 0, 0, 0, Record()), 1);
    // The error text goes in as GBK bytes and must come out as UTF-8, with the job's own code
    // 10001 kept.
    answer = AnswerLast("", 7, Gbk("超时"));
    EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 10001);
    EXPECT_EQ(answer->objectForKey("ERR_INFO").stringValue(), "超时");
    EXPECT_FALSE(answer->contains("KEY_DATA"));
}

TEST_F(QuotePairsOnBridge, SymbolSearchGoesAsARawCommand) {
    ASSERT_EQ(bridge->GetSymbol(Dict({{"Code", ns::Value("PF")}}), 5, 1, 0, Record()), 1);
    const BridgeJob& job = *hq->executed.back();
    EXPECT_EQ(job.cls, "CTAJob_RAW");
    EXPECT_TRUE(Has(job, "CmdNo=10003"));
    EXPECT_EQ(job.body.size(), 107u);
    // The text starts at byte 0, with no function number in front as in the redirected records.
    // The explicit length 3 keeps the NUL in the comparison.
    EXPECT_EQ(job.body.substr(0, 3), std::string("PF\0", 3));
    const ns::DictRef answer = AnswerLast("");
    EXPECT_EQ(answer->objectForKey("KEY_DATA").array()->count(), 0u);
}

TEST_F(QuotePairsOnBridge, DeepWarningsCarryTheirOptionToTheChosenForm) {
    LeRecord alert;
    // The i8 10 is the hour and the i16 1510 packs minutes and seconds as 15 * 100 + 10, so the
    // full time reads 10:15:10 and the short one 10:15.
    alert.i16(1).i16(1).text("600000", 7).i16(4).i16(1).zeros(2).u8(0).f32(0.02f).zeros(9).i8(10).i16(1510);
    const std::string body(alert.data().begin(), alert.data().end());
    // Both rounds get the same body, so a different result can only come from VESKFLAG, which has
    // to be kept from the request until its answer.
    for (bool brief : {false, true}) {
        ASSERT_EQ(bridge->GetDeepWarn(Dict({{"VESKFLAG", ns::Value(brief)}, {"XSFLAG", ns::Value(3)}}), 0, 0, 0,
                                      Record()),
                  1);
        const ns::DictRef answer = AnswerLast(body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(caller->params.back().stringValue(), "mine");
        const ns::DictRef first = answer->objectForKey("KEY_DATA").array()->objectAtIndex(0).dictionary();
        EXPECT_EQ(first->objectForKey("Time").stringValue(), brief ? "10:15:10" : "10:15");
        EXPECT_EQ(first->contains("WarnDes"), brief);
    }
    // An option of fewer than three elements drops the answer.
    auto answer = ns::Dictionary::make();
    bridge->OnGetDeepWarnRecive(ns::Value(answer), ns::Value(List({ns::Value(Record()), ns::Value(1)})));
    EXPECT_EQ(caller->answers.size(), 2u);
}

TEST_F(QuotePairsOnBridge, CacheAnswersArriveAfterTheCallReturned) {
    bridge_test::ScriptedService cache;
    // The arguments must be read in the order and with the types of the call: function, code key,
    // buffer, length. The script returns 0 for a hit as well as a miss, so the length makes the
    // difference.
    cache.answer = [](const std::string& key, bool, va_list args) {
        if (key != "GetHQCacheData") return 0;
        const int function = va_arg(args, int);
        const std::string codeKey = va_arg(args, const char*);
        auto* buffer = va_arg(args, char*);
        auto* length = va_arg(args, unsigned*);
        if (function == 4650 && codeKey == "600000,1,0") {
            std::memcpy(buffer, "cached", 6);
            *length = 6;
        }
        if (function == 4651) *length = 40960;  // a full buffer counts as nothing
        return 0;
    };
    // The core is given the address of a local, so the entry is erased again before the test ends.
    core.services["DataCache"] = &cache;
    struct Case {
        ns::DictRef request;
        const char* data;
    };
    // One hit and two misses: 4651 reports a full buffer, and without FUNCID neither branch of the
    // script matches, so the length is left alone.
    const Case cases[] = {
        {Dict({{"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)}, {"FUNCID", ns::Value(4650)}}), "cached"},
        {Dict({{"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)}, {"FUNCID", ns::Value(4651)}}), nullptr},
        {Dict({{"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)}}), nullptr},
    };
    for (const Case& c : cases) {
        const size_t before = caller->answers.size();
        EXPECT_EQ(bridge->GetHQCacheData(c.request, Record()), 1);
        EXPECT_EQ(caller->answers.size(), before);  // not inside the call
        loop.runUntilIdle();
        ASSERT_EQ(caller->answers.size(), before + 1);
        const ns::DictRef answer = caller->answers.back();
        if (c.data) {
            EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0);
            EXPECT_EQ(answer->objectForKey("KEY_DATA").data()->toString(), c.data);
        } else {
            EXPECT_EQ(answer->objectForKey("ERR_TYPE").intValue(), 100);
            EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 100);
            EXPECT_EQ(answer->objectForKey("ERR_INFO").stringValue(), "取缓存数据失败");
        }
    }
    // A code key longer than 63 bytes is cut.
    cache.answer = [](const std::string&, bool, va_list args) {
        va_arg(args, int);
        EXPECT_EQ(std::strlen(va_arg(args, const char*)), 63u);
        return 0;
    };
    bridge->GetHQCacheData(Dict({{"ZQCODE", ns::Value(std::string(80, '6'))}}), Record());
    loop.runUntilIdle();
    // Without the cache service the caller still hears, later.
    core.services.erase("DataCache");
    // A null request is accepted with 1 here, where GetCombHQ and GetSymbol refuse one.
    EXPECT_EQ(bridge->GetHQCacheData(nullptr, Record()), 1);
    loop.runUntilIdle();
    EXPECT_EQ(caller->answers.back()->objectForKey("ERR_CODE").intValue(), 100);
}

}  // namespace
