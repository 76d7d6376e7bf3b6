// The upgrade service over a session double: the three modes, the raw pieces' bytes, resuming,
// the notification sequences, installing (unzip, package copy, "loadsetting.json"), the digest
// check, the version request and the state kept in "datacache.json".
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "SessionManager/LocalCfg/CCfgJson.h"
#include "SessionManager/Upgrade/UpgradeState.h"
#include "tests/SessionManager/Upgrade/UpgradeFixture.h"

using namespace upgrade_test;
using qor::peers::BuildZip;
using qor::peers::Md5Upper;

namespace {

std::string Pattern(size_t size, int seed = 1) {
    std::string bytes(size, '\0');
    // The i / 97 term breaks the 256-byte period of i * 7. Without it the piece at 61440, a
    // multiple of 256, would equal the one at 0. With seed 1, byte 0 is 13, while byte 61440 is (0
    // + 13 + 633) & 0xFF = 134, so a piece written at the wrong offset shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + size_t(seed) * 13 + i / 97) & 0xFF);
    return bytes;
}

class Upgrade : public UpgradeFixture {
protected:
    // Starts a query run and answers the version query with the packages.
    void QueryAnswers(const std::vector<SandboxUpgrade::Package>& packages) {
        // Needs the previous run to have ended, or Start gives 1. A failed assertion here leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(Start(false, "apple", true), 0);
        ASSERT_NE(Last(), nullptr);
        ASSERT_EQ(Last()->Text("Name"), "VersionAdm2:QueryUpgradeInfo");
        server.publish(packages);
        Answer(*server.answerCall("VersionAdm2:QueryUpgradeInfo", ""));
    }
    // The package is stored under its own name. The tests use unzip 0 to leave it in the temporary
    // folder, 1 to unpack it below the path under home, and 2 to copy it there whole.
    SandboxUpgrade::Package Raw(const std::string& name, const std::string& bytes, int upType = 1, int unzip = 0,
                                const std::string& path = "") {
        return {.name = name, .fileName = name, .bytes = bytes, .unzipPath = path, .upType = upType, .unzip = unzip};
    }
};

TEST(UpgradePieces, RequestBytesAnswerBoundsAndStoredNames) {
    qm::UpgradeHash hash;
    // Four different bytes, so the expected 04 03 02 01 proves the low byte goes first.
    hash.size = 0x01020304;
    for (int i = 0; i < 16; ++i) hash.digest[i] = uint8_t(0xA0 + i);
    const std::string request =
        qm::upgrade_piece::BuildRequest("Update", "a-name-longer-than-thirty-one-characters.zip", 61440, 61440, hash);
    // 16 bytes of command, 32 of name, 4 of start, 2 of length, 4 of file size and 16 of digest
    // make 74.
    ASSERT_EQ(request.size(), 74u);
    EXPECT_EQ(request.substr(0, 16), std::string("Update") + std::string(10, '\0'));
    EXPECT_EQ(request.substr(16, 32), std::string("a-name-longer-than-thirty-one-c") + '\0');
    // 61440 is 0xF000. The explicit lengths here and below are needed because the literals contain
    // NUL bytes, at which a plain conversion would stop.
    EXPECT_EQ(request.substr(48, 4), std::string("\x00\xF0\x00\x00", 4));
    EXPECT_EQ(request.substr(52, 2), std::string("\x00\xF0", 2));
    EXPECT_EQ(request.substr(54, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(uint8_t(request[58]), 0xA0);
    EXPECT_EQ(uint8_t(request[73]), 0xAF);

    qm::upgrade_piece::Answer answer;
    // An answer is the file size (4), the digest (16), the piece length (2) and the piece: 22
    // bytes of header and here 3 of data.
    std::string good = std::string("\x0A\x00\x00\x00", 4) + std::string(16, 'd') + std::string("\x03\x00", 2) + "abc";
    ASSERT_TRUE(qm::upgrade_piece::ParseAnswer(good.data(), good.size(), answer));
    EXPECT_EQ(answer.hash.size, 10u);
    EXPECT_EQ(answer.piece, "abc");
    // One byte less than the announced piece of 3 is refused, and so is a buffer of 21 bytes,
    // which cannot hold the header.
    EXPECT_FALSE(qm::upgrade_piece::ParseAnswer(good.data(), good.size() - 1, answer));
    EXPECT_FALSE(qm::upgrade_piece::ParseAnswer(good.data(), 21, answer));

    EXPECT_EQ(qm::UpgradeStoredName("http://host:81/dir/pkg.zip"), "pkg.zip");
    // A name without a dot gains one at the end; directories go whether split by slashes or
    // backslashes.
    EXPECT_EQ(qm::UpgradeStoredName("README"), "README.");
    EXPECT_EQ(qm::UpgradeStoredName("a\\b\\c.dat"), "c.dat");
}

TEST_F(Upgrade, PlainModeFetchesUpgradeJsonAsAOneFileList) {
    const std::string file = Pattern(100000);
    ASSERT_EQ(Start(false, "apple", false), 0);
    EXPECT_EQ(Start(false, "apple", false), 1);  // a run is going
    ASSERT_EQ(Last()->cls(), "CTAJob_RAW");
    EXPECT_EQ(Last()->Int("CmdNo"), 9911);
    // Nothing is known about the file yet, so the first request carries a zero size and digest.
    EXPECT_EQ(Last()->body(), qm::upgrade_piece::BuildRequest("Update", "upgrade.json", 0, 61440, {}));
    Answer(PieceAnswer(file));
    // The second request carries what the first answer reported.
    qm::UpgradeHash told;
    told.size = 100000;
    MD5Digest(file.data(), file.size(), told.digest);
    EXPECT_EQ(Last()->body(), qm::upgrade_piece::BuildRequest("Update", "upgrade.json", 61440, 61440, told));
    Answer(PieceAnswer(file));
    EXPECT_EQ(ReadFile(base / "tmp/upgrade.json"), file);
    const auto notices = Notices();
    // 100000 bytes take two pieces, 61440 and 38560, each with its own progress, and the end of
    // the file adds the done notice.
    ASSERT_EQ(NoticeNames(), (std::vector<std::string>{"UPDS_progress", "UPDS_progress", "UPDS_Done"}));
    // The contents are compared as exact text, so the key spelling and order and the comma after
    // each package name are part of what is checked.
    EXPECT_EQ(notices[0].content, "{\"FName\":\"upgrade.json\",\"FSize\":100000,\"AlreadDownLen\":61440}");
    EXPECT_EQ(notices[2].content, "{\"PkgList\":\"upgrade.json,\",\"UpdateState\":0,\"AllDone\":1}");
    // The plain mode records the file name but no digest, under the name without its extension.
    EXPECT_EQ(State("upgrade", "CurMD5"), "");
    EXPECT_EQ(State("upgrade", "FileName"), "upgrade.json");
    // Starting again gives 0 only because the finished run cleared its state.
    EXPECT_EQ(Start(false, "apple", false), 0);
}

TEST_F(Upgrade, ListOfUpTypeOneThenTwoInstallsAndAnnouncesEachStage) {
    fs::create_directories(base / "home/pages");
    // This page is not in the archive and has to survive: unpacking adds and replaces files but
    // does not empty the folder.
    WriteFile(base / "home/pages/old.htm", "old page");
    const std::string pages = BuildZip({{"index.htm", "new index"}, {"sub/a.css", "css"}});
    const std::string data = Pattern(5000, 2);
    QueryAnswers({Raw("pages.zip", pages, 1, 1, "pages"), Raw("data.bin", data, 2, 0)});
    ASSERT_EQ(NoticeNames(), std::vector<std::string>{"UPDS_Start"});
    EXPECT_EQ(Notices()[0].content, "{\"UpdateState\":0}");
    // The order follows the list. ServePieces returns as soon as the service asks for another
    // name, so the second call picks up where the first stopped.
    ServePieces("pages.zip", pages);
    ServePieces("data.bin", data);
    const auto notices = Notices();
    // Both files fit in one piece, so each has one progress. The first done closes the upType 1
    // stage with UpdateState 0 and already lists both packages; the second closes the run with
    // UpdateState 1 and AllDone.
    ASSERT_EQ(NoticeNames(), (std::vector<std::string>{"UPDS_Start", "UPDS_progress", "UPDS_Done", "UPDS_progress",
                                                       "UPDS_Done"}));
    EXPECT_EQ(notices[2].content, "{\"PkgList\":\"pages.zip,data.bin,\",\"UpdateState\":0}");
    EXPECT_EQ(notices[4].content, "{\"PkgList\":\"pages.zip,data.bin,\",\"UpdateState\":1,\"AllDone\":1}");
    EXPECT_EQ(ReadFile(base / "home/pages/index.htm"), "new index");
    EXPECT_EQ(ReadFile(base / "home/pages/sub/a.css"), "css");
    EXPECT_EQ(ReadFile(base / "home/pages/old.htm"), "old page");
    EXPECT_EQ(State("pages.zip", "CurMD5"), Md5Upper(pages));
    EXPECT_EQ(State("data.bin", "CurMD5"), Md5Upper(data));
    EXPECT_EQ(service->Files().size(), 0u);
}

TEST_F(Upgrade, ListsWithOnlyUpTypeTwoOrNothing) {
    QueryAnswers({Raw("x.bin", "xx", 2)});
    // With no upType 1 package the first stage is over at once, so its done notice arrives before
    // a single piece has been served.
    EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"UPDS_Start", "UPDS_Done"}));
    EXPECT_EQ(Notices()[1].content, "{\"PkgList\":\"x.bin,\",\"UpdateState\":0}");
    // Finishes the run, since the next query could not start while it is going.
    ServePieces("x.bin", "xx");
    ClearNotices();
    QueryAnswers({});
    // An empty list sends no start notice, just a done notice with an empty package list.
    ASSERT_EQ(NoticeNames(), std::vector<std::string>{"UPDS_Done"});
    EXPECT_EQ(Notices()[0].content, "{\"PkgList\":\"\",\"UpdateState\":0}");
}

