// Pictures kept decoded between runs: a later open reads the pixels back; an entry that no longer
// belongs to its PNG, or that was damaged, is ignored and the PNG decoded as before.
#include "platform/graphics/DecodedPictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/graphics/Image.h"
#include "qor_test_scratch.h"

namespace cg {
namespace {

namespace fs = std::filesystem;

// Each test starts from an empty scratch folder. The "kept" folder below it is only named, not
// created, so the mode checked later is the one the code under test gave it.
class DecodedPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qorTestScratch("decoded-pictures");
        fs::remove_all(dir);
        fs::create_directories(dir);
        decoded::setFolder(dir + "/kept");
    }
    // The folder is set for the whole process and outlives the fixture, so it is cleared here;
    // with an empty name nothing is read back.
    void TearDown() override { decoded::setFolder(""); }

    // A picture whose pixels differ everywhere, saved as a PNG.
    std::string savePicture(const std::string& name, uint32_t seed) {
        std::vector<uint32_t> px;
        // The multiplier is odd, so its products stay distinct in the low 24 bits for all 1200
        // values of i, and wrapping in 32 bits does no harm. The seed shifts them: i = 0 with seed
        // 1 gives 0xff000001. Full alpha keeps the colours exact through the PNG.
        for (uint32_t i = 0; i < 40 * 30; ++i) px.push_back(0xff000000u | ((i * 2654435761u + seed) & 0xffffffu));
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(Image(40, 30, px).savePNG(path));
        return path;
    }
    static std::vector<uint32_t> pixelsOf(const std::string& path) {
        // Opening also leaves an entry behind, which the tests rely on. A failed open gives an
        // empty vector, and the fixed count suits only pictures from savePicture.
        const std::optional<Image> image = Image::openPNG(path);
        if (!image) return {};
        return std::vector<uint32_t>(image->pixels(), image->pixels() + 40 * 30);
    }

    std::string dir;
};

TEST_F(DecodedPicturesTest, ALaterOpenReadsThePixelsBackOwnerOnly) {
    const std::string png = savePicture("a.png", 1);
    const std::vector<uint32_t> first = pixelsOf(png);
    ASSERT_EQ(first.size(), 40u * 30);
    const std::string entry = decoded::entryPath(png);
    ASSERT_TRUE(fs::is_regular_file(entry));
    struct stat st{};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir + "/kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Equal pixels from an open would not show where they came from, so the entry is first read by
    // itself; nullopt would differ from every vector.
    EXPECT_EQ(decoded::read(png, 40, 30), first);
    EXPECT_EQ(pixelsOf(png), first);
    // Nothing is kept without a folder.
    decoded::setFolder("");
    EXPECT_EQ(decoded::read(png, 40, 30), std::nullopt);
}

TEST_F(DecodedPicturesTest, AnEntryThatIsNotItsPNGsAsItIsNowIsIgnoredAndWrittenAgain) {
    struct Case {
        const char* what;
        std::function<void(const std::string& png, const std::string& entry)> change;
    };
    const Case cases[] = {
        {"the PNG replaced by another picture",
         [&](const std::string& png, const std::string&) {
             // The pause gives the new file a later modification time even where file times are
             // coarse. Both pictures are 40 x 30, so their size cannot tell them apart.
             std::this_thread::sleep_for(std::chrono::milliseconds(10));
             const std::string other = savePicture("other.png", 99);
             fs::rename(other, png);
         }},
        {"a pixel changed", [](const std::string&, const std::string& entry) {
             std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
             // One byte is overwritten in place, so the file keeps its length and only its content
             // can give the change away.
             f.seekp(-5, std::ios::end);
             f.put('\x5a');
         }},
        {"cut short", [](const std::string&, const std::string& entry) {
             fs::resize_file(entry, fs::file_size(entry) - 4);
         }},
        {"grown", [](const std::string&, const std::string& entry) {
             std::ofstream(entry, std::ios::app | std::ios::binary) << "more";
         }},
        {"a size that claims more pixels", [](const std::string&, const std::string& entry) {
             std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             const uint32_t huge = 0x7fffffff;
             f.write(reinterpret_cast<const char*>(&huge), 4);
         }},
        {"another PNG's entry", [&](const std::string&, const std::string& entry) {
             const std::string b = savePicture("b.png", 7);
             // Opening b.png makes an entry that is whole and of the right size; once copied, only
             // its tie to the PNG is wrong.
             pixelsOf(b);
             fs::copy_file(decoded::entryPath(b), entry, fs::copy_options::overwrite_existing);
         }},
        {"a link in its place", [&](const std::string&, const std::string& entry) {
             // Nothing creates "elsewhere", so the link points to a missing file.
             fs::remove(entry);
             fs::create_symlink(dir + "/elsewhere", entry);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string png = savePicture("p" + std::to_string(n++) + ".png", 3);
        pixelsOf(png);
        const std::string entry = decoded::entryPath(png);
        ASSERT_TRUE(fs::is_regular_file(entry)) << c.what;
        c.change(png, entry);
        // The truth is taken after the change, because the first case alters the PNG itself. This
        // load must not write an entry, or the read below would find one.
        const std::optional<Image> fresh = Image::loadPNG(png);
        ASSERT_TRUE(fresh) << c.what;
        const std::vector<uint32_t> truth(fresh->pixels(), fresh->pixels() + 40 * 30);
        // This has to come before pixelsOf, which writes the entry again.
        EXPECT_EQ(decoded::read(png, 40, 30), std::nullopt) << c.what;
        EXPECT_EQ(pixelsOf(png), truth) << c.what;
        // Decoded again, the entry is its PNG's once more.
        EXPECT_EQ(decoded::read(png, 40, 30), truth) << c.what;
    }
}

}  // namespace
}  // namespace cg
