// Where a frame may copy the pixels of a strip after the running text in it moved: the rules that
// keep the copy exact (what lies below is one colour along each row, nothing lies above).
#include "platform/uikit/MoveCopy.h"

#include <gtest/gtest.h>

#include "platform/testkit/UiHarness.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Snapshot.h"

namespace ui {
namespace {

class MoveCopyTest : public test::UiFixture {};

// A 52 x 31 picture: each row one colour (a gradient down), or colours that change along the rows.
ImageRef picture(bool rowsOneColour) {
    std::vector<uint32_t> px;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 52; ++x)
            px.push_back(0xff000000u | (7u * y) << 16 | (rowsOneColour ? 0u : 4u * x) << 8 | 40u);
    return Image::fromCGImage(cg::Image(52, 31, px));
}

struct Ticker {
    std::shared_ptr<View> strip;
    std::shared_ptr<ImageView> back, cover;
    std::shared_ptr<Label> text;
};

// The news ticker's make-up: a clipping strip with a plain background, a stretched picture, the
// running text, and a cover at the left end over the text; the two pictures and the text kept as
// pixels.
Ticker ticker(Window& window, bool rowsOneColour) {
    Ticker t;
    t.strip = make<View>(cg::Rect(0, 700, 1024, 31));
    t.strip->setClipsToBounds(true);
    t.strip->setBackgroundColor(Color(0.1, 0.1, 0.3));
    t.back = make<ImageView>(cg::Rect(0, 1, 1024, 30));
    t.back->setImage(picture(rowsOneColour));
    t.text = make<Label>(cg::Rect(40, 6, 3000, 20));
    t.text->setText("600000 浦发银行 10.03 +0.12    600519 贵州茅台 1701.00 -3.20");
    t.cover = make<ImageView>(cg::Rect(0, 1, 52, 30));
    t.cover->setImage(picture(true));
    for (const ViewRef& v : std::initializer_list<ViewRef>{t.back, t.text, t.cover}) {
        v->layer().setShouldRasterize(true);
        t.strip->addSubview(v);
    }
    window.addSubview(t.strip);
    return t;
}

TEST_F(MoveCopyTest, TheCopiedPartLeavesOutWhatLiesAboveAndNeedsRowsOfOneColourBelow) {
    const cg::Rect area(0, 706, 1024, 20);
    struct Case {
        const char* what;
        bool rowsOneColour;
        std::function<void(Window&, Ticker&)> change;
        std::optional<cg::Rect> copyable;
    };
    const Case cases[] = {
        {"the ticker: all but the cover's columns and the picture's faded end", true, nullptr,
         cg::Rect(52, 706, 962, 20)},
        {"a badge over the middle keeps the wider side", true,
         [](Window&, Ticker& t) {
             auto badge = make<View>(cg::Rect(600, 2, 30, 20));
             badge->setBackgroundColor(Color::white());
             t.strip->addSubview(badge);
         },
         cg::Rect(52, 706, 548, 20)},
        {"a picture whose rows change colour", false, nullptr, std::nullopt},
        {"a picture that ends inside the strip keeps the copy to it", true,
         [](Window&, Ticker& t) { t.back->setFrame(cg::Rect(0, 1, 700, 30)); }, cg::Rect(52, 706, 641, 20)},
        {"a plain view below over a few columns leaves the wider side", true,
         [](Window&, Ticker& t) {
             auto mark = make<View>(cg::Rect(900, 0, 20, 31));
             mark->setBackgroundColor(Color::white());
             t.strip->insertSubviewAt(mark, 1);
         },
         cg::Rect(52, 706, 848, 20)},
        {"a label below the text", true,
         [](Window&, Ticker& t) {
             auto under = make<Label>(cg::Rect(300, 2, 100, 20));
             under->setText("上证");
             t.strip->insertSubviewAt(under, 1);
         },
         std::nullopt},
        {"a text not kept as pixels", true, [](Window&, Ticker& t) { t.text->layer().setShouldRasterize(false); },
         std::nullopt},
        {"a text with a background of its own", true,
         [](Window&, Ticker& t) { t.text->setBackgroundColor(Color::black()); }, std::nullopt},
        {"an alert over the window", true,
         [](Window&, Ticker&) {
             make<AlertView>("提示", "网络已断开", std::weak_ptr<AlertViewDelegate>(), "确定",
                             std::vector<std::string>{})
                 ->show();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        for (const ViewRef& v : window->subviews()) v->removeFromSuperview();
        while (Application::shared().topAlert()) test::answer(0);
        Ticker t = ticker(*window, c.rowsOneColour);
        if (c.change) c.change(*window, t);
        loop.runUntilIdle();
        renderImage(*window);   // the kept pixels are drawn with the first frame
        EXPECT_EQ(rowsCopyableAfterMove(*window, *t.text, area), c.copyable) << c.what;
    }
}

}  // namespace
}  // namespace ui
