// Software version, server clock, patch pieces, host base and the Hong Kong real-time quote login:
// the byte layouts, and the exchanges with the fake quote server through the hub's queue.

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <tuple>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/VersionText.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/Hub/PatchPackage.h"
#include "Classes/Net/Hub/VersionCheck.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/sys/ClockVirtual.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/quote/HousekeepingAnswers.h"
#include "tests/peers/quote/LeRecord.h"

namespace nettest {
namespace {

using namespace version_check;
using qor::peers::Housekeeping;
namespace answers = qor::peers::HousekeepingAnswers;

// Pins the byte layouts of the housekeeping requests and answers, then sends the same kinds of
// request through the hub's operation queue to a fake quote server. In the codec half, a
// Housekeeping record is turned into answer bytes, given a head and decoded, so encoder and
// decoder are checked against each other as well as against fixed offsets. In the exchange half,
// an answer reaches the test as a dictionary and also changes state in the hub, such as the
// package length, the update flags and the Hong Kong flag. The request count of the server runs on
// through a whole test, so later waits name totals.
std::string at(const std::vector<uint8_t>& b, size_t offset, size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data() + offset), n);
}

// Copies the bytes instead of casting the pointer, since most fields lie at odd offsets. The value
// comes out in the host's byte order, and nothing checks the range, so assert the size of the
// buffer first.
template <class T>
T le(const std::vector<uint8_t>& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST(VersionCheckCodec, SoftVersionRequestLayout) {
    SoftVerRequest r;
    r.deviceIp = 0x0100007F;
    r.mac = {1, 2, 3, 4, 5, 6};
    r.configVersion = model::PackSoftVersion("3.14");
    r.clientId = "40562733";
    r.clientKey = "f3a91c7e205bd648";
    const auto body = softVerRequest(r);
    // The parts checked below add up to this: 1 + 4 + 4 + 6 + 16 + 2 + 4 + 18 + 8 + 8 + 16 + 1 =
    // 88.
    ASSERT_EQ(body.size(), 88u);
    EXPECT_EQ(body[0], 1);
    EXPECT_EQ(le<uint32_t>(body, 1), 1u);
    EXPECT_EQ(le<uint32_t>(body, 5), 0x0100007Fu);
    EXPECT_EQ(at(body, 9, 6), std::string("\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(at(body, 15, 16), std::string("sFxv") + std::string(12, '\0'));
    EXPECT_EQ(le<uint16_t>(body, 31), 36);
    EXPECT_EQ(le<uint32_t>(body, 33), model::PackSoftVersion("3.14"));
    EXPECT_EQ(at(body, 37, 18), std::string(18, '\0'));
    EXPECT_EQ(at(body, 55, 8), "40562733");
    // The id fills 8 of the 16 bytes in front of the key; the rest must be zero, not leftovers.
    EXPECT_EQ(at(body, 63, 8), std::string(8, '\0'));
    EXPECT_EQ(at(body, 71, 16), "f3a91c7e205bd648");
    EXPECT_EQ(body[87], 0);
}

TEST(VersionCheckCodec, VersionBlockGivesVersionTextsAndThePatchRecord) {
    struct Case {
        uint32_t packed;
        std::string major, minor;
    } cases[] = {{0x00190223, "2", "35"}, {0x00000305, "3", "05"}, {0, "0", "00"}};
    // The low byte is the minor number and the next byte the major: 0x00190223 gives 0x23 = 35 and
    // 0x02 = 2, while the 0x19 above them appears in neither text. The minor is padded to two
    // digits, so 5 reads "05".
    for (const auto& c : cases) {
        Housekeeping h;
        h.newestVersion = c.packed;
        h.quitFlag = 1;
        const auto a = decodeSoftVer(withHead(answers::softVersion(h)));
        ASSERT_TRUE(a.hasBlock);
        EXPECT_EQ(a.major(), c.major);
        EXPECT_EQ(a.minor(), c.minor);
        EXPECT_EQ(a.quitFlag, 1);
    }
    // Two empty texts: the record starts at block offset 13.
    Housekeeping h;
    h.package = {1, 2, 3, 4, 5};
    // Offset 13 is the 11 fixed bytes plus the closing zero of each empty text.
    const auto a = decodeSoftVer(withHead(answers::softVersion(h)));
    ASSERT_TRUE(a.hasRecord);
    // This is the length of the announced package, 5 bytes here, and not the size of the 20-byte
    // record.
    EXPECT_EQ(a.recordLength(), 5u);
    const auto record = answers::packageRecord(h.package);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), a.record.begin()));
    // With texts the record follows them.
    h.text1 = "新版本";
    h.text2 = "notes";
    const auto b = decodeSoftVer(withHead(answers::softVersion(h)));
    // The decoder has to step over both closing zeros to find the record, so texts of unequal
    // length would expose a fixed offset.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), b.record.begin()));
}

