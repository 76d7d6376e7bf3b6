/*
 * Drives the cache service as the core and its sessions would: construction may register an event
 * hook, and jobs are then passed by hand to its send and receive handlers. An answer seen on
 * receipt is stored, so that a repeated request can be answered through the session instead of
 * being sent. The named values of GetValue() and SetValue() reach the same store, and weak mode
 * follows the memory configuration and session logins.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "SessionManager/DataCache/CDataCache.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

namespace fs = std::filesystem;
using namespace qor::mobile;
using service_test::FakeAppCore;
using service_test::FakeSession;
using service_test::JobDouble;

namespace {

// The core is a fixture member, so it outlives the caches made in the tests, which unregister from
// it when destroyed.
class DataCacheService : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "datacache_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        core_.tmp = pattern + "/";
    }
    void TearDown() override { fs::remove_all(core_.tmp); }
    FakeAppCore core_;
};

TEST_F(DataCacheService, WithoutTheNewCacheNoHookAndNoAnswers) {
    // The setting must be in place before construction, since the hook is expected, or not, as
    // soon as the constructor returns.
    core_.system = service_test::MemoryCfg(R"({"Public": {"UserNewCache": 0}})");
    CDataCache cache(nullptr, &core_);
    EXPECT_TRUE(core_.hooks.empty());
    EXPECT_STREQ(cache.GetServiceInfo()->serviceName, "DataCache");
    char buffer[8];
    unsigned length = sizeof buffer;
    // Here 1 means no answer and 0 success, but GetKeyDataCache returns 1 for a value it found.
    // Unknown names also give 0, so a result must be read according to its name.
    EXPECT_EQ(cache.GetValue("GetHQCacheData", 4650, "600000,1,0", buffer, &length), 1);
    EXPECT_EQ(cache.GetValue("SomethingElse"), 0);
    EXPECT_EQ(cache.SetValue("SomethingElse"), 0);
}

TEST_F(DataCacheService, AnswersARepeatedQuoteFromTheStoreThroughTheSession) {
    core_.system = service_test::MemoryCfg(R"({"Public": {"UserNewCache": 1}, "HQ": {"ShortLink": {"AverageUseTime": 300}}})");
    {
        CDataCache cache(nullptr, &core_);
        ASSERT_EQ(core_.hooks.size(), 1u);
        EXPECT_EQ(core_.hooks[0], static_cast<IEventHook*>(&cache));

        FakeSession session("HQSession");
        // This has to come before the first request, so that the cache is out of weak mode when
        // the job passes through it.
        cache.OnSessionLoginSuccess(&session);  // weak mode ends with the quote session's login
        std::string request(28, '\0');
        request[2] = 1;
        std::memcpy(&request[4], "600000", 6);

        JobDouble* first = JobDouble::Redirect(4650, request);
        EventRecord send{kEventJobSend, &session, first};
        // Nothing is stored yet, and 0 lets the request go out to the server.
        EXPECT_EQ(cache.OnSendBefore(&session, &send), 0);
        // The same job carries the request out and the answer back, so its body is overwritten
        // before the receive handler runs.
        first->body() = "answer";
        EventRecord received{kEventJobReceived, &session, first};
        EXPECT_EQ(cache.OnRecvAfter(&session, &received), 0);
        first->Release();

        JobDouble* second = JobDouble::Redirect(4650, request);
        EventRecord again{kEventJobSend, &session, second};
        // The result 1 stops the sending: the job already holds the stored answer and has been
        // handed to the session as received.
        EXPECT_EQ(cache.OnSendBefore(&session, &again), 1);
        ASSERT_EQ(session.received.size(), 1u);
        EXPECT_EQ(session.received[0], second);
        EXPECT_EQ(second->body(), "answer");
        second->Release();

        char buffer[16];
        // On the way in this is the buffer's size, on the way out the answer's length.
        unsigned length = sizeof buffer;
        ASSERT_EQ(cache.GetValue("GetHQCacheData", 4650, "600000,1,0", buffer, &length), 0);
        EXPECT_EQ(std::string(buffer, length), "answer");

        int batch = 0;
        EXPECT_EQ(cache.GetValue("GetBatchID", &batch), 0);
        EXPECT_GT(batch, 0);

        EXPECT_EQ(cache.SetValue("SetKeyDataCache", "k", "1", "value"), 0);
        char value[8] = {};
        EXPECT_EQ(cache.GetValue("GetKeyDataCache", "k", "1", value, 8), 1);
        EXPECT_STREQ(value, "value");
        EXPECT_EQ(cache.SetValue("ClearCache"), 0);
        // The buffer still holds "value" from the earlier read, so it is wiped to keep that from
        // being taken for a result.
        std::memset(value, 0, sizeof value);
        cache.GetValue("GetKeyDataCache", "k", "1", value, 8);
        EXPECT_STREQ(value, "");

        // The memory configuration switches weak mode.
        core_.memory->SetString("Network", "WeakNetwork", "1", -1, 0);
        EXPECT_TRUE(cache.Cache().IsWeak());
        // A trade login must leave weak mode on. The quote session's name is matched without
        // regard to case, so "hqsession" ends it.
        FakeSession other("TradeSession");
        cache.OnSessionLoginSuccess(&other);
        EXPECT_TRUE(cache.Cache().IsWeak());
        FakeSession quotes("hqsession");
        cache.OnSessionLoginSuccess(&quotes);
        EXPECT_FALSE(cache.Cache().IsWeak());
    }
    // The block has destroyed the cache, which must have removed its hook from the core.
    EXPECT_TRUE(core_.hooks.empty());
    core_.memory->SetString("Network", "WeakNetwork", "1", -1, 0);  // no hook left behind
}

}  // namespace
