/*
 * A pop-up panel with a title, a tappable link line, a block of marked-up text and one or two
 * buttons at the bottom. initWithFram() builds the fixed parts; the setters for link and content
 * only store strings, which reach the screen when the table asks for its cells, so reloadData()
 * has to follow them. SetButtonInfo() creates the buttons at once. finish() takes the panel off
 * the screen and then tells the delegate which choice was made.
 */
#include "Classes/Views/Popups/ETWltpview.h"

#include <cstdio>

#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ImageView.h"

namespace {

// A named font may be unavailable, in which case the system font of the same size stands in.
ui::Font arial(int size) { return ui::Font::named("Arial", size).value_or(ui::Font::systemFont(size)); }

}  // namespace

ETWltpview::ETWltpview(const cg::Rect& frame) : ui::View(frame) {}

std::shared_ptr<ETWltpview> ETWltpview::initWithFram(const cg::Rect& frame, int32_t leftBlank, int32_t width,
                                                     const std::string& title) {
    // build() calls shared_from_this(), so the view must already have an owner; that is why
    // creation takes two steps.
    auto v = ui::make<ETWltpview>(frame);
    v->build(leftBlank, width, title);
    return v;
}

int ETWltpview::fittingFontSize(const std::string& text, double width) {
    // A text too wide even at the smallest size is shown at that size, cut by its label.
    int size = kLargestFont;
    while (size > kSmallestFont && ui::sizeWithFont(text, arial(size)).width > width) --size;
    return size;
}

double ETWltpview::buttonWidth(const std::string& title) {
    const double w = ui::sizeWithFont(title, ui::Font::systemFont(kButtonFontSize)).width;
    // The width is at least 100: a title 95 wide gets 100, and one 96 wide gets 106.
    return w > 95 ? w + 10 : 100;
}

std::string ETWltpview::linkMarkup(const std::string& caption, double width) {
    // An empty caption gives empty markup, which leaves the link row blank.
    if (caption.empty()) return {};
    return "<font face='Arial' size=" + std::to_string(fittingFontSize(caption, width)) + "><u color=blue>" + caption +
           "</u></font>";
}

void ETWltpview::build(int32_t leftBlank, int32_t width, const std::string& title) {
    auto self = std::static_pointer_cast<ETWltpview>(shared_from_this());
    const double W = frame().width(), H = frame().height();
    setBackgroundColor(ui::Color(198 / 255.0, 201 / 255.0, 208 / 255.0, 1));
    // The table gets what the title and the bottom strip leave; the buttons stand in that strip.
    m_ntableheight = H - kTitleHeight - kBottomHeight;

    plinklable = ui::make<ui::RichLabel>(cg::Rect(leftBlank, 5, width, 35));
    plinklable->setTextAlignment(ui::TextAlignment::Center);
    // With a table height of 300 this label is 245 high and ends at 246, inside the 250 that
    // heightForRow() gives its row.
    pcontentlabel = ui::make<ui::RichLabel>(cg::Rect(leftBlank, 1, width, m_ntableheight - 35 - 20));
    pcontentlabel->setTextAlignment(ui::TextAlignment::Left);

    titlelabel = ui::make<ui::Label>(cg::Rect(0, 0, W, kTitleHeight));
    titlelabel->setText(title);
    titlelabel->setTag(kTitleTag);
    titlelabel->setBackgroundColor(ui::Color::clear());
    titlelabel->setTextAlignment(ui::TextAlignment::Center);
    titlelabel->setFont(arial(fittingFontSize(title, W - 20)));

    auto back = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("xdbg1.png"));
    back->setFrame(cg::Rect(0, 0, W, H));
    back->setTag(kBackdropTag);
    // Added before the bar, the table and the buttons so that it lies behind them.
    addSubview(back);

    auto bar = ui::make<ui::NavigationBar>();
    bar->setFrame(cg::Rect(0, 0, W, kTitleHeight));
    bar->setTag(kTitleBarTag);
    auto barPicture = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("navibar4.png"));
    barPicture->setFrame(cg::Rect(0, 0, W, kTitleHeight + 1));
    barPicture->setAlpha(0.5);
    barPicture->setTag(kBarPictureTag);
    bar->addSubview(barPicture);
    m_item.titleView = titlelabel;
    // The bar receives the address of a member, so the item lasts as long as the view that holds
    // the bar.
    bar->pushNavigationItem(&m_item);
    addSubview(bar);

    // Button positions and the link's width are worked out from this copy of the frame, not from
    // the frame at the time of use.
    m_rect = frame();

    myTableView = ui::make<ui::TableView>(cg::Rect(0, kTitleHeight, W, m_ntableheight), ui::TableView::Style::Grouped);
    myTableView->separatorStyle = 0;
    myTableView->separatorColor = ui::Color::clear();
    myTableView->setBackgroundColor(ui::Color::clear());
    // The two rows together are 13 points shorter than the table, so there is nothing to scroll
    // to.
    myTableView->scrollEnabled = false;
    myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    myTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    addSubview(myTableView);

    plinklable->setUserInteractionEnabled(true);
    // The view owns the label, and the label its recogniser; a strong reference in the action
    // would close a circle and keep the view alive for good.
    std::weak_ptr<ETWltpview> weak = self;
    plinklable->addGestureRecognizer(ui::make<ui::TapGestureRecognizer>(ns::Action("clickurl", [weak](const ns::Value&) {
        if (auto v = weak.lock()) v->clickurl();
    })));
}

