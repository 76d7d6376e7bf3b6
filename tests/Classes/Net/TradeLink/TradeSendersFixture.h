/*
 * Lets sender tests compare the exact request text without a network or a hub. `SetUp` builds the
 * session records and gives `TradeSenders` getters for them, with one callback for finished frames
 * and one for refusals. Each frame is opened as soon as it is handed over and kept in `frames`,
 * while refusals collect in `refusals`. Tests call a sender and then `sentText`, which takes the
 * one frame and empties the list for the next send. The key must be set before a password is
 * stored or a request is sealed, and it must be the one the opening cipher uses.
 */
#pragma once
// A logged-in trade session for the sender tests, the frames the senders hand to the link, and
// those frames opened with the fake trade server's own cipher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/Bundle.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/TradeServerCipher.h"

namespace sender_test {

// What every request of the logged-in session starts with, and that of its type-8 account.
inline const std::string kHead = "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&";
// Differs from the standard prefix in more than the type: F125 comes before F134 and there is no
// F123. It is built from `kHead`, so it must stay below it.
inline const std::string kType8 = kHead + "F120=10001&F121=Z900&F125=8&F134=pw1&";

// One frame as the server reads it.
struct Opened {
    int16_t kind = 0;
    int16_t window = 0;
    uint64_t session = 0;
    // Bytes after the frame head, or 0 when the frame is shorter than a head.
    size_t sealedLength = 0;
    std::string text;
    // The window and kind passed beside the frame, kept apart from those read out of it so that a
    // test can check the two against each other.
    int16_t handedWindow = 0;
    int16_t handedKind = 0;
};

// What the senders report in place of a frame: who asked, for what, and the reason.
struct Refusal {
    int16_t window;
    int16_t kind;
    std::string why;
};

// The session key the senders seal under (as after a key exchange).
inline constexpr const char* kKeyText = "sender-test-session-key";

// The standard prefix of the fixture's session.
inline const std::string kPrefix =
    "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&F120=10001&F121=Z900&F134=pw1&F125=1&F123=A123&";

class TradeSendersTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources");
        // Has to come before `EncryptJymm` below. The password is stored under the key in force at
        // that moment, and this call is given no store whose contents it could carry over to a new
        // key.
        Des3SetKeyText(kKeyText);
        input = std::make_shared<InputSave>();
        client = std::make_shared<ClientInfo>();
        passwords = std::make_shared<TradePasswords>(input, std::make_shared<MultiLoginInfo>());
        saveDate = std::make_shared<DateSave>();
        input->branchId = "B01";
        input->accout = "10001";
        input->accoutType = 1;
        input->gddm = "A123";
        input->wtfs = "WT7";
        input->mobilephone = "13800000000";
        input->sessionID = 77;
        client->m_zjzh = "Z900";
        client->m_nQsbs = 1;
        client->m_bggflag = false;
        client->m_byzgnflag = false;
        client->m_bxyjyflag = false;
        ASSERT_TRUE(passwords->EncryptJymm("pw1"));
        dyhzz = std::make_shared<veskdyhzz>();
        rzrq = std::make_shared<veskrzrq>();
        // The getters return the current members at each call, so a test that changes or replaces
        // a record affects the next request. The order matters: the last two both return strings,
        // and swapping them would still compile while putting the wrong text into MAC.
        TradeSenders::Session session{[this] { return input; },
                                      [this] { return client; },
                                      [this] { return passwords; },
                                      [this] { return saveDate; },
                                      [this] { return dyhzz; },
                                      [this] { return rzrq; },
                                      [] { return std::string("AABBCCDDEEFF"); },
                                      [] { return std::string("MACHINE"); }};
        senders = std::make_unique<TradeSenders>(
            session,
            [this](std::vector<uint8_t> frame, int16_t window, int16_t kind) {
                // Opened here, while the frame is at hand; only the decoded form is kept. The
                // window and kind arguments are added afterwards, since `open` sees nothing but
                // the bytes.
                frames.push_back(open(frame));
                frames.back().handedWindow = window;
                frames.back().handedKind = kind;
            },
            [this](int16_t window, int16_t kind, const std::string& why) { refusals.push_back({window, kind, why}); });
    }
    void TearDown() override {
        // The senders hold callbacks that point into this fixture, so they are released first.
        senders.reset();
        ns::Bundle::main().setResourcePath("");
        PlatformFixture::TearDown();
    }

    // Reads the frame from its bytes alone: a 32-bit value at offset 5 packs kind and window, the
    // 64-bit session number follows at offset 9, and the sealed text starts after the head.
    static Opened open(const std::vector<uint8_t>& frame) {
        Opened o;
        const uint32_t key = trade_frame::readU32(frame.data(), frame.size(), 5);
        o.kind = trade_frame::kindOf(key);
        o.window = trade_frame::windowOf(key);
        o.session = trade_frame::readU64(frame.data(), frame.size(), 9);
        o.sealedLength = frame.size() >= trade_frame::kHeadSize ? frame.size() - trade_frame::kHeadSize : 0;
        // The fake server's own cipher opens the text with the same key text, so an error in the
        // senders' cipher cannot cancel itself out.
        const peers::TradeServerCipher cipher(kKeyText);
        o.text = cipher.Open(std::string(frame.begin() + trade_frame::kHeadSize, frame.end()));
        return o;
    }

    // The one text sent since the last call (empty, with a test failure, when not exactly one).
    std::string sentText() {
        if (frames.size() != 1) {
            ADD_FAILURE() << frames.size() << " frames sent";
            frames.clear();
            return "";
        }
        // Copied before the list is emptied, because clearing destroys the frame that holds the
        // text.
        std::string text = frames.front().text;
        frames.clear();
        return text;
    }

    std::shared_ptr<InputSave> input;
    std::shared_ptr<ClientInfo> client;
    std::shared_ptr<TradePasswords> passwords;
    std::shared_ptr<DateSave> saveDate;
    std::shared_ptr<veskdyhzz> dyhzz;
    std::shared_ptr<veskrzrq> rzrq;
    std::unique_ptr<TradeSenders> senders;
    std::vector<Opened> frames;
    std::vector<Refusal> refusals;
};

}  // namespace sender_test
