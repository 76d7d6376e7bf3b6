// The patch package: digest check, pieces, unpacking into the patch folder and its guards, seeding.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/Hub/PatchPackage.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/MD5.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/quote/HousekeepingAnswers.h"

namespace {

using namespace patch_package;

// Takes a patch package through its life on real files in a temporary broker folder: comparing the
// stored copy with the announced record, writing it piece by piece, unpacking the accepted entries
// and seeding shipped files. The expected record is computed from the same bytes that are written,
// so changing or cutting the bytes is enough to cause a mismatch. Contents are compared through a
// reader that returns a marker text when a file can't be read. The last test runs the same steps
// through the hub, where the record must be in place before unpacking, since it decides whether
// the package is unpacked or deleted.
std::string readAll(const std::string& path) { return ns::readFile(path).value_or("<missing>"); }

// access follows symbolic links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class PatchPackageTest : public ns::test::PlatformFixture {
protected:
    void TearDown() override {
        model::setHomeDirectory("");
        PlatformFixture::TearDown();
    }
    void SetUp() override {
        PlatformFixture::SetUp();
        broker = tempDir() + "/Library/Caches/dazoved/VESK";
        model::setHomeDirectory(tempDir());
        // Just T0002 is created here: writing a piece does not create folders, while unpacking and
        // seeding have to create the patch folder below it themselves.
        ASSERT_TRUE(model::createDirectories(broker + "/T0002"));
        package = packagePath(broker);
        folder = patchFolder(broker);
    }

    // A zip package with the given (name, content) entries.
    std::vector<uint8_t> makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
        // The archive is built at a scratch path outside the broker folder and comes back as
        // bytes, so each test decides what reaches the package path.
        return qor::peers::HousekeepingAnswers::zipPackage(entries, tempDir() + "/built.zip");
    }

    // The copy runs over the source's length, so packageRecord must not give more than the 20
    // bytes that fit here.
    static std::array<uint8_t, 20> recordOf(const std::vector<uint8_t>& bytes) {
        auto r = qor::peers::HousekeepingAnswers::packageRecord(bytes);
        std::array<uint8_t, 20> out{};
        std::copy(r.begin(), r.end(), out.begin());
        return out;
    }

    std::string broker, package, folder;
};

TEST_F(PatchPackageTest, PathsLieInTheBrokerFolder) {
    EXPECT_EQ(package, broker + "/T0002/sFxv.Patch.zip");
    EXPECT_EQ(folder, broker + "/T0002/iPadpatch");
    // Without a broker folder the path is empty, not "/T0002/..." at the root of the file system.
    EXPECT_EQ(packagePath(""), "");
}

TEST_F(PatchPackageTest, Md5RoutinesGiveTheRfcValues) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : vectors) {
        Md5Context ctx;
        Md5Init(ctx);
        // Fed in two parts: the context keeps the running state between updates.
        const size_t half = text.size() / 2;
        // The 80-character text is fed as 40 + 40 bytes, so the second update crosses MD5's
        // 64-byte block edge; "abc" goes in as 1 + 2, and the empty text as two updates of length
        // zero.
        Md5Update(ctx, text.data(), static_cast<uint32_t>(half));
        Md5Update(ctx, text.data() + half, static_cast<uint32_t>(text.size() - half));
        ns::MD5Digest digest;
        Md5Final(digest.data(), ctx);
        EXPECT_EQ(ns::hexString(digest), hex) << text;
    }
}

TEST_F(PatchPackageTest, DigestDecidesWhetherTheStoredPackageIsCurrent) {
    const std::vector<uint8_t> bytes = makeZip({{"timecfg.ini", "x"}});
    auto record = recordOf(bytes);
    EXPECT_TRUE(isNeedUpdate(package, record)) << "no package file";
    ASSERT_TRUE(writePiece(package, bytes, "wb"));
    EXPECT_FALSE(isNeedUpdate(package, record));
    auto changed = bytes;
    // Flipping one bit keeps the file's length, so a comparison of sizes alone would miss the
    // change.
    changed[changed.size() / 2] ^= 1;
    ASSERT_TRUE(writePiece(package, changed, "wb"));
    EXPECT_TRUE(isNeedUpdate(package, record));
}

