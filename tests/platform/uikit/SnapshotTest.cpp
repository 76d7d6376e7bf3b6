#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ContentRaster.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/TableView.h"

namespace ui {
namespace {

// A chart-like drawing: grid, dashed reference line and a price line.
class MiniChart : public View {
public:
    using View::View;
    void drawRect(const cg::Rect& r) override {
        cg::Context* ctx = currentContext();
        ctx->setStrokeColor({0.4, 0.4, 0.4, 1});
        ctx->setShouldAntialias(false);
        for (int i = 1; i < 4; ++i) {
            ctx->moveTo(0, r.height() * i / 4);
            ctx->addLineTo(r.width(), r.height() * i / 4);
        }
        ctx->strokePath();
        const double dash[] = {2, 2};
        ctx->setLineDash(0, dash, 2);
        ctx->setStrokeColor({1, 1, 0, 1});
        ctx->moveTo(0, r.height() / 2);
        ctx->addLineTo(r.width(), r.height() / 2);
        ctx->strokePath();
        ctx->setLineDash(0, nullptr, 0);
        ctx->setShouldAntialias(true);
        ctx->setStrokeColor({1, 0.2, 0.2, 1});
        ctx->setLineWidth(1.2);
        for (int i = 0; i <= 40; ++i) {
            const double x = r.width() * i / 40, y = r.height() * (0.5 + 0.35 * ((i * 7919) % 13 - 6) / 6.0);
            if (i == 0) ctx->moveTo(x, y); else ctx->addLineTo(x, y);
        }
        ctx->strokePath();
    }
};

// A square at a place the test sets, as a chart's candles move with a scroll.
class MovingSquare : public View {
public:
    using View::View;
    double x = 0;
    void drawRect(const cg::Rect&) override {
        currentContext()->setFillColor({0.9, 0.3, 0.1, 0.8});
        currentContext()->fillRect(cg::Rect(x, 10.5, 30, 30));
    }
};

// A small quote list.
class Quotes : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRows(TableView&, int) override { return 6; }
    std::optional<std::string> titleForHeader(TableView&, int) override { return "自选股"; }
    TableViewCellRef cellForRow(TableView&, const IndexPath& p) override {
        static const char* names[] = {"万科A", "贵州茅台", "中国石油", "工商银行", "比亚迪", "宁德时代"};
        auto c = make<TableViewCell>(TableViewCell::Style::Value1, "q");
        c->textLabel()->setText(names[p.row]);
        c->detailTextLabel()->setText(p.row % 2 ? "-0.52%" : "+1.37%");
        c->detailTextLabel()->setTextColor(p.row % 2 ? Color(0, 0.6, 0) : Color::red());
        c->accessoryType = 1;
        return c;
    }
};

class SnapshotTest : public test::UiFixture {
protected:
    // A sample screen: Chinese labels, a button, a chart, and an alert on top.
    void buildScreen() {
        window->setBackgroundColor(Color(0.08, 0.08, 0.1));
        const char* names[] = {"浦发银行", "平安银行", "招商银行", "中国平安"};
        const char* prices[] = {"10.25", "12.80", "35.61", "48.02"};
        for (int i = 0; i < 4; ++i) {
            auto name = make<Label>(cg::Rect(20, 20 + 40.0 * i, 150, 36));
            name->setText(names[i]);
            name->setTextColor(Color::white());
            name->setFont(Font::systemFont(20));
            window->addSubview(name);
            auto price = make<Label>(cg::Rect(180, 20 + 40.0 * i, 100, 36));
            price->setText(prices[i]);
            price->setTextColor(i % 2 ? Color(0, 192.0 / 255, 0) : Color::red());
            price->setTextAlignment(TextAlignment::Right);
            window->addSubview(price);
        }
        auto button = Button::withType(Button::Type::Custom);
        button->setFrame(cg::Rect(20, 200, 120, 40));
        button->setBackgroundColor(Color(0.2, 0.4, 0.8));
        button->layer().setCornerRadius(6);
        button->setTitle("买入委托");
        window->addSubview(button);
        auto chart = make<MiniChart>(cg::Rect(320, 20, 680, 300));
        chart->setBackgroundColor(Color::black());
        chart->layer().setBorderWidth(1);
        chart->layer().setBorderColor(Color::gray());
        window->addSubview(chart);
        quotes = make<Quotes>();
        auto table = make<TableView>(cg::Rect(20, 340, 400, 300));
        table->dataSource = quotes;
        table->setDelegate(quotes);
        window->addSubview(table);
        auto alert = make<AlertView>("Vesk证券", "连接交易服务器失败,请检查网络环境!", std::weak_ptr<AlertViewDelegate>(), "取消",
                                     std::vector<std::string>{"重试"});
        alert->show();
        loop.runUntilIdle();
    }
    std::shared_ptr<Quotes> quotes;
};

TEST_F(SnapshotTest, SampleScreenIsStableAcrossRuns) {
    usePangoMetrics();
    buildScreen();
    const cg::Image first = renderImage(*window);
    EXPECT_EQ(first.width(), 1024);
    EXPECT_EQ(first.height(), 768);
    const cg::Image second = renderImage(*window);
    EXPECT_EQ(first.differenceTo(second), 0);
    const std::string path = test::snapshot(*window, "uikit_sample_screen");
    const std::optional<cg::Image> back = cg::Image::loadPNG(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->differenceTo(first, 1), 0);
    const std::string golden = std::string(QOR_SOURCE_DIR) + "/tests/platform/uikit/golden/sample_screen.png";
    EXPECT_LT(test::compareSnapshot(first, golden), 0.01) << "compare " << path << " with " << golden;
}

TEST_F(SnapshotTest, HiddenAndTransparentViewsAreNotPainted) {
    auto red = make<View>(cg::Rect(0, 0, 10, 10));
    red->setBackgroundColor(Color::red());
    window->setBackgroundColor(Color::white());
    window->addSubview(red);
    auto at = [&](int x, int y) { return renderImage(*window).pixel(x, y); };
    EXPECT_EQ(at(5, 5), 0xffff0000u);
    red->setHidden(true);
    EXPECT_EQ(at(5, 5), 0xffffffffu);
    red->setHidden(false);
    red->setAlpha(0);
    EXPECT_EQ(at(5, 5), 0xffffffffu);
    red->setAlpha(1);
    // A parent that clips hides what lies outside its bounds.
    auto clip = make<View>(cg::Rect(20, 20, 10, 10));
    clip->setClipsToBounds(true);
    auto child = make<View>(cg::Rect(5, 5, 20, 20));
    child->setBackgroundColor(Color::blue());
    clip->addSubview(child);
    window->addSubview(clip);
    EXPECT_EQ(at(27, 27), 0xff0000ffu);
    EXPECT_EQ(at(35, 35), 0xffffffffu);
    // A view without area paints nothing of its own, but its subviews still paint.
    auto button = Button::withType(Button::Type::Custom);
    button->setFrame(cg::Rect(60, 60, 0, 0));
    button->setTitle("取 消");
    button->setTitleColor(Color::black());
    auto inside = make<View>(cg::Rect(10, 10, 5, 5));
    inside->setBackgroundColor(Color::red());
    button->addSubview(inside);
    window->addSubview(button);
    const cg::Image image = renderImage(*window);
    for (int y = 40; y < 80; ++y)
        for (int x = 30; x < 90; ++x)
            if (x < 70 || x >= 75 || y < 70 || y >= 75) {
                ASSERT_EQ(image.pixel(x, y), 0xffffffffu) << x << "," << y;
            }
    EXPECT_EQ(image.pixel(72, 72), 0xffff0000u);
}

// A frame skips what no clip lets through; what shows must still be painted.
TEST_F(SnapshotTest, AScrolledListPaintsTheRowsInViewAndAParentOutsidePaintsItsSubviews) {
    window->setBackgroundColor(Color::white());
    auto list = make<View>(cg::Rect(0, 0, 40, 40));
    list->setClipsToBounds(true);
    for (int i = 0; i < 100; ++i) {
        auto row = make<View>(cg::Rect(0, i * 10, 40, 10));
        row->setBackgroundColor(i % 2 ? Color::red() : Color::blue());
        list->addSubview(row);
    }
    window->addSubview(list);
    list->setBounds(cg::Rect(0, 505, 40, 40));  // half of row 50, then rows 51 to 54
    cg::Image image = renderImage(*window);
    EXPECT_EQ(image.pixel(5, 2), 0xff0000ffu);
    EXPECT_EQ(image.pixel(5, 7), 0xffff0000u);
    EXPECT_EQ(image.pixel(5, 39), 0xff0000ffu);
    EXPECT_EQ(image.pixel(45, 7), 0xffffffffu);
    // A parent that does not clip and lies wholly outside the picture.
    auto away = make<View>(cg::Rect(-100, -100, 10, 10));
    auto back = make<View>(cg::Rect(150, 150, 10, 10));
    back->setBackgroundColor(Color::red());
    away->addSubview(back);
    window->addSubview(away);
    image = renderImage(*window);
    EXPECT_EQ(image.pixel(55, 55), 0xffff0000u);
    EXPECT_EQ(image.pixel(5, 7), 0xffff0000u);
}

// A running text kept as pixels looks as drawn, wherever it moves to, and is drawn again only when
// it changes or lands on another fraction of a pixel.
TEST_F(SnapshotTest, ARasterizedTextPaintsWhatDrawingItGivesAndIsDrawnOnlyWhenItChanges) {
    usePangoMetrics();
    window->setBackgroundColor(Color(0.1, 0.1, 0.3));
    auto strip = make<View>(cg::Rect(100, 700, 600, 31));
    strip->setClipsToBounds(true);
    // A small picture stretched across the strip, as the ticker's background is.
    std::vector<uint32_t> px;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x) px.push_back(0xff000000u | (20u * y) << 16 | (30u * x) << 8 | 90u);
    auto back = make<ImageView>(Image::fromCGImage(cg::Image(7, 9, px)));
    back->setFrame(cg::Rect(0, 1, 600, 30));
    strip->addSubview(back);
    auto text = make<Label>(cg::Rect(0, 5.5, 5000, 20));
    text->setText(std::string(23, ' ') + "600000 浦发银行 10.03 +0.12" + std::string(23, ' ') +
                  "600519 贵州茅台 1701.00 -3.20" + std::string(23, ' ') + "市场要闻6 上证指数收涨0.31%");
    text->setTextColor(Color(1, 0.75, 0.1));
    text->setFont(Font::systemFont(15));
    strip->addSubview(text);
    window->addSubview(strip);
    loop.runUntilIdle();

