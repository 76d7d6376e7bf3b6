// The trade-link key exchange: the client's answer opens on the site's side to its public record,
// the "Key=" text becomes exactly the trade key, key sizes, and every failure — bad or short keys,
// missing markers, refusals, time-outs (silent on the reconnection's object) — ends with NO, the
// default key and, where the owner does not report for itself, the alert. Small keys, and requests
// sealed under the default key, are logged at WARN.
#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Login/QorT2EEEx.h"
#include "clib/clibText.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/peers/trade/TradeKeyDesk.h"
#include "tests/peers/trade/TradeServerCipher.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScreenFixture.h"

namespace {

using peers::TradeKeyDesk;
using screentest::TradeLinkDouble;

// The first four bytes hold the key size, lowest byte first: 00 04 00 00 gives 4 << 8 = 1024. A
// record too short to hold them counts as 0 bits. The cast keeps a top byte of 128 or more from
// being shifted into the sign of an int.
uint32_t bitsOf(const std::vector<uint8_t>& record) {
    return record.size() < 4 ? 0 : record[0] | record[1] << 8 | record[2] << 16 | static_cast<uint32_t>(record[3]) << 24;
}

// Both sides of the exchange run here without a link. One QorT2EE makes the answer, the desk opens
// it and replies, and the same object must read the reply, because it holds the pair made in the
// first step.
TEST(QorT2EE, TheAnswerOpensToThePublicRecordAndTheKeyTextComesBackWhole) {
    struct Case {
        int type;
        uint32_t bits;
    };
    // The second number is the size the client's record must state. A type of 300 becomes 512,
    // while 128 stays 128, so small types are not simply raised to 512.
    for (const Case c : {Case{1024, 1024}, Case{300, 512}, Case{768, 768}, Case{128, 128}}) {
        SCOPED_TRACE(c.type);
        QorT2EE t2ee;
        auto answer = t2ee.GetSecrityKey(c.type, TradeKeyDesk::Wrap(TradeKeyDesk::PublicRecord()));
        ASSERT_TRUE(answer);
        // The answer travels between "skey=" and "&", so neither '=' nor '&' may occur inside it.
        EXPECT_EQ(answer->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_%"),
                  std::string::npos)
            << "percent-encoded";
        // The record has the same 260 bytes for every key size, 128 bits included; only the size
        // at its front differs.
        ASSERT_EQ(t2ee.clientPublicRecord().size(), 260u);
        EXPECT_EQ(bitsOf(t2ee.clientPublicRecord()), c.bits);

        const TradeKeyDesk::Shake shake = TradeKeyDesk().Answer("skey=" + *answer + "&");
        ASSERT_TRUE(shake.ok);
        EXPECT_EQ(shake.clientRecord, t2ee.clientPublicRecord());
        const std::string key = shake.answer.substr(shake.answer.find("Key=") + 4);
        EXPECT_EQ(t2ee.GetDeskey(key), shake.keyText);
    }
}

// Order matters: the GetDeskey call on "abc" comes while no pair exists, after four failed
// GetSecrityKey calls. The later ones follow a successful call, so there only the text itself can
// be the reason for the failure.
TEST(QorT2EE, UnusableTextsGiveNothing) {
    QorT2EE t2ee;
    std::vector<uint8_t> shortRecord(TradeKeyDesk::PublicRecord().begin(), TradeKeyDesk::PublicRecord().begin() + 100);
    std::vector<uint8_t> zeroKey(260, 0);
    // The length and the stated size are both in order, which leaves the zero modulus as the only
    // ground for refusal.
    zeroKey[1] = 4;  // claims 1024 bits, modulus zero
    EXPECT_FALSE(t2ee.GetSecrityKey(1024, ""));
    EXPECT_FALSE(t2ee.GetSecrityKey(1024, TradeKeyDesk::Wrap(shortRecord)));
    EXPECT_FALSE(t2ee.GetSecrityKey(1024, TradeKeyDesk::Wrap(zeroKey)));
    EXPECT_FALSE(t2ee.GetSecrityKey(1024, std::string(3000, 'A'))) << "longer than the exchange's buffers";
    EXPECT_FALSE(t2ee.GetDeskey("abc")) << "no pair yet";
    ASSERT_TRUE(t2ee.GetSecrityKey(512, TradeKeyDesk::Wrap(TradeKeyDesk::PublicRecord())));
    EXPECT_FALSE(t2ee.GetDeskey(""));
    EXPECT_FALSE(t2ee.GetDeskey("%ZZ%%"));
    // Under a 512-bit key a block is 64 bytes, so these 67 bytes are not a whole number of blocks.
    EXPECT_FALSE(t2ee.GetDeskey(TradeKeyDesk::Wrap(std::vector<uint8_t>(67, 0xFF))));
}

// Keeps each reported outcome in order, so comparing the whole vector also shows that a run
// reported exactly once.
struct Owner : SSLDelegate {
    std::vector<bool> outcomes;
    void StartLogin(bool ok) override { outcomes.push_back(ok); }
};

class KeyExchangeTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Taken before any exchange has run; the tests compare the current key with this block to
        // tell whether an agreed key is in force.
        defaultKey = Des3CurrentKeyBlock();
        exchange = QorT2EEEx::InitWithParam(hub, owner);
    }
    void TearDown() override {
        // The settings object is shared across tests, so a minimum or a pin left here would make
        // exchanges in later tests fail.
        sys::Settings::shared().set("TradeLink.rsa_min_bits", "0");
        sys::Settings::shared().set("TradeLink.server_key_sha256", "");
        ScreenFixture::TearDown();
    }
    // StartSSLShake only begins the exchange. The answers arrive through the loop, so outcomes,
    // keys and alerts may be read only once it is idle.
    void run() {
        exchange->StartSSLShake();
        loop.runUntilIdle();
    }
    size_t alerts() const { return ui::Application::shared().alerts().size(); }
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<QorT2EEEx> exchange;
    TradeKeyBlock defaultKey{};
};

