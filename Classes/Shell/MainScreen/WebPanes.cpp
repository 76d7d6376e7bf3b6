/*
 * Swaps a web pane for a cover while its page loads and writes a short notice into the pane when
 * there is nothing to load or the load fails. load parses the address, sends the request and calls
 * started; the pane's delegate later reports finished or failed, and both lift the cover. The
 * covers sit in a map keyed by the pane's pointer, built on first need and reused for later loads.
 */
#include "Classes/Shell/MainScreen/WebPanes.h"

#include "platform/foundation/EntityText.h"
#include "platform/foundation/URL.h"

// Both texts are escaped because the detail may be an address or an error text; a "<" in it is
// shown as a character and not read as markup.
std::string WebPanes::noticePage(const std::string& title, const std::string& detail) {
    return "<html><head><meta charset=\"utf-8\"></head>"
           "<body style=\"margin:0;background:#202020;color:#e0e0e0;font-family:sans-serif;text-align:center\">"
           "<p style=\"margin-top:120px;font-size:22px\">" +
           ns::escapeEntities(title) + "</p><p style=\"font-size:15px;color:#a0a0a0\">" + ns::escapeEntities(detail) +
           "</p></body></html>";
}

void WebPanes::load(ui::WebView& web, const std::string& address) {
    const auto url = address.empty() ? std::nullopt : ns::URL::parse(address);
    if (url) {
        web.loadRequest(ns::URLRequest(*url));
        // The sign shows from the ask: the page engine may take seconds to report the start.
        started(web);
        return;
    }
    // Reached for an empty address, which gets a hint to fill in the setting, and for one that
    // does not parse, which is itself shown as the detail.
    web.loadHTMLString(noticePage(kNoAddressText, address.empty() ? "请在设置中填写这个页面的网址" : address));
}

WebPanes::Cover& WebPanes::coverFor(ui::WebView& web) {
    // operator[] adds an empty entry for a pane not seen before; the null view then triggers the
    // one-time build below.
    Cover& c = m_covers[&web];
    if (!c.view) {
        c.view = ui::make<ui::View>(web.frame());
        c.view->setBackgroundColor(ui::Color::white(0.13));
        c.view->setUserInteractionEnabled(false);
        c.wheel = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
        c.view->addSubview(c.wheel);
        auto text = ui::make<ui::Label>(cg::Rect());
        text->setBackgroundColor(ui::Color::clear());
        text->setTextColor(ui::Color::white(0.85));
        text->setTextAlignment(ui::TextAlignment::Center);
        text->setText(kLoadingText);
        // Cover stores only the view and the wheel, so started finds the label again by this tag.
        text->setTag(1);
        c.view->addSubview(text);
    }
    return c;
}

void WebPanes::started(ui::WebView& web) {
    ui::View* parent = web.superview();
    // A pane outside any view tree has no place for a cover, so it stays visible and no entry is
    // made.
    if (!parent) return;
    Cover& c = coverFor(web);
    // The frame is read afresh on each call, so a second report for the same load only realigns
    // the cover. For a pane of 400 by 300 the wheel lands at (182, 102) and the text row at y 150.
    const cg::Rect f = web.frame();
    c.view->setFrame(f);
    c.wheel->setFrame(cg::Rect(f.width() / 2 - 18, f.height() / 2 - 48, 37, 37));
    if (auto* text = c.view->viewWithTag(1)) text->setFrame(cg::Rect(0, f.height() / 2, f.width(), 30));
    parent->insertSubviewAbove(c.view, &web);
    c.wheel->startAnimating();
    web.setAlpha(0);
}

void WebPanes::uncover(ui::WebView& web) {
    auto it = m_covers.find(&web);
    // A report for a pane that was never covered changes nothing.
    if (it == m_covers.end()) return;
    it->second.wheel->stopAnimating();
    it->second.view->removeFromSuperview();
    web.setAlpha(1);
}

void WebPanes::finished(ui::WebView& web) { uncover(web); }

void WebPanes::failed(ui::WebView& web, const ns::URLError& error) {
    // The cover goes first, even for a cancelled load, so the pane is visible again before the
    // notice is put in it.
    uncover(web);
    // A load given up for another (a new address, going back) is no failure to show.
    if (error.code == ns::URLError::kCancelled) return;
    web.loadHTMLString(noticePage(kFailedText, error.text.empty() ? "错误 " + std::to_string(error.code) : error.text));
}

std::shared_ptr<ui::View> WebPanes::coverOf(const ui::WebView& web) const {
    // Entries stay in the map after uncover, so having a superview is what tells a cover in use
    // from an idle one.
    auto it = m_covers.find(&web);
    return it != m_covers.end() && it->second.view->superview() ? it->second.view : nullptr;
}
