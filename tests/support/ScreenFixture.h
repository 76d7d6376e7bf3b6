#pragma once
// The fixture of every screen test: the UI harness (a key window on the emulated device, virtual
// time, FixedMetrics) plus a request hub whose two doors are taken by the quote and trade doubles,
// a session state holding the shipped colour set, and the pictures the widgets load by name.
//
//   class LoginViewTest : public screentest::ScreenFixture {};
//   TEST_F(LoginViewTest, ...) {
//       auto v = ui::make<SomeView>(cg::Rect(0, 0, 400, 300), hub);
//       window->addSubview(v);
//       loop.runUntilIdle();
//       ...quotes / trades / ui::test::tap / ui::test::type ...
//   }
//
// docs/screens.md walks through a whole test.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/AlertView.h"
#include "tests/support/QuoteHubDouble.h"
#include "tests/support/TradeLinkDouble.h"

namespace screentest {

// Loads a style of the shipped colour file (resources/bundle/colorset.xml) into `client`. False
// when the style is not there.
bool useColorSet(ClientInfo& client, const std::string& style = "whiteblack");

// Writes a picture into the folder where QorimageNamed looks first (the unpacked image bundle).
// With `name` listed in resources/images/manifest.tsv and no size given, it takes the shipped
// picture's size and colour; otherwise a one-colour picture of the size.
void installImage(const std::string& name, int width = 0, int height = 0, uint32_t argb = 0xFFB0B4BC);
// Every picture of the manifest (their sizes drive the widgets' layout).
void installShippedImages();

class ScreenFixture : public ui::test::UiFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Drops the hub's session state: every read then gives zero, nil or NO.
    void withoutSession() { hub->clientinfos.reset(); }
    // What the alert on top says ("" when none is shown).
    static std::string alertText() {
        auto a = ui::test::topAlert();
        return a ? a->message() : std::string();
    }

    std::shared_ptr<EGetData> hub;
    std::unique_ptr<QuoteHubDouble> quotes;
    std::unique_ptr<TradeLinkDouble> trades;
};

// A sheet of captioned views for looking at a widget in its states: views flow left to right in
// rows on a white page; write() draws the page to "<name>.png" with the pinned CJK font.
class SnapshotSheet {
public:
    explicit SnapshotSheet(double width = 1024);
    // Places `view` (its frame's size is kept) in the next cell with `caption` under it.
    void add(const std::string& caption, const std::shared_ptr<ui::View>& view);
    // Starts a new row.
    void newRow();
    const std::shared_ptr<ui::View>& page() const { return page_; }
    // Adds the page to `window`, runs layout and drawing, writes the PNG and returns its path.
    std::string write(ui::Window& window, const std::string& name);

private:
    std::shared_ptr<ui::View> page_;
    double width_;
    double x_ = 16, y_ = 16, rowHeight_ = 0;
};

}  // namespace screentest
