#pragma once
// The news ticker: the titles of the day's news running from right to left without end. The
// titles come from the information server through the hub: a catalogue names the category, a
// title request fetches up to ten titles, and a timer fetches them again about every five
// minutes. A tap tells the host which title lay under the finger; the small button at the left
// end asks the host whether the ticker may hide.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Shell/Bars/BarDelegates.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnection.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class EGetData;
class MineInfo;

// The span of one title's piece inside the running text, in points.
struct TextRange {
    double offset = 0;
    double length = 0;
};

class PaomaView : public ui::View, public ns::URLConnectionDelegate {
public:
    // The gap before each title.
    static constexpr const char* kGap = "                       ";  // 23 spaces
    static constexpr const char* kNoData = "暂时无数据";
    static constexpr const char* kCatalogueFile = "infoshop/zxinfo.xml";
    // The running text never holds more titles than this, whatever an answer lists.
    static constexpr size_t kMaxTitles = 50;
    // The step of the clock that moves the text (and keeps the travelled distance).
    static constexpr double kMoveStep = 0.1;

    // initWithFrame:BackgroundColor:TextColor:TextFont:Animationtime:TheData:. Call build() next.
    PaomaView(const cg::Rect& frame, const ui::Color& background, const ui::Color& textColor, ui::Font font,
              double speed, const std::shared_ptr<EGetData>& hub);
    // initWithFrame:BackgroundColor:TextColor:TextFont:Animationtime:xmlURL: — titles from an XML
    // document at a web address ("title" and "content" elements) instead of the hub.
    PaomaView(const cg::Rect& frame, const ui::Color& background, const ui::Color& textColor, ui::Font font,
              double speed, std::string xmlURL);
    // initWithFrame:xmlURL: — speed 15, black text, the no-data text shown at once.
    static std::shared_ptr<PaomaView> initWithXmlURL(const cg::Rect& frame, std::string xmlURL);
    ~PaomaView() override;
    std::string className() const override { return "PaomaView"; }
    // Creates the children (they need the ticker's own shared pointer for the button's action).
    void build();

    std::weak_ptr<PaomaViewDelegate> theDelegate;
    void setInterfaceOrientation(int16_t o) { m_interfaceOrientation = o; }
    int16_t interfaceOrientation() const { return m_interfaceOrientation; }

    // Sends the catalogue request and restarts the run from the right edge.
    void showPaoma();
    // Loads the web document; without an address (the hub source) nothing is loaded.
    void initURLFromWeb();
    // Builds the text from the web document received so far.
    void updatePaomaText(bool portrait);
    void didReceiveResponse(ns::URLConnection&, const ns::URLResponse&) override;
    void didReceiveData(ns::URLConnection&, const ns::Data& data) override;
    void didFinishLoading(ns::URLConnection&) override;
    void didFailWithError(ns::URLConnection&, const ns::URLError&) override;
    void getServerInfo();
    void dealTheInfoTitleData(const ns::Value& result);
    void initURLFromServer();
    void dealThePaoma(const ns::Value& result);
    // Builds the running text from the titles of the first entry's day and starts the run.
    void updatePaomaTextWithArray(const std::vector<MineInfo>* items);
    void setLabelFrame();
    void setViewFrameV(bool portrait);
    void clickBtn();
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;

    // The title refresh period in whole seconds for a pass of `pass` seconds: whole passes that
    // fit in 300 seconds once the text has an offset, else 300; a pass over 300 seconds is itself.
    static int32_t refreshPeriod(double pass, bool offsetSet);

    // What tests and the host read.
    const std::vector<std::string>& titleArray() const { return m_titleArray; }
    const std::vector<ns::Value>& contentArray() const { return m_contentArray; }
    const std::vector<TextRange>& labelLengthArray() const { return m_labelLengthArray; }
    const std::shared_ptr<ui::Label>& showLabel() const { return m_showLabel; }
    const std::shared_ptr<ui::Button>& showBtn() const { return m_showBtn; }
    const std::string& pdmUrl() const { return m_pdmUrl; }
    double labelOrignPos() const { return m_labelOrignPos; }
    double offset() const { return m_fOffset; }
    double onePassTime() const { return m_fOnecTime; }
    const ns::TimerRef& updateTimer() const { return m_updateTimer; }

private:
    void startRun(bool portrait);
    void restartMoveClock();
    void restartUpdateTimer(int32_t seconds);
    void moveText();
    void markTradeActivity();

    std::weak_ptr<EGetData> m_eGetData;
    cg::Rect m_viewFrame;
    ui::Color m_backgroundColor, m_textColor;
    ui::Font m_textFont;
    double m_animationTime;
    std::vector<std::string> m_titleArray;
    std::vector<ns::Value> m_contentArray;
    bool m_haveLists = false;
    std::vector<TextRange> m_labelLengthArray;
    std::shared_ptr<ui::Label> m_showLabel;
    std::shared_ptr<ui::Button> m_showBtn;
    std::shared_ptr<ui::ImageView> m_coverImage, m_backImage;
    ui::ViewRef m_backView;
    ns::TimerRef m_textMoveTimer, m_updateTimer;
    int16_t m_interfaceOrientation = 0;
    double m_labelOrignPos = 0;
    double m_fOffset = 0;
    double m_fOnecTime = 0;
    double m_startX = 0;  // where the text starts its run
    uint8_t m_btTatget = 0;
    std::string m_pdmUrl;
    std::string m_stringURL;
    std::shared_ptr<ns::URLConnection> m_theConnection;
    std::string m_urlData;
};
