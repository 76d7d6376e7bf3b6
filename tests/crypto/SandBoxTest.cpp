/*
 * Stores texts in the numbered slots of a CSandBox and reads them back, then scrambles a text and
 * restores it under the same mask. Each box test builds its own CSandBox, so no slot content
 * carries over. The round-trip test makes one good blob with ScrambleBlob and then changes a
 * single thing per call, so each null result has one cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/CSandBox.h"
#include "crypto/UnscrambleBlob.h"
#include "tests/crypto/TestHex.h"

namespace {

// Turns a refused read into "<error>", so a test can tell it from an empty slot, which gives "".
// The text's length comes from GetData's return value, not from a search for the NUL.
std::string Get(const CSandBox& box, int slot) {
    char buf[CSandBox::kMaxText + 1];
    const int n = box.GetData(slot, buf, sizeof buf);
    return n < 0 ? "<error>" : std::string(buf, n);
}

TEST(SandBox, SlotsKeepTheirTextsApart) {
    CSandBox box;
    for (int slot = 0; slot < CSandBox::kSlotCount; ++slot) EXPECT_EQ(Get(box, slot), "");
    EXPECT_TRUE(box.SetData(0, "user 138"));
    EXPECT_TRUE(box.SetData(1, "p@ssw0rd"));
    // 4095 characters is the longest text accepted; the next test shows 4096 refused.
    EXPECT_TRUE(box.SetData(3, std::string(4095, 'x').c_str()));
    EXPECT_EQ(Get(box, 0), "user 138");
    EXPECT_EQ(Get(box, 1), "p@ssw0rd");
    EXPECT_EQ(Get(box, 2), "");
    EXPECT_EQ(Get(box, 3), std::string(4095, 'x'));
    EXPECT_TRUE(box.SetData(1, "changed"));
    EXPECT_EQ(Get(box, 1), "changed");
    // A null text succeeds and empties the slot.
    EXPECT_TRUE(box.SetData(1, nullptr));
    EXPECT_EQ(Get(box, 1), "");
}

TEST(SandBox, RefusalsLeaveTheSlotAsItWas) {
    CSandBox box;
    ASSERT_TRUE(box.SetData(0, "keep"));
    EXPECT_FALSE(box.SetData(0, std::string(4096, 'y').c_str()));
    EXPECT_EQ(Get(box, 0), "keep");
    EXPECT_FALSE(box.SetData(-1, "a"));
    EXPECT_FALSE(box.SetData(4, "a"));
    // Filled beforehand, so the empty string below shows that a refused read still writes a NUL.
    char small[4] = "zzz";
    EXPECT_EQ(box.GetData(0, small, 4), -1);  // "keep" needs 5 bytes with its NUL
    EXPECT_STREQ(small, "");
    char fits[5];
    EXPECT_EQ(box.GetData(0, fits, sizeof fits), 4);
    EXPECT_STREQ(fits, "keep");
    EXPECT_EQ(box.GetData(9, fits, sizeof fits), -1);
}

TEST(SandBox, ResetMakesStoredTextsUnreadable) {
    CSandBox box;
    ASSERT_TRUE(box.SetData(2, "secret"));
    ASSERT_TRUE(box.Reset());
    // After Reset the slot reads as empty rather than as an error, and it takes new text at once.
    EXPECT_EQ(Get(box, 2), "");
    ASSERT_TRUE(box.SetData(2, "again"));
    EXPECT_EQ(Get(box, 2), "again");
}

// DECISIONS B9 and B55: a scrambled blob restores exactly; one flipped bit gives null.
TEST(UnscrambleBlob, RoundTripAndCheck) {
    const std::string plain = "device.id/prefix-415";
    uint8_t blob[64];
    const int n = ScrambleBlob(plain.data(), plain.size(), 0x5A17C0DEu, blob, sizeof blob);
    // 20 bytes of text plus a 4-byte check make 24.
    ASSERT_EQ(n, static_cast<int>(plain.size() + 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(blob), plain.size()).find("device"), std::string::npos);

    char buf[64];
    ASSERT_EQ(UnscrambleBlob(blob, n, 0x5A17C0DEu, buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), plain);
    char exact[20];  // no room for a NUL: the bytes alone
    ASSERT_EQ(UnscrambleBlob(blob, n, 0x5A17C0DEu, exact, sizeof exact), exact);
    EXPECT_EQ(std::string(exact, 20), plain);

    EXPECT_EQ(UnscrambleBlob(blob, n, 0x5A17C0DFu, buf, sizeof buf), nullptr);  // wrong mask
    EXPECT_EQ(UnscrambleBlob(blob, n, 0x5A17C0DEu, buf, 19), nullptr);          // too small
    EXPECT_EQ(UnscrambleBlob(blob, 3, 0x5A17C0DEu, buf, sizeof buf), nullptr);  // shorter than its check
    // Steps of 13 vary both the byte and the bit position. Bits 169 and 182 fall in bytes 21 and
    // 22, so the check itself is damaged too.
    for (int bit = 0; bit < n * 8; bit += 13) {
        uint8_t bad[64];
        std::copy(blob, blob + n, bad);
        bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_EQ(UnscrambleBlob(bad, n, 0x5A17C0DEu, buf, sizeof buf), nullptr) << bit;
    }
    EXPECT_EQ(ScrambleBlob(plain.data(), plain.size(), 1, blob, plain.size() + 3), -1);
}

// The keystream and check are a stored format: pin one blob.
TEST(UnscrambleBlob, FrozenBlob) {
    uint8_t blob[16];
    ASSERT_EQ(ScrambleBlob("QOR", 3, 1, blob, sizeof blob), 7);
    EXPECT_EQ(Hex(blob, 7), "6d11d387febb60");  // computed independently from the format
}

}  // namespace