TEST_F(Upgrade, TamperedOrDamagedPackagesAreNeverInstalled) {
    WriteFile(base / "home/pages/index.htm", "old index");
    const std::string genuine = BuildZip({{"index.htm", "new index"}});
    // The bytes served are not those the version answer announced.
    SandboxUpgrade::Package tampered = Raw("pages.zip", BuildZip({{"index.htm", "evil"}}), 1, 1, "pages");
    // Announces the digest of the genuine archive while the bytes served stay the other ones, so
    // the mismatch can only be found once the download is complete.
    tampered.md5 = Md5Upper(genuine);
    QueryAnswers({tampered});
    ServePieces("pages.zip", tampered.bytes);
    auto notices = Notices();
    ASSERT_EQ(notices.back().name, "UpgradeService");
    EXPECT_EQ(notices.back().code, -1);
    EXPECT_EQ(notices.back().text, "文件下载失败");
    // The refused download is removed from the temporary folder as well, so no later run can
    // resume from it.
    EXPECT_FALSE(fs::exists(base / "tmp/pages.zip"));
    EXPECT_EQ(ReadFile(base / "home/pages/index.htm"), "old index");
    // The run ended: a new start works.
    EXPECT_EQ(service->Files().size(), 0u);

    // Names that leave the folder fail the whole archive; nothing of it is written.
    const std::string slip = BuildZip({{"index.htm", "slipped index"}, {"../../escaped.txt", "x"}});
    ClearNotices();
    QueryAnswers({Raw("pages.zip", slip, 1, 1, "pages")});
    ServePieces("pages.zip", slip);
    EXPECT_EQ(ReadFile(base / "home/pages/index.htm"), "old index");
    EXPECT_FALSE(fs::exists(base / "escaped.txt"));
    EXPECT_FALSE(fs::exists(base / "home/escaped.txt"));
    // The digest of this archive matched, yet it is not recorded, because the install failed. The
    // run still ends with its done notice.
    EXPECT_EQ(State("pages.zip", "CurMD5"), "");
    EXPECT_EQ(NoticeNames().back(), "UPDS_Done");

    // An unpack folder outside the home folder installs nothing.
    const std::string fine = BuildZip({{"f.txt", "f"}});
    ClearNotices();
    // Relative to home this path leads to a sibling folder, though the names inside the archive
    // are harmless.
    QueryAnswers({Raw("fine.zip", fine, 1, 1, "../outside")});
    ServePieces("fine.zip", fine);
    EXPECT_FALSE(fs::exists(base / "outside/f.txt"));
    EXPECT_EQ(State("fine.zip", "CurMD5"), "");
}

