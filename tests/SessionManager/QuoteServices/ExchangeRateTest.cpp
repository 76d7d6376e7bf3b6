// The exchange-rate service: rates valid from construction, the refresh at the quote session's
// login (spaced by 30 minutes), the answers it takes and the ones it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "SessionManager/QuoteServices/CExchangeRateSvc.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CExchangeRateSvc;

// Holds a service between two configurations held in memory, a clock that the tests move by hand,
// and a quote session that collects the requests. A test builds the service with Make, triggers a
// login, looks at Asked and feeds answers through AnswerRate.
class ExchangeRate : public ::testing::Test {
protected:
    // Both configurations must be in place before the service is built, because its rates are read
    // in the constructor. Calling it again models a restart. Jobs sent earlier have to be cleared
    // first, since the list of codes starts anew and would pick them up again.
    void Make(const char* system = "{}", const char* cache = "{}") {
        core.system = service_test::MemoryCfg(system);
        core.files["datacache.json"] = service_test::MemoryCfg(cache);
        core.clients.push_back(std::make_unique<service_test::FakeClient>(&session));
        asked.clear();
        service = std::make_unique<CExchangeRateSvc>(nullptr, &core, clock);
    }
    qm::ILocalCfg* Cache() { return core.files["datacache.json"].get(); }
    // The default is 0, so a rate that was never stored reads as 0.
    float Stored(const char* key) { return Cache()->GetFloat("ExchangeRate", key, 0.0f, -1, 0); }
    float Rate() {
        float rate = 0;
        service->GetValue("GetHK2RMBRate", &rate);
        return rate;
    }
    // The codes of the rate requests sent so far (read before their answers replace the bodies).
    std::vector<std::string> Asked() {
        // Adds only the requests that are new since the last call. An answer overwrites the body
        // of its own request, so call this before AnswerRate if the codes matter.
        const auto sent = session.Sent("CTAJob_Redirect");
        for (size_t i = asked.size(); i < sent.size(); ++i) {
            QuoteJob* job = sent[i];
            EXPECT_EQ(job->integer("Target"), 1);
            EXPECT_EQ(job->body().size(), 42u);
            // The code is a text ending in zero at byte 4 and the market is the number at byte 2,
            // joined as in "111000/10".
            asked.push_back(std::string(reinterpret_cast<const char*>(job->body().data() + 4)) + "/" +
                            std::to_string(U16At(job->body(), 2)));
        }
        return asked;
    }
    // Answers the n-th rate request with a quote whose Now (or Close) is the rate.
    void AnswerRate(size_t n, const std::string& code, float now, float close = 0, size_t cut = 0) {
        // Requests are counted from 0 over all logins since the list was last cleared. The answer
        // goes into the very job that was sent, as the session does it.
        QuoteJob* job = session.Sent("CTAJob_Redirect").at(n);
        Quote q;
        q.now = now, q.close = close;
        Bytes answer = HQInfoAnswer(code, 10, q, 0);
        job->body() = answer.vec();
        // With a cut the answer is shortened to that many bytes; 0 leaves it whole.
        if (cut) job->body().resize(cut);
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        EXPECT_EQ(service->OnJobAnswer(&session, &event), 1);
    }

    // Shared with the service, so moving it forward in a test is seen by the service at once. The
    // service is declared after the core and the session and is therefore destroyed before them.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    session_test::FakeSession other{"TPSerSession"};
    std::unique_ptr<CExchangeRateSvc> service;
    std::vector<std::string> asked;
};

// The cross rate is yuan per dollar over Hong Kong dollars per dollar, rounded to four decimals:
// 6.8 / 7.76 = 0.87629 gives 0.8763. It is already in the cache after construction, before any
// login.
TEST_F(ExchangeRate, DefaultsAreKeptAndTheRoundingUsesPointFiveOThree) {
    Make();
    EXPECT_FLOAT_EQ(service->UsdRate(), 6.8f);
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.76f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f);
    EXPECT_FLOAT_EQ(Stored("HK2RMB"), 0.8763f);
    EXPECT_FLOAT_EQ(CExchangeRateSvc::RoundedHK2RMB(6.5f, 7.8f), 0.8333f);
    EXPECT_EQ(service->GetValue("Other"), 0);
}

