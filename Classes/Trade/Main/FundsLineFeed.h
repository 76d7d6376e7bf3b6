#pragma once
// The funds line's requests and display, shared by both trade hosts. A refresh asks for the
// holdings of the current tab (securities 6, funds 17, products 73) and then for that account's
// funds (kind 10 with page 10, 69 or 81); at most one chain is in flight, and one left unanswered is
// abandoned after 5 seconds. The host keeps the views, forwards the answers that arrive under its
// window index (OnReceiveData) and wires its currency button to switchbz. Main thread only.
//
//   funds.views = {subzclabel, rmbzclabel, zcButton, 40};
//   funds.windindex = windindex;
//   ... showrmbzc() { funds.showrmbzc(); }   OnReceiveData(k, p) { return funds.OnReceiveData(k, p); }

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Trade/Main/FundsLine.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"

class EGetData;
class ParseRecv;

class FundsLineFeed {
public:
    static constexpr double kGuardSeconds = 5;
    // The side panel always shows the securities account and takes a currency choice on any tab;
    // the trade screen follows its menu tab.
    enum class Host { SidePanel, TradeScreen };
    // The trade screen's menu tabs (gpFlag, jjFlag, lcFlag, the fourth tab).
    enum class Tab { Stock, Fund, Product, Other };

    struct Views {
        std::shared_ptr<ui::Label> text;          // subzclabel
        std::shared_ptr<ui::ScrollView> scroll;   // rmbzclabel
        std::shared_ptr<ui::Button> currency;     // zcButton
        double height = 36;                       // content height of the scroll view
    };

    explicit FundsLineFeed(Host host) : m_host(host) {}

    // showrmbzc: mark activity; unless a chain is in flight (younger than 5 seconds) run
    // beforeAsking (the refresh button's open lists) and ask for the current tab's holdings.
    void showrmbzc(const std::function<void()>& beforeAsking = {});
    // switchbz: the next held currency (the trade screen: only on the stock tab).
    void switchbz();
    // The answers the host received under its window index; always YES.
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser);
    // cleandata at logout: empty text, the currency button back at 人民币; the next answer chooses
    // the currency again.
    void cleandata();
    // Shows the securities funds record again as it stands now, asking nothing. The record is the
    // session's, shared by both hosts: a host shown again after the other one refreshed it would
    // otherwise keep its older figures. A line that has shown no answer since login stays as it is.
    void redraw();
    // Lays the text out again for the strip's width (the host calls it when its frame changes).
    // A strip with pagingEnabled pages by its own width: spaces move each figure that would
    // straddle a page edge onto the next page.
    void layout();

    std::weak_ptr<EGetData> eGetData;
    int32_t windindex = 0;
    Views views;
    Tab tab = Tab::Stock;
    // Told after each securities funds answer (the host passes ResetKyzj to its margin form).
    std::function<void()> onStockFunds;

    int32_t m_nbzindex = 0;
    bool m_bbzflag = false;     // the currency was chosen automatically since login
    bool m_brefzjgf = false;    // a chain is in flight ...
    int64_t m_nlastreftim = 0;  // ... since this second (monotonic)

private:
    fundsline::Account account() const;
    void send(int16_t kind, int16_t pageIndex, int32_t lines, int32_t total);
    void show(const fundsline::Line& line);
    void showCurrency();

    Host m_host;
    std::string m_text;  // the line before it is laid out in pages
};
