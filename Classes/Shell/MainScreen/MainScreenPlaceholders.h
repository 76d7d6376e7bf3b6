#pragma once
// Stand-ins for the panels the main screen hosts but later work builds: the notice panel. Each is a
// plain view
// that shows its name, keeps the little state the main screen reads (a list of securities, list
// parameters, editing) and notes every call it gets, so the main screen's switching, layout and
// refresh rules can be built and tested now. Each is replaced by the real class of the same name
// when it lands; all of them live in this one file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Shell/TradePopDelegate.h"
#include "Classes/Shell/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class EGetData;

namespace placeholder {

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

protected:
    const std::shared_ptr<ui::Label>& placeholderTitle() const { return m_title; }

private:
    std::string m_className;
    std::shared_ptr<ui::Label> m_title;
    std::vector<std::string> m_calls;
    int32_t m_screenType = 0;
};

// What the notice panel reports: YES for its confirming button, NO for the cancelling one, with the
// panel's risk flag.
class wltpDelegate {
public:
    virtual ~wltpDelegate() = default;
    virtual void OnWltpAction(bool confirm, int32_t riskflag) = 0;
};

// The notice and confirmation panel: a 40-point title bar, a link line, the rich-text content and
// one or two buttons (tags 300 and 301) at the bottom. A button takes the panel out of its view and
// reports to the delegate.
class ETWltpview : public Panel {
public:
    static constexpr int kConfirmTag = 300, kCancelTag = 301;
    // initWithFram:leftBlank:theWidth:title:
    static std::shared_ptr<ETWltpview> initWithFram(const cg::Rect& frame, int32_t leftBlank, int32_t width,
                                                    const std::string& title);
    explicit ETWltpview(const cg::Rect& frame);
    void SetButtonInfo(int32_t count, const std::string& name1, const std::string& name2);
    void Setcontent(const std::string& content);
    void SetLinkInfo(const std::string& caption, const std::string& address);
    void SetTitle(const std::string& title);
    void setNriskflag(int32_t flag) { nriskflag = flag; }
    void setMywltpDelegate(std::weak_ptr<wltpDelegate> d) { mywltpDelegate = std::move(d); }
    void setMyActionDelegate(std::weak_ptr<actionDelegate> d) { myActionDelegate = std::move(d); }
    void reloadData() { note("reloadData"); }
    void layoutSubviews() override;

    int32_t leftBlank = 0, width = 0, nriskflag = 0, buttonCount = 0;
    std::string title, content, linkCaption, linkAddress;
    std::weak_ptr<wltpDelegate> mywltpDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    std::shared_ptr<ui::Label> titleLabel, linkLabel;
    std::shared_ptr<ui::RichLabel> contentLabel;
    std::shared_ptr<ui::Button> confirmButton, cancelButton;

private:
    void press(bool confirm);
};

}  // namespace placeholder