TEST_F(ExchangeRate, StoredThenConfiguredValuesComeBeforeTheDefaults) {
    // The three sources are taken value by value: 7.2 from the cache beats the configured 7.0,
    // while 7.8 is only configured. The stored 0.9 is used as it stands and not worked out again,
    // which would give 7.2 / 7.8 = 0.9231.
    Make(R"({"Public":{"USD_RATE":7.0,"HKD_RATE":7.8}})", R"({"ExchangeRate":{"USD_RATE":7.2,"HK2RMB":0.9}})");
    EXPECT_FLOAT_EQ(service->UsdRate(), 7.2f);
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.8f);
    EXPECT_FLOAT_EQ(Rate(), 0.9f);
}

TEST_F(ExchangeRate, StoredTextsThatAreNoRatesAreNotUsed) {
    // "nan" and "inf" would pass a plain text-to-number conversion, so they have to be refused by
    // value, and in both configurations.
    Make(R"({"Public":{"USD_RATE":"nan"}})", R"({"ExchangeRate":{"USD_RATE":"abc","HKD_RATE":"inf","HK2RMB":"x"}})");
    EXPECT_FLOAT_EQ(service->UsdRate(), 6.8f);
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.76f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f);
}

TEST_F(ExchangeRate, QuoteLoginRefreshesAtMostEveryThirtyMinutes) {
    Make();
    service->OnSessionLoginSuccess(&session);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"111000/10", "111010/10"}));
    // The cache holds a float, so the clock is narrowed in the same way before the two are
    // compared.
    EXPECT_FLOAT_EQ(Stored("LastRefresh"), float(clock->now));
    AnswerRate(0, "111000", 7.1f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f) << "one answer of the pair changes nothing yet";
    AnswerRate(1, "111010", 0, 7.8f);  // Now 0: the Close is the rate
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.8f);
    // The new cross rate appears only with the second answer: 7.1 / 7.8 = 0.91026 gives 0.9103.
    EXPECT_FLOAT_EQ(Rate(), CExchangeRateSvc::RoundedHK2RMB(7.1f, 7.8f));
    EXPECT_FLOAT_EQ(Stored("USD_RATE"), 7.1f);
    EXPECT_FLOAT_EQ(Stored("HK2RMB"), Rate());

    // Exactly 1800 seconds is still too soon. One second more sends a new pair, which brings the
    // total from 2 to 4.
    clock->now += 1800;
    service->OnSessionLoginSuccess(&session);
    EXPECT_EQ(Asked().size(), 2u);
    clock->now += 1;
    service->OnSessionLoginSuccess(&session);
    EXPECT_EQ(Asked().size(), 4u);

    // Far beyond the spacing, so only the kind of session can be what stops the refresh.
    clock->now += 4000;
    service->OnSessionLoginSuccess(&other);
    EXPECT_EQ(Asked().size(), 4u) << "only the quote session's login refreshes";
}

TEST_F(ExchangeRate, ConfiguredSourcesAskForTheDirectRate) {
    // With this setting a single request is sent and its answer is the cross rate itself, with no
    // division.
    Make(R"({"Public":{"UserHKDCNYExchange":1}})");
    service->OnSessionLoginSuccess(&session);
    EXPECT_EQ(Asked(), std::vector<std::string>{"HKDCNY/101"});
    AnswerRate(0, "HKDCNY", 0.91f);
    EXPECT_FLOAT_EQ(Rate(), 0.91f);

    // Make starts the list of codes anew, so the jobs of the first half must be gone or they would
    // be listed again.
    for (QuoteJob* job : session.sent) job->Release();
    session.sent.clear();
    Make(R"({"Public":{"UserRMBHKExchange":1,"UserHKDCNYExchange":1}})");
    service->OnSessionLoginSuccess(&session);
    // With both settings on, only the RMBHK source is asked.
    EXPECT_EQ(Asked(), std::vector<std::string>{"5_RMBHK/38"});
}

