/*
 * Checks CDes3 against frozen hex vectors and against the single and triple DES ciphers of
 * block_cipher. Key text or key bytes go through a derivation to a 24-byte key block, and the mode
 * decides how much of that block the cipher uses. Encrypt and Decrypt work in place, so the tests
 * keep a copy or an expected text to compare with. The built-in key test changes shared state, an
 * override text and a setting, and resets both at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/CDes3.h"
#include "platform/sys/Settings.h"
#include "tests/crypto/TestHex.h"

namespace {

std::string KeyBlockHex(const std::string& text) {
    const CDes3::KeyBlock k = CDes3::MakeKey(text.data(), text.size());
    return Hex(k.data(), k.size());
}

// Frozen vectors, computed independently with the openssl command line's single DES (each stage,
// exchange and derivation round by hand); DECISIONS B4 and B55.
TEST(CDes3, KeyDerivationFrozenVectors) {
    // An empty text is still valid input to MakeKey and gives a full 24-byte block.
    EXPECT_EQ(KeyBlockHex(""), "32781f332bae164d9c5e26d20099248ac582f761afb38b00");
    EXPECT_EQ(KeyBlockHex("KWRZ&%4036&59"), "a444b510b3c6aa71808860720e47610efff1e6b6bffe8824");
    // 30 bytes: two derivation rounds.
    EXPECT_EQ(KeyBlockHex("abcdefghijklmnopqrstuvwxyz0123"),
              "04d857937582ac919102c0f812d8853f148758b30f3e9aff");
    // Only the low 7 bits of each text byte count.
    EXPECT_EQ(KeyBlockHex("\xC1" "A"), "8bc59ed26df393e9fcb90e43127a4c855763353d7675bf5b");
    // 0xC1 & 0x7F is 0x41, the letter A, so both texts derive the same block. The literal is split
    // because "\xC1A" would take the A as another hex digit.
    EXPECT_EQ(KeyBlockHex("AA"), KeyBlockHex("\xC1" "A"));
}

TEST(CDes3, Mode3UnitTransformFrozenVector) {
    CDes3 des("KWRZ&%4036&59", 3);
    ASSERT_EQ(des.GetKeyLength(), 24);
    std::string unit = "0123456789abcdefghijklmn";
    auto* p = reinterpret_cast<uint8_t*>(unit.data());
    ASSERT_TRUE(des.Encrypt(p, 24));
    EXPECT_EQ(Hex(p, 24), "85bf787b86013fa12b47d6653e66dad3547660d09151ddc2");
    ASSERT_TRUE(des.Decrypt(p, 24));
    EXPECT_EQ(unit, "0123456789abcdefghijklmn");
}

TEST(CDes3, ModesUnitsAndKeyLengths) {
    struct ModeCase {
        int mode;
        int keyLength;
    };
    for (const ModeCase c : {ModeCase{0, 8}, ModeCase{1, 8}, ModeCase{2, 16}, ModeCase{3, 24}}) {
        SCOPED_TRACE(c.mode);
        CDes3 des("key text", c.mode);
        EXPECT_EQ(des.GetKeyLength(), c.keyLength);
        // 48 is a multiple of 8, 16 and 24, so one buffer holds whole units in each mode.
        std::vector<uint8_t> data(48);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
        const auto plain = data;
        // 9, 17 or 25 bytes are not whole units: the call is refused and leaves the data
        // untouched.
        EXPECT_FALSE(des.Encrypt(data.data(), static_cast<size_t>(c.keyLength) + 1));
        EXPECT_EQ(data, plain);
        ASSERT_TRUE(des.Encrypt(data.data(), data.size()));
        EXPECT_NE(data, plain);
        ASSERT_TRUE(des.Decrypt(data.data(), data.size()));
        EXPECT_EQ(data, plain);
        EXPECT_TRUE(des.Encrypt(data.data(), 0));
    }
    // Modes 0 and 1 are single DES with the first 8 bytes of the key block (B55).
    const CDes3::KeyBlock k = CDes3::MakeKey("KWRZ&%4036&59", 13);
    CDes3 m0("KWRZ&%4036&59", 0), m1("KWRZ&%4036&59", 1);
    std::string a = "Now is t", b = a;
    m0.Encrypt(reinterpret_cast<uint8_t*>(a.data()), 8);
    m1.Encrypt(reinterpret_cast<uint8_t*>(b.data()), 8);
    EXPECT_EQ(Hex(reinterpret_cast<uint8_t*>(a.data()), 8), "103bb8a89a67d618");
    EXPECT_EQ(a, b);
    auto single = block_cipher::Des(std::span<const uint8_t>(k.data(), 8));
    std::string c = "Now is t";
    single->EncryptBlock(reinterpret_cast<uint8_t*>(c.data()));
    EXPECT_EQ(a, c);
    // Mode 2 is EDE with K1, K2, K1.
    CDes3 m2("KWRZ&%4036&59", 2);
    // The first 16 bytes are K1 and K2; appending K1 again gives the 24-byte key that TripleDes
    // takes.
    std::vector<uint8_t> ede3Key(k.begin(), k.begin() + 16);
    ede3Key.insert(ede3Key.end(), k.begin(), k.begin() + 8);
    auto ede = block_cipher::TripleDes(ede3Key);
    std::string d = "sixteen bytes!!!", e = d;
    m2.Encrypt(reinterpret_cast<uint8_t*>(d.data()), 16);
    ede->EncryptBlocks(reinterpret_cast<uint8_t*>(e.data()), 16);
    EXPECT_EQ(d, e);
}

TEST(CDes3, KeyBytesConstructorDerivesFromExactlyThoseBytes) {
    const uint8_t bytes[8] = {'p', 'a', 's', 's', 0, 'x', 'y', 'z'};
    // The byte constructor gets the length 8, so the zero at index 4 is key material, while the
    // text stops after "pass".
    CDes3 fromBytes(bytes, sizeof bytes, 3), fromText("pass", 3);
    std::string a(24, 'q'), b = a;
    fromBytes.Encrypt(reinterpret_cast<uint8_t*>(a.data()), 24);
    fromText.Encrypt(reinterpret_cast<uint8_t*>(b.data()), 24);
    EXPECT_NE(a, b);  // the bytes after the NUL count
}

TEST(CDes3, BuiltInKeyTextComesFromTheSettingsUnlessSet) {
    // Equal keys and modes give equal hex for the same zero unit, so this compares two keys
    // without reading them.
    auto encryptZeroUnit = [](CDes3& des) {
        std::string unit(24, '\0');
        des.Encrypt(reinterpret_cast<uint8_t*>(unit.data()), 24);
        return Hex(reinterpret_cast<const uint8_t*>(unit.data()), 24);
    };
    sys::Settings& settings = sys::Settings::shared();
    const std::string shipped = settings.text(CDes3::kBuiltInKeySetting, "");
    ASSERT_EQ(shipped, "KWRZ&%4036&59");  // the shipped default of the trade key text

    // An empty override makes SetKey with a null text fall back to the setting.
    CDes3::SetBuiltInKeyText("");
    CDes3 fromSetting, explicitDefault("KWRZ&%4036&59", 3);
    ASSERT_TRUE(fromSetting.SetKey(nullptr, 3));
    EXPECT_EQ(encryptZeroUnit(fromSetting), encryptZeroUnit(explicitDefault));

    CDes3::SetBuiltInKeyText("configured text");
    CDes3 fromOverride, explicitOverride("configured text", 3);
    ASSERT_TRUE(fromOverride.SetKey(nullptr, 3));
    EXPECT_EQ(encryptZeroUnit(fromOverride), encryptZeroUnit(explicitOverride));
    CDes3::SetBuiltInKeyText("");

    // With neither an override nor a setting there is no key text left, so SetKey fails and
    // Encrypt refuses to run.
    settings.set(CDes3::kBuiltInKeySetting, "");
    CDes3 none;
    EXPECT_FALSE(none.SetKey(nullptr, 3));
    EXPECT_FALSE(none.HasKey());
    uint8_t unit[24] = {};
    EXPECT_FALSE(none.Encrypt(unit, 24));
    // The settings object is shared, so a later test would otherwise find an empty key text.
    settings.set(CDes3::kBuiltInKeySetting, shipped);
}

TEST(CDes3, BadModesAreRefused) {
    CDes3 des;
    EXPECT_FALSE(des.SetKey("k", 4));
    EXPECT_FALSE(des.SetKey("k", -1));
    EXPECT_EQ(des.GetKeyLength(), 0);
    uint8_t b[8] = {};
    EXPECT_FALSE(des.Encrypt(b, 8));
}

}  // namespace