TEST_F(PatchPackageTest, FirstPieceCreatesLaterPiecesAppend) {
    const std::vector<uint8_t> a(4096, 'a'), b(100, 'b');
    ASSERT_TRUE(writePiece(package, a, "wb"));
    // The append mode keeps the 4096 bytes already there, giving 4196 in all; the later write with
    // "wb" starts again from nothing.
    ASSERT_TRUE(writePiece(package, b, "ab"));
    EXPECT_EQ(readAll(package), std::string(4096, 'a') + std::string(100, 'b'));
    ASSERT_TRUE(writePiece(package, b, "wb"));
    EXPECT_EQ(readAll(package), std::string(100, 'b'));
    // The package exists at this point, so "r+" could open it; the refusal concerns the mode
    // itself.
    EXPECT_FALSE(writePiece(package, b, "r+"));
    EXPECT_FALSE(writePiece(tempDir() + "/no/such/folder/p.zip", b, "wb"));
}

TEST_F(PatchPackageTest, PieceIsNotWrittenThroughALink) {
    const std::string elsewhere = tempDir() + "/elsewhere";
    ASSERT_TRUE(ns::atomicWrite(elsewhere, "keep"));
    // The link stands at the package's own path and leads to an existing file, so a plain open for
    // writing would follow it and truncate the target.
    ASSERT_EQ(::symlink(elsewhere.c_str(), package.c_str()), 0);
    EXPECT_FALSE(writePiece(package, std::vector<uint8_t>(4, 'x'), "wb"));
    EXPECT_EQ(readAll(elsewhere), "keep");
}

TEST_F(PatchPackageTest, UnpackWritesKnownFilesAndSetsTheirFlags) {
    const auto bytes = makeZip({{"rIvodu.xml", "<ProfileOfSystem/>"}, {"timecfg.ini", "SH,?,0930,1130"}});
    ASSERT_TRUE(writePiece(package, bytes, "wb"));
    UnpackFlags flags;
    flags.ah = true;  // set by an earlier package of this run: stays set
    ASSERT_TRUE(unpack(package, folder, flags));
    // Each flag belongs to one entry name: rIvodu.xml raises trade and timecfg.ini raises timecfg.
    // No scinfo2.ini is in the package, so scinfo stays down.
    EXPECT_TRUE(flags.trade);
    EXPECT_TRUE(flags.timecfg);
    EXPECT_FALSE(flags.scinfo);
    EXPECT_TRUE(flags.ah);
    EXPECT_EQ(readAll(folder + "/rIvodu.xml"), "<ProfileOfSystem/>");
    EXPECT_EQ(readAll(folder + "/timecfg.ini"), "SH,?,0930,1130");
}

TEST_F(PatchPackageTest, UnsafeAndUnknownEntriesWriteNothingOutsideTheFolder) {
    // Two entries climb out of the folder, one is absolute, one puts a known name in a subfolder
    // and one has an unknown name. Just the last entry may be written.
    const auto bytes = makeZip({{"../x", "out"},
                                {"/x", "abs"},
                                {"../rIvodu.xml", "out"},
                                {"sub/scinfo2.ini", "deep"},
                                {"run.sh", "code"},
                                {"code2name.ini", "600000,name,SH,,1,20240101"}});
    ASSERT_TRUE(writePiece(package, bytes, "wb"));
    UnpackFlags flags;
    // A false result does not mean that nothing was written: the accepted entry is on disk all the
    // same.
    EXPECT_FALSE(unpack(package, folder, flags)) << "a refused entry is reported";
    EXPECT_EQ(readAll(folder + "/code2name.ini"), "600000,name,SH,,1,20240101") << "the others are still written";
    // Seen from iPadpatch, "../x" would land here in T0002.
    EXPECT_FALSE(exists(broker + "/T0002/x"));
    EXPECT_FALSE(exists("/x"));
    EXPECT_FALSE(exists(broker + "/T0002/rIvodu.xml"));
    EXPECT_FALSE(exists(folder + "/run.sh"));
    EXPECT_FALSE(exists(folder + "/sub"));
    // The refused entries end in names that would raise these flags, so a flag must follow a file
    // written and not a name seen.
    EXPECT_FALSE(flags.trade);
    EXPECT_FALSE(flags.scinfo);
}

