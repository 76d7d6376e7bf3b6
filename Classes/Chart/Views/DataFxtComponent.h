#pragma once
// DataFxtComponent: the K-line chart. It keeps the bars of one security for one period and price
// adjustment, the window of bars on screen and the pane scales (DataFxtComponentData.cpp), lays out
// and paints its panes, grid, axis texts and price marks (DataFxtComponent.cpp), fills the caption
// of the bar under the cursor (DataFxtCaption.cpp) and answers touches, pickers and the settings
// panel (DataFxtTouches.cpp). The candles, volume bars and indicator lines are painted by the
// overlay DataFxtDrawView from this object's fields; the indicator rows come from DataFxtCalc.
//
// Hosts (the single-stock screen, the quote detail panel) feed it with showAnalyse (a fresh page
// and the quote), updateKLine (older bars) and refreshAnalyse (a live quote), and answer its
// DataFXTDelegate requests for a reload or for older bars. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chart/DataFxtCalc.h"
#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/View.h"

class CrossView;
class DataFxtDrawView;
class DataZbSettingView;
class ShowHisZstViewController;

// The chart's host.
class DataFXTDelegate {
public:
    virtual ~DataFXTDelegate() = default;
    // The period or the adjustment changed; m_ReadNum is 0: load the newest page again.
    virtual void changeFXTPara() = 0;
    // Load the next older page (start m_ReadNum, count m_PerReadNum) and hand it to updateKLine.
    virtual void getMoreFXTData() = 0;
    // Optional: a double tap in the axis strip.
    virtual bool respondsToTurnToZst() const { return false; }
    virtual void turnToZst() {}
    virtual void turnToFxt() {}
};

// The settings panel's answer.
class DataZbSettingDelegate {
public:
    virtual ~DataZbSettingDelegate() = default;
    virtual void DataZbSetting(DataZbSettingView& view, int16_t type, const std::array<int, 4>& params) = 0;
};

// One unit of a live quote converted into a bar's units (market table of the data window).
struct KLineUnits {
    float amount;
    int32_t volumn;
};

