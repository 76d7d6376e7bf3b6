#pragma once
// The full tick-by-tick list of the single-stock screen: one page of the day's ticks at a time in
// three columns (four full-screen), time, price, volume and the buy or sell flag. Vertical swipes
// page through the day, a double tap leaves; while the last page is shown each refresh of the
// host appends the new ticks. It also carries the add and delete buttons of the watch list.
//
// Pages are asked for with request 4608: first page id 13 from 0, previous 15, next 14 from the
// end of the page, last 16 from −1, refresh 14 from the day's last known tick. An answer is taken
// only while the host's quote still belongs to the stock shown.
//
// Main thread only; answers, timers and gestures run on the main loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

// The host (the single-stock screen): its stock, whether an answer still belongs to it, and close.
class DetailTickDelegate {
public:
    virtual ~DetailTickDelegate() = default;
    virtual void dismissFullTick() = 0;
    virtual std::string getgpcode() const { return {}; }
    virtual int32_t getgpsetcode() const { return 0; }
    virtual std::string getgpname() const { return {}; }
    // The host's quote has a previous close above 0.01.
    virtual bool IsCurrinfoclosep() const { return true; }
    // The host's quote has no code.
    virtual bool IsCurrinfogpcodenil() const { return true; }
    // The host's stock is the one of its quote.
    virtual bool IsSameGpcode() const { return true; }
    // Copies index flag, previous close, decimals and market code into the panel.
    virtual void SetTickDetailInfo() {}
};

class DataFulltickComponent : public ui::View {
public:
    enum RequestId : int16_t { FirstPage = 13, NextPage = 14, PreviousPage = 15, LastPage = 16 };
    static constexpr double kRowHeight = 20;
    static constexpr int32_t kQuietBroker = 104;  // pages change without the curl

    // initWithFrame:titleHeight:titleFont:getdata:
    static std::shared_ptr<DataFulltickComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub,
                                                       float titleHeight = 20, float titleFont = 17);
    explicit DataFulltickComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataFulltickComponent"; }
    void setFrame(const cg::Rect& frame) override;
    void drawRect(const cg::Rect& rect) override;

    // Rows per column for a panel height.
    static int32_t rowsFor(double height);
    // The time text of a minute of the day: "09:05", "13:00".
    static std::string getTimeFromMinute(int32_t minute);
    // The volume text of a tick for a market class (100, 101, 102) and whether the stock is an index.
    static std::string volumeText(int32_t volume, int16_t marketClass, bool index);
    int32_t pageSize() const { return (bfullscreen ? 4 : 3) * pageTickNum; }

    // ---- pages ----
    void firstpage();
    void previouspage();
    void nextpage();
    void endpage();
    void refreshPage();
    void dealTheFirstTickData(const ns::Value& answer);
    void dealThePreviousTickData(const ns::Value& answer);
    void dealTheNextTickData(const ns::Value& answer);
    void dealTheEndTickData(const ns::Value& answer);
    void dealTheRefreshData(const ns::Value& answer);
    void setBfullscreen(bool on) { bfullscreen = on; }
    bool IsCanQueryOther() const { return !m_bbusy; }
    void startanimate();
    void stopanimate();
    void releasetickdata() { m_tickData.clear(); }
    // The shown ticks (those after the hidden entries in front).
    std::vector<TickInfo> shownTicks() const;
    // The page line over the list, or "" while the day's total is 0.
    std::string pageLine() const;

    // ---- watch list ----
    void dealTheName();
    void checkIsInVAD();
    void checkIsInVADAfterDelete(const std::string& code, int32_t setcode);
    void addVADClick();

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<DetailTickDelegate> myDelegate;
    std::weak_ptr<OperVADDelegate> vadDelegate;
    std::vector<TickInfo> m_tickData;
    uint32_t ntotalline = 0;
    int32_t nstartxh = 0, ncurpagenum = 0, leftTickNum = 0, pageTickNum = 0;
    bool endPageFlag = false, m_bfirstflag = true, m_bbusy = false, bfullscreen = false, zsFlag = false;
    int32_t dataPre = 2;
    float closep = 0;
    int16_t mySetcode = 0;
    bool addFlag = false;
    cg::Rect tickrect;
    float viewWidth = 0, viewHeight = 0, titleHeight = 0, titleFont = 0;
    double xpos = 0;
    std::shared_ptr<ui::Label> dName;
    std::shared_ptr<ui::Button> addBtn, deleteBtn;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;

private:
    void send(int16_t reqID, int32_t startx, void (DataFulltickComponent::*handler)(const ns::Value&),
              const char* action);
    void later(void (DataFulltickComponent::*step)());
    void firstpage1();
    void previouspage1();
    void nextpage1();
    void endpage1();
    // The common checks of an answer: its ticks and texts when it is taken.
    struct Page {
        std::vector<TickInfo> ticks;
        std::optional<int32_t> start;
        std::optional<uint32_t> total;
    };
    std::optional<Page> accept(const ns::Value& answer);
    void curl(bool up);
    // The first or the previous page's answer: it replaces the page.
    void takeEarlierPage(const ns::Value& answer, bool first);
};
