#pragma once
// Stand-ins for the panels the main screen hosts but later work builds: the single-stock quote
// screen, the lists (ranking, sectors, information, wealth, service), the trade detail page, the
// two trade screens, the stock keyboard and the system menu. Each is a plain view (or
// controller) that shows its name, keeps the little state the main screen reads (the security
// shown, a list of securities, list parameters, editing) and notes every call it gets, so the main
// screen's switching, layout and refresh rules can be built and tested now. Each is replaced by
// the real class of the same name when it lands; all of them live in this one file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"

namespace placeholder {

// A security of a list: code and market.
using Security = std::pair<std::string, int32_t>;

class Panel : public ui::View {
public:
    Panel(std::string className, std::string title, const cg::Rect& frame);
    std::string className() const override { return m_className; }
    using ui::View::setFrame;
    // setFrame:screenType:
    void setFrame(const cg::Rect& frame, int32_t screenType) {
        setFrame(frame);
        m_screenType = screenType;
        note("setFrame:screenType:" + std::to_string(screenType));
    }
    int32_t screenType() const { return m_screenType; }
    void layoutSubviews() override;

    // Every call the panel got, as "selector:argument", in order.
    const std::vector<std::string>& calls() const { return m_calls; }
    bool called(const std::string& call) const;
    void clearCalls() { m_calls.clear(); }
    void note(std::string call) { m_calls.push_back(std::move(call)); }

private:
    std::string m_className;
    std::shared_ptr<ui::Label> m_title;
    std::vector<std::string> m_calls;
    int32_t m_screenType = 0;
};

// The single-stock quote screen.
class HQView : public Panel {
public:
    explicit HQView(const cg::Rect& frame);
    // Where the ticker's restore button sits, from the screen's top.
    double GetPaomaButtop() const { return 6; }
    void showDetail(const std::string& code, int32_t setcode, bool reload);
    std::optional<std::string> gpcode, gpname;
    int32_t setcode = 0;
    bool fullTextFlag = false, fullTickFlag = false, textShowFlag = false, mineInfoFlag = false;
    bool fullScreenFlag = false, paomaShowFlag = true, prenextShown = false, f10ShowFlag = false;
    std::shared_ptr<ui::View> f10;  // the F10 panel shown in portrait
    std::optional<std::string> f10Code;
};

// The ranking list.
class DataSortComponent : public Panel {
public:
    explicit DataSortComponent(const cg::Rect& frame);
    std::vector<Security> m_sortData;
    GridInfo gridInfo;
    bool setViewShowFlag = false;
    int32_t pageIndex = 0, selectIndex = -1;
};

class DataInfoComponent : public Panel {
public:
    explicit DataInfoComponent(const cg::Rect& frame);
};

class DataBkComponent : public Panel {
public:
    explicit DataBkComponent(const cg::Rect& frame);
};

// The trade side panel; `gpcode` and `nsetcode` stand for its account view's security to trade.
class RIvoduView : public Panel {
public:
    explicit RIvoduView(const cg::Rect& frame);
    std::optional<std::string> gpcode;
    int32_t nsetcode = 0;
};

class RIvoduDetailView : public Panel {
public:
    explicit RIvoduDetailView(const cg::Rect& frame);
};

class DataWealthComponent : public Panel {
public:
    explicit DataWealthComponent(const cg::Rect& frame);
};

// The wealth and service text pages carry a web view.
class DataWealthTextComponent : public Panel {
public:
    explicit DataWealthTextComponent(const cg::Rect& frame);
    std::shared_ptr<ui::WebView> webView;
};

class DataServiceComponent : public Panel {
public:
    explicit DataServiceComponent(const cg::Rect& frame);
};

class DataServiceTextComponent : public Panel {
public:
    explicit DataServiceTextComponent(const cg::Rect& frame);
    std::shared_ptr<ui::WebView> webView;
};

// The stock-code keyboard and its result list.
class KeyBoardController : public ui::ViewController {
public:
    std::string className() const override { return "KeyBoardController"; }
    void loadView() override;
    // showSeachResult:theResult: — 1 no match, 2 the matches.
    void showSeachResult(int32_t type, std::vector<StockInfo> found) {
        showType = type;
        m_stockData = std::move(found);
    }
    std::vector<StockInfo> m_stockData;
    int32_t showType = 0;
    int32_t selectedRow = -1;  // the result row chosen, -1 none
};

// The system menu.
class SystemViewController : public ui::ViewController {
public:
    std::string className() const override { return "SystemViewController"; }
    void loadView() override;
};

}  // namespace placeholder