// Rates outside what a market can quote (a server's 1e30, a representable but absurd quotient)
// are not taken, in an answer or in the cache a restart reads: the last good rate stays.
TEST_F(ExchangeRate, ImplausibleRatesAreNotTaken) {
    // Each answer is judged alone, then their quotient. In the first row the dollar rate is
    // refused and 7.8 is taken, so 6.8 / 7.8 gives 0.8718. In the third 7.1 is taken and the other
    // refused, so 7.1 / 7.76 gives 0.9149. In the last both are taken, but 100 / 0.1 = 1000 is
    // not, and the cross rate stays 0.8763.
    const struct {
        float usd, hkd;      // the answers
        float keptUsd, keptHkd;  // the rates afterwards
        float hk2rmb;
        const char* what;
    } pairs[] = {
        {1e30f, 7.8f, 6.8f, 7.8f, 0.8718f, "yuan per dollar past any integer"},
        {3e9f, 7.8f, 6.8f, 7.8f, 0.8718f, "yuan per dollar past a 32-bit quotient"},
        {7.1f, 0.0001f, 7.1f, 7.76f, 0.9149f, "Hong Kong dollars per dollar near zero (a quotient of 71,000)"},
        {-7.1f, 7.8f, 6.8f, 7.8f, 0.8718f, "negative"},
        {100.0f, 0.1f, 100.0f, 0.1f, 0.8763f, "each plausible, their quotient of 1000 not"},
    };
    // Each case needs a service with its default rates and no earlier jobs, as AnswerRate counts
    // requests from 0.
    auto fresh = [&](const char* system = "{}", const char* cache = "{}") {
        for (QuoteJob* job : session.sent) job->Release();
        session.sent.clear();
        Make(system, cache);
    };
    for (const auto& p : pairs) {
        fresh();
        service->OnSessionLoginSuccess(&session);
        AnswerRate(0, "111000", p.usd);
        AnswerRate(1, "111010", p.hkd);
        EXPECT_FLOAT_EQ(service->UsdRate(), p.keptUsd) << p.what;
        EXPECT_FLOAT_EQ(service->HkdRate(), p.keptHkd) << p.what;
        EXPECT_FLOAT_EQ(Rate(), p.hk2rmb) << p.what;
        EXPECT_FLOAT_EQ(Stored("HK2RMB"), p.hk2rmb) << p.what;
        // A refused rate must not reach the cache either. Nothing was stored for it, so it reads
        // as 0 and not as the default 6.8.
        if (p.keptUsd != 6.8f) EXPECT_FLOAT_EQ(Stored("USD_RATE"), p.keptUsd) << p.what;
        else EXPECT_EQ(Stored("USD_RATE"), 0.0f) << p.what;
    }

    fresh(R"({"Public":{"UserHKDCNYExchange":1}})");
    service->OnSessionLoginSuccess(&session);
    AnswerRate(0, "HKDCNY", 71000.0f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f) << "a direct rate far out of range";

    // What an older version stored is checked again at the next start.
    fresh("{}", R"({"ExchangeRate":{"USD_RATE":1e30,"HKD_RATE":0.0001,"HK2RMB":-214748.36}})");
    EXPECT_FLOAT_EQ(service->UsdRate(), 6.8f);
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.76f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f);
    // A refresh time past any date is no time: the next quote login refreshes.
    fresh("{}", R"({"ExchangeRate":{"HK2RMB":71000,"LastRefresh":1e30}})");
    EXPECT_FLOAT_EQ(Rate(), 0.8763f);
    service->OnSessionLoginSuccess(&session);
    EXPECT_EQ(Asked().size(), 2u);
}

// Two ways for an answer to carry no rate, then a job that failed as a whole. All of them must
// leave the three rates as they were.
TEST_F(ExchangeRate, BadAnswersKeepTheRates) {
    Make();
    service->OnSessionLoginSuccess(&session);
    AnswerRate(0, "111000", 7.3f, 0, 127);  // too short to hold the rate: ignored, not counted
    AnswerRate(1, "111010", std::nanf(""));  // no rate at all: old rate kept, but counted
    EXPECT_FLOAT_EQ(service->UsdRate(), 6.8f);
    EXPECT_FLOAT_EQ(service->HkdRate(), 7.76f);
    EXPECT_FLOAT_EQ(Rate(), 0.8763f);

    // Past the 1800 seconds, so a second pair goes out. Its first request has index 2.
    clock->now += 2000;
    service->OnSessionLoginSuccess(&session);
    QuoteJob* job = session.Sent("CTAJob_Redirect").at(2);
    job->ints_["ErrType"] = 7;
    qm::EventRecord event{qm::kEventJobReceived, &session, job};
    // The failed job is still reported as taken.
    EXPECT_EQ(service->OnJobAnswer(&session, &event), 1);
    EXPECT_TRUE(session.events.empty()) << "no notice for a failed rate";
    EXPECT_FLOAT_EQ(service->UsdRate(), 6.8f);
}

}  // namespace
}  // namespace quote_test
