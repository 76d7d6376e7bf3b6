// Request records built from JSON bodies: the reading rules, and for every operation the bytes
// the interface receives from each shape of body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ctp/CTACTP.h"
#include "ctp/CTPRecords.h"
#include "tests/ctp/CtpClientFixture.h"

namespace {

using ctp::FieldInfo;
using ctp::FieldKind;
using ctp::RecordInfo;
using ctp_test::CtpClientTest;
using ctp_test::JobResult;
using ctp_test::OperationCase;
using ctp_test::AllOperations;

// Stands in for the client as the source of default values, so that the reading rules can be
// tested without a connection. ReadOrder parses a body, picks out the request object and fills a
// record, asking this object for the fields the body leaves out. The later tests send whole bodies
// through a real client and compare the bytes that reach the fake interface.
struct FixedDefaults : CTACTP {
    void GetBrokerID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "brk"); }
    void GetUserID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "usr"); }
    void GetInvestorID(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%s", "inv"); }
    // The width 12 is passed as an argument and pads with blanks on the left, so the first
    // reference is eleven blanks and a 1. The counter is raised before use and runs on across
    // calls that share the object.
    void NextOrderRef(char* b, int n) override { std::snprintf(b, static_cast<size_t>(n), "%*d", 12, ++refs); }
    int refs = 0;
};

// Keeps the outcome beside the record, so that a refused body can be told from one that was read
// as all zeros.
struct Read {
    bool ok = false;
    ctp::OrderInsertRecord record{};
};

Read ReadOrder(const std::string& body, FixedDefaults& defaults) {
    Read r;
    JsonVariantPtr root = JsonVariantParse(body.c_str(), 936, 936);
    JsonVariantPtr request = ctp::RequestObject(root);
    // The request comes out of root, which stays in scope until the record has been filled.
    r.ok = ctp::ReadRequestRecord(ctp::RecordTraits<ctp::OrderInsertRecord>::info, &r.record, request, defaults);
    return r;
}