TEST(VersionCheckCodec, ShortOrOddVersionAnswersAreBounded) {
    Housekeeping h;
    h.serverTime = 1700000000;
    auto bytes = withHead(answers::softVersion(h));
    bytes.pop_back();  // one byte short of the announced block
    const auto cut = decodeSoftVer(bytes);
    // The server time lies in front of the block, so it is still read when the block is cut.
    EXPECT_EQ(cut.serverTime, 1700000000u);
    EXPECT_FALSE(cut.hasBlock);
    EXPECT_FALSE(decodeSoftVer({}).hasBlock);
    // A used length below 11 carries no record; texts without their zero bytes read no record.
    std::vector<uint8_t> block = {10, 0, 0, 0x23, 0x02, 0, 0, 0, 0, 0, 0};
    // An answer has 44 bytes before the two-byte block length, which is 11, 0 for this block. The
    // block's own first byte gives its used length, here 10.
    std::vector<uint8_t> answer(44, 0);
    answer.push_back(static_cast<uint8_t>(block.size()));
    answer.push_back(0);
    answer.insert(answer.end(), block.begin(), block.end());
    const auto small = decodeSoftVer(answer);
    EXPECT_TRUE(small.hasBlock);
    EXPECT_FALSE(small.hasRecord);
    block = {30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 11 fixed bytes and 19 letters make 30, equal to the used length, so the search for the
    // closing zeros runs to the end of the used part without finding one.
    block.insert(block.end(), 19, 'a');
    // Drops the previous block together with its length and keeps the 44 leading bytes.
    answer.resize(44);
    answer.push_back(static_cast<uint8_t>(block.size()));
    answer.push_back(0);
    answer.insert(answer.end(), block.begin(), block.end());
    const auto noZero = decodeSoftVer(answer);
    EXPECT_TRUE(noZero.hasRecord);
    // The record flag is set although nothing was read, so the length has to be looked at as well
    // before fetching a package.
    EXPECT_EQ(noZero.recordLength(), 0u);
}

TEST(VersionCheckCodec, ServerClockDifferencesPerComponent) {
    // Splitting a time into hours and minutes depends on the local zone; fixing it to UTC makes
    // the expected values hold on every machine.
    ns::test::TimeZoneOverride tz("UTC0");
    // 1700000000 % 86400 is 80000, so the subtraction gives midnight, 1699920000, and the rest
    // adds 13:59:45.
    const double device = 1700000000.0 - (1700000000 % 86400) + 13 * 3600 + 59 * 60 + 45;  // 13:59:45
    const uint32_t server = static_cast<uint32_t>(device) + 5 * 60 + 45;                     // 14:05:30
    const auto c = serverClock(server, device);
    // Each part is subtracted by itself, with no borrowing: 14 - 13 = 1, 5 - 59 = -54 and 30 - 45
    // = -15. Together they are still the true distance, 3600 - 3240 - 15 = 345 seconds.
    EXPECT_EQ(c.hourDiff, 1);
    EXPECT_EQ(c.minuteDiff, -54);
    EXPECT_EQ(c.secondDiff, -15);
    EXPECT_EQ(c.sysYMD, 20231114);
    // A server time of 0 counts as no time at all; the device clock is then used unchanged instead
    // of being set back to 1970.
    const auto own = serverClock(0, device);
    EXPECT_EQ(own.hourDiff, 0);
    EXPECT_EQ(own.minuteDiff, 0);
    EXPECT_EQ(own.secondDiff, 0);
    // Five bytes precede the fields; the time is one decimal number, so 140530 means 14:05:30.
    const auto base = decodeHostBase(withHead(qor::peers::LeRecord().zeros(5).i32(20240102).i32(140530).i8(1).take()));
    EXPECT_EQ(base.ymd, 20240102);
    EXPECT_EQ(base.hms, 140530);
    EXPECT_EQ(base.yesterday, 1);
}

TEST(VersionCheckCodec, ServerNowCarriesEveryFieldAndTheDate) {
    ns::test::TimeZoneOverride tz("UTC0");
    const double nov14 = 1699920000.0;  // 2023-11-14 00:00:00
    // Seconds since midnight; inside this test the name hides the byte-reading helper at the top.
    const auto at = [](int h, int m, int s) { return h * 3600.0 + m * 60.0 + s; };
    struct Case {
        double device;
        int32_t hourDiff, minuteDiff, secondDiff;
        ServerNow want;
    };
    // The last case starts on November 30 (the 14th plus 16 days) at 23:30, so one hour more has
    // to carry into the next month and not give a day 31.
    const Case cases[] = {
        // The differences a version answer of 14:05:30 leaves at 13:59:45.
        {nov14 + at(13, 59, 45), 1, -54, -15, {20231114, 14, 5, 30}},
        // Borrowed seconds, not second −10 of 10:00.
        {nov14 + at(10, 0, 20), 0, 0, -30, {20231114, 9, 59, 50}},
        // Minute 57 of hour 8, not minute −3 of hour 9.
        {nov14 + at(9, 1, 0), 0, -4, 0, {20231114, 8, 57, 0}},
        // Past midnight the date carries: not hour 24 of the 14th.
        {nov14 + at(23, 59, 30), 0, 0, 45, {20231115, 0, 0, 15}},
        {nov14 + at(0, 0, 10), 0, 0, -20, {20231113, 23, 59, 50}},
        {nov14 + 16 * 86400 + at(23, 30, 0), 1, 0, 0, {20231201, 0, 30, 0}},
    };
    for (const Case& c : cases) {
        // The wanted results are those of adding the differences up first: 1 hour, -54 minutes and
        // -15 seconds are +345 seconds, which takes 13:59:45 to 14:05:30. Adding them part by part
        // would leave values out of range, such as second -10.
        const ServerNow got = serverNow(c.hourDiff, c.minuteDiff, c.secondDiff, c.device);
        EXPECT_EQ(std::tie(got.ymd, got.hour, got.minute, got.second),
                  std::tie(c.want.ymd, c.want.hour, c.want.minute, c.want.second))
            << c.device << " " << c.hourDiff << ":" << c.minuteDiff << ":" << c.secondDiff;
    }
}

TEST(VersionCheckCodec, PatchAndHostBaseRequests) {
    std::array<uint8_t, 20> record{};
    // Marks both ends of the record, so a shifted or shortened copy shows up at byte 22 or 41.
    record[0] = 9;
    record[19] = 7;
    const auto patch = patchRequest(4096, 4096, record);
    // 16 bytes of name, 4 of offset, 2 of size and 20 of record make 42.
    ASSERT_EQ(patch.size(), 42u);
    EXPECT_EQ(at(patch, 0, 16), std::string("sFxv") + std::string(12, '\0'));
    EXPECT_EQ(le<int32_t>(patch, 16), 4096);
    EXPECT_EQ(le<int16_t>(patch, 20), 4096);
    EXPECT_EQ(patch[22], 9);
    EXPECT_EQ(patch[41], 7);
    const auto base = hostBaseRequest();
    // 2 + 1 + 11 + 4 + 4 = 22.
    ASSERT_EQ(base.size(), 22u);
    EXPECT_EQ(le<uint16_t>(base, 0), 4600);
    EXPECT_EQ(base[2], 8);
    EXPECT_EQ(at(base, 3, 11), std::string("480917") + std::string(5, '\0'));
    EXPECT_EQ(le<uint32_t>(base, 14), 4000u);
    EXPECT_EQ(le<uint32_t>(base, 18), 4000u);
    // A piece is taken only when all its announced bytes are present.
    std::vector<uint8_t> package(10, 'p');
    std::vector<uint8_t> req(42, 0);
    int32_t off = 4;
    int16_t size = 4096;
    // The fake peer reads offset and size from the request, so they go to the same places, 16 and
    // 20, where patchRequest puts them.
    std::memcpy(req.data() + 16, &off, 4);
    std::memcpy(req.data() + 20, &size, 2);
    auto answer = withHead(answers::patchPiece(package, req));
    ASSERT_TRUE(decodePatchPiece(answer));
    // 4096 bytes are asked for from offset 4 of a 10-byte package, so 6 remain. The last piece of
    // a download is short in the same way.
    EXPECT_EQ(decodePatchPiece(answer)->size(), 6u);
    answer.pop_back();
    // A cut piece gives no value at all; appending its remainder would shift everything that
    // follows in the package file.
    EXPECT_FALSE(decodePatchPiece(answer));
}

TEST(VersionCheckCodec, HongKongLoginBodiesAndFlagRules) {
    const auto login = realHqLoginRequest(std::string(70, 'u'), "secret");
    ASSERT_EQ(login.size(), 192u);
    // The 70-character name is cut to 60 bytes, which leaves four zeros at the end of its 64-byte
    // field.
    EXPECT_EQ(at(login, 0, 64), std::string(60, 'u') + std::string(4, '\0'));
    EXPECT_EQ(at(login, 64, 6), "secret");
    EXPECT_EQ(login[128], 0x48);
    EXPECT_EQ(at(login, 129, 63), std::string(63, '\0'));
    // A name cut at 60 bytes never splits a character.
    const auto wide = realHqLoginRequest(std::string(59, 'a') + "港", "");
    // 59 bytes are taken and the next character needs more than one, so it is dropped whole and
    // byte 59 is already zero.
    EXPECT_EQ(at(wide, 59, 5), std::string(5, '\0'));
    EXPECT_EQ(bridgeRequest(), std::vector<uint8_t>{3});
    const auto user = userLoginRequest();
    ASSERT_EQ(user.size(), 138u);
    EXPECT_EQ(le<uint16_t>(user, 0), 4610);

    // The flag needs both a status of 1 and the rights "GH". With just "G" it stays as it was, and
    // a status of 0 clears it whatever the rights say.
    EXPECT_EQ(decodeRealHqLogin(withHead(answers::realHqLogin(1, "GH"))), FlagChange::Set);
    EXPECT_EQ(decodeRealHqLogin(withHead(answers::realHqLogin(1, "G"))), FlagChange::Keep);
    EXPECT_EQ(decodeRealHqLogin(withHead(answers::realHqLogin(0, "GH"))), FlagChange::Clear);
    // A rights text filling its 64 bytes: the search stays inside them.
    auto full = answers::realHqLogin(1, std::string(64, 'G'));
    // 64 letters leave no room for a closing zero, so a search that ran on would meet this H and
    // set the flag.
    full.push_back('H');
    EXPECT_EQ(decodeRealHqLogin(withHead(full)), FlagChange::Keep);
    // A good user login keeps the flag and does not set it, so this step can't grant what the
    // earlier login did not.
    EXPECT_EQ(decodeUserLogin(withHead(answers::oneByte(1))), FlagChange::Keep);
    EXPECT_EQ(decodeUserLogin(withHead(answers::oneByte(0))), FlagChange::Clear);
    EXPECT_EQ(decodeBridgeStatus(withHead(answers::oneByte(2))), 2);
}

// ---- through the hub and the fake quote server ------------------------------------------------------

class HousekeepingExchange : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // The base class creates the hub first; the broker code and then its folder follow, so
        // that downloaded pieces have a place to go.
        hub->clientinfos->caches->initloginInfo("VESK");
        hub->noteBrokerFolder();
    }
    // Queues one request and waits for its delivery.
    ns::Value exchange(int16_t id, int16_t reqNo, uint8_t target, int16_t port, std::vector<uint8_t> body) {
        // Shared with the action, so a delivery after the wait has given up still writes to live
        // memory. The optional tells no delivery apart from a delivered empty value.
        auto got = std::make_shared<std::optional<ns::Value>>();
        auto op = GetDataOperation::initWithTransferData(hub, id, reqNo, target, port, std::move(body),
                                                         ns::Action("deal:", [got](const ns::Value& v) { *got = v; }));
        hub->operationQueue().addOperation(op);
        EXPECT_TRUE(loop.waitFor([&] { return got->has_value(); }));
        if (!got->has_value()) return {};
        return **got;
    }
    // A request that makes the connection connect again (and so start the Hong Kong login chain).
    void reconnect() {
        // The error flag makes the next operation open a new connection; the request itself just
        // sets that off, and its empty action means that callers watch the server's log instead.
        comm->setErrorFlag(true);
        hub->operationQueue().addOperation(
            GetDataOperation::initWithTransferData(hub, 5, 4601, 1, 3005, {0x19, 0x12}, ns::Action()));
    }
    // Waits until the server has seen `n` requests and the chain has settled; false when it never
    // saw that many, or saw more.
    bool waitForRequests(size_t n) {
        bool reached = loop.waitFor([&] { return server.requestCount() >= n; });
        // One pass is not enough: an operation that ends can leave work for the main loop, and
        // that can queue the next request of the chain. The count is compared after the passes, so
        // a request too many is noticed as well.
        for (int i = 0; i < 3; ++i) {
            hub->operationQueue().waitUntilAllOperationsAreFinished();
            loop.runUntilIdle();
        }
        return reached && server.requestCount() == n;
    }
    static std::string key(const ns::Value& v, const char* k) {
        auto d = v.dictionary();
        return d ? d->objectForKey(k).stringValue() : "<none>";
    }
};

