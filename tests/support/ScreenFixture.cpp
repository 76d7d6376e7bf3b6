/*
 * Builds the state a screen test runs on, tears it down again, and lays captioned views out on a
 * sheet for snapshots. Pictures pass through two caches that live as long as the process: the
 * manifest is parsed once and its pictures are drawn to PNG bytes once, so each test only writes
 * those bytes to the folder. The hub has to exist before the two doubles, because both hook into
 * it.
 */
#include "tests/support/ScreenFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "app/ManifestPictures.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace screentest {

namespace {

const std::string kResources = std::string(QOR_SOURCE_DIR) + "/resources";

// An unreadable manifest fails the test that asks first; later tests in the process get the same
// list with no new failure.
const std::vector<pictures::Picture>& shipped() {
    static const std::vector<pictures::Picture> list = [] {
        std::vector<pictures::Picture> out;
        if (!pictures::readManifest(kResources + "/images/manifest.tsv", out)) ADD_FAILURE() << "no picture manifest";
        return out;
    }();
    return list;
}

std::string folder() {
    const std::string path = QorNSExtendedData::unpackedImageFolder();
    std::filesystem::create_directories(path);
    return path;
}

void save(const cg::Image& image, const std::string& name) {
    if (!image.savePNG(folder() + "/" + name)) ADD_FAILURE() << "cannot write picture " << name;
}

// The shipped pictures as PNG bytes, drawn once per test process (drawing the launch pictures
// under the sanitizers takes seconds).
const std::vector<std::pair<std::string, std::string>>& shippedBytes() {
    static const std::vector<std::pair<std::string, std::string>> bytes = [] {
        std::vector<std::pair<std::string, std::string>> out;
        // The process id keeps test processes that run side by side from writing over each other's
        // scratch file.
        const std::string scratch = ::testing::TempDir() + "/screentest_picture_" + std::to_string(::getpid()) + ".png";
        for (const auto& p : shipped()) {
            pictures::draw(p).savePNG(scratch);
            out.emplace_back(p.name, ns::readFile(scratch).value_or(""));
        }
        std::filesystem::remove(scratch);
        return out;
    }();
    return bytes;
}

}  // namespace

// Also false when the colour file itself does not load; `client` is then left untouched.
bool useColorSet(ClientInfo& client, const std::string& style) {
    auto doc = ns::XMLDocument::load(kResources + "/bundle/colorset.xml");
    if (!doc) return false;
    return model::applyColorStyle(client.colorcfg, *doc, style, ns::Environment::current().systemVersionNumber());
}

void installImage(const std::string& name, int width, int height, uint32_t argb) {
    // One missing side is enough to select the shipped picture: installImage("Selected.png", 20)
    // has height 0, so both the 20 and `argb` are ignored.
    if (width <= 0 || height <= 0) {
        for (const auto& p : shipped())
            if (p.name == name) return save(pictures::draw(p), name);
        ADD_FAILURE() << name << " is not a shipped picture; give its size";
        return;
    }
    save(cg::Image(width, height, std::vector<uint32_t>(size_t(width) * height, argb)), name);
}

void installShippedImages() {
    const std::string path = folder();
    for (const auto& [name, bytes] : shippedBytes())
        if (!(std::ofstream(path + "/" + name, std::ios::binary) << bytes)) ADD_FAILURE() << "cannot write picture " << name;
}

void ScreenFixture::SetUp() {
    UiFixture::SetUp();
    // The shipped settings (the trade key text) and colour file.
    ns::Bundle::main().setResourcePath(kResources);
    QorNSExtendedData::ReleaseDict();
    // The hub gets a trade link here because TradeLinkDouble fails the test without one and
    // delivers its answers through that link's receivers.
    hub = EGetData::initWithComm(nullptr, RIvoduComm::make());
    hub->setNetStat(1);
    hub->clientinfos = std::make_shared<ClientInfo>();
    // A failure here leaves SetUp with `quotes` and `trades` still null; TearDown still runs, and
    // resetting them is then harmless.
    ASSERT_TRUE(useColorSet(*hub->clientinfos));
    quotes = std::make_unique<QuoteHubDouble>(hub);
    trades = std::make_unique<TradeLinkDouble>(hub);
    installShippedImages();
}

void ScreenFixture::TearDown() {
    // Answers still queued run first, while the hub and its link exist; then the doubles unhook
    // themselves before the fixture lets go of the hub.
    loop.runUntilIdle();
    quotes.reset();
    trades.reset();
    hub.reset();
    QorNSExtendedData::ReleaseDict();
    UiFixture::TearDown();
}

// ---- sheet ----

namespace {
// Must equal the 16 that x_ and y_ start from in the header: add() takes x_ > kMargin to mean that
// the row already holds a view.
constexpr double kMargin = 16;
constexpr double kCaption = 34;
}  // namespace

SnapshotSheet::SnapshotSheet(double width) : page_(ui::make<ui::View>(cg::Rect(0, 0, width, kMargin))), width_(width) {
    page_->setBackgroundColor(ui::Color::white());
}

void SnapshotSheet::newRow() {
    if (rowHeight_ <= 0) return;
    y_ += rowHeight_ + kCaption + kMargin;
    x_ = kMargin;
    rowHeight_ = 0;
}

void SnapshotSheet::add(const std::string& caption, const std::shared_ptr<ui::View>& view) {
    const cg::Size size = view->frame().size;
    // The minimum of 150 leaves room for the caption. On the default 1024 page, views 29 wide
    // start at 16, 182, 348, 514, 680 and 846; a seventh at 1012 would end past 1008, so it starts
    // a new row.
    const double cell = std::max(size.width, 150.0);
    if (x_ > kMargin && x_ + cell > width_ - kMargin) newRow();
    view->setFrame(cg::Rect(x_, y_, size.width, size.height));
    page_->addSubview(view);
    auto label = ui::make<ui::Label>(cg::Rect(x_, y_ + size.height + 4, cell, kCaption - 6));
    label->setText(caption);
    label->setFont(ui::Font::systemFont(12));
    label->setNumberOfLines(2);
    label->setTextColor(ui::Color::darkGray());
    page_->addSubview(label);
    x_ += cell + kMargin;
    rowHeight_ = std::max(rowHeight_, size.height);
    cg::Rect f = page_->frame();
    // The page only grows. A first view 100 high gives 16 + 100 + 34 + 16 = 166.
    f.size.height = std::max(f.size.height, y_ + rowHeight_ + kCaption + kMargin);
    page_->setFrame(f);
}

std::string SnapshotSheet::write(ui::Window& window, const std::string& name) {
    window.addSubview(page_);
    ns::test::LoopDriver().runUntilIdle();
    const std::string path = ui::test::snapshot(*page_, name);
    page_->removeFromSuperview();
    return path;
}

}  // namespace screentest