TEST(CTPRequestRecords, FieldsAreReadByTheirKind) {
    FixedDefaults d;
    // A member set to null counts as absent and gets the default, while an empty text or a value
    // of the wrong kind replaces the default with nothing. Texts too long for their field are cut
    // to leave room for the terminator: 20 digits become 12 in OrderRef, and 40 letters become 30
    // in InstrumentID.
    struct Case {
        std::string members;
        std::function<void(const ctp::OrderInsertRecord&)> check;
    } cases[] = {
        {R"("BrokerID":null)", [](auto& r) { EXPECT_STREQ(r.BrokerID, "brk"); }},
        {R"("BrokerID":"")", [](auto& r) { EXPECT_STREQ(r.BrokerID, ""); }},
        {R"("BrokerID":5)", [](auto& r) { EXPECT_STREQ(r.BrokerID, ""); }},  // no default either
        {R"("OrderRef":"12345678901234567890")", [](auto& r) { EXPECT_STREQ(r.OrderRef, "123456789012"); }},
        {R"("InstrumentID":")" + std::string(40, 'i') + "\"",
         [](auto& r) { EXPECT_EQ(std::string(r.InstrumentID), std::string(30, 'i')); }},
        {R"("Direction":0)", [](auto& r) { EXPECT_EQ(r.Direction, 0); }},
        {R"("Direction":"0")", [](auto& r) { EXPECT_EQ(r.Direction, '0'); }},
        {R"("Direction":"ab","OrderPriceType":"")", [](auto& r) {
             // A character field takes the first character of a text, and an empty text gives 0. A
             // bare number 0 is stored as the value 0, the text "0" as the character '0'.
             EXPECT_EQ(r.Direction, 'a');
             EXPECT_EQ(r.OrderPriceType, 0);
         }},
        {R"("LimitPrice":"3.5","StopPrice":2.25)", [](auto& r) {
             // A number in quotes is not converted: the price stays 0, although "3.5" would parse
             // as one.
             EXPECT_EQ(r.LimitPrice, 0.0);
             EXPECT_EQ(r.StopPrice, 2.25);
         }},
        {R"("VolumeTotalOriginal":2.9,"MinVolume":-7,"IsAutoSuspend":true,"RequestID":abc)", [](auto& r) {
             // A fraction is cut off and not rounded, so 2.9 becomes 2.
             EXPECT_EQ(r.VolumeTotalOriginal, 2);
             EXPECT_EQ(r.MinVolume, -7);
             // The word true is not taken as 1.
             EXPECT_EQ(r.IsAutoSuspend, 0);
             EXPECT_EQ(r.RequestID, 0);  // a bare word reads as a number without digits
         }},
        {R"("GTDDate":{"a":1},"BusinessUnit":["x"])", [](auto& r) {
             // Objects and arrays are not turned into text; the field is left empty and the record
             // is still accepted.
             EXPECT_STREQ(r.GTDDate, "");
             EXPECT_STREQ(r.BusinessUnit, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        Read r = ReadOrder("[{" + c.members + "}]", d);
        ASSERT_TRUE(r.ok);
        c.check(r.record);
        // None of the cases names InvestorID, so its default shows that an odd value in one field
        // does not disturb the others.
        EXPECT_STREQ(r.record.InvestorID, "inv");  // untouched defaults still apply
        EXPECT_EQ(r.record.OrderRef[12], '\0');
    }
}

TEST(CTPRequestRecords, NumbersOutsideTheirFieldAreRefused) {
    FixedDefaults d;
    // The first value is above the 32-bit maximum of 2147483647 and the second one below the
    // minimum. The last two give no finite double. One such value refuses the whole record.
    for (const char* members : {R"("VolumeTotalOriginal":3000000000)", R"("MinVolume":-2147483649)",
                                R"("LimitPrice":1e999)", R"("StopPrice":nan)"}) {
        SCOPED_TRACE(members);
        EXPECT_FALSE(ReadOrder(std::string("[{") + members + "}]", d).ok);
    }
    // Both limits themselves are still accepted.
    EXPECT_TRUE(ReadOrder(R"([{"VolumeTotalOriginal":2147483647,"MinVolume":-2147483648}])", d).ok);
}

TEST(CTPRequestRecords, TheRequestObjectIsTheBodysFirstElement) {
    struct Case {
        const char* body;
        bool found;
    } cases[] = {
        {R"([{"a":1},{"b":2}])", true},
        {R"({"request":{"a":1}})", true},  // an object's first member's value
        {R"({"a":1,"b":2})", false},       // the request object itself: its first value is a number
        {R"([])", false},
        {R"("text")", false},
        {R"([[{"a":1}]])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        JsonVariantPtr root = JsonVariantParse(c.body, 936, 936);
        // The first value counts only if it is itself an object. In [[{"a":1}]] it is an array,
        // and the search does not go any deeper.
        EXPECT_EQ(ctp::RequestObject(root).Get() != nullptr, c.found);
    }
    EXPECT_EQ(ctp::RequestObject(nullptr).Get(), nullptr);
}

// ---- every operation through the call path ---------------------------------------------------------

// A body naming every field with a value of its kind, and the record bytes that body must give.
void FullBody(const RecordInfo& info, std::string& members, std::vector<uint8_t>& bytes) {
    // All bytes start at zero, so whatever the fields do not cover must also be zero in the record
    // the interface receives.
    bytes.assign(info.size, 0);
    members.clear();
    int index = 0;
    for (const FieldInfo& f : info.fields) {
        // The index starts at 1 and goes into every value, so neighbouring fields differ and a
        // swapped or shifted field changes the bytes.
        ++index;
        if (!members.empty()) members += ",";
        members += "\"" + std::string(f.name) + "\":";
        uint8_t* at = bytes.data() + f.offset;
        switch (f.kind) {
            case FieldKind::Text: {
                std::string text = "v" + std::to_string(index) + "-" + std::string(f.name);
                members += "\"" + text + "\"";
                // The body carries the full text but the expected bytes only the first width - 1
                // characters, so long names test the cutting as well.
                text.resize(std::min<size_t>(text.size(), f.width - 1u));
                std::memcpy(at, text.data(), text.size());
                break;
            }
            case FieldKind::Char:
                // The letters go round after 26 fields: index 1 gives B, index 25 gives Z and
                // index 26 gives A.
                members += "\"" + std::string(1, static_cast<char>('A' + index % 26)) + "\"";
                *at = static_cast<uint8_t>('A' + index % 26);
                break;
            case FieldKind::Int16:
            case FieldKind::Int32: {
                const int32_t v = 1000 + index;
                members += std::to_string(v);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case FieldKind::Double: {
                // A quarter is exact in binary and fits the six decimals of to_string, so 3.25 is
                // written as 3.250000 and reads back as the same double.
                const double v = index + 0.25;
                members += std::to_string(v);
                std::memcpy(at, &v, sizeof v);
                break;
            }
        }
    }
}

std::string Text(const std::vector<uint8_t>& record, const FieldInfo& f) {
    // Reads up to the first zero byte, so it relies on the field being terminated within its
    // width.
    return std::string(reinterpret_cast<const char*>(record.data()) + f.offset);
}

TEST_F(CtpClientTest, EveryRequestRecordFromEachShapeOfBody) {
    Open();
    // The login gives "100" as the order reference to continue from, which is why default
    // references further down must be above 101.
    LogIn(7, 9, "100");
    for (const OperationCase& op : AllOperations()) {
        SCOPED_TRACE(op.name);
        std::string members;
        std::vector<uint8_t> expected;
        FullBody(*op.info, members, expected);
        // The two shapes, an array with the object first and an object whose first member holds
        // it, must lead to the same bytes.
        for (const std::string& body : {"[{" + members + "}]", "{\"request\":{" + members + "}}"}) {
            qor::taapi::IJob* job = Start(op.name, body);
            ctp::test::TraderCall call = LastRequest();
            EXPECT_EQ(call.op, std::string("Req") + op.name);
            EXPECT_EQ(call.record, expected);
            op.answer(fake, call.requestId, false);
            EXPECT_EQ(Finish(job).type, 0u);
        }

        // The request object itself is no request: it goes out with the defaults alone.
        qor::taapi::IJob* job = Start(op.name, "{" + members + "}");
        ctp::test::TraderCall call = LastRequest();
        ASSERT_EQ(call.record.size(), op.info->size);
        // The first member's value here is a plain value and not an object, so no request object
        // is found and the members are ignored.
        for (const FieldInfo& f : op.info->fields) {
            const std::string text = Text(call.record, f);
            if (f.name == "BrokerID" && f.hasDefault) {
                EXPECT_EQ(text, "b1");
            } else if ((f.name == "UserID" || f.name == "InvestorID") && f.hasDefault) {
                EXPECT_EQ(text, "u1");
            } else if (f.name == "OrderRef" && f.hasDefault) {
                EXPECT_EQ(text.size(), 12u);
                EXPECT_GT(std::atoi(text.c_str()), 101);
            } else {
                // Fields without a default are checked byte by byte over their full width, so
                // leftovers behind a leading zero are caught too.
                for (size_t i = f.offset; i < f.offset + f.width; ++i) EXPECT_EQ(call.record[i], 0) << f.name;
            }
        }
        op.answer(fake, call.requestId, false);
        Finish(job);

        // A body that is not JSON describes nothing: no request goes out.
        const size_t sent = RequestCount();
        // The body breaks off after the first name's colon, so the parse fails. That is different
        // from a parsed body without a request object, which still goes out with defaults.
        JobResult r = Run(op.name, "[{\"" + std::string(op.info->fields[0].name) + "\":");
        EXPECT_EQ(r.code, 10012u);
        EXPECT_EQ(r.info, "9999,CTP执行失败");
        EXPECT_EQ(RequestCount(), sent);
    }
    // The refused bodies left no request waiting, and those that were sent have been completed.
    EXPECT_EQ(client->Pending().Count(), 0u);
}

// D144: a body that cannot be read, or a value outside its field, sends no request at all.
TEST_F(CtpClientTest, UnusableBodiesSendNothing) {
    Open();
    // The brackets are balanced, so this body is refused for its depth of 2000 and not for its
    // syntax. If it were parsed, it would hold no request object and go out with defaults.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    for (const std::string& body : {deep, std::string("[{\"VolumeTotalOriginal\":99999999999}]"),
                                    std::string("[{\"LimitPrice\":1e400}]"), std::string("not json")}) {
        // Only the start of the body goes into the trace, since the nested one is 4000 characters
        // long.
        SCOPED_TRACE(body.substr(0, 40));
        JobResult r = Run("OrderInsert", body);
        EXPECT_EQ(r.code, 10012u);
        EXPECT_EQ(r.info, "9999,CTP执行失败");
    }
    // The count covers the whole loop: none of the four bodies reached the interface.
    EXPECT_EQ(RequestCount(), 0u);
    // An empty body is an empty request: the defaults go out.
    qor::taapi::IJob* job = Start("QryInvestor", "");
    EXPECT_EQ(LastRequest().op, "ReqQryInvestor");
    fake.answer(&CThostFtdcTraderSpi::OnRspQryInvestor, std::optional<ctp::InvestorRecord>(), std::nullopt,
                LastRequest().requestId, true);
    Finish(job);
}

TEST_F(CtpClientTest, DefaultOrderReferencesAreConsecutive) {
    Open();
    // The login passes "41" and the first order is expected to carry 43, two above it; the next
    // one follows with 44.
    LogIn(7, 9, "41");
    std::vector<std::string> refs;
    for (int i = 0; i < 2; ++i) {
        qor::taapi::IJob* job = Start("OrderInsert", "[{\"InstrumentID\":\"rb2701\"}]");
        refs.push_back(LastRequest().as<ctp::OrderInsertRecord>().OrderRef);
        // An answer without a record but with the last flag completes the request, so that the
        // next order starts with nothing pending.
        fake.answer(&CThostFtdcTraderSpi::OnRspOrderInsert, std::optional<ctp::OrderInsertRecord>(), std::nullopt,
                    LastRequest().requestId, true);
        Finish(job);
    }
    EXPECT_EQ(refs, (std::vector<std::string>{"          43", "          44"}));
    // A query with an empty request object still carries the session's broker and investor.
    qor::taapi::IJob* job = Start("QryInvestor", "[{}]");
    auto query = LastRequest().as<ctp::QryInvestorRecord>();
    EXPECT_STREQ(query.BrokerID, "b1");
    EXPECT_STREQ(query.InvestorID, "u1");
    fake.answer(&CThostFtdcTraderSpi::OnRspQryInvestor, std::optional<ctp::InvestorRecord>(), std::nullopt,
                LastRequest().requestId, true);
    Finish(job);
    job = Start("QryInstrument", "[{}]");
    // This request takes no defaults from the session, so an empty object gives a record of 102
    // zero bytes.
    EXPECT_EQ(LastRequest().record, std::vector<uint8_t>(102, 0));
    fake.answer(&CThostFtdcTraderSpi::OnRspQryInstrument, std::optional<ctp::InstrumentRecord>(), std::nullopt,
                LastRequest().requestId, true);
    Finish(job);
}

}  // namespace
