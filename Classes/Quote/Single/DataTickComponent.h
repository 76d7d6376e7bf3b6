#pragma once
// The tick list of the single-stock screen: one row per trade tick (time, price, volume, buy/sell
// or futures open/close mark), fed whole by the screen on every answer with ticks and kept
// scrolled to the last tick. A double tap asks the host for the full tick list. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/TableView.h"

// The tick list's host.
class TickDelegate {
public:
    virtual ~TickDelegate() = default;
    virtual void showFullTick() = 0;
    virtual bool GetPaomaShowflag2() = 0;
    virtual int32_t GetScreenType2() = 0;
};

class DataTickComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The colour of a large trade (500 hands or more).
    static constexpr ui::Color kLargeTrade{192.0 / 255, 0, 192.0 / 255, 1};
    static constexpr double kDoubleTapSeconds = 0.5;

    // initWithFrame:theData:
    static std::shared_ptr<DataTickComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataTickComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataTickComponent"; }

    void setFrame(const cg::Rect& frame) override;
    void showTable(std::vector<TickInfo> ticks);
    void refreshpage1();
    static std::string getTimeFromMinute(int32_t minute);
    void configureCell(ui::TableViewCell& cell, const TickInfo& tick);
    void singleTap();
    void doubleTap();
    void drawRect(const cg::Rect& rect) override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

    std::shared_ptr<ui::TableView> myTableView;
    std::vector<TickInfo> m_tickData;
    bool zsFlag = false, showFlag = false;
    int32_t dataPre = 0, setcode = 0, tapCount = 0;
    float closep = 0;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::weak_ptr<TickDelegate> myDelegate;

private:
    void build(std::weak_ptr<EGetData> hub);
    std::weak_ptr<EGetData> eGetData;
    float nscreenwidth = 0, nscreenheight = 0;
};
