/*
 * Shows one of several shared list panels on a single navigation page. initDIY builds the bar, the
 * two buttons and the page; dealTheView then places the panel for a type and records the type in
 * m_showType, which cancelClick and closeEditing read to decide whether and on what they act. The
 * panels are public pointers set from outside and null ones are skipped, so after they are
 * assigned dealTheView has to run again before one appears.
 */
#include "Classes/Shell/MainScreen/ShowListViewController.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/ImageView.h"

namespace {

// The title colour is the same in both states, so of what is set here only the background picture
// changes on a press.
std::shared_ptr<ui::Button> barButton(const std::string& title, int tag, const ui::Color& colour) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(cg::Rect(0, 2, 52, 33));
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("cell5.png"), ui::StateHighlighted);
    b->setTitleColor(colour, ui::StateNormal);
    b->setTitleColor(colour, ui::StateHighlighted);
    b->setTitle(title);
    b->titleLabel()->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
    b->setTag(tag);
    return b;
}

}  // namespace

std::shared_ptr<ShowListViewController> ShowListViewController::initDIY(int type, const std::shared_ptr<EGetData>& hub) {
    auto vc = std::make_shared<ShowListViewController>();
    vc->m_showType = type;
    // The bar's picture is as wide as the screen; the pop-over shows only its own width of it.
    vc->view()->setClipsToBounds(true);
    const tagEMBCLRCFG& colours = screen::colorSet(hub.get());
    ui::NavigationBar& bar = vc->navigationBar();
    bar.barStyle = colours.portrait_nliststyle;
    const ui::Color text = screen::color(hub.get(), &tagEMBCLRCFG::portrait_txtcolor);
    // The title colour is set only when a hub is present and reports system version 5 or later;
    // otherwise the bar keeps its own.
    if (hub && hub->fiosversion >= 5) bar.titleColor = text;
    auto overlay = ui::make<ui::ImageView>(cg::Rect(0, 0, 768, 44));
    overlay->setImage(QorNSExtendedData::QorimageNamed("navibar6.png"));
    overlay->setTag(101);
    // Half transparent, so the bar style chosen above still shows through the picture.
    overlay->setAlpha(0.5);
    bar.addSubview(overlay);

    vc->m_aViewController = std::make_shared<ui::ViewController>();
    // The handlers capture a weak reference because the controller owns the buttons; a strong
    // capture would make a cycle that keeps both alive.
    std::weak_ptr<ShowListViewController> weak = vc;
    vc->m_editControl = barButton("设置", 1, text);
    vc->m_editControl->addTarget(ns::Action(vc, "cancelClick:", [weak](const ns::Value&) {
                                     if (auto s = weak.lock()) s->cancelClick();
                                 }),
                                 ui::TouchUpInside);
    // Kept as a member because dealTheView takes the item off the left slot and puts it back. It
    // wraps m_editControl, so a title set on that button shows whenever the item is in place.
    vc->m_editButton = std::make_shared<ui::BarButtonItem>(vc->m_editControl);
    vc->m_closeControl = barButton("关闭", 2, text);
    vc->m_closeControl->addTarget(ns::Action(vc, "exitClick:", [weak](const ns::Value&) {
                                      if (auto s = weak.lock()) s->exitClick();
                                  }),
                                  ui::TouchUpInside);
    vc->m_aViewController->navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(vc->m_closeControl);
    // The page and m_editControl must exist before dealTheView, which uses both without a null
    // check. No panel is assigned yet at this point, so that first call settles only the buttons
    // and the type.
    vc->pushViewController(vc->m_aViewController, false);
    vc->dealTheView(type);
    return vc;
}

void ShowListViewController::dealTheView(int type) {
    ui::NavigationItem& item = m_aViewController->navigationItem();
    item.leftBarButtonItem.reset();
    m_showType = type;
    auto page = m_aViewController->view();
    // Detaches a panel from whichever parent holds it at the moment, not only from this page.
    auto take = [](const std::shared_ptr<ui::View>& v) {
        if (v) v->removeFromSuperview();
    };
    // Overwrites the panel's frame with the page size of 324 by 616, so whoever shows the same
    // object elsewhere has to set its frame again.
    auto put = [&page](const std::shared_ptr<ui::View>& v) {
        if (!v) return;
        v->setFrame(cg::Rect(0, 0, kPageWidth, kPageHeight));
        page->addSubview(v);
    };
    switch (type) {
    case kWatchList:
        for (const ui::ViewRef& v : {ui::ViewRef(sortView), ui::ViewRef(infoView), ui::ViewRef(tradeView),
                                     ui::ViewRef(wealthView), ui::ViewRef(serviceView), ui::ViewRef(bkView)})
            take(v);
        put(myVADView);
        item.leftBarButtonItem = m_editButton;
        m_editControl->setTitle("编辑");
        break;
    case kRanking:
    case kSectorRanking:
        for (const ui::ViewRef& v : {ui::ViewRef(myVADView), ui::ViewRef(infoView), ui::ViewRef(tradeView),
                                     ui::ViewRef(wealthView), ui::ViewRef(serviceView)})
            take(v);
        // The sector ranking leaves the sector panel where it is.
        if (type == kRanking) take(bkView);
        put(sortView);
        // The left slot was emptied at the top and is refilled only for kRanking: cancelClick has
        // no branch for kSectorRanking. Type 7 thus ends with sortView placed, bkView untouched
        // and no left button.
        if (type == kRanking) item.leftBarButtonItem = m_editButton;
        m_editControl->setTitle("市场");
        break;
    case kInfo:
        for (const ui::ViewRef& v : {ui::ViewRef(sortView), ui::ViewRef(myVADView), ui::ViewRef(tradeView),
                                     ui::ViewRef(wealthView), ui::ViewRef(serviceView), ui::ViewRef(bkView)})
            take(v);
        put(infoView);
        break;
    case kTrade:
        for (const ui::ViewRef& v : {ui::ViewRef(sortView), ui::ViewRef(myVADView), ui::ViewRef(infoView),
                                     ui::ViewRef(wealthView), ui::ViewRef(serviceView), ui::ViewRef(bkView)})
            take(v);
        put(tradeView);
        break;
    // An unknown type keeps the panel already on the page, but the left button is gone and
    // m_showType has changed, so the edit handlers do nothing.
    default:
        break;
    }
}

void ShowListViewController::cancelClick() {
    // The left button serves two page types. On the ranking it opens or closes the panel's set
    // view, according to the panel's own flag; on the watch list it switches editing on or off and
    // changes its title to match.
    if (m_showType == kRanking && sortView) {
        if (sortView->setViewShowFlag) sortView->cancelSetView();
        else sortView->showSetView();
    } else if (m_showType == kWatchList && myVADView) {
        if (myVADView->beditmode) {
            m_editControl->setTitle("编辑");
            myVADView->closeEditing(true);
        } else {
            m_editControl->setTitle("完成");
            myVADView->setEditing();
        }
    }
}

void ShowListViewController::exitClick() {
    // The host is held weakly; once it is gone the close button does nothing.
    if (auto d = listDelegate.lock()) d->listdismiss2();
}

void ShowListViewController::closeEditing() {
    // Can be called at any time: it acts only while the watch list is the current type and is
    // being edited. It ends editing through closeEditing2(false), where the button uses
    // closeEditing(true).
    if (m_showType != kWatchList || !myVADView || !myVADView->beditmode) return;
    m_editControl->setTitle("编辑");
    myVADView->closeEditing2(false);
}
