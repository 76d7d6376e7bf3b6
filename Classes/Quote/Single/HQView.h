#pragma once
// The single-stock quote screen: one view, made once by the main screen and reused for every
// security the user opens (showDetail). It asks the quote server for the combined answer (quote,
// minute or K-line data, ticks, finance), drops answers for a security it no longer shows, feeds
// its panels and keeps them live with a refresh step scheduled after every answer (1 s for
// futures, the hub's refresh interval otherwise). Its layout (HQView+Layout.cpp) places the
// minute and K-line charts, the quote panel, the tick list or finance table, the F10 panel, the
// half-height news text and info-mine panels, the full-screen text and the full tick list, with
// the two switches and the previous/next buttons in the band under the charts. Main thread only,
// except the news-text fetch, which runs on its own thread and hands its text back.
//
// How it is opened: the main screen (and the quote lists through it) calls
// showDetail(code, market, reload); docs/quote-screens.md.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/DataF10Component.h"
#include "Classes/Quote/Info/DataMineComponent.h"
#include "Classes/Quote/Info/DataTextComponent.h"
#include "Classes/Quote/Single/DataFinanceComponent.h"
#include "Classes/Quote/Single/DataFulltickComponent.h"
#include "Classes/Quote/Single/DataHqComponent.h"
#include "Classes/Quote/Single/DataTickComponent.h"
#include "Classes/Tools/SmallViews.h"
#include "Classes/Tools/UICustomSwitch.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TextView.h"

// The main screen as the single-stock screen reaches it.
class showAdjacentDelegate {
public:
    virtual ~showAdjacentDelegate() = default;
    virtual void showPre(bool flag, const std::string& code, int32_t setcode) = 0;
    virtual void showNext(bool flag, const std::string& code, int32_t setcode) = 0;
    // 5 when the full-screen text opens, 0 when it closes.
    virtual void dealFullTextNav(int32_t state) = 0;
    virtual void dealTradeStockInfo(const std::string& code, int32_t setcode) = 0;
    virtual void showThePaoma() = 0;
    virtual bool GetPaomaShowflag() = 0;
    virtual void dealpaomabutton() = 0;
};

