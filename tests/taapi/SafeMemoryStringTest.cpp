/*
 * Tests a store that keeps a short secret enciphered in units of 24 bytes and gives it back
 * through a caller's buffer. SetData replaces the content, and GetData uses its length argument
 * both for the room available and for the resulting text length.
 */
#include "taapi/SafeMemoryString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const uint8_t kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(SafeMemoryString, StoresWholeUnitsAndGivesTheTextBack) {
    struct Case {
        size_t length;
        // Lengths round up to 24: 25 takes 48, while 24 needs no extra unit for a terminator. 1008
        // is 42 full units; 1009 would need 1032 and is refused.
        int stored;
    } cases[] = {{1, 24}, {24, 24}, {25, 48}, {1008, 1008}, {1009, 0}};
    for (const Case& c : cases) {
        SafeMemoryString secret(kKey);
        std::string text(c.length, 'p');
        secret.SetData(text.c_str());
        EXPECT_EQ(secret.GetStoredLength(), c.stored) << c.length;
        if (c.stored == 0) continue;
        char buffer[1100] = {};
        int length = sizeof(buffer);
        secret.GetData(buffer, &length);
        EXPECT_EQ(length, static_cast<int>(c.length));
        EXPECT_EQ(std::string(buffer, length), text);
    }
}

TEST(SafeMemoryString, KeepsTheTextEnciphered) {
    SafeMemoryString secret(kKey);
    secret.SetData("hunter2-hunter2-hunter2");
    // Searches the object's own bytes, where the stored text would otherwise be readable.
    const auto* raw = reinterpret_cast<const char*>(&secret);
    std::string memory(raw, sizeof(secret));
    EXPECT_EQ(memory.find("hunter2"), std::string::npos);
}

TEST(SafeMemoryString, ShortBufferOrNothingStoredLeavesTheBufferAlone) {
    SafeMemoryString secret(kKey);
    char buffer[64];
    std::memset(buffer, 'z', sizeof(buffer));
    int length = 64;
    secret.GetData(buffer, &length);  // nothing stored
    EXPECT_EQ(length, 64);
    secret.SetData("a text of twenty-six bytes");
    // The 26 bytes are stored as 48, so 47 is too little even though the text itself would fit.
    length = 47;
    secret.GetData(buffer, &length);
    EXPECT_EQ(length, 47);
    EXPECT_EQ(buffer[0], 'z');
    secret.GetData(nullptr, &length);
    EXPECT_EQ(length, 47);
}

TEST(SafeMemoryString, RefusedTextClearsTheStore) {
    SafeMemoryString secret(kKey);
    // A first text is stored so that the zero below shows it was removed.
    secret.SetData("kept");
    secret.SetData(std::string(2000, 'x').c_str());
    EXPECT_EQ(secret.GetStoredLength(), 0);
}

}  // namespace