    // The drawing with nothing kept, with the text kept, and with the picture kept as well.
    auto kept = [&](double scale) {
        std::vector<cg::Image> images;
        for (int views = 0; views < 3; ++views) {
            text->layer().setShouldRasterize(views >= 1);
            back->layer().setShouldRasterize(views >= 2);
            images.push_back(renderImage(*window, scale));
        }
        return images;
    };
    for (double x : {0.0, -4.0, -37.0, -1020.0, -2500.0, 12.5, -0.25}) {
        text->setFrame(cg::Rect(x, 5.5, 5000, 20));
        back->setFrame(cg::Rect(x > 0 ? x : 0, 1, 600, 30));
        const std::vector<cg::Image> images = kept(x == 12.5 ? 2 : 1);
        EXPECT_EQ(images[1].differenceTo(images[0]), 0) << "text at " << x;
        // A stretched picture kept on its own is rounded once before it is blended rather than in
        // one step with the blend: a channel of some interpolated pixels differs by a level or two.
        EXPECT_EQ(images[2].differenceTo(images[0], 2), 0) << "picture at " << x;
    }
    ASSERT_TRUE(renderImage(*window).savePNG(test::outputFolder() + "/uikit_rasterized_ticker.png"));

    // Steps of whole pixels draw only the tiles that come into the strip, once each.
    text->setFrame(cg::Rect(0, 5.5, 5000, 20));
    renderImage(*window);
    const ContentRaster& raster = *text->layer().raster();
    const int first = raster.tilesDrawn();
    for (int step = 1; step <= 50; ++step) {
        text->setFrame(cg::Rect(-4.0 * step, 5.5, 5000, 20));
        renderImage(*window);
    }
    EXPECT_EQ(raster.tilesDrawn(), first) << "200 pixels stay within the first tiles";
    text->setFrame(cg::Rect(-1100, 5.5, 5000, 20));
    renderImage(*window);
    EXPECT_EQ(raster.tilesDrawn(), first + 1);
    // A new text is drawn again, and shows.
    text->setText("暂时无数据");
    loop.runUntilIdle();
    text->setFrame(cg::Rect(0, 5.5, 5000, 20));
    renderImage(*window);
    EXPECT_EQ(raster.tilesDrawn(), first + 2);
    const std::vector<cg::Image> images = kept(1);
    EXPECT_EQ(images[1].differenceTo(images[0]), 0);