TEST_F(KeyExchangeTest, TwoRequestsThenTheAgreedKeyIsTheTradeKey) {
    run();
    const auto& sent = trades->keyExchanges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, 183);
    EXPECT_EQ(sent[0].text, "");
    EXPECT_EQ(sent[1].kind, 184);
    EXPECT_EQ(sent[1].text.rfind("skey=", 0), 0u);
    EXPECT_EQ(sent[1].text.back(), '&');
    for (const auto& r : sent) {
        EXPECT_EQ(r.session, 0u);
        EXPECT_EQ(r.window, static_cast<int16_t>(exchange->windindex));
    }
    EXPECT_EQ(owner->outcomes, std::vector<bool>{true});
    EXPECT_EQ(alerts(), 0u);
    ASSERT_FALSE(trades->agreedKey().empty());
    // The server side derives its block from the agreed text on its own, so equality shows that
    // both ends would encipher alike. The next check rules out that the key never changed.
    EXPECT_EQ(Des3CurrentKeyBlock(), peers::TradeServerCipher::DeriveKey(trades->agreedKey()));
    EXPECT_NE(Des3CurrentKeyBlock(), defaultKey);

    // The next exchange starts from the default key again.
    trades->script(183, TradeLinkDouble::failed("-1", "拒绝"));
    // With 183 refused no new key can be agreed, so finding the default block shows that the
    // earlier agreed key was dropped, not kept through the failure.
    run();
    EXPECT_EQ(Des3CurrentKeyBlock(), defaultKey);
}

TEST_F(KeyExchangeTest, EveryFailureEndsWithNoOnTheDefaultKey) {
    const std::string goodKey = TradeKeyDesk::Wrap(TradeKeyDesk::PublicRecord());
    std::vector<uint8_t> shortRecord(TradeKeyDesk::PublicRecord().begin(), TradeKeyDesk::PublicRecord().begin() + 200);
    struct Case {
        const char* what;
        int16_t kind;
        std::shared_ptr<ParseRecv> answer;
        // Whether an alert is due with m_breloginflag off and on. The two differ only for the
        // time-outs and the "not logged in" answer, which stay silent on a reconnection.
        bool loginAlerts, reloginAlerts;
    };
    // A row scripts one kind only; for a 184 row the double's own offer answers 183 first. The
    // literals are split after \x01 because a hex escape takes in every hex digit that follows, so
    // "\x010" would be read as one character.
    const Case cases[] = {
        {"refusal of 183", 183, TradeLinkDouble::failed("-1", "拒绝"), true, true},
        {"time-out of 183", 183, TradeLinkDouble::timeOut(), true, false},
        {"not logged in", 184, ParseRecv::localError("R", "-101", "未登录"), true, false},
        {"time-out of 184", 184, TradeLinkDouble::timeOut(), true, false},
        {"bad key", 183, TradeLinkDouble::status(TradeKeyDesk::OfferText(1024, "%%%garbage")), true, true},
        {"short key record", 183, TradeLinkDouble::status(TradeKeyDesk::OfferText(1024, TradeKeyDesk::Wrap(shortRecord))),
         true, true},
        {"no type", 183, TradeLinkDouble::status("I\x01" "0\x01" "pkey=" + goodKey), true, true},
        {"no pkey", 183, TradeLinkDouble::status("I\x01" "0\x01" "type=1024"), true, true},
        {"no Key=", 184, TradeLinkDouble::status("I\x01" "0\x01" "ok"), true, true},
        {"Key= not for us", 184, TradeLinkDouble::status("I\x01" "0\x01" "Key=" + goodKey), true, true},
    };
    // One exchange object serves all twenty runs, so each failure must also leave it able to start
    // again.
    for (bool relogin : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (relogin ? " (reconnection)" : " (login)"));
            exchange->m_breloginflag = relogin;
            owner->outcomes.clear();
            // Alerts are not answered between rows, so each row is measured against the count just
            // before it.
            const size_t before = alerts();
            trades->script(c.kind, c.answer);
            run();
            EXPECT_EQ(owner->outcomes, std::vector<bool>{false});
            EXPECT_EQ(Des3CurrentKeyBlock(), defaultKey);
            const bool alerted = alerts() == before + 1;
            EXPECT_EQ(alerted, relogin ? c.reloginAlerts : c.loginAlerts);
            if (alerted) {
                EXPECT_EQ(ui::Application::shared().alerts().back()->message(), "连接交易中心超时或网络已断开.");
            }
        }
    }
}