class DataFxtComponent : public ui::View, public DataFxtCalc, public actionDelegate1, public tradeSlideDelegate,
                         public DataZbSettingDelegate {
public:
    static constexpr int kPeriodCount = 7;
    static constexpr const char* kPeriods[kPeriodCount] = {"5分钟", "15分钟", "30分钟", "60分钟",
                                                           "日线",  "周线",   "月线"};
    static constexpr const char* kAdjustments[3] = {"不复权", "前复权", "后复权"};
    static constexpr int kDrawNums[4] = {5, 15, 50, 60};
    static constexpr const char* kBackwardAlert =
        "注意：当前操作将进行后复权（不推荐后复权，推荐使用前复权）。后复权时，最后的分析数据不进行盘中动态维护";

    // initWithFrame:theData:titleHeight:dateHeight:btnHeight:titleFont:btnFont:zbFlag:. Call
    // setup() right after make (the subviews need the shared self).
    DataFxtComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float titleHeight, float dateHeight,
                     float btnHeight, float titleFont, float btnFont, bool zbFlag);
    static std::shared_ptr<DataFxtComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub,
                                                  float titleHeight = 20, float dateHeight = 17,
                                                  float btnHeight = 30, float titleFont = 14, float btnFont = 14,
                                                  bool zbFlag = true);
    ~DataFxtComponent() override;
    std::string className() const override { return "DataFxtComponent"; }

    // ==== data window (DataFxtComponentData.cpp) ====
    void showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& quote);
    void updateKLine(const std::vector<Analyse_Unit>& bars);
    bool refreshAnalyse(const SinHqInfo& quote, int nowDate, int nowHour, int nowMinute);
    void prepareData();
    void calData();
    void calDataEx();
    void calMA();
    void calVol();
    void calIt();
    int getTodayCursor(int date, int time) const;
    // The market table: a quote's cumulative day amount and volume in this chart's bar units.
    KLineUnits unitsOf(const SinHqInfo& quote, bool minuteBar, float amount, float volume) const;

    // ==== layout and painting (DataFxtComponent.cpp) ====
    void setShowStyle(int style);
    void hidegnbut();
    void setFrame(const cg::Rect& frame) override;
    void drawRect(const cg::Rect& rect) override;
    // drawRect's pass into `ctx` (frames, grid, then with data the computations and labels).
    void drawPass(cg::Context& ctx);
    void DrawRect(const cg::Rect& rect, cg::Context& ctx) const;
    void drawAxis();
    // The volume pane's scale: the divisor of its figures and the axis's mark for it ("" for 1),
    // both from the pane's own largest volume. The axis and the caption read it alike.
    struct VolumeScale {
        float unit;
        const char* mark;
    };
    VolumeScale volumeScale() const;
    void drawMaxMinPrice();
    float getYPos(float value, int section) const;
    // The period of price average k (0..2): nParam1..3 of the type-22 record, 0 without one.
    int maParam(int k) const;

    // ==== caption (DataFxtCaption.cpp) ====
    void drawCaption();

    // ==== interaction (DataFxtTouches.cpp) ====
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    static double distanceBetweenTwoPoints(cg::Point a, cg::Point b);
    void singleTap();
    void changeZb(int n);
    void periodClickAction();
    void zbClickAction();
    void fqClickAction();
    void hisClickAction();
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}
    int numberOfComponents(ui::PickerView&) override { return 1; }
    int numberOfRows(ui::PickerView& picker, int component) override;
    std::string titleForRow(ui::PickerView& picker, int row, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    void dealTheDirection(int direction) override;
    void DataZbSetting(DataZbSettingView& view, int16_t type, const std::array<int, 4>& params) override;
    void openSettings(int16_t type);

    // ==== state of the data window ====
    int m_PerReadNum = 120;
    int drawIndex = 2;
    int cursor = 0;
    float drawWidth = 0;
    float dPer = 0, m_dWidth = 0, m_dDistance = 0;
    int m_MaxIndex = 0, m_MinIndex = 0;
    int m_MaxVol = 0;
    float m_PricePerUnit = 0;
    float m_fPerUnitHeight = 0;
    int periodIndex = 4;
    int fqFlag = 0;
    std::shared_ptr<SinHqInfo> currInfo;
    float oriAmount = 0, oriVol = 0;
    int theOffset = 0;
    bool dataFlag = false;
    int16_t m_nZoomfreshConunt = 0;
    bool m_bhidegnflag = false;

    // ==== layout ====
    float titleHeight, dateHeight, btnHeight, titleFont, btnFont;
    bool zbFlag;
    bool m_bdrawrightflag = false;
    int m_nShowStyle = 0;
    float viewWidth = 0, viewHeight = 0, perSecHeight = 0;
    cg::Rect kLineRect, volRect, zbRect, InfoRect;
    std::weak_ptr<EGetData> eGetData;

    std::shared_ptr<DataFxtDrawView> drawView;
    std::shared_ptr<CrossView> fxtCross;
    std::shared_ptr<DataZbSettingView> dataZbView;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::shared_ptr<ShowHisZstViewController> showHisZst;
    std::shared_ptr<ui::PopoverController> listPopover;
    std::shared_ptr<ui::Button> periodButton, zbButton, hisDetailButton, fqButton;
    std::shared_ptr<ui::Label> preMa5, pMA5, pMA10, pMA20, minDate, maxDate, lDate, lZaf, maxMark, minMark;
    std::shared_ptr<ui::ImageView> dateBox;   // tag 22
    std::vector<std::shared_ptr<ui::Label>> titleArray;   // "开", " 高", " 低", " 收"
    std::shared_ptr<ui::Label> lOpen, lHigh, lLow, lClose;
    std::vector<std::shared_ptr<ui::Label>> axisArray;    // 0-4 price, 5-6 volume, 7 unit, 8-10 indicator
    std::shared_ptr<ui::Label> vol1, vol2, vol3, vol4, prezb, zb1, zb2, zb3, zb4;

    // ==== gestures ====
    bool moveFlag = false, freshFlag = false, changeZbFlag = false, aniFlag = false;
    float originalDistance = 0;
    cg::AffineTransform originalTransform;
    int isZoom = 0;
    int m_nStartPosY = 0, m_nStartPosX = 0, m_nDirection = 0, m_nOffset = 0, m_nLeftPos = 0, m_originPos = 0;
    int nIndeZb = 0, nSelectIndex = 0, pickIndex = 0;
    std::weak_ptr<DataFXTDelegate> myDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    std::weak_ptr<gpDetailDelegate> detailDelegate;

protected:
    // The settings record of a type from the client state (the hub's list, else zbxxs).
    std::shared_ptr<Zbxxmx> zbSettings(int16_t type) const override;

private:
    void setup();
    void layoutLabel();
    void computeGeometry();
    void mergeMinuteBar(const SinHqInfo& quote, int nowDate, int nowHour, int nowMinute, int period);
    int barColumn(float x) const;
    void hideCross();
    void showHisDay();
    void placeTitleRow(const std::vector<ui::Label*>& row, float x0, bool firstTouches);
    void fitToRoom(ui::Label& label, float x);
    cg::Color kColor(float value, float reference) const;
    std::shared_ptr<DataFxtComponent> self();
};