    // A recording still receives the text itself, which screen tests read.
    auto recording = cg::Context::makeRecording(window->bounds().size);
    renderView(*window, *recording);
    const std::vector<std::string> texts = recording->recording()->textStrings();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "暂时无数据"), texts.end());
}

// A kept drawing redrawn in place (a scroll) goes into the memory of the picture it replaces and
// shows nothing of that picture; a picture still held elsewhere is left alone; a redraw that
// paints what is kept draws no tile.
TEST_F(SnapshotTest, ARedrawnRasterReusesItsMemoryAndKeepsNoTraceOfTheOldDrawing) {
    window->setBackgroundColor(Color(0.1, 0.1, 0.3));
    auto square = make<MovingSquare>(cg::Rect(10, 20, 300, 60));
    window->addSubview(square);
    square->layer().setShouldRasterize(true);
    const auto moveTo = [&](double x) {
        square->x = x;
        square->setNeedsDisplay();
        loop.runUntilIdle();
        return renderImage(*window);
    };
    const auto tile = [&] { return square->layer().raster()->keptTile(0); };
    moveTo(0);
    ASSERT_NE(tile(), nullptr);
    const uint32_t* memory = tile()->pixels();
    const int drawn = square->layer().raster()->tilesDrawn();
    moveTo(0);
    EXPECT_EQ(square->layer().raster()->tilesDrawn(), drawn) << "the same drawing again keeps its tile";
    const cg::Image right = moveTo(200);
    EXPECT_EQ(square->layer().raster()->tilesDrawn(), drawn + 1);
    EXPECT_EQ(tile()->pixels(), memory) << "redrawn into the memory it replaced";

    const cg::Image held = *tile();
    const cg::Image left = moveTo(0);
    EXPECT_NE(tile()->pixels(), held.pixels());
    EXPECT_EQ(held.pixel(215, 25) >> 24, 204u) << "the held picture still shows the square where it was";
    EXPECT_EQ(held.pixel(15, 25), 0u);

    // Each kept frame as the view drawn without kept pixels.
    square->layer().setShouldRasterize(false);
    EXPECT_EQ(left.differenceTo(renderImage(*window)), 0);
    EXPECT_EQ(right.differenceTo(moveTo(200)), 0);
}

}  // namespace
}  // namespace ui