void ETWltpview::SetTitle(const std::string& title) {
    if (auto* bar = viewWithTag(kTitleBarTag); bar)
        if (auto* nav = dynamic_cast<ui::NavigationBar*>(bar); nav && nav->topItem())
            if (auto* label = dynamic_cast<ui::Label*>(nav->topItem()->titleView.get())) label->setText(title);
}

// Stores the values only: the caption is drawn by cellForRow() at the next reload, while the
// address is read at the moment of the tap.
void ETWltpview::SetLinkInfo(const std::string& caption, const std::string& address) {
    m_strlinkname = caption;
    m_strlinkaddr = address;
}

void ETWltpview::Setcontent(const std::string& markup) { m_strcontent = markup; }

void ETWltpview::reloadData() { myTableView->reloadData(); }

// `done` picks which of the two click methods the button calls. The reference is weak because the
// view owns the button.
std::shared_ptr<ui::Button> ETWltpview::makeButton(const std::string& title, double x, int tag, bool done) {
    const double w = buttonWidth(title);
    auto b = popup::pictureButton(title, cg::Rect(x, m_rect.height() - 44, w, kButtonHeight), tag, kButtonFontSize);
    std::weak_ptr<ETWltpview> weak = std::static_pointer_cast<ETWltpview>(shared_from_this());
    b->addTarget(ns::Action(done ? "doneButtonClick" : "cancelButtonClick",
                            [weak, done](const ns::Value&) {
                                if (auto v = weak.lock()) done ? v->doneButtonClick() : v->cancelButtonClick();
                            }),
                 ui::TouchUpInside);
    addSubview(b);
    return b;
}

void ETWltpview::SetButtonInfo(int32_t count, const std::string& name1, const std::string& name2) {
    m_nbutnum = count;
    m_butname1 = name1;
    m_butname2 = name2;
    // With any other count the values are stored but the buttons already on screen stay as they
    // are.
    if (count != 1 && count != 2) return;
    // Removes the buttons of an earlier call, which would otherwise lie under the new ones with
    // the same tags. The superview check limits this to direct children.
    for (int tag : {kConfirmTag, kCancelTag})
        if (auto* old = viewWithTag(tag); old && old->superview() == this) old->removeFromSuperview();
    // In a panel 320 wide the centre is 160, so a single button 100 wide starts at 110. Two
    // buttons each keep kButtonGap from the centre, whatever their widths.
    const double centre = m_rect.width() / 2;
    if (count == 1) {
        makeButton(name1, centre - buttonWidth(name1) / 2, kConfirmTag, true);
    } else {
        makeButton(name1, centre - buttonWidth(name1) - kButtonGap, kConfirmTag, true);
        makeButton(name2, centre + kButtonGap, kCancelTag, false);
    }
}

// Looks at direct subviews only and returns a pointer the caller doesn't own, or null when no
// button has the tag.
ui::Button* ETWltpview::button(int tag) const {
    for (const auto& v : subviews())
        if (v->tag() == tag)
            if (auto* b = dynamic_cast<ui::Button*>(v.get())) return b;
    return nullptr;
}

void ETWltpview::finish(bool confirm) {
    // Leaving the superview may release the last other owner, so this reference keeps the view,
    // and the members read below, alive until the delegate has been called.
    auto keep = shared_from_this();
    removeFromSuperview();
    // The panel is already off the screen when the delegate hears of the choice. If the delegate
    // is gone, the panel just closes.
    if (auto d = mywltpDelegate.lock()) d->OnWltpAction(confirm, nriskflag);
}

void ETWltpview::clickurl() {
    // A link without an address can be shown, but tapping it does nothing.
    if (m_strlinkaddr.empty()) return;
    popup::confirmOpenURL(m_strlinkaddr);
}

ui::TableViewCellRef ETWltpview::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    ui::TableViewCellRef cell = table.dequeueReusableCell("wltpcell");
    if (!cell) cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "wltpcell");
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    // One identifier for both rows: a reused cell gives up the other row's label.
    for (const auto& label : {std::static_pointer_cast<ui::View>(plinklable), std::static_pointer_cast<ui::View>(pcontentlabel)})
        if (label->superview() == cell->contentView().get()) label->removeFromSuperview();
    // Both labels are kept for the life of the view and moved into whichever cell is asked for;
    // their text is set again each time, which is how stored changes appear.
    if (path.row == 0) {
        cell->contentView()->addSubview(plinklable);
        plinklable->setText(linkMarkup(m_strlinkname, m_rect.width() - 20));
    } else {
        cell->contentView()->addSubview(pcontentlabel);
        pcontentlabel->setText(m_strcontent);
    }
    return cell;
}

std::optional<double> ETWltpview::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    // For a table height of 300 the rows are 37 and 250 high, 287 in all.
    return path.row == 0 ? 37.0 : m_ntableheight - 35 - 15;
}
