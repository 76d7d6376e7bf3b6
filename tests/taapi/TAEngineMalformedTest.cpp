/*
 * Feeds damaged or oversized configuration texts to CTAEngine, both at creation and through
 * Set("ConfigXml"), and checks that the settings stay within bounds. Each case builds an engine,
 * reads its Config, releases the facade and closes the log before the next case starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

// Broken configuration texts leave the defaults (or what could be read) and never crash.
TEST(TAEngineMalformed, BrokenConfigurationTextsKeepDefaults) {
    taapi_test::TempDir dir;
    // The text with leading zero bytes needs its explicit length: built from a plain C string it
    // would end at the first zero and be empty. 15 is three zeros, eleven characters and the
    // literal's terminator.
    const std::string texts[] = {
        "<Config><TAEngine><CoreThread ThreadNum=\"2\"",
        "<<<>>>",
        std::string("\0\0\0<TAEngine/>", 15),
        "<Config><TAEngine><ClusterGroup><Cluster ID=\"x\"><Host ID=\"\"/></Cluster></ClusterGroup></TAEngine>",
        "<Config><TAEngine><Proxy Server=\"" + std::string(5000, 's') + "\"/></TAEngine></Config>",
        "<Config><TAEngine><Log On=\"1\" Path=\"../../escape.log\"/></TAEngine></Config>",
    };
    for (const std::string& xml : texts) {
        qor::taapi::Engine* facade =
            CTAEngine::CreateInstance(xml.data(), static_cast<int>(xml.size()), dir.path().c_str(), dir.path().c_str());
        CTAEngine* engine = facade->GetEngine();
        EXPECT_EQ(engine->Config().nJobTimeout, 15000);
        EXPECT_LT(std::string(engine->Config().szProxyServer).size(), 32u);
        EXPECT_EQ(facade->Set("ConfigXml", xml.data(), static_cast<int>(xml.size())), 0);
        // A null text with a length of 10 must not be read, yet returns 0 as the broken texts do.
        EXPECT_EQ(facade->Set("ConfigXml", nullptr, 10), 0);
        facade->Release();
        EXPECT_EQ(TAPrintLogPath().find("escape"), std::string::npos);
        TAPrintLogClose();
    }
}

// The IO thread count sizes the engine's threads and completion ports: a count past what any
// client needs is cut, the ones below kept as they were.
TEST(TAEngineMalformed, ThreadCountIsBounded) {
    taapi_test::TempDir dir;
    // 0xFFFFFFF0 would be -16 as a signed 32-bit int and pass under a signed upper limit, so it
    // shows that the count is compared unsigned.
    const std::pair<const char*, uint32_t> cases[] = {
        {"100000", CTAEngineConfig::kMostThreads}, {"0xFFFFFFF0", CTAEngineConfig::kMostThreads},
        {"33", CTAEngineConfig::kMostThreads},     {"32", 32},
        {"3", 3},
    };
    for (const auto& [count, expected] : cases) {
        const std::string xml = std::string("<Config><TAEngine><CoreThread ThreadNum=\"") + count + "\"/></TAEngine></Config>";
        qor::taapi::Engine* facade =
            CTAEngine::CreateInstance(xml.data(), static_cast<int>(xml.size()), dir.path().c_str(), dir.path().c_str());
        EXPECT_EQ(facade->GetEngine()->Config().nThreadNum, expected) << count;
        facade->Release();
        TAPrintLogClose();
    }
}

}  // namespace