TEST_F(HousekeepingExchange, VersionAnswerSetsClockAndAnnouncesThePatch) {
    Housekeeping h;
    h.newestVersion = 0x00190223;
    h.package = std::vector<uint8_t>(9000, 'z');
    qor::peers::serveHousekeeping(server, h);
    const auto v = exchange(18, 4622, 255, 10000, hub->getSoftVerReq());
    EXPECT_EQ(key(v, "RESULTSTAT"), "1");
    EXPECT_EQ(key(v, "MAJORVER"), "2");
    EXPECT_EQ(key(v, "MINORVER"), "35");
    EXPECT_EQ(key(v, "QUITFLAG"), "0");
    EXPECT_EQ(key(v, "isPatch"), "1");
    EXPECT_EQ(hub->hashLength, 9000);
    // No package has been stored in this temporary folder, so any announced package counts as new.
    EXPECT_TRUE(hub->m_isNeedUpdate);
    EXPECT_EQ(hub->hourDiff, 0);
    ASSERT_EQ(server.requests().back().body.size(), 88u);
    EXPECT_EQ(server.requests().back().port, 10000);
}

TEST_F(HousekeepingExchange, VersionAnswerThatDoesNotDecodeIsAFailure) {
    auto block = [](std::vector<uint8_t> b) {
        std::vector<uint8_t> payload(26, 0);  // 18 + 26 = offset 44 of the answer
        payload.push_back(static_cast<uint8_t>(b.size()));
        payload.push_back(0);
        payload.insert(payload.end(), b.begin(), b.end());
        return payload;
    };
    // Each payload breaks one length rule. The cut block announces 7 bytes and holds 6, the
    // three-byte block ends before the version fields, and the last one claims 40 used bytes in a
    // block of 11.
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"empty", {}},
        {"no block length", std::vector<uint8_t>(20, 0x41)},
        {"block cut short", [&] { auto p = block({7, 0, 0, 5, 3, 0, 0}); p.pop_back(); return p; }()},
        {"block shorter than its fields", block({2, 0, 0})},
        {"used part beyond the block", block({40, 0, 0, 5, 3, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the handler of the previous round. It refers to c, which stays valid because
        // the exchange is awaited within the same round.
        server.onRequest(4622, [&](const FakeQuoteServer::Request&) { return FakeQuoteServer::Answer{c.payload, {}, false}; });
        const auto v = exchange(18, 4622, 255, 10000, hub->getSoftVerReq());
        // The failure is still delivered, as a dictionary with status -1, so a waiting caller is
        // released.
        EXPECT_EQ(key(v, "RESULTSTAT"), "-1");
        EXPECT_EQ(key(v, "MAJORVER"), "");
    }
}

TEST_F(HousekeepingExchange, PackageDownloadedInPiecesThenUnpacked) {
    // A package of three pieces of 4096 bytes or less whose entry is a patchable file.
    std::string content;
    // The running numbers differ from place to place, so pieces that were swapped or written twice
    // would change the text.
    for (int i = 0; content.size() < 9000; ++i) content += std::to_string(i * 7919) + ",";
    const std::string zipPath = tempDir() + "/p.zip";
    {
        zipFile z = zipOpen64(zipPath.c_str(), 0);
        zip_fileinfo info{};
        // Without compression the archive stays larger than its 9000 bytes of content. That puts
        // it above two full pieces (8192) and below three (12288).
        zipOpenNewFileInZip(z, "timecfg.ini", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);  // stored
        zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(z);
        zipClose(z, nullptr);
    }
    const std::string zipBytes = *ns::readFile(zipPath);
    Housekeeping h;
    h.package.assign(zipBytes.begin(), zipBytes.end());
    qor::peers::serveHousekeeping(server, h);
    // The version answer has to come first: it gives the hub the length that ends the loop below
    // and the record the finished file is checked against.
    ASSERT_EQ(key(exchange(18, 4622, 255, 10000, hub->getSoftVerReq()), "isPatch"), "1");

    int32_t received = 0;
    int pieces = 0;
    while (received < hub->hashLength) {
        // The bytes received so far are the next offset: 0, 4096, then 8192. The test stores
        // nothing itself; the hub writes the pieces as they arrive.
        const auto v = exchange(25, 3007, 255, 3007, hub->getPatchReq(received, 4096));
        const int32_t n = v.dictionary()->objectForKey("recvLen").intValue();
        // An empty piece would leave the offset where it is and repeat the same request without
        // end.
        ASSERT_GT(n, 0);
        received += n;
        ++pieces;
    }
    EXPECT_EQ(pieces, 3);
    // The stored file now matches the announced record, which unpacking depends on.
    EXPECT_FALSE(hub->isNeedUpdateZipPack());
    EXPECT_TRUE(hub->umpressZipPack());
    EXPECT_TRUE(hub->timecfgUpdateFlag);
    EXPECT_EQ(ns::readFile(hub->patchFolderPath() + "/timecfg.ini").value_or(""), content);
}

TEST_F(HousekeepingExchange, HongKongLoginChainRunsAfterANewConnection) {
    Housekeeping h;
    qor::peers::serveHousekeeping(server, h);
    // The chain depends on this flag; a new connection without it queues no further request.
    hub->clientinfos->m_brealggflag = true;
    hub->clientinfos->realggInfos = std::make_shared<RealGgInfo>();
    hub->clientinfos->realggInfos->username = "hkuser";
    hub->clientinfos->realggInfos->userpass = "hkpass";
    reconnect();
    ASSERT_TRUE(waitForRequests(5));
    std::vector<int> ports;
    for (const auto& r : server.requests()) ports.push_back(r.port);
    // The first 3005 is the request that forced the connection; the other four are the chain, in
    // order.
    EXPECT_EQ(ports, (std::vector<int>{3005, 10000, 10004, 9914, 3005}));
    // The first and last requests share a port, so the request number tells them apart: 4601 for
    // the trigger, 4610 for the user login.
    EXPECT_EQ(server.requests()[4].reqNo, 4610);
    // Index 2 is the login on port 10004, with the name at offset 0 and the password at 64.
    EXPECT_EQ(at(server.requests()[2].body, 0, 6), "hkuser");
    EXPECT_EQ(at(server.requests()[2].body, 64, 6), "hkpass");
    EXPECT_TRUE(hub->clientinfos->m_brealggflag);
}

TEST_F(HousekeepingExchange, HongKongLoginChainStopsWhereItsConditionFails) {
    // The chain judges the login by the exchange alone: a login exchange without an answer clears
    // the flag and no bridge follows.
    Housekeeping h;
    qor::peers::serveHousekeeping(server, h);
    // The scripted entries are used up one per exchange: the trigger and the request on port 10000
    // run normally, and the third, the login, gets no answer.
    server.script({});
    server.script({});
    server.script({FakeQuoteServer::Fault::NoAnswer});
    hub->clientinfos->m_brealggflag = true;
    reconnect();
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_FALSE(hub->clientinfos->m_brealggflag);

    reconnect();
    // Three earlier requests plus the trigger alone make 4.
    ASSERT_TRUE(waitForRequests(4));
    EXPECT_EQ(server.requests().back().port, 3005) << "without the flag a new connection queues nothing";

    Housekeeping b;
    b.bridgeStatus = 2;
    qor::peers::serveHousekeeping(server, b);
    hub->clientinfos->m_brealggflag = true;
    reconnect();
    // Four requests are added to the earlier 4: the trigger, 10000, 10004 and 9914. The user login
    // that would follow on port 3005 is not sent.
    ASSERT_TRUE(waitForRequests(8));
    EXPECT_EQ(server.requests().back().port, 9914) << "a bridge status other than 1 ends the chain";
}

}  // namespace
}  // namespace nettest
