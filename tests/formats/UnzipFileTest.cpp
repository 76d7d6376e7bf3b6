/*
 * Checks zip extraction and the entry-by-entry reader on fixture archives and on archives written
 * or damaged by the tests. UnzipFileToDir unpacks into the out folder of a per-test scratch
 * directory, and Extracted turns that tree into a map of relative path to bytes, to be compared
 * with the map Reference builds through minizip. Other tests drive CUnzipFile step by step: open
 * the archive, open an entry, read until no bytes come, close the entry, move on. Several failure
 * tests also look at the disk: files extracted before the bad entry stay, and the bad entry leaves
 * none.
 */
#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "formats/UnzipFile.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const char* name) { return std::string(QOR_SOURCE_DIR) + "/tests/formats/data/zip/" + name; }

// Entries as minizip reads them: name -> bytes (directories excluded).
std::map<std::string, std::string> Reference(const std::string& path) {
    std::map<std::string, std::string> out;
    unzFile z = unzOpen(path.c_str());
    // An archive that minizip cannot open gives an empty map, so a caller must check for that
    // before trusting a comparison.
    if (!z) return out;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info info;
        unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string n = name;
        // Tested on the raw name, before backslashes are turned; the continue still runs the
        // loop's step to the next entry.
        if (!n.empty() && n.back() == '/') continue;
        std::string data(info.uncompressed_size, '\0');
        unzOpenCurrentFile(z);
        int got = data.empty() ? 0 : unzReadCurrentFile(z, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(z);
        // A negative result from a failed read becomes 0, so the entry is recorded as empty and
        // the comparison shows the difference.
        data.resize(size_t(std::max(got, 0)));
        // Keys must match the paths found on disk: the entry win\style.txt is extracted as
        // win/style.txt.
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
    // Paths are taken relative to the folder and directories are dropped, which gives the keys the
    // same form as those of Reference.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    return out;
}

// Gives each test its own scratch folder, named after the test, with an empty out folder inside it
// as the extraction target.
class Unzip : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qorTestScratch("unzip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since tests compare the whole
        // content of out.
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
        // Extracted lists the whole folder, so files left from the previous archive would show up
        // as extra entries.
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        ASSERT_TRUE(UnzipFileToDir(Fixture(name).c_str(), Out().c_str())) << name;
        auto reference = Reference(Fixture(name));
        // This archive is compared with the entries of py_mixed.zip, so the two fixtures must keep
        // the same content.
        if (std::string(name) == "py_prefix.zip") reference = Reference(Fixture("py_mixed.zip"));
        ASSERT_FALSE(reference.empty()) << name;
        EXPECT_EQ(Extracted(dir_ / "out"), reference) << name;
    }
    // Reference leaves directories out, so the folder is checked by itself. What is on disk here
    // comes from py_prefix.zip, the last name in the loop.
    EXPECT_TRUE(fs::is_directory(dir_ / "out" / "dir"));
    EXPECT_EQ(ReadFile(dir_ / "out" / "win" / "style.txt"), "backslash name");
}

// Entries several times the reader's runs, deflated and stored, among small ones, so that data
// is split across reads and an entry starts inside the run that brought the one before.
std::string ArchiveOfLargeEntries(const fs::path& dir) {
    std::string path = (dir / "large.zip").string();
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // The fixed seed gives the same noisy bytes on each run.
    std::mt19937 rng(7);
    auto add = [&](const std::string& name, size_t size, int method, bool noisy) {
        std::string data(size, '\0');
        // Noisy bytes hardly compress, while the pattern does. For i = 0, 1, 2, 3, 4 the pattern
        // gives offsets 0, 7, 14, 21 and 28 % 26 = 2, so it begins "ahovc"; a later test relies on
        // its first ten letters.
        for (size_t i = 0; i < size; ++i) data[i] = noisy ? char(rng()) : char('a' + (i * 7 + i / 13) % 26);
        zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, method, 6);
        zipWriteInFileInZip(z, data.data(), unsigned(data.size()));
        zipCloseFileInZip(z);
    };
    // The order matters: the tests need small/a.txt to be extracted before big/stored.bin is
    // reached. Method 0 stores the data as it is.
    add("small/a.txt", 10, Z_DEFLATED, false);
    add("big/noisy.bin", 700 * 1024 + 3, Z_DEFLATED, true);
    add("big/text.txt", 3 * 1024 * 1024 + 1, Z_DEFLATED, false);
    add("big/stored.bin", 600 * 1024 + 5, 0, true);
    add("small/b.txt", 1, 0, false);
    // Writes the central directory; until then the archive cannot be opened for reading.
    zipClose(z, nullptr);
    return path;
}