TEST_F(Upgrade, BrokenPiecesAbandonTheFileAndTheRunGoesOn) {
    const std::string first = Pattern(70000, 3), second = Pattern(10, 4);
    QueryAnswers({Raw("first.bin", first), Raw("second.bin", second)});
    // The first piece of 70000 bytes announces 61440, but after the 22 header bytes only 978 are
    // left.
    Answer(PieceAnswer(first).substr(0, 1000));  // shorter than its piece length says
    ServePieces("second.bin", second);
    EXPECT_FALSE(fs::exists(base / "tmp/first.bin"));
    // The offset goes back to zero along with the deleted file, so the next attempt does not
    // resume into nothing.
    EXPECT_EQ(State("first.bin", "AlreadyDownLen"), "0");
    EXPECT_EQ(ReadFile(base / "tmp/second.bin"), second);
    EXPECT_EQ(NoticeNames().back(), "UPDS_Done");

    // A failed job moves on as well; after the last file the failure is reported.
    ClearNotices();
    QueryAnswers({Raw("third.bin", second)});
    // The failed job belongs to the only file, so the list ends here: the done notice comes first,
    // and then the failure with the job's own error type as its code.
    Answer("", 7);
    const auto notices = Notices();
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[notices.size() - 2].name, "UPDS_Done");
    EXPECT_EQ(notices.back().name, "UpgradeService");
    EXPECT_EQ(notices.back().code, 7);
}

