/*
 * Pins down two things QorNSExtendedData offers: bounded byte reads out of a buffer, and picture
 * lookup by name through a cache. The byte test runs a table of ranges over one eight-byte buffer.
 * The lookup tests share a fixture that moves the home directory into a temporary folder and
 * writes pictures whose widths tell which file was read. The cache outlives a single test, so the
 * fixture releases it on the way in and on the way out.
 */
#include "Classes/Tools/QorNSExtendedData.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/foundation/Home.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using QorNSExtendedData::cachedImageCount;
using QorNSExtendedData::getQorBytes2;
using QorNSExtendedData::QorimageNamed;
using QorNSExtendedData::ReleaseDict;

TEST(QorBytes, GuardedAndUnguardedReads) {
    const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        bool guard;
        ns::Range range;
        std::array<uint8_t, 4> expect;
    };
    const Case cases[] = {
        {"guarded inside", true, {2, 3}, {3, 4, 5, 0xEE}},
        {"guarded end at the length", true, {5, 3}, {6, 7, 8, 0xEE}},
        {"guarded one byte past the end", true, {6, 3}, {0, 0, 0, 0xEE}},
        {"guarded not-found location", true, {ns::kNotFound, 3}, {0, 0, 0, 0xEE}},
        {"guarded length 0 touches nothing", true, {0, 0}, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"unguarded inside", false, {0, 2}, {1, 2, 0xEE, 0xEE}},
        {"unguarded outside copies nothing", false, {7, 3}, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> buf;
        // 0xEE marks bytes the call left alone, which tells a zeroed range from an untouched one.
        // Guarded {6, 3} ends at 9, past the 8 bytes, so three zeros are written and the fourth
        // byte stays 0xEE.
        buf.fill(0xEE);
        getQorBytes2(data, c.guard, buf.data(), c.range);
        EXPECT_EQ(buf, c.expect) << c.what;
    }
}

class ImageLookup : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        ReleaseDict();
        ns::setHomeDirectoryForTesting(tempDir() + "/home");
        ns::FileManager::defaultManager().createDirectory(QorNSExtendedData::unpackedImageFolder(), true);
        makeBundle();
    }
    void TearDown() override {
        ReleaseDict();
        ns::setHomeDirectoryForTesting("");
        PlatformFixture::TearDown();
    }
    static void writePng(const std::string& path, int width) {
        cg::Image(width, 1, std::vector<uint32_t>(width, 0xFF336699u)).savePNG(path);
    }
};

TEST_F(ImageLookup, UnpackedFolderWinsAndHitsAreKept) {
    // The same name lies in both places with widths 7 and 3, so reading 7 proves the unpacked
    // folder is asked before the bundle.
    writePng(QorNSExtendedData::unpackedImageFolder() + "/close.png", 7);
    writePng(ns::Bundle::main().resourcePath() + "/close.png", 3);
    writePng(ns::Bundle::main().resourcePath() + "/only.png", 5);

    ui::ImageRef close = QorimageNamed("close.png");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size().width, 7);
    EXPECT_EQ(QorimageNamed("only.png")->size().width, 5);
    EXPECT_EQ(cachedImageCount(), 2);

    // Cached: a change on disk is not seen until the cache is released.
    writePng(QorNSExtendedData::unpackedImageFolder() + "/close.png", 9);
    EXPECT_EQ(QorimageNamed("close.png"), close);
    ReleaseDict();
    // -1 means there is no cache at all, while 0 is a cache without entries. The next lookup
    // builds it again and reads the file that is now 9 wide.
    EXPECT_EQ(cachedImageCount(), -1);
    EXPECT_EQ(QorimageNamed("close.png")->size().width, 9);
}

TEST_F(ImageLookup, MissesAreNotRememberedAndTheCacheNeverEvicts) {
    EXPECT_FALSE(QorimageNamed("absent.png"));
    EXPECT_EQ(cachedImageCount(), 0);   // created by the miss, without an entry
    writePng(ns::Bundle::main().resourcePath() + "/absent.png", 2);
    EXPECT_TRUE(QorimageNamed("absent.png"));
    EXPECT_FALSE(QorimageNamed("../outside.png"));

    for (int i = 0; i < 310; ++i) writePng(QorNSExtendedData::unpackedImageFolder() + "/n" + std::to_string(i) + ".png", 1);
    for (int i = 0; i < 310; ++i) ASSERT_TRUE(QorimageNamed("n" + std::to_string(i) + ".png"));
    // 310 names plus absent.png, found on its second try, make 311. Neither miss left an entry,
    // and no earlier picture was dropped to make room.
    EXPECT_EQ(cachedImageCount(), 311);
}

}  // namespace