TEST_F(KeyExchangeTest, ATimeOutKeepsTheSessionIdARefusalReplacesIt) {
    hub->SetSessionID(77);
    trades->script(183, TradeLinkDouble::timeOut());
    run();
    EXPECT_EQ(hub->inputSave->sessionID, 77u);
    auto refusal = TradeLinkDouble::failed("-1", "拒绝");
    // The refusal carries an id other than 77, so a change to 55 can only have come from the
    // answer.
    refusal->sessionID = 55;
    trades->script(183, refusal);
    run();
    EXPECT_EQ(hub->inputSave->sessionID, 55u);
}

TEST_F(KeyExchangeTest, SettingsRefuseSmallKeysAndPinTheSiteKey) {
    // The scripted offer serves the first run alone; the two runs after it get the double's own
    // 1024-bit offer.
    trades->script(183, TradeLinkDouble::status(TradeKeyDesk::OfferText(512, TradeKeyDesk::Wrap(TradeKeyDesk::PublicRecord()))));
    sys::Settings::shared().set("TradeLink.rsa_min_bits", "1024");
    run();
    EXPECT_EQ(owner->outcomes, std::vector<bool>{false});

    // The minimum is lifted first, so the second refusal can come only from the pin, which has the
    // 64 digits of a SHA-256 but matches no key here.
    sys::Settings::shared().set("TradeLink.rsa_min_bits", "0");
    sys::Settings::shared().set("TradeLink.server_key_sha256", std::string(64, 'a'));
    run();
    EXPECT_EQ(owner->outcomes, (std::vector<bool>{false, false}));

    const auto& record = TradeKeyDesk::PublicRecord();
    std::string pin = QorT2EE::fingerprint(record.data(), record.size());
    for (char& ch : pin) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The setting takes a list: one matching entry is enough, even in upper case and after a comma
    // and a space.
    sys::Settings::shared().set("TradeLink.server_key_sha256", std::string(64, 'a') + ", " + pin);
    run();
    EXPECT_EQ(owner->outcomes, (std::vector<bool>{false, false, true}));
}

TEST_F(KeyExchangeTest, SmallKeysAndRequestsUnderTheDefaultKeyAreLoggedNotRefused) {
    screentest::LogCapture log;
    trades->script(183, TradeLinkDouble::status(TradeKeyDesk::OfferText(512, TradeKeyDesk::Wrap(TradeKeyDesk::PublicRecord()))));
    run();
    EXPECT_EQ(owner->outcomes, std::vector<bool>{true});
    ASSERT_EQ(log.lines("WARN", "512-bit").size(), 1u);
    run();  // the double's own offer: 1024 bits
    EXPECT_EQ(owner->outcomes, (std::vector<bool>{true, true}));
    // Still the one line from the first run: the 1024-bit exchange added none.
    EXPECT_EQ(log.lines("WARN", "-bit").size(), 1u);
    EXPECT_TRUE(log.lines("WARN", "default key").empty()) << "the exchange's own kinds";

    // Under the agreed key nothing is logged; back on the default key every other kind is.
    hub->tradeSenders().sendTradeQueryData(6, 3, 0);
    EXPECT_TRUE(log.lines("WARN", "default key").empty());
    hub->ResetDesKey();
    // The same request as before the reset, so the key in force is all that can make the
    // difference.
    hub->tradeSenders().sendTradeQueryData(6, 3, 0);
    hub->tradeSenders().sendTradeQueryData(3, 3, 0);
    const auto lines = log.lines("WARN", "default key");
    ASSERT_EQ(lines.size(), 2u);
    // The space after the number keeps "kind 6 " from matching a longer number such as 60.
    EXPECT_NE(lines[0].find("kind 6 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("kind 3 "), std::string::npos) << lines[1];
}

}  // namespace
