/*
 * Exercises the engine's log through its public functions, reading the written file back after
 * each scenario. The logger is one shared state for the whole process: opening sets the path,
 * level and maximum size, writing filters by level and formats a line, and closing lets the next
 * open choose another file. Tests therefore close it before and after themselves, and each writes
 * into its own temporary folder. They pin down the line format, masking, wrapping, cutting and
 * file mode.
 */
#include "taapi/TAPrintLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "clib/Files.h"
#include "clib/clibTime.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

using taapi_test::ReadFile;
using taapi_test::TempDir;

class TAPrintLogTest : public ::testing::Test {
protected:
    // Opening while a log is open keeps the old file, so one left open elsewhere would swallow
    // this test's lines if it were not closed first.
    void SetUp() override { TAPrintLogClose(); }
    void TearDown() override { TAPrintLogClose(); }
    TempDir dir;
};

TEST_F(TAPrintLogTest, WritesTimeTagAndPayloadOnlyUpToTheLevel) {
    std::string path = dir / "engine.log";
    TAPrintLogOpen(path.c_str(), 3, FALSE, 1 << 20);
    // A line above the level is dropped but still reported as TRUE, so the result does not tell
    // whether anything was written.
    EXPECT_TRUE(TAPrintLog(4, "hidden %d", 1));
    EXPECT_TRUE(TAPrintLog(1, "error %d", 7));
    EXPECT_TRUE(TAPrintLog(2, "warning"));
    EXPECT_TRUE(TAPrintLog(3, nullptr));
    std::string text = ReadFile(path);
    // Opening writes this version line by itself at level 3, so it shows up only when the level
    // lets 3 through.
    EXPECT_NE(text.find(" [I]taapi version v1.1.0.10c Sep 19 2020,11:23:36\n"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    size_t error = text.find(" [E]error 7\n");
    ASSERT_NE(error, std::string::npos);
    // "HH:MM:SS.mmm" ahead of the tag.
    ASSERT_GE(error, 12u);
    // The search hit is the space before the tag, so the twelve characters ahead of it are the
    // time, with its separators at positions 2, 5 and 8.
    std::string time = text.substr(error - 12, 12);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(time[8], '.');
    EXPECT_NE(text.find(" [W]warning\n"), std::string::npos);
}

TEST_F(TAPrintLogTest, CallsBeforeOpenDoNothing) {
    EXPECT_TRUE(TAPrintLog(1, "nowhere"));
    EXPECT_TRUE(TAPrintLogHex(1, "ab", 2));
    // SetUp has closed the log, and an empty path is how the closed state shows.
    EXPECT_EQ(TAPrintLogPath(), "");
}

TEST_F(TAPrintLogTest, HexAndDataPayloads) {
    std::string path = dir / "hex.log";
    TAPrintLogOpen(path.c_str(), 5, TRUE, 1 << 20);
    const unsigned char bytes[] = {0x0A, 0xFF};
    TAPrintLogHex(5, bytes, sizeof(bytes));
    // The literal is split after \x01 because the b of "bytes" is a hex digit and would otherwise
    // be read into the escape. The length 9 is 3 + 1 + 5, and the control byte reaches the file
    // unchanged.
    TAPrintLogData(4, "raw\x01" "bytes", 9);
    // Null data with a length above zero has to be survived, although nothing is checked about
    // what it writes.
    TAPrintLogData(4, nullptr, 3);
    std::string text = ReadFile(path);
    EXPECT_NE(text.find(" [D]0AFF\n"), std::string::npos);
    EXPECT_NE(text.find(" [T]raw\x01" "bytes\n"), std::string::npos);
}

TEST_F(TAPrintLogTest, SecretsAreMaskedInMessagesAndBodies) {
    std::string path = dir / "secret.log";
    TAPrintLogOpen(path.c_str(), 5, FALSE, 1 << 20);
    TAPrintLog(5, "login Password=hunter2&user=ann");
    const char body[] = "{\"LoginPass\":\"s3cret\",\"AID\":\"1\"}";
    // The minus one keeps the literal's terminating zero out of the body.
    TAPrintLogData(5, body, sizeof(body) - 1);
    std::string text = ReadFile(path);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    // Masking has to stop at the end of the value: the field after the separator remains readable.
    EXPECT_NE(text.find("user=ann"), std::string::npos);
}

TEST_F(TAPrintLogTest, RingReturnsToTheStartOnceTheMaximumIsReached) {
    std::string path = dir / "ring.log";
    // The maximum is compared with the offset before a line is written, so a line that starts
    // below 100 is written whole: D starts at 80 and ends at 120.
    TAPrintLogOpen(path.c_str(), 3, FALSE, 100);
    std::string payload(40 - 17, 'a');  // 16 bytes of head + payload + line feed = 40
    // The 62-byte version line and line A pass 100 bytes, so B is the first line at offset 0.
    for (char c : std::string("ABCDE")) {
        payload[0] = c;
        TAPrintLog(3, "%s", payload.c_str());
    }
    std::string text = ReadFile(path);
    // B, C and D fill 120 bytes (D written at the end), then E starts over at offset 0.
    EXPECT_EQ(text.substr(16, 1), "E");
    // Lines are 40 bytes long with the letter 16 bytes in, so C, the second line, has it at 40 +
    // 16 = 56 and D at 80 + 16 = 96. E has replaced only B.
    EXPECT_EQ(text.substr(56, 1), "C");
    EXPECT_EQ(text.substr(96, 1), "D");
}

TEST_F(TAPrintLogTest, OpenKeepsTheFileAndItsLengthAndTakesNewSettings) {
    std::string path = dir / "again.log";
    TAPrintLogOpen(path.c_str(), 3, FALSE, 1 << 20);
    TAPrintLog(3, "first");
    // This second open does not switch files, but its level takes effect, as the next two checks
    // show.
    TAPrintLogOpen((dir / "other.log").c_str(), 5, FALSE, 1 << 20);
    EXPECT_EQ(TAPrintLogPath(), path);
    EXPECT_EQ(TAPrintLogGetLevel(), 5);
    TAPrintLogClose();
    // After a close, opening the same path appends: the earlier text stays ahead of the new line.
    TAPrintLogOpen(path.c_str(), 3, FALSE, 1 << 20);
    TAPrintLog(3, "second");
    std::string text = ReadFile(path);
    EXPECT_LT(text.find("first"), text.find("second"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TAPrintLogTest, DateTokenBecomesTodaysDate) {
    std::string path = dir / "@DATE.log";
    TAPrintLogOpen(path.c_str(), 3, FALSE, 1 << 20);
    char name[32];
    std::snprintf(name, sizeof(name), "%08d.log", clibGetCurrentDate());
    EXPECT_EQ(TAPrintLogPath(), dir / name);
}

TEST_F(TAPrintLogTest, DefaultFileIsInTheCoreLogFolder) {
    EXPECT_EQ(TAPrintLogDefaultPath(), clibGetLogDir() + "taapi.log");
    EXPECT_EQ(TAPrintLogDefaultPath().find("/tmp/taapi.log"), std::string::npos);
}

TEST_F(TAPrintLogTest, OversizeMessageIsCut) {
    std::string path = dir / "big.log";
    // The maximum is set far above the text written, so wrapping cannot disturb the lengths
    // measured below.
    TAPrintLogOpen(path.c_str(), 3, FALSE, 1 << 30);
    std::string big(kTAPrintLogCapacity + 100, 'x');
    TAPrintLog(3, "%s", big.c_str());
    std::string hex(kTAPrintLogCapacity, 'y');
    TAPrintLogHex(3, hex.data(), hex.size());
    std::string text = ReadFile(path);
    // The version line contains no x, so the first one found begins the message.
    size_t x = text.find('x');
    ASSERT_NE(x, std::string::npos);
    // One place of the capacity is not available for text: a capacity of 4096 would leave 4095
    // letters.
    EXPECT_EQ(text.find('\n', x) - x, kTAPrintLogCapacity - 1);
    size_t h = text.find("7979");
    ASSERT_NE(h, std::string::npos);
    // Each byte becomes two digits, and y is 0x79, so only half the capacity in input bytes fits.
    // The rounded division makes the digit count even.
    EXPECT_EQ(text.find('\n', h) - h, 2 * (kTAPrintLogCapacity / 2));
}

}  // namespace
