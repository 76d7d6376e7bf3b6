/*
 * Drives the log through its public calls and then reads the files back as text from a temporary
 * directory. Time and thread differ from run to run, so header tests compare a shape with the
 * digits masked, while most others pass Print a fixed head of their own. The ring tests follow the
 * write offset kept in the first 32 bytes of the file. The global log and the safe log path belong
 * to the whole process, so the tests that touch them put them back at the end.
 */
#include "clib/XLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "clib/Files.h"
#include "clib/clibReportVerify.h"
#include "tests/clib/FileText.h"
#include "tests/clib/TempDir.h"

namespace {

// Digits become '9' and the eight hex digits of the thread field become 'X'.
std::string shape(std::string text, size_t threadAt = 26) {
    // The default of 26 is where the thread field starts: 25 characters of bracketed time, then
    // its opening bracket. A threadAt of 0 turns the thread handling off, for texts without that
    // field.
    for (size_t i = 0; i < text.size(); ++i) {
        bool thread = threadAt && i >= threadAt && i < threadAt + 8;
        // The thread field is tested first; otherwise its decimal digits would become '9' and only
        // its letters 'X', and the shape would change with the thread.
        if (thread && isxdigit(static_cast<unsigned char>(text[i]))) text[i] = 'X';
        else if (isdigit(static_cast<unsigned char>(text[i]))) text[i] = '9';
    }
    return text;
}

using XLogTest = TempDirTest;

TEST_F(XLogTest, HeaderHasTheFixedShape) {
    char header[XLog::kHeaderSize];
    int n = XLog::FormatHeader(XLOG_WARN, 7, 42, "SessionManager/HQDataMaintain", header, sizeof header);
    EXPECT_EQ(static_cast<int>(strlen(header)), n);
    std::string text = header;
    // 35 is 26 plus the eight thread digits and the closing bracket, so the fixed part of the
    // header begins right after it.
    EXPECT_EQ("[9999-99-99/99:99:99.999][XXXXXXXX]", shape(text.substr(0, 35)));
    EXPECT_EQ("[WARN][  7][SessionManager/HQDataMaintain:  42]:", text.substr(35));
    XLog::FormatHeader(XLOG_ERR, 0, 1, "x", header, sizeof header);
    // Short level names are padded to four characters, while the six of NOTICE stay whole. The
    // number is padded to three places and the source line to four.
    EXPECT_NE(nullptr, strstr(header, "[ERR ][  0][x:   1]:"));
    XLog::FormatHeader(XLOG_NOTICE, 0, 1, "x", header, sizeof header);
    EXPECT_NE(nullptr, strstr(header, "[NOTICE]"));
}

TEST_F(XLogTest, LevelsFilterAndFileIsPrivate) {
    XLog log;
    ASSERT_TRUE(log.Init(XLOG_NOTICE, dir_.c_str(), "DataModule.log", FALSE, 0));
    // A higher number is a more talkative level: with the limit at NOTICE, levels 0 to 2 pass and
    // the rest are dropped.
    for (int level = XLOG_ERR; level <= XLOG_DEBUG; ++level) log.Print(level, "h:", "level %d", level);
    log.SetLevel(XLOG_DEBUG);
    log.Print(XLOG_DEBUG, "h:", "now debug");
    // The log is still open here, so what was printed must reach the file without waiting for
    // Close.
    std::string text = readFile(path("DataModule.log"));
    EXPECT_EQ("h:level 0\nh:level 1\nh:level 2\nh:now debug\n", text);
    struct stat st;
    ASSERT_EQ(0, stat(path("DataModule.log").c_str(), &st));
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(XLogTest, DateGoesBeforeTheFileName) {
    XLog log;
    ASSERT_TRUE(log.Init(XLOG_ERR, (dir_ + "logs").c_str(), "DataCache.log", TRUE, 0));
    std::string name = log.Path().substr(dir_.size());
    // The name has no thread field, so 0 is passed; with the default, hex letters from position 26
    // on would be masked too.
    EXPECT_EQ("logs/9999-99-99DataCache.log", shape(name, 0));
}

TEST_F(XLogTest, RingWrapsAndKeepsTheOffsetHeader) {
    // 32 bytes of header and 40 of data, so the offset may run from 32 to 72.
    const long size = 32 + 40;
    {
        XLog log;
        ASSERT_TRUE(log.Init(XLOG_INFO, dir_.c_str(), "ring.log", FALSE, size));
        EXPECT_EQ("##0000000000000000000000000032##", readFile(path("ring.log")));
        log.Print(XLOG_INFO, "", "%s", "aaaaaaaaaaaaaaaaaa");  // 19 bytes with its newline
        log.Print(XLOG_INFO, "", "%s", "bbbbbbbbbbbbbbbbbb");  // ends at 70
        std::string text = readFile(path("ring.log"));
        EXPECT_EQ("##0000000000000000000000000070##", text.substr(0, 32));
        log.Print(XLOG_INFO, "", "%s", "cccc");  // 70 + 5 passes 72: back to 32
        text = readFile(path("ring.log"));
        EXPECT_EQ("##0000000000000000000000000037##", text.substr(0, 32));
        // The new line overwrites only the first 5 bytes of the old data. Of the 19 bytes of the
        // first line, 13 letters and the newline are left.
        EXPECT_EQ("cccc\naaaaaaaaaaaaa\nbbbbbbbbbbbbbbbbbb\n", text.substr(32));
        EXPECT_LE(static_cast<long>(text.size()), size);
    }
    // Reopened, the ring goes on at the stored offset.
    XLog again;
    // The first log was closed at the end of its block. The stored offset is 37, so the three
    // bytes of "dd" and its newline end at 40.
    ASSERT_TRUE(again.Init(XLOG_INFO, dir_.c_str(), "ring.log", FALSE, size));
    again.Print(XLOG_INFO, "", "dd");
    std::string text = readFile(path("ring.log"));
    EXPECT_EQ("##0000000000000000000000000040##", text.substr(0, 32));
    EXPECT_EQ("cccc\ndd\n", text.substr(32, 8));
}

TEST_F(XLogTest, RingStartsAfreshOverForeignContent) {
    {
        // The old text is longer than 32 bytes, so its length alone would pass for a header; the
        // content has to be looked at.
        std::ofstream f(path("ring.log"));
        f << "not a ring header at all, just some old text\n";
    }
    XLog log;
    ASSERT_TRUE(log.Init(XLOG_INFO, dir_.c_str(), "ring.log", FALSE, 64));
    log.Print(XLOG_INFO, "", "%s", std::string(100, 'x').c_str());  // longer than the ring: cut
    std::string text = readFile(path("ring.log"));
    EXPECT_EQ("##0000000000000000000000000064##", text.substr(0, 32));
    // 64 bytes leave 32 for data, so the cut message fills the ring to its end and the file never
    // grows past its size.
    EXPECT_EQ(64u, text.size());
}

TEST_F(XLogTest, SymbolicLinksAreNotFollowed) {
    // The link points to a file that does not exist. An open that followed it would create the
    // target, which the last check would notice.
    std::filesystem::create_symlink(path("target"), path("link.log"));
    XLog log;
    EXPECT_FALSE(log.Init(XLOG_INFO, dir_.c_str(), "link.log", FALSE, 0));
    EXPECT_FALSE(std::filesystem::exists(path("target")));
}

// Ruling C5: secret values never reach a log file.
TEST(XLogRedact, SecretValuesBecomeStars) {
    // Names match in mixed case but only as a whole: OID is masked and OIDX is not, 134 is and 139
    // is not. A quoted value runs to its unescaped closing quote, spaces included, while a bare
    // one ends at a space or separator. An empty value stays empty, and a name without a separator
    // is left alone.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"user=bob&Password=hunter2&x=1", "user=bob&Password=***&x=1"},
        {R"({"TradePassWord":"a\"b","n":1})", R"({"TradePassWord":"***","n":1})"},
        {"AuthCode: 1234 next", "AuthCode: *** next"},
        {"OID=77|OIDX=8|134=secret|1238=s2|139=keep", "OID=***|OIDX=8|134=***|1238=***|139=keep"},
        {"SessionKey=abcd;token=t", "SessionKey=***;token=***"},
        {"time 17:05:00 ok", "time 17:05:00 ok"},
        {"pswd=", "pswd="},
        {"Pass", "Pass"},
        {R"({"password" : "x y", "user" : "u"})", R"({"password" : "***", "user" : "u"})"},
        {R"(":x)", R"(":x)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, clibRedactSecrets(c.in)) << c.in;
}

TEST_F(XLogTest, PrintRedactsTheMessage) {
    XLog log;
    ASSERT_TRUE(log.Init(XLOG_INFO, dir_.c_str(), "a.log", FALSE, 0));
    // The secret comes in as an argument, so it can only be found once the message has been
    // formatted.
    log.Log(XLOG_INFO, 0, "src", 1, "login Password=%s done", "hunter2");
    std::string text = readFile(path("a.log"));
    EXPECT_EQ(std::string::npos, text.find("hunter2"));
    EXPECT_NE(std::string::npos, text.find("Password=*** done"));
}

// Ruling A4: the caller goes on; the report reaches the core log when it is open.
TEST_F(XLogTest, VerifyReportsGoToTheGlobalLogAndReturn) {
    // No log has been opened in this test yet, so the report is looked for on stderr. CLIB_VERIFY
    // gives back the result of the condition, which lets the caller branch on it.
    testing::internal::CaptureStderr();
    bool held = CLIB_VERIFY(1 + 1 == 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(held);
    EXPECT_NE(std::string::npos, err.find("1 + 1 == 3"));
    EXPECT_NE(std::string::npos, err.find("CLIBVERIFY"));

    ASSERT_TRUE(InitGlobalXLog(XLOG_NOTICE, dir_.c_str(), "DataModule.log", FALSE, 0));
    ReportVerify("IXStdImplV2", 12, "m_pNodeHead!=NULL");
    SetGlobalLogLevel(XLOG_ERR);
    EXPECT_EQ(XLOG_ERR, GetGlobalLogLevel());
    std::string text = readFile(path("DataModule.log"));
    EXPECT_NE(std::string::npos, text.find("FILE:IXStdImplV2 LINE:12 EXCEPTION: m_pNodeHead!=NULL"));
    EXPECT_NE(std::string::npos, text.find("[ERR ]"));
    // The global log outlives this test, so it is closed before the next one runs.
    clibGetGlobalXLog().Close();
}

TEST_F(XLogTest, SafeLogAppendsLines) {
    clibSetSafeLogPath(path("sub/SafeVCRT.log").c_str());
    clibLog("first %d", 1);
    clibLog("second token=%s", "abc");
    std::string text = readFile(path("sub/SafeVCRT.log"));
    EXPECT_NE(std::string::npos, text.find("] first 1\n"));
    EXPECT_NE(std::string::npos, text.find("] second token=***\n"));
    // A null path brings back the default. QOR_HOME is set only afterwards, so the default must be
    // worked out when it is asked for, not at the reset.
    clibSetSafeLogPath(nullptr);
    setenv("QOR_HOME", dir_.c_str(), 1);
    EXPECT_EQ(dir_ + "log/SafeVCRT.log", clibGetSafeLogPath());
}

}  // namespace