TEST_F(Upgrade, ResumesAtTheStoredOffset) {
    const std::string file = Pattern(150000, 5);
    const std::string md5 = Md5Upper(file);
    // A resume rests on the partial file on disk, the stored offset and a stored digest equal to
    // the announced one; the three have to agree.
    WriteFile(base / "tmp/big.bin", file.substr(0, 61440));
    Cache().SetInt("Upgrade/big.bin", "AlreadyDownLen", 61440, -1, 0);
    Cache().SetInt("Upgrade/big.bin", "FileLen", 150000, -1, 0);
    Cache().SetString("Upgrade/big.bin", "Hash", md5.c_str(), -1, 0);
    QueryAnswers({Raw("big.bin", file)});
    ASSERT_EQ(Last()->cls(), "CTAJob_RAW");
    // The version answer already gave the digest, so the very first request can start at the
    // stored offset.
    EXPECT_EQ(RequestedStart(), 61440u);
    ServePieces("big.bin", file);
    EXPECT_EQ(ReadFile(base / "tmp/big.bin"), file);
    EXPECT_EQ(State("big.bin", "CurMD5"), md5);

    // A stored digest of another version starts over and drops the partial file.
    WriteFile(base / "tmp/big.bin", file.substr(0, 61440));
    Cache().SetInt("Upgrade/big.bin", "AlreadyDownLen", 61440, -1, 0);
    Cache().SetString("Upgrade/big.bin", "Hash", "00000000000000000000000000000000", -1, 0);
    QueryAnswers({Raw("big.bin", file)});
    // The digest differs from the announced one, so the stored offset is ignored and the partial
    // file is gone before any new piece arrives.
    EXPECT_EQ(RequestedStart(), 0u);
    EXPECT_FALSE(fs::exists(base / "tmp/big.bin"));
}

