#pragma once
// DataZstComponent: the minute chart of one security's trading day. The data side
// (DataZstData.cpp) takes a day of points with its quote, merges each live quote into the last
// slot or a new one, repairs missing values, computes the price, volume and open-interest scales
// and writes the axis and value texts; the view side (DataZstComponent.cpp) lays out its panes and
// labels, draws the lines, bars and the market's time lines and time axis, and answers touches
// (cross-hair, info-mine marker, swipes to another day, double tap). Main thread only.

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class CrossView;

// The host told when the user taps the info-mine marker.
class MineDelegate {
public:
    virtual ~MineDelegate() = default;
    virtual void showMineInfo() = 0;
};

class DataZstComponent : public ui::View {
public:
    // Industry number i + 1 (the snapshot's J_hy) is entry i.
    static const std::array<const char*, 52> kIndustries;
    // Time-axis label tags 100..107.
    static constexpr int kTimeTag = 100;

    DataZstComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float titleHeight, float titleFont,
                     float btnFont);
    // initWithFrame:theData:titleHeight:titleFont:btnFont:
    static std::shared_ptr<DataZstComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub,
                                                  float titleHeight = 25, float titleFont = 15, float btnFont = 13);
    std::string className() const override { return "DataZstComponent"; }

    // ==== data (DataZstData.cpp) ====
    void showMinute(const std::vector<Minute_Unit>& points, const SinHqInfo& quote);
    bool refreshMinute(const SinHqInfo& quote, int nowHour, int nowMinute);
    void calIt();
    // The value labels of point `index` (the last point, or the one under the cross-hair).
    void showzstDetail(int index);
    void showCrossInfo(float x);
    static std::string getTimeFromMinute(int minute);

    // ==== view (DataZstComponent.cpp) ====
    void setFrame(const cg::Rect& frame) override;
    void drawRect(const cg::Rect& rect) override;
    void paint(cg::Context& ctx);
    void setTimeAxiesLabel();
    void AutoProcessTitle();
    float getYFromValue(float value, int kind) const;   // kind 1 price, 0 volume
    float getCCLYFromValue(float value) const;
    float xOfPoint(int i, bool bar) const;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    // ==== data ====
    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<SinHqInfo> currInfo;
    std::vector<Minute_Unit> m_MinuteData;
    std::vector<std::string> hyTitleArray;
    bool dataFlag = false;
    float m_dMaxPrice = 0, m_dMinPrice = 0, m_dPriceStep = 0;
    int m_dMaxVol = 0, m_dMaxCCL = 0, m_dMinCCL = 0;
    bool haveMineFlag = false;
    std::weak_ptr<MineDelegate> mineDelegate;
    std::mutex dataCondition;
    std::shared_ptr<CrossView> zstCross;

    // ==== view ====
    int viewWidth = 0, viewHeight = 0;
    float titleHeight, dateHeight = 17, titleFont, btnFont;
    float perSecHeight = 0, perSecWidth = 0, mySecWidth = 0;
    int nlastsecwidth = -1;
    bool moveFlag = false;
    float m_nStartPosX = 0;
    bool slideFlag = false;
    std::weak_ptr<tradeSlideDelegate> myslideDelegate;
    std::weak_ptr<gpDetailDelegate> detailDelegate;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::shared_ptr<ui::Label> aMaxP, aHMidP, aBaseP, aLMidP, aMinP, aMaxV, aMidV, aMinV;
    std::shared_ptr<ui::Label> lTime, lNow, lAve, lZaf, lVol, CCLLabel, CCLValue, hyTitle, hyValue;
    std::shared_ptr<ui::Label> tTime, tNow, tAve, tZaf, tVol;   // the titles, tags 9, 11, 5, 6, 1
    std::array<std::shared_ptr<ui::Label>, 8> timeLabels;

private:
    void setup();
    void layoutLabel();
    void placeAxisLabels();
    void computeGeometry();
    int marketClass() const;
    int minutesPerDay() const;
    std::vector<int> sessions() const;
    void drawTimeLines(cg::Context& ctx);
    void valueLabels(const Minute_Unit& p, bool crossInfo);
    std::string pzdm() const;
};