TEST_F(Unzip, EntriesLargerThanTheReadRunsExtractByteIdentically) {
    std::string archive = ArchiveOfLargeEntries(dir_);
    auto reference = Reference(archive);
    ASSERT_EQ(reference.size(), 5u);
    ASSERT_TRUE(UnzipFileToDir(archive.c_str(), Out().c_str()));
    EXPECT_EQ(Extracted(dir_ / "out"), reference);

    // Read through the reader in pieces that straddle its runs.
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(archive.c_str()));
    // An odd piece size keeps the reads from lining up with round buffer sizes: the 716803 bytes
    // of big/noisy.bin are seven pieces and 16782 bytes over.
    std::vector<char> piece(100003);
    do {
        char name[64];
        ASSERT_TRUE(zip.GetCurrentFileInfo(nullptr, name, sizeof name, nullptr, 0, nullptr, 0));
        ASSERT_TRUE(zip.OpenCurrentFile()) << name;
        std::string all;
        // The loop ends on 0 and on a negative error alike; an early error shows in the comparison
        // below as missing bytes.
        for (int n; (n = zip.ReadCurrentFile(piece.data(), unsigned(piece.size()))) > 0;) all.append(piece.data(), size_t(n));
        EXPECT_TRUE(zip.CloseCurrentFile()) << name;
        EXPECT_EQ(all, reference[name]) << name;
    } while (zip.GoToNextFile());
}

TEST_F(Unzip, DataRunningPastTheFileFailsTheEntry) {
    // The stored entry's sizes, raised alike in its local header and central entry, point past
    // the end of the file.
    std::string bytes = ReadFile(ArchiveOfLargeEntries(dir_));
    const std::string name = "big/stored.bin";
    auto raise = [&](size_t sizesAt) {
        // The compressed and uncompressed sizes are neighbouring four-byte fields. A stored entry
        // has them equal, so both are raised by the same amount.
        for (size_t at : {sizesAt, sizesAt + 4}) {
            // The uint8_t casts stop bytes of 0x80 and above from being sign-extended into the
            // higher ones.
            uint32_t v = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
            // Adds 8 MiB. All entries together hold 4476948 bytes even uncompressed, so the new
            // end lies beyond the file wherever the entry starts.
            v += 8u << 20;
            for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(v >> (8 * k));
        }
    };
    // The signature may also occur by chance in the noisy data, so a match counts only if the
    // entry's name follows the fixed part of the header, 30 bytes here and 46 in the central
    // entry.
    size_t local = bytes.find("PK\x03\x04");
    for (; local != std::string::npos; local = bytes.find("PK\x03\x04", local + 4))
        if (bytes.compare(local + 30, name.size(), name) == 0) break;
    size_t central = bytes.find("PK\x01\x02");
    for (; central != std::string::npos; central = bytes.find("PK\x01\x02", central + 4))
        if (bytes.compare(central + 46, name.size(), name) == 0) break;
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // The size pair starts at offset 18 in a local header and at 20 in a central entry.
    raise(local + 18);
    raise(central + 20);
    std::string damaged = (dir_ / "past_end.zip").string();
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the archive is opened.
    std::ofstream(damaged, std::ios::binary) << bytes;

    EXPECT_FALSE(UnzipFileToDir(damaged.c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "small" / "a.txt"), "ahovcjqxel");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "big" / "stored.bin"));
}

