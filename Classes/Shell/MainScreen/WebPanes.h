#pragma once
// The main screen's web panes (the broker's site, the wealth and service texts, the foreign quotes
// page) while their pages load or cannot be shown. A page engine's widget covers whatever is drawn
// where its view stands, so while a page loads its view steps aside (alpha 0) and a cover in its
// place shows a turning wheel and "正在加载…"; the finished page takes its place again. A page that
// fails, and a pane whose address is not set, show a short page saying so in the pane itself.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/URLRequest.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/WebView.h"

class WebPanes {
public:
    static constexpr const char* kLoadingText = "正在加载…";
    static constexpr const char* kNoAddressText = "没有设置这个页面的网址";
    static constexpr const char* kFailedText = "页面无法打开";

    // Loads `address` into the pane, or says in it that no address is set.
    void load(ui::WebView& web, const std::string& address);
    // The pane's delegate reports.
    void started(ui::WebView& web);
    void finished(ui::WebView& web);
    void failed(ui::WebView& web, const ns::URLError& error);
    // The cover standing in for `web` while its page loads, or null.
    std::shared_ptr<ui::View> coverOf(const ui::WebView& web) const;

    // The short page a pane shows in place of one it cannot show (the detail is escaped).
    static std::string noticePage(const std::string& title, const std::string& detail);

private:
    struct Cover {
        std::shared_ptr<ui::View> view;
        std::shared_ptr<ui::ActivityIndicatorView> wheel;
    };
    Cover& coverFor(ui::WebView& web);
    void uncover(ui::WebView& web);
    std::map<const ui::WebView*, Cover> m_covers;
};
