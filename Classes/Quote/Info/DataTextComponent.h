#pragma once
// The news text panel of the single-stock screen: a title bar with a full-screen button (left) and
// a close button (right) over a read-only text. The single-stock screen slides it in and out and
// fills it; the panel only shows text and forwards its two buttons. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TextView.h"

// The host of the text panel (the single-stock screen).
class TextPanelDelegate {
public:
    virtual ~TextPanelDelegate() = default;
    virtual void hideTextView() = 0;
    virtual void fullTextView(const std::optional<std::string>& text) = 0;
};

class DataTextComponent : public ui::View {
public:
    static constexpr const char* kTitle = "财经资讯";

    // initWithFrame:getdata:
    static std::shared_ptr<DataTextComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataTextComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataTextComponent"; }

    void setFrame(const cg::Rect& frame) override;
    // setTheText:TitleString:TimeString: — with a text, the title and "<time>\r<text>"; without
    // one, the title "财经资讯" and the title argument (a status such as "暂无数据") as the body.
    void setTheText(const std::optional<std::string>& text, const std::optional<std::string>& title,
                    const std::optional<std::string>& time);
    void fullClick();
    void cancelClick();
    // The right edge line.
    void drawRect(const cg::Rect& rect) override;

    const std::string& title() const { return navItem.title; }

    std::weak_ptr<TextPanelDelegate> theDelegate;
    std::shared_ptr<ui::NavigationBar> navBar;
    ui::NavigationItem navItem;
    std::shared_ptr<ui::TextView> textView;
    cg::Rect m_rect;

private:
    void stampTradeActivity();
    std::weak_ptr<EGetData> eGetData;
};