TEST_F(Unzip, ExistingFilesAreOverwritten) {
    fs::create_directories(dir_ / "out" / "a");
    // These 26 characters replace an 8-byte file's place, so a write without truncation would
    // leave a visible tail.
    std::ofstream(dir_ / "out" / "a" / "b.txt") << "old content that is longer";
    ASSERT_TRUE(UnzipFileToDir(Fixture("infozip_deflate.zip").c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "a" / "b.txt"), "hello b\n");
}

TEST_F(Unzip, ReaderWalksEntriesAndReadsInPieces) {
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(Fixture("py_mixed.zip").c_str()));
    // The refused second Open must also leave the first one usable, as the walk below goes on with
    // it.
    EXPECT_FALSE(zip.Open(Fixture("py_mixed.zip").c_str()));  // already open
    std::string names;
    do {
        char name[64];
        CUnzipFile::FileInfo info{};
        ASSERT_TRUE(zip.GetCurrentFileInfo(&info, name, sizeof name, nullptr, 0, nullptr, 0));
        // The reader hands out names as stored, with directory entries and backslashes; only
        // extraction turns them into paths.
        names += std::string(name) + ";";
        if (std::string(name) == "dir/deflated.txt") {
            EXPECT_EQ(info.compressionMethod, 8u);
            ASSERT_TRUE(zip.OpenCurrentFile());
            std::string all;
            // Seven bytes force many reads for one entry, whose total must equal the size given in
            // its info.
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
    std::string nothing = (dir_ / "nothing.zip").string();
    // Creates a file of zero bytes.
    std::ofstream(nothing).flush();
    EXPECT_FALSE(plain.Open(nothing.c_str()));
    EXPECT_EQ(plain.GetLastError(), CUnzipFile::kBadArchive);
    EXPECT_FALSE(UnzipFileToDir(notZip.c_str(), Out().c_str()));
    // The archive is good here, but its target folder was not created, and extraction must fail
    // instead of making it.
    EXPECT_FALSE(UnzipFileToDir(Fixture("py_mixed.zip").c_str(), (dir_ / "missing/").string().c_str()));
}

TEST_F(Unzip, UnsupportedMethodStopsAndLeavesNoFileOfThatEntry) {  // D80
    EXPECT_FALSE(UnzipFileToDir(Fixture("py_bzip2.zip").c_str(), Out().c_str()));
    EXPECT_EQ(ReadFile(dir_ / "out" / "good.txt"), "good");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "bz.txt"));
    CUnzipFile zip;
    ASSERT_TRUE(zip.Open(Fixture("py_bzip2.zip").c_str()));
    // The unsupported entry is the second one. It is refused when opened, before a read is tried.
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
    // The read itself delivers all 10 bytes; the checksum mismatch is reported only by
    // CloseCurrentFile.
    EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof buf), 10);
    EXPECT_FALSE(zip.CloseCurrentFile());
    EXPECT_EQ(zip.GetLastError(), CUnzipFile::kCrcError);
}

TEST_F(Unzip, EntryNamesNeverLeaveTheTargetFolder) {
    // The target lies two levels deep so that a name climbing one or two folders would still land
    // inside the scratch folder, where the checks below look for it.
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
    // Zeroing keeps the length, so the offsets in the central directory stay valid and only the
    // entry's data is damaged. The first match of the name is in the local header, and the fixture
    // must hold at least 4000 bytes from there.
    for (size_t i = at + 40; i < at + 4000; ++i) bytes[i] = 0;
    std::string damaged = (dir_ / "damaged.zip").string();
    std::ofstream(damaged, std::ios::binary) << bytes;
    EXPECT_FALSE(UnzipFileToDir(damaged.c_str(), Out().c_str()));
}

}  // namespace