TEST_F(PatchPackageTest, DamagedOrEmptyPackageWritesNothing) {
    UnpackFlags flags;
    EXPECT_FALSE(unpack(package, folder, flags)) << "missing";
    ASSERT_TRUE(writePiece(package, std::vector<uint8_t>(64, 'z'), "wb"));
    EXPECT_FALSE(unpack(package, folder, flags)) << "not a zip";
    // An archive without entries counts as a failure too, although its bytes come from the same
    // zip builder.
    ASSERT_TRUE(writePiece(package, makeZip({}), "wb"));
    EXPECT_FALSE(unpack(package, folder, flags)) << "no entry";
    EXPECT_FALSE(flags.trade || flags.scinfo || flags.timecfg || flags.ah);
}

TEST_F(PatchPackageTest, SeedingCopiesTheShippedFileOnlyOnce) {
    makeBundle({{"code2name.ini", "shipped"}});
    ASSERT_TRUE(seedResource(folder, "code2name", "ini"));
    EXPECT_EQ(readAll(folder + "/code2name.ini"), "shipped");
    ASSERT_TRUE(ns::atomicWrite(folder + "/code2name.ini", "patched"));
    // The second call succeeds without copying, because the file is already there.
    ASSERT_TRUE(seedResource(folder, "code2name", "ini"));
    EXPECT_EQ(readAll(folder + "/code2name.ini"), "patched") << "a patched file is never replaced";
    EXPECT_TRUE(seedResource(folder, "zbparam", "xml")) << "a missing shipped file is no failure";
    // Success from seeding therefore does not promise that the file exists.
    EXPECT_FALSE(exists(folder + "/zbparam.xml"));
}

// D18: the hub unpacks only a package whose digest matches, and deletes one that does not.
TEST_F(PatchPackageTest, HubUnpacksOnlyAPackageMatchingTheAnnouncedDigest) {
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    hub->clientinfos = std::make_shared<ClientInfo>();
    hub->clientinfos->caches->initloginInfo("VESK");
    // The login info with the broker code is set first; the hub then notes its folder, and its
    // pieces land at the fixture's package path.
    hub->noteBrokerFolder();
    const auto bytes = makeZip({{"scinfo2.ini", "classes"}});
    const auto record = recordOf(bytes);
    // Puts the announced record into the hub by hand, in place of a version answer. It describes
    // the whole package, so the ten bytes written next can't match it.
    std::memcpy(hub->m_phash, record.data(), 20);

    ASSERT_TRUE(hub->isWriteZipPack(bytes.data(), 10, "wb"));  // a short package
    EXPECT_FALSE(hub->umpressZipPack());
    EXPECT_FALSE(exists(package)) << "the partial file is deleted";
    EXPECT_FALSE(hub->scinfoUpdateFlag);

    ASSERT_TRUE(hub->isWriteZipPack(bytes.data(), 10, "wb"));
    // Continues at byte 10, where the first piece ended, so the two pieces together are exactly
    // the bytes behind the record.
    ASSERT_TRUE(hub->isWriteZipPack(bytes.data() + 10, static_cast<uint32_t>(bytes.size() - 10), "ab"));
    EXPECT_TRUE(hub->umpressZipPack());
    EXPECT_TRUE(hub->scinfoUpdateFlag);
    EXPECT_EQ(readAll(folder + "/scinfo2.ini"), "classes");
}

}  // namespace