class HQView : public ui::View,
               public DataFXTDelegate,
               public TickDelegate,
               public MineDelegate,
               public DetailTickDelegate,
               public TextPanelDelegate,
               public MinePanelDelegate,
               public SwitchDelegate {
public:
    // Part flags of the combined request and answer.
    enum Flag : int32_t { kQuote = 1, kMinute = 2, kKLine = 4, kTicks = 8, kFinance = 0x20 };
    static constexpr int16_t kCombReq = 4617, kPort = 3005;
    static constexpr int32_t kTickWant = 20;
    static constexpr const char* kLoading = "正在加载......";
    static constexpr const char* kNoData = "暂无数据";
    static constexpr const char* kChooseTopic = "请在右边菜单选择资讯主题";
    static const std::vector<std::string> kLevelTitles, kIndexTitles;

    // initWithData:eGetData:
    static std::shared_ptr<HQView> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit HQView(const cg::Rect& frame) : ui::View(frame) {}
    ~HQView() override;
    std::string className() const override { return "HQView"; }

    // ==== requests, answers and refresh (HQView.cpp) ====
    void showDetail(const std::string& code, int32_t setcode, bool reload);
    void getTheRefreshData();
    void stopRefreshData();
    void reloadTheHqData();
    void setReloadFlag(bool on) { reloadFlag = on; }
    void setEndFlag(bool on) { endFlag = on; }
    void getTheF10Data();
    void getTheTickAndCWData(const std::string& code, int32_t setcode);
    // A news item chosen in the information tree: its text, fetched off the main thread.
    void showInfoDetail(const std::string& key);
    void dealTheHQData(const ns::Value& answer);
    void dealTheRefreshData(const ns::Value& answer);
    void dealTheTickAndCWData(const ns::Value& answer);
    void dealTheFXTData(const ns::Value& answer);
    void dealTheMoreData(const ns::Value& answer);
    void dealTheMineTitleData(const ns::Value& answer);
    void getTheF10();
    // DataFXTDelegate
    void changeFXTPara() override;
    void getMoreFXTData() override;
    bool respondsToTurnToZst() const override { return true; }
    void turnToZst() override;
    void turnToFxt() override;

    // ==== layout and switching (HQView+Layout.cpp) ====
    void setFrame(const cg::Rect& frame, int32_t type);
    using ui::View::setFrame;
    void showSwitchInfo(int32_t state, int32_t tag) override;
    void showTextView();
    void hideTextView() override;
    void fullTextView(const std::optional<std::string>& text) override;
    void hideFullTextView();
    void showMineView();
    void hideMineView() override;
    void showMineInfo() override;
    void OnShowMineview();
    void showFullTick() override;
    void dismissFullTick() override;
    // ---- the information-mine panel's and the full tick list's questions about the stock shown ----
    std::string getgpcode() const override { return gpcode.value_or(""); }
    int32_t getgpsetcode() const override { return setcode; }
    std::string getgpname() const override { return gpname.value_or(""); }
    bool IsCurrinfoclosep() const override { return currInfo && currInfo->closeP > 0.01f; }
    bool IsCurrinfogpcodenil() const override { return !currInfo || !currInfo->gpcode; }
    bool IsSameGpcode() const override {
        return currInfo && EGetData::trim(currInfo->gpcode) == gpcode.value_or("") && currInfo->setcode == setcode;
    }
    void SetTickDetailInfo() override;
    void SetFullScreenFlag(bool on);
    void preBtnClick();
    void nextBtnClick();
    void showprenextbut(bool shown);
    void addVADClick();
    void showProgressInd();
    void stopProgressInd();
    double GetPaomaButtop() const;
    int32_t getScreenType() const { return screenType; }
    bool GetPaomaShowflag2() override { return paomaShowFLag; }
    int32_t GetScreenType2() override { return screenType; }
    void dealTheHalfView();
    void resetTheView();
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;

    // ==== state ====
    std::optional<std::string> gpcode, gpname;
    int32_t setcode = 0;
    std::shared_ptr<SinHqInfo> currInfo;
    int32_t showFlag = 1;  // 1 minute chart, 2 K-line
    bool tickShowFlag = true, financeShowFlag = false, f10ShowFlag = false, reloadFlag = false;
    bool switchFlag = false, endFlag = false, fullTickFlag = false, fullTextFlag = false, mineInfoFlag = false;
    bool textShowFlag = false, paomaShowFLag = true;
    std::mutex moreFxtDataCondition;
    std::weak_ptr<showAdjacentDelegate> adjacentDelegate;
    std::weak_ptr<OperVADDelegate> vadDelegate;

    std::shared_ptr<DataZstComponent> zst;
    std::shared_ptr<DataFxtComponent> fxt;
    std::shared_ptr<DataHqComponent> hq;
    std::shared_ptr<DataTickComponent> tick;
    std::shared_ptr<DataFulltickComponent> tickdetail;
    std::shared_ptr<DataF10Component> f10;
    std::shared_ptr<DataTextComponent> textView;
    std::shared_ptr<DataFinanceComponent> financeView;
    std::shared_ptr<DataMineComponent> mineView;

    // ==== layout state ====
    cg::Rect viewRect, inViewRect, outViewRect;
    int32_t screenType = 1;
    float nscreenheight = 0;
    std::shared_ptr<UICustomSwitchEx> segmentedControl, tickSegmentedControl;
    std::shared_ptr<ui::Button> preButton, nextButton, cancelFullButton;
    std::shared_ptr<ui::ImageView> separateground_down;
    std::shared_ptr<ui::View> background;
    std::shared_ptr<UIFullBackView> fullTextBackView;
    std::shared_ptr<ui::TextView> fullTitleView, fullTextView_;
    float m_nStartPosX = -1;
    bool moveFlag = false;

private:
    void build(std::weak_ptr<EGetData> hub);
    std::shared_ptr<HQView> self();
    std::shared_ptr<EGetData> hub() const { return eGetData.lock(); }
    // Queues a 4617 request tagged with the shown security.
    void sendComb(const std::string& code, int32_t market, int32_t flags, bool adjusted, int16_t reqID,
                  void (HQView::*action)(const ns::Value&), const char* name);
    // An answer for the security shown now ("sendzqdm"/"sendsetcode").
    bool isShown(const ns::Dictionary& d) const;
    // Reports a failed first load through the hub.
    void reportFailure(int32_t status) const;
    void rearm(double delay);
    double refreshDelay() const;
    // Whether the minute chart holds a day of the security shown (not one kept from before).
    bool chartShowsTheSecurity() const;
    void decideTickSwitch(int32_t market);
    void feedTicks(const ns::Dictionary& d, bool withMarket);
    void setCurrInfo(const SinHqInfo& info);
    void dealTheInfoText(uint64_t request, std::string text);
    void showNewsText(const std::string& text);
    void layoutFullText(double W, double H, bool shown);
    // The news text and info-mine panels slide in over the lower half and out to the right.
    void slideHalfPanel(const ui::ViewRef& panel, bool& shownFlag, bool show);

    std::weak_ptr<EGetData> eGetData;
    // The news item asked for last; a text that arrives for an earlier one is dropped.
    std::atomic<uint64_t> m_infoRequest{0};
    std::mutex infoCondition;
};
