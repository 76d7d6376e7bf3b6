// Passwords kept enciphered, read back, and carried over every key switch.
#include "Classes/Net/TradeLink/TradePasswords.h"

#include <gtest/gtest.h>

#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "platform/foundation/Bundle.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

// The store is built over `input` and `accounts`, which the tests also hold, so a test can look at
// the enciphered bytes in the records while it reads the plain text back through the store.
class TradePasswordsTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources");
        // This call names no store: the cipher key is state outside `TradePasswords`, so each test
        // sets the default key again before it enciphers anything.
        Des3SetDefaultKeyText();
    }
    void TearDown() override {
        ns::Bundle::main().setResourcePath("");
        PlatformFixture::TearDown();
    }
    std::shared_ptr<InputSave> input = std::make_shared<InputSave>();
    std::shared_ptr<MultiLoginInfo> accounts = std::make_shared<MultiLoginInfo>();
    // Members are initialized in the order they are declared, so the store has to stay below the
    // two records it is built from.
    TradePasswords store{input, accounts};
};

TEST_F(TradePasswordsTest, StoredEncipheredInWholeUnits) {
    ASSERT_TRUE(store.EncryptJymm(std::string(24, '1')));
    // The unit is 24 bytes. A text of exactly 24 fills one unit and gets no extra padding, while
    // 25 characters need a second one, which gives 48.
    EXPECT_EQ(input->password.size(), 24u);
    EXPECT_FALSE(input->password.equals(std::string(24, '1')));
    ASSERT_TRUE(store.EncryptJymm(std::string(25, '2')));
    EXPECT_EQ(input->password.size(), 48u);
    EXPECT_EQ(store.GetJymmString().reveal(), std::string(25, '2'));
    // C6: a password longer than the store is refused, not cut; the stored one stays.
    EXPECT_FALSE(store.EncryptJymm(std::string(97, '3')));
    EXPECT_EQ(store.GetJymmString().reveal(), std::string(25, '2'));
    // The limit itself is accepted: 96 characters are four full units of 24.
    EXPECT_TRUE(store.EncryptJymm(std::string(96, '4')));
    EXPECT_EQ(store.GetJymmString().reveal(), std::string(96, '4'));
}

// An empty text means "leave as it is" for the trade and authentication passwords, but it clears
// the one set by `EncryptZjmm` and the relogin session.
TEST_F(TradePasswordsTest, EmptyTextsKeepOrClearByKind) {
    store.EncryptJymm("jy");
    store.EncryptauthPass("auth");
    store.EncryptZjmm("zj");
    store.EncryptDfjymm("df");
    store.EncryptJymm("");
    store.EncryptauthPass("");
    store.EncryptZjmm("");
    EXPECT_EQ(store.GetJymmString().reveal(), "jy");
    EXPECT_EQ(store.GetauthpassString().reveal(), "auth");
    EXPECT_EQ(store.GetZjmmString().reveal(), "");
    EXPECT_EQ(store.GetDfjymmString().reveal(), "df");
    EXPECT_EQ(store.GetReloginSessionString(), "");
    // The token holds `&` and `=`, the separators of request text, and must come back with both
    // unchanged.
    store.EncryptReloginSession("tok&en=1");
    EXPECT_EQ(store.GetReloginSessionString(), "tok&en=1");
    store.EncryptReloginSession("");
    EXPECT_EQ(store.GetReloginSessionString(), "");
}

// Round 0 switches to a new key and round 1 goes back to the default one. After both, every stored
// password must still read as the same text, those of the saved account included.
TEST_F(TradePasswordsTest, EveryPasswordSurvivesKeySwitchesAndScratchIsWiped) {
    store.EncryptJymm("trade1");
    store.EncryptauthPass("auth2");
    store.EncryptZjmm("funds3");
    store.EncryptDfjymm("other4");
    LoginInfo info;
    info.m_rawzjzh = "8800";
    SecretBytes jy, au;
    TradePasswords::Encryptmm2("saved5", jy);
    TradePasswords::Encryptmm2("", au);
    accounts->AddLoginZh(info, jy, au, 0);
    // Enciphering the same text under the same key gives the same bytes, so this copy can show
    // that the bytes change in round 0 and return after the reset.
    const SecretBytes before = input->password;
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            store.SetDesKey("session-key-from-exchange");
        else
            ASSERT_TRUE(store.ResetDesKey());
        EXPECT_EQ(store.GetJymmString().reveal(), "trade1");
        EXPECT_EQ(store.GetauthpassString().reveal(), "auth2");
        EXPECT_EQ(store.GetZjmmString().reveal(), "funds3");
        EXPECT_EQ(store.GetDfjymmString().reveal(), "other4");
        EXPECT_EQ(TradePasswords::GetMmString2(accounts->zhinfo[0]->password).reveal(), "saved5");
        // The saved account was added with an empty second password, and a key switch must not
        // turn that into text.
        EXPECT_EQ(TradePasswords::GetMmString2(accounts->zhinfo[0]->authpassword).reveal(), "");
        // The temporary password fields of the saved account must be empty once the switch is
        // over.
        EXPECT_TRUE(accounts->zhinfo[0]->tmpjymm.empty());
        EXPECT_TRUE(accounts->zhinfo[0]->tmpauthpass.empty());
        if (round == 0) {
            EXPECT_FALSE(input->password.equals(before));  // re-enciphered under the new key
        }
    }
    EXPECT_TRUE(input->password.equals(before));  // back under the default key
}

}  // namespace