TEST_F(Upgrade, SingleFileDropsTheFirstPieceOfAResumeOrCompletesAtOnce) {
    const std::string file = Pattern(130000, 6);
    const std::string md5 = Md5Upper(file);
    WriteFile(base / "tmp/module.zip", file.substr(0, 61440));
    Cache().SetInt("Upgrade/module.zip", "AlreadyDownLen", 61440, -1, 0);
    Cache().SetInt("Upgrade/module.zip", "FileLen", 130000, -1, 0);
    Cache().SetString("Upgrade/module.zip", "Hash", md5.c_str(), -1, 0);
    ASSERT_EQ(Start(true, "module.zip", true), 0);
    // A single file has no version answer to compare with, so the stored state cannot be trusted
    // yet. The first request starts at 0 just to learn the file's size and digest.
    EXPECT_EQ(Last()->body(), qm::upgrade_piece::BuildRequest("Update", "module.zip", 0, 61440, {}));
    Answer(PieceAnswer(file));
    // Not written: the next request continues at the stored offset.
    EXPECT_EQ(RequestedStart(), 61440u);
    // The dropped piece is not reported as progress either. The remaining 68560 bytes then take
    // two pieces, 61440 and 7120.
    EXPECT_TRUE(NoticeNames().empty());
    ServePieces("module.zip", file);
    EXPECT_EQ(ReadFile(base / "tmp/module.zip"), file);
    EXPECT_EQ(NoticeNames().back(), "UPDS_Done");
    // In this mode the digest is kept as CurFrameworkVer, not as CurMD5.
    EXPECT_EQ(State("module.zip", "CurFrameworkVer"), md5);

    // Everything already there: one progress and done, nothing written.
    ClearNotices();
    // The stored offset now equals the file length, so the first answer leaves nothing to fetch.
    Cache().SetInt("Upgrade/module.zip", "AlreadyDownLen", 130000, -1, 0);
    ASSERT_EQ(Start(true, "module.zip", true), 0);
    // Counted before the answer, so an equal count afterwards shows that no further piece was
    // requested.
    const size_t sent = session.executed.size();
    Answer(PieceAnswer(file));
    EXPECT_EQ(session.executed.size(), sent);
    EXPECT_EQ(NoticeNames(), (std::vector<std::string>{"UPDS_progress", "UPDS_Done"}));

    // A module without ".zip" keeps its state under the device name.
    ClearNotices();
    ASSERT_EQ(Start(true, "core.bin", true), 0);
    ServePieces("core.bin", "tiny");
    EXPECT_EQ(State("PadLinux", "CurFrameworkVer"), Md5Upper("tiny"));
}

TEST_F(Upgrade, PackageCopyActivatesZipsOnly) {
    const std::string pkg = BuildZip({{"index.htm", "v2"}});
    // Both ask for a package copy, and the text file comes second, so it would overwrite the
    // active name if it were activated too.
    QueryAnswers({Raw("html_v2.zip", pkg, 1, 2, "html"), Raw("notes.txt", "notes", 1, 2, "html")});
    ServePieces("html_v2.zip", pkg);
    ServePieces("notes.txt", "notes");
    EXPECT_EQ(ReadFile(base / "home/html/html_v2.zip"), pkg);
    // Still names the zip after notes.txt was copied next to it.
    EXPECT_EQ(ReadFile(base / "home/html/loadsetting.json"), "{\"CurUseName\":\"html_v2.zip\"}");
    EXPECT_EQ(ReadFile(base / "home/html/notes.txt"), "notes");
    EXPECT_EQ(State("notes.txt", "CurMD5"), Md5Upper("notes"));
}

TEST_F(Upgrade, UnzippedTaapiModulesReloadTheEngineConfiguration) {
    // The same archive is served under two names, so only the package name can make the difference
    // in what the engine receives.
    const std::string module = BuildZip({{"syscfg/readme.txt", "x"}});
    QueryAnswers({Raw("Other.zip", module, 1, 1, "")});
    ServePieces("Other.zip", module);
    EXPECT_EQ(core.manager.engine.configXml, "");
    QueryAnswers({Raw("MyTAAPI.zip", module, 1, 1, "")});
    ServePieces("MyTAAPI.zip", module);
    EXPECT_EQ(ReadFile(base / "home/syscfg/readme.txt"), "x");
    // The word comes from the core's engine configuration, which shows that this text was handed
    // over after the unpacking.
    EXPECT_NE(core.manager.engine.configXml.find("reloaded"), std::string::npos);
}

