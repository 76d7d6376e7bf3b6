#pragma once
// The notice and confirmation panel: a notice the person must read and answer before a trade step
// goes on. A 40-point title bar, a tappable link line and the notice's rich text in a two-row
// table, and one or two buttons along the bottom (tags 300 and 301). A button takes the panel off
// its view and reports to the delegate with the risk flag the host stored in the panel; the host
// decides by that pair what follows. It sends no request and reads no answer. Used by the risk
// disclosure pop-up (popFxtsViewController) and the A-share order form's risk confirmation.
//
// Texts set after the table's first load show after reloadData. The link opens outside the
// application only for http and https and only after the person agrees (popup::confirmOpenURL).

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/TableView.h"

// What the notice panel reports: YES for its first button (tag 300), NO for the second (301), with
// the panel's risk flag.
class wltpDelegate {
public:
    virtual ~wltpDelegate() = default;
    virtual void OnWltpAction(bool confirm, int32_t riskflag) = 0;
};

class ETWltpview : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kConfirmTag = 300, kCancelTag = 301;
    static constexpr int kTitleTag = 31, kTitleBarTag = 30, kBackdropTag = 1001, kBarPictureTag = 101;
    static constexpr double kTitleHeight = 40, kBottomHeight = 49;
    static constexpr double kButtonHeight = 39, kButtonGap = 20;
    static constexpr int kLargestFont = 23, kSmallestFont = 8;
    static constexpr double kButtonFontSize = 15;

    // initWithFram:leftBlank:theWidth:title:
    static std::shared_ptr<ETWltpview> initWithFram(const cg::Rect& frame, int32_t leftBlank, int32_t width,
                                                    const std::string& title);
    explicit ETWltpview(const cg::Rect& frame);
    std::string className() const override { return "ETWltpview"; }

    // Replaces the title's text; the size chosen at creation stays.
    void SetTitle(const std::string& title);
    void SetLinkInfo(const std::string& caption, const std::string& address);
    void Setcontent(const std::string& markup);
    // 1 or 2 buttons are built at once (those of an earlier call go); any other count changes nothing.
    void SetButtonInfo(int32_t count, const std::string& name1, const std::string& name2);
    void setNriskflag(int32_t flag) { nriskflag = flag; }
    void setMywltpDelegate(std::weak_ptr<wltpDelegate> d) { mywltpDelegate = std::move(d); }
    void setMyActionDelegate(std::weak_ptr<actionDelegate> d) { myActionDelegate = std::move(d); }
    void reloadData();
    void clickurl();
    void doneButtonClick() { finish(true); }
    void cancelButtonClick() { finish(false); }

    // The button of `tag` on the panel, or null.
    ui::Button* button(int tag) const;

    // The size that fits `text` in "Arial" within `width`: 23 down to 8.
    static int fittingFontSize(const std::string& text, double width);
    // A button's width for its title: the title's width plus 10 when that is more than 95, else 100.
    static double buttonWidth(const std::string& title);
    // The link line's markup for `caption` within `width` (empty caption: empty).
    static std::string linkMarkup(const std::string& caption, double width);

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return 2; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, const ui::IndexPath&) override { return std::nullopt; }

    std::shared_ptr<ui::Label> titlelabel;
    std::shared_ptr<ui::RichLabel> plinklable, pcontentlabel;
    std::string m_strlinkname, m_strlinkaddr, m_strcontent;
    int32_t m_nbutnum = 0;
    std::string m_butname1, m_butname2;
    std::shared_ptr<ui::TableView> myTableView;
    std::weak_ptr<actionDelegate> myActionDelegate;
    std::weak_ptr<wltpDelegate> mywltpDelegate;
    cg::Rect m_rect;
    double m_ntableheight = 0;
    int32_t nriskflag = 0;

private:
    void build(int32_t leftBlank, int32_t width, const std::string& title);
    std::shared_ptr<ui::Button> makeButton(const std::string& title, double x, int tag, bool done);
    void finish(bool confirm);

    ui::NavigationItem m_item;
};
