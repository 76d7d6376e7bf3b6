/*
 * Drives CRequestCache with job and session doubles and a clock that moves only when a test moves
 * it. A job handed to OnSendBefore goes out when the result is 0; with 1 the cache has taken it
 * over and answers it from the store, after another job's answer, or with an error. Sent jobs come
 * back through OnJobAnswer, which stores the body and serves the jobs waiting for it. Each test
 * must call make first, because SetUp prepares the folder and the session but no cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "SessionManager/DataCache/CRequestCache.h"
#include "tests/SessionManager/DataCache/CacheJobDouble.h"

namespace fs = std::filesystem;
using namespace qor::mobile;
using cache_test::JobDouble;
using cache_test::SessionDouble;

namespace {

// A 4650 request for one stock: set code at 2, code at 4.
std::string quoteRequest(const char* code, int market = 1) {
    // All 28 bytes start as zero, so the code ends in a zero byte although memcpy copies no
    // terminator: "600000" fills bytes 4 to 9 and byte 10 stays 0.
    std::string b(28, '\0');
    b[2] = char(market);
    std::memcpy(&b[4], code, std::strlen(code));
    return b;
}

// Gives up the test's reference at scope end, also when an ASSERT leaves the test early. The
// session double takes its own reference to what it delivers or executes, so both can let go in
// either order. Don't copy a Holder: each copy would release the job once more.
struct Holder {
    explicit Holder(JobDouble* j) : job(j) {}
    ~Holder() { job->Release(); }
    JobDouble* operator->() const { return job; }
    JobDouble* job;
};

class RequestCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "reqcache_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        session_ = std::make_shared<SessionDouble>();
        // The lambda reads cache_ when it is called, so it can be set before make builds the
        // cache. Through it a job that the cache executes itself passes OnSendBefore a second
        // time, nested inside the first call.
        session_->sendHook = [this](qor::taapi::IJob* job) { return cache_->OnSendBefore(session_, job); };
    }
    // The order matters. The hook goes first because it uses cache_; the cache goes before the
    // session because its end still delivers the waiting jobs; the folder goes last, when no store
    // uses it.
    void TearDown() override {
        session_->sendHook = nullptr;
        cache_.reset();
        session_.reset();
        fs::remove_all(dir_);
    }

    void make(bool newCache = true, int64_t averageUseTime = 300) {
        CRequestCache::Options o;
        o.store.tempFolder = dir_;
        o.store.newCache = newCache;
        // Store and tests read the same clock_, so the age of a row is exact to the millisecond.
        o.store.now = [this] { return clock_; };
        o.needCache = "HQ.*,60000";
        o.averageUseTime = averageUseTime;
        // Stands in for two yes/no questions about a stock, given as "code,market":
        // IfSubscribeStock is compared with subscribed_, every other key with hiddenStock_.
        o.quoteQuery = [this](const char* key, const char* stock) {
            if (std::strcmp(key, "IfSubscribeStock") == 0) return subscribed_ == stock ? 1 : 0;
            return hiddenStock_ == stock ? 1 : 0;
        };
        cache_ = std::make_unique<CRequestCache>(o);
    }

    // Sends a job through the cache and, when it went out, answers it with the body after ms.
    int send(JobDouble* job) { return cache_->OnSendBefore(session_, job); }
    // The clock moves before the answer is handed in, so the row is dated at the new time and a
    // test can count its age from clock_ afterwards.
    void answer(JobDouble* job, const std::string& body, int64_t afterMs = 10) {
        clock_ += afterMs;
        job->body() = body;
        EXPECT_EQ(cache_->OnJobAnswer(session_, job), 0);
    }
    // Stores an answer as a first request does; leaves the clock at the answer's time.
    void prime(const std::string& request, const std::string& stored) {
        Holder job(JobDouble::Redirect(4650, request));
        ASSERT_EQ(send(job.job), 0);
        answer(job.job, stored);
    }

    std::string dir_;
    int64_t clock_ = 1'700'000'000'000;
    std::shared_ptr<SessionDouble> session_;
    std::unique_ptr<CRequestCache> cache_;
    std::string subscribed_;
    std::string hiddenStock_;
};

TEST_F(RequestCache, FreshOrOfflineRowsAnswerAtOnce) {
    make();
    const std::string request = quoteRequest("600000");
    prime(request, "stored");
    // Normal mode is set explicitly: in weak mode the expired online case would be answered from
    // the store too.
    cache_->SetWeak(0);

    // The time-out of 4650 is 3000 ms, inclusive: a row aged 3000 still answers and one aged 3001
    // has expired. Offline, the expired row is used all the same.
    struct Case {
        const char* name;
        int64_t ageMs;
        bool connected;
        bool fromStore;
    } cases[] = {
        {"fresh", 3000, true, true},
        {"expired, offline", 3001, false, true},
        {"expired, online, normal mode", 3001, true, false},
    };
    for (const Case& c : cases) {
        // The clock stands at the time of the stored answer here. Cases served from the store put
        // it back below, so each age counts from that same answer. The last case stores a new
        // answer instead, which leaves the request after the loop a row of age 0.
        const int64_t answeredAt = clock_;
        clock_ = answeredAt + c.ageMs;
        session_->connected = c.connected;
        Holder job(JobDouble::Redirect(4650, request));
        job->Set("JobDataString", R"({"Page":"list"})");
        const size_t delivered = session_->delivered.size();
        EXPECT_EQ(send(job.job), c.fromStore ? 1 : 0) << c.name;
        if (c.fromStore) {
            ASSERT_EQ(session_->delivered.size(), delivered + 1) << c.name;
            EXPECT_EQ(session_->delivered.back(), job.job);
            EXPECT_EQ(job->body(), "stored");
            // The comparison is of exact text. The job's own member is kept, and the blanks after
            // the colons show that the JSON was written anew, while a job without data gets a
            // plain {"CacheFlag":1}.
            EXPECT_EQ(job->Text("JobDataString"), R"({"Page": "list","CacheFlag": 1})") << c.name;
            clock_ = answeredAt;
        } else {
            EXPECT_EQ(session_->delivered.size(), delivered);
            answer(job.job, "fresh answer");
        }
    }
    PageFrameInfo page;
    // The last request went out and came back: the newest answer is stored.
    Holder again(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(again.job), 1);
    EXPECT_EQ(again->body(), "fresh answer");
    // The clock has not moved since the last send, so this draw returns the number that send was
    // counted under.
    EXPECT_TRUE(cache_->Batches().Page(cache_->NewBatchID(), &page));
    EXPECT_GE(page.CacheTimeInRetNum, 1u);
}

TEST_F(RequestCache, WeakModeAnswersExpiredRowsAndRefreshes) {
    make();
    const std::string request = quoteRequest("600000");
    prime(request, "old");
    // 60000 ms is far beyond the 3000 of 4650, so only weak mode can still use the row.
    clock_ += 60000;
    cache_->SetWeak(1);
    Holder caller(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(caller.job), 1);
    EXPECT_EQ(caller->body(), "old");
    EXPECT_EQ(caller->Text("JobDataString"), R"({"CacheFlag":1})");
    // Exactly one: the refresh job came back through the send hook during Execute and did not
    // start another refresh.
    ASSERT_EQ(session_->executed.size(), 1u);
    JobDouble* refresh = session_->executed.back();
    EXPECT_EQ(refresh->cls(), "CTAJob_Redirect");
    EXPECT_EQ(refresh->Int("ReqNo"), 4650);
    EXPECT_EQ(refresh->Int("JobType"), 5);
    EXPECT_EQ(refresh->body(), request);
    EXPECT_EQ(refresh->Text("JobDataString"), R"({"CacheReq":1})");
    PageFrameInfo page;
    ASSERT_TRUE(cache_->Batches().Page(cache_->NewBatchID(), &page));
    // An expired row given out in weak mode counts here, apart from the in-time answers in
    // CacheTimeInRetNum.
    EXPECT_EQ(page.CacheDirectRetNum, 1u);

    answer(refresh, "new", 20);
    // Back in normal mode only an in-time row answers, so getting "new" proves that the refresh's
    // answer replaced the old row.
    cache_->SetWeak(0);
    Holder later(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(later.job), 1);
    EXPECT_EQ(later->body(), "new");

    // Without a refresh job the caller still has its stored answer and nothing goes out.
    clock_ += 60000;
    cache_->SetWeak(1);
    session_->canCreate = false;
    Holder last(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(last.job), 1);
    EXPECT_EQ(last->body(), "new");
    // Still the one refresh from before.
    EXPECT_EQ(session_->executed.size(), 1u);
}

TEST_F(RequestCache, HiddenPageRequestsInWeakMode) {
    make();
    cache_->SetWeak(1);
    // The market belongs to the key: quoteRequest writes market 1 by default, which gives
    // "600001,1". No answer was stored for this stock, so the cache has nothing to serve and
    // completes the job with an error.
    hiddenStock_ = "600001,1";
    Holder hidden(JobDouble::Redirect(4650, quoteRequest("600001")));
    EXPECT_EQ(send(hidden.job), 1);
    EXPECT_EQ(hidden->Int("ErrCode"), 200002);
    EXPECT_EQ(hidden->Int("ErrType"), 102);
    EXPECT_EQ(hidden->Text("ErrInfo"), "\xd2\xfe\xb2\xd8\xd2\xb3\xc3\xe6\xc7\xeb\xc7\xf3,\xc7\xd2\xce\xde\xbb\xba\xb4\xe6\xca\xfd\xbe\xdd");

    subscribed_ = "600001,1";  // a subscribed stock is never hidden
    // hiddenStock_ is still set, so the 0 below shows that the subscription outweighs it.
    Holder shown(JobDouble::Redirect(4650, quoteRequest("600001")));
    EXPECT_EQ(send(shown.job), 0);
    answer(shown.job, "x");
}

TEST_F(RequestCache, IdenticalRequestsOfOneBatchGoOutOnce) {
    make();
    cache_->SetWeak(0);
    const std::string request = quoteRequest("600002");
    // The clock stands still over the three sends, so they share one batch number. The first goes
    // out; the others return 1 but are delivered only when its answer arrives.
    Holder first(JobDouble::Redirect(4650, request));
    Holder second(JobDouble::Redirect(4650, request));
    Holder third(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(first.job), 0);
    EXPECT_EQ(send(second.job), 1);
    EXPECT_EQ(send(third.job), 1);
    answer(first.job, "shared");
    // Two, not three: the first job is answered by the session itself and is not delivered again
    // by the cache.
    ASSERT_EQ(session_->delivered.size(), 2u);
    EXPECT_EQ(second->body(), "shared");
    EXPECT_EQ(third->body(), "shared");

    // An error reaches the waiting jobs as the same triple; nothing is stored for it.
    clock_ += 5000;
    Holder a(JobDouble::Redirect(4650, quoteRequest("600003")));
    Holder b(JobDouble::Redirect(4650, quoteRequest("600003")));
    EXPECT_EQ(send(a.job), 0);
    EXPECT_EQ(send(b.job), 1);
    a->Set("ErrType", 7);
    a->Set("ErrCode", 10001);
    a->Set("ErrInfo", "timeout");
    answer(a.job, "");
    EXPECT_EQ(b->Int("ErrType"), 7);
    EXPECT_EQ(b->Int("ErrCode"), 10001);
    EXPECT_EQ(b->Text("ErrInfo"), "timeout");

    // Another batch: both go out.
    clock_ += 5000;
    Holder c(JobDouble::Redirect(4650, quoteRequest("600004")));
    EXPECT_EQ(send(c.job), 0);
    clock_ += 5000;
    // The first request is still unanswered here, but the batch number is part of the merge key,
    // and 5000 ms later a new number applies. So this one does not wait for it.
    Holder d(JobDouble::Redirect(4650, quoteRequest("600004")));
    EXPECT_EQ(send(d.job), 0);
    answer(c.job, "c");
    answer(d.job, "d");
}

TEST_F(RequestCache, WhatIsNeverIntercepted) {
    make();
    // 4680 has no row in the time-out table, so its answer is not kept and a second send goes out
    // even at age 0.
    Holder excluded(JobDouble::Redirect(4680, quoteRequest("600000")));
    EXPECT_EQ(send(excluded.job), 0);
    answer(excluded.job, "a");
    EXPECT_EQ(send(excluded.job), 0);  // still not: it was never filed

    Holder uncached(JobDouble::Tql("OTHER.call", "{}"));
    EXPECT_EQ(send(uncached.job), 0);
    // A job class that is neither a redirect nor a TQL call passes through untouched.
    Holder other(new JobDouble("CTAJob_RAW"));
    EXPECT_EQ(send(other.job), 0);

    // A TQL name with ":" is looked up with "." and its head pattern.
    Holder tql(JobDouble::Tql("HQ:list", "{}"));
    EXPECT_EQ(send(tql.job), 0);
    answer(tql.job, "list");
    Holder tql2(JobDouble::Tql("HQ:list", "{}"));
    EXPECT_EQ(send(tql2.job), 1);
    EXPECT_EQ(tql2->body(), "list");
}

TEST_F(RequestCache, WithoutTheNewCacheEverythingGoesOut) {
    make(false);
    const std::string request = quoteRequest("600000");
    Holder job(JobDouble::Redirect(4650, request));
    EXPECT_EQ(send(job.job), 0);
    answer(job.job, "a");
    Holder again(JobDouble::Redirect(4650, request));
    // The row would have age 0 here, so only the switched-off cache explains the 0. The quote
    // lookup below likewise finds nothing and returns 1.
    EXPECT_EQ(send(again.job), 0);
    char buffer[8];
    unsigned length = sizeof buffer;
    EXPECT_EQ(cache_->GetHQCacheData(4650, "600000,1,0", buffer, &length), 1);
}

TEST_F(RequestCache, QuoteAnswersByStockKey) {
    make();
    prime(quoteRequest("600005"), "twelve bytes");
    char buffer[16];
    // The length is the buffer's size on the way in and the number of bytes written on the way
    // out. "twelve bytes" needs 12, so with 5 the call returns 1 and leaves the length alone.
    unsigned length = 5;
    EXPECT_EQ(cache_->GetHQCacheData(4650, "600005,1,0", buffer, &length), 1);
    EXPECT_EQ(length, 5u);
    length = sizeof buffer;
    ASSERT_EQ(cache_->GetHQCacheData(4650, "600005,1,0", buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), "twelve bytes");
    // The stock matches but the request number does not, so there is no answer.
    EXPECT_EQ(cache_->GetHQCacheData(4651, "600005,1,0", buffer, &length), 1);
}

TEST_F(RequestCache, WaitingJobsAreCancelledWhenTheCacheEnds) {
    make();
    cache_->SetWeak(0);
    Holder first(JobDouble::Redirect(4650, quoteRequest("600006")));
    Holder second(JobDouble::Redirect(4650, quoteRequest("600006")));
    EXPECT_EQ(send(first.job), 0);
    EXPECT_EQ(send(second.job), 1);
    // The first request is never answered. Ending the cache must still complete the job waiting
    // behind it, or its caller would wait for ever.
    cache_.reset();
    EXPECT_EQ(second->Int("ErrCode"), 10000);
    EXPECT_EQ(second->Int("ErrType"), 7);
    ASSERT_FALSE(session_->delivered.empty());
    EXPECT_EQ(session_->delivered.back(), second.job);
}

}  // namespace