TEST_F(Upgrade, VersionRequestReportsModulesByTheFiveHourRule) {
    // Five hours are 18000 seconds. The two completion times sit on either side of the limit:
    // 17999 seconds ago is still recent, 18000 is not.
    const int64_t now = int64_t(ns::Date::now().timeIntervalSince1970());
    Cache().SetString("Upgrade/recent", "CurMD5", "AAA", -1, 0);
    Cache().SetString("Upgrade/recent", "FileName", "recent.zip", -1, 0);
    Cache().SetString("Upgrade/recent", "DownCPLTime", std::to_string(now - 17999).c_str(), -1, 0);
    Cache().SetString("Upgrade/older", "CurMD5", "BBB", -1, 0);
    Cache().SetString("Upgrade/older", "FileName", "older.zip", -1, 0);
    Cache().SetString("Upgrade/older", "DownCPLTime", std::to_string(now - 18000).c_str(), -1, 0);
    Cache().SetString("Upgrade/PadLinux", "CurFrameworkVer", "FWVER", -1, 0);
    Cache().SetString("UserData", "Account", "88000001", -1, 0);
    // Set directly because Start would pass "3.09" and a 0, where this case needs an empty version
    // and a 1.
    service->SetValue("Param", 0, "apple", "");
    service->SetValue("ExpandParam", 1, 1);
    ASSERT_EQ(service->Run(0, "", 0), 0);
    std::vector<char> text(Last()->body().begin(), Last()->body().end());
    text.push_back('\0');
    CIXCommon ix;
    ASSERT_TRUE(ix.CreateStructToNodeRead("VersionAdm2:QueryUpgradeInfo", text.data(), DWORD(Last()->body().size())));
    ASSERT_TRUE(ix.SeekToRow(1));
    auto field = [&](const char* key) {
        char value[512] = {};
        ix.GetItemValueFromKey(key, value, sizeof value);
        return std::string(value);
    };
    // Each entry is the member name, a comma, the digest and a semicolon. The recent module is
    // listed with an empty digest, the older one with its own.
    EXPECT_EQ(field("ModuleInfo"), "recent,;older,BBB;");
    EXPECT_EQ(field("ClientVer"), "FWVER");
    EXPECT_EQ(field("DeviceName"), "PadLinux");
    EXPECT_EQ(field("GetFrame"), "1");
    EXPECT_EQ(field("ClientType"), "0");
    EXPECT_EQ(field("NetType"), "1");
    EXPECT_EQ(field("Account"), "88000001");
    // The recent digest is also cleared in the stored state, not just left out of the request.
    EXPECT_EQ(State("recent", "CurMD5"), "");
    EXPECT_EQ(State("older", "CurMD5"), "BBB");
}

// The state as the cloud services share it: at the first read of its whole text, another
// thread sets a mark of theirs. It lands at once, unless the reader holds the state's lock; then it
// waits for the lock.
class MarkedMeanwhile : public qm::CCfgJson {
public:
    MarkedMeanwhile() : CCfgJson(qm::CfgType_MemCache, "memory.json", false, true) {}
    // Joins before the base class goes, since the thread writes to it and destroying a joinable
    // std::thread ends the program.
    ~MarkedMeanwhile() override { Settled(); }
    void Settled() {
        if (other_.joinable()) other_.join();
    }
    std::string ToText() override {
        // The text is taken before the thread starts, so it cannot contain the mark. A caller that
        // later writes this text back without having held the lock would erase it.
        std::string text = CCfgJson::ToText();
        // One mark is enough: later reads, including the test's own, return the plain text.
        if (other_.joinable() || marked_) return text;
        other_ = std::thread([this] {
            // Tried from a second thread, the lock tells whether the reader holds it: ownership
            // fails only while someone else does.
            std::unique_lock<std::recursive_mutex> state(m_lock, std::try_to_lock);
            {
                std::lock_guard<std::mutex> guard(step_);
                waits_ = !state.owns_lock();
                told_ = true;
            }
            told.notify_all();
            // Blocks only after the reader has been told. Waiting earlier would leave both threads
            // stuck, the reader waiting for the word and this one for the lock.
            if (!state.owns_lock()) state.lock();
            SetString("PriChange/Status/vad_1", "serverver", "7", -1, 0);
            marked_ = true;
        });
        std::unique_lock<std::mutex> guard(step_);
        told.wait(guard, [this] { return told_; });
        // When the lock was free the mark is awaited here, so it has landed before the caller sees
        // the text. When the reader holds the lock, joining would deadlock, so the thread is left
        // to finish after the reader lets go.
        if (!waits_) {
            guard.unlock();
            other_.join();
        }
        return text;
    }

private:
    std::thread other_;
    std::mutex step_;
    std::condition_variable told;
    bool told_ = false, waits_ = false;
    std::atomic<bool> marked_{false};
};

