#pragma once
// Fixture pieces of the request hub tests: a stand-in for the hub's site choice, a hub wired to a
// fake quote server on loopback, and answer buffers built field by field.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Model/TradeSite.h"
#include "platform/foundation/Encoding.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/quote/LeRecord.h"

namespace nettest {

using qor::peers::FakeQuoteServer;
using qor::peers::LeRecord;

// Text in the GB18030 bytes the quote servers speak.
inline std::string gb(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(""); }

inline std::span<const uint8_t> bytesOf(const HqResultData& d) { return *d.resultData; }

// An answer body behind the 18 bytes of a housekeeping answer's head.
inline std::vector<uint8_t> withHead(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(18, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::shared_ptr<TradeSite> site(const std::string& ip, int port) {
    auto s = std::make_shared<TradeSite>();
    s->ip = ip;
    s->nport = port;
    return s;
}

// Names one loopback site and counts the Hong Kong login starts.
class SiteDelegate : public getdataDelegate {
public:
    std::shared_ptr<TradeSite> hqSite;
    std::atomic<int> checkVersions{0};
    std::shared_ptr<TradeSite> GetHqLoginSite(bool) override { return hqSite; }
    std::shared_ptr<TradeSite> GetJyLoginSite(bool) override { return nullptr; }
    bool IsNetWorkOk() override { return true; }
    bool IsJyLocking() override { return false; }
    void getCheckVersion() override { ++checkVersions; }
    bool IsSupportIOS() override { return true; }
};

// Short limits so the silent-server cases take a fraction of a second of real time.
inline EComm::Timeouts quickTimeouts() {
    EComm::Timeouts t;
    t.connect = 2;
    t.write = 1;
    t.firstRead = 0.3;
    t.laterRead = 0.5;
    t.whole = 1.5;
    return t;
}

// An answer buffer as the connection hands it to the parsers: 18 header bytes, then `payload`.
inline HqResultData answer(const std::vector<uint8_t>& payload, int status = 1) {
    HqResultData r;
    r.resultStat = status;
    auto bytes = std::make_shared<std::vector<uint8_t>>(18, 0);
    bytes->insert(bytes->end(), payload.begin(), payload.end());
    r.resultData = bytes;
    r.receiveLen = static_cast<int32_t>(bytes->size());
    return r;
}

// A hub on a fresh state object whose quote site list names the fake server.
class HubTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        model::setHomeDirectory(tempDir());
        comm = std::make_shared<EComm>();
        // Looser than the link's own tests: these count requests and statuses, and a loaded
        // machine must not turn an answer into a time-out.
        auto timeouts = quickTimeouts();
        timeouts.firstRead = timeouts.laterRead = 1.5;
        timeouts.whole = 4;
        comm->setTimeouts(timeouts);
        hub = EGetData::initWithComm(comm, nullptr);
        hub->clientinfos = std::make_shared<ClientInfo>();
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        sites->tradesites->push_back(site("127.0.0.1", server.port()));
        hub->clientinfos->localhqsites = sites;
    }
    void TearDown() override {
        hub->operationQueue().waitUntilAllOperationsAreFinished();
        hub.reset();
        comm.reset();
        model::setHomeDirectory("");
        PlatformFixture::TearDown();
    }

    FakeQuoteServer server;
    std::shared_ptr<EComm> comm;
    std::shared_ptr<EGetData> hub;
};

}  // namespace nettest
