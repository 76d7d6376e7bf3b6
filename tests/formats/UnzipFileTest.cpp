#include <gtest/gtest.h>
#include <unzip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "formats/UnzipFile.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const char* name) { return std::string(QOR_SOURCE_DIR) + "/tests/formats/data/zip/" + name; }

// Entries as minizip reads them: name -> bytes (directories excluded).
std::map<std::string, std::string> Reference(const std::string& path) {
    std::map<std::string, std::string> out;
    unzFile z = unzOpen(path.c_str());
    if (!z) return out;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info info;
        unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string n = name;
        if (!n.empty() && n.back() == '/') continue;
        std::string data(info.uncompressed_size, '\0');
        unzOpenCurrentFile(z);
        int got = data.empty() ? 0 : unzReadCurrentFile(z, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(z);
        data.resize(size_t(std::max(got, 0)));
        for (char& c : n)
            if (c == '\\') c = '/';
        out[n] = data;
    }
    unzClose(z);
    return out;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> Extracted(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    return out;
}

class Unzip : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("unzip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Out() const { return (dir_ / "out").string() + "/"; }
    fs::path dir_;
};

TEST_F(Unzip, ArchivesFromInfoZipAndPythonExtractByteIdentically) {
    for (const char* name : {"infozip_deflate.zip", "infozip_store.zip", "infozip_stream.zip", "infozip_pipe.zip", "infozip_comment.zip",
                             "infozip_sfx_adjusted.zip", "py_mixed.zip", "py_descriptor.zip", "py_prefix.zip"}) {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        ASSERT_TRUE(UnzipFileToDir(Fixture(name).c_str(), Out().c_str())) << name;
        auto reference = Reference(Fixture(name));
        if (std::string(name) == "py_prefix.zip") reference = Reference(Fixture("py_mixed.zip"));
        ASSERT_FALSE(reference.empty()) << name;
        EXPECT_EQ(Extracted(dir_ / "out"), reference) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "out" / "dir"));
    EXPECT_EQ(ReadFile(dir_ / "out" / "win" / "style.txt"), "backslash name");
}

TEST_F(Unzip, ExistingFilesAreOverwritten) {
    fs::create_directories(dir_ / "out" / "a");
    std::ofstream(dir_ / "out" / "a" / "b.txt") << "old content that is longer";
    ASSERT_TRUE(UnzipFileToDir(Fixture("infozip_deflate.zip").c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "a" / "b.txt"), "hello b\n");
}

TEST_F(Unzip, ReaderWalksEntriesAndReadsInPieces) {
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(Fixture("py_mixed.zip").c_str()));
    EXPECT_FALSE(zip.Open(Fixture("py_mixed.zip").c_str()));  // already open
    std::string names;
    do {
        char name[64];
        CUnzipFile::FileInfo info{};
        ASSERT_TRUE(zip.GetCurrentFileInfo(&info, name, sizeof name, nullptr, 0, nullptr, 0));
        names += std::string(name) + ";";
        if (std::string(name) == "dir/deflated.txt") {
            EXPECT_EQ(info.compressionMethod, 8u);
            ASSERT_TRUE(zip.OpenCurrentFile());
            std::string all;
            char piece[7];
            for (int n; (n = zip.ReadCurrentFile(piece, sizeof piece)) > 0;) all.append(piece, size_t(n));
            EXPECT_EQ(all.size(), info.uncompressedSize);
            EXPECT_TRUE(zip.CloseCurrentFile());
        }
    } while (zip.GoToNextFile());
    EXPECT_EQ(names, "dir/;dir/stored.txt;dir/deflated.txt;empty.bin;win\\style.txt;");
    zip.Close();
    EXPECT_TRUE(zip.IsClosed());
    char buf[4];
    EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof buf), -1);
    EXPECT_EQ(zip.GetLastError(), CUnzipFile::kNoEntry);
}

TEST_F(Unzip, BadArchivesFailWithTheirCode) {
    CUnzipFile empty;
    EXPECT_FALSE(empty.Open(Fixture("py_empty.zip").c_str()));
    EXPECT_EQ(empty.GetLastError(), CUnzipFile::kBadArchive);
    std::string notZip = (dir_ / "plain.txt").string();
    std::ofstream(notZip) << "no end record here";
    CUnzipFile plain;
    EXPECT_FALSE(plain.Open(notZip.c_str()));
    EXPECT_EQ(plain.GetLastError(), CUnzipFile::kBadArchive);
    EXPECT_FALSE(UnzipFileToDir(notZip.c_str(), Out().c_str()));
    EXPECT_FALSE(UnzipFileToDir(Fixture("py_mixed.zip").c_str(), (dir_ / "missing/").string().c_str()));
}

TEST_F(Unzip, UnsupportedMethodStopsAndLeavesNoFileOfThatEntry) {  // D80
    EXPECT_FALSE(UnzipFileToDir(Fixture("py_bzip2.zip").c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "good.txt"), "good");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "bz.txt"));
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(Fixture("py_bzip2.zip").c_str()));
    ASSERT_TRUE(zip.GoToNextFile());
    EXPECT_FALSE(zip.OpenCurrentFile());
    EXPECT_EQ(zip.GetLastError(), CUnzipFile::kBadArchive);
}

TEST_F(Unzip, CrcMismatchIsAFailureAndLeavesNoPartialFile) {  // D80
    EXPECT_FALSE(UnzipFileToDir(Fixture("py_crc.zip").c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "bad.txt"));
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(Fixture("py_crc.zip").c_str()));
    ASSERT_TRUE(zip.GoToNextFile());
    ASSERT_TRUE(zip.OpenCurrentFile());
    char buf[32];
    EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof buf), 10);
    EXPECT_FALSE(zip.CloseCurrentFile());
    EXPECT_EQ(zip.GetLastError(), CUnzipFile::kCrcError);
}

TEST_F(Unzip, EntryNamesNeverLeaveTheTargetFolder) {
    fs::create_directories(dir_ / "out" / "inner");
    for (const char* name : {"py_dotdot.zip", "py_abs.zip", "py_inner_dotdot.zip"}) {
        EXPECT_FALSE(UnzipFileToDir(Fixture(name).c_str(), (dir_ / "out" / "inner").string().c_str())) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out" / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    EXPECT_FALSE(fs::exists("/abs/evil.txt"));
    // A target given without a trailing separator is used as a folder.
    ASSERT_TRUE(UnzipFileToDir(Fixture("infozip_deflate.zip").c_str(), (dir_ / "out" / "inner").string().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "inner" / "a" / "b.txt"), "hello b\n");
}

TEST_F(Unzip, TruncatedDataEndsTheReadWithAnError) {  // D80
    std::string bytes = ReadFile(Fixture("infozip_deflate.zip"));
    // Cut the deflated data of the large entry short by zeroing a stretch of it.
    size_t at = bytes.find("random.bin");
    ASSERT_NE(at, std::string::npos);
    for (size_t i = at + 40; i < at + 4000; ++i) bytes[i] = 0;
    std::string damaged = (dir_ / "damaged.zip").string();
    std::ofstream(damaged, std::ios::binary) << bytes;
    EXPECT_FALSE(UnzipFileToDir(damaged.c_str(), Out().c_str()));
}

}  // namespace