// The version query prunes the upgrade state of a state it shares with the cloud services, whose
// marks come from their own threads: a mark set between the prune's read and its write stays.
TEST_F(Upgrade, PruningTheStateKeepsAMarkSetMeanwhile) {
    // 32 members are enough to make the version query prune the state and write it back. The
    // completion times fall from 5000, so n0 is the newest.
    std::string doc = "{\"Upgrade\":{";
    for (int i = 0; i < 32; ++i)
        doc += (i ? "," : "") + std::string("\"n") + std::to_string(i) + "\":{\"DownCPLTime\":\"" + std::to_string(5000 - i) + "\"}";
    doc += "}}";
    auto state = std::make_unique<MarkedMeanwhile>();
    ASSERT_EQ(state->LoadFromText(doc.c_str()), 0);
    // Ownership moves into the core's file map, so a plain pointer is kept for Settled().
    MarkedMeanwhile* shared = state.get();
    core.files["datacache.json"] = std::move(state);
    ASSERT_EQ(Start(false, "apple", true), 0);
    // The mark may still be waiting for the lock when Start returns, so the thread must be joined
    // before the state is read.
    shared->Settled();
    EXPECT_EQ(qm::UpgradeMembers(Cache().ToText()).size(), qm::CUpgradeService::kMaxStateMembers);
    char mark[16] = {};
    Cache().GetString("PriChange/Status/vad_1", "serverver", "", mark, sizeof mark, -1, 0);
    EXPECT_STREQ(mark, "7");
}

TEST(UpgradeState, PruneKeepsThirtyNewestAfterDroppingFinishedZips) {
    std::string doc = "{\"Other\":1,\"Upgrade\":{";
    for (int i = 0; i < 31; ++i) {
        if (i) doc += ",";
        // One zip with all 10 of its 10 bytes downloaded; the others stop at 3.
        const bool finishedZip = i == 5;
        doc += "\"m" + std::to_string(i) + (finishedZip ? ".zip" : "") + "\":{\"DownCPLTime\":\"" +
               std::to_string(1000 + i) + "\",\"FileLen\":10,\"AlreadyDownLen\":" + (finishedZip ? "10" : "3") + "}";
    }
    doc += "}}";
    // 31 members within a limit of 31 need no change, which comes back as an empty result.
    EXPECT_FALSE(qm::PruneUpgradeState(doc, 31));
    const auto pruned = qm::PruneUpgradeState(doc, 30);
    ASSERT_TRUE(pruned);
    const auto members = qm::UpgradeMembers(*pruned);
    ASSERT_EQ(members.size(), 30u);
    // Members are listed newest first. Dropping the finished zip already brings 31 down to 30, so
    // m0 stays although it is the oldest.
    EXPECT_EQ(members.front().name, "m30");
    EXPECT_EQ(members.back().name, "m0");
    EXPECT_FALSE(qm::UpgradeMemberExists(*pruned, "m5.zip"));
    EXPECT_NE(pruned->find("\"Other\""), std::string::npos) << *pruned;

    // 32 members and no finished zip: the oldest two go.
    std::string many = "{\"Upgrade\":{";
    // The times run from 5000 for n0 to 4969 for n31, so n31 and n30 go and n29, at 4971, is the
    // oldest one kept.
    for (int i = 0; i < 32; ++i) many += (i ? "," : "") + std::string("\"n") + std::to_string(i) + "\":{\"DownCPLTime\":\"" +
                                         std::to_string(5000 - i) + "\"}";
    many += "}}";
    const auto cut = qm::PruneUpgradeState(many, 30);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(qm::UpgradeMemberExists(*cut, "n31"));
    EXPECT_FALSE(qm::UpgradeMemberExists(*cut, "n30"));
    EXPECT_TRUE(qm::UpgradeMemberExists(*cut, "n29"));
}

}  // namespace
