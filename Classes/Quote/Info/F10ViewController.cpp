/*
 * Builds a modal screen around an F10 panel, requests the title list and starts the display of the
 * first title. initDIY must have set the hub, the stock and the panel before viewDidLoad uses
 * them. The answer travels through the hub: the request ends in getTheF10, which takes no data but
 * reads the hub's f10title_data. Closing and rotation are passed to the weakly held host.
 */
#include "Classes/Quote/Info/F10ViewController.h"

#include <algorithm>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"

// With sides 320 and 480, portrait gives 320 by 416 and landscape 480 by 256, both starting at y
// 64. Any orientation other than the two portrait ones counts as landscape.
cg::Rect modalContentFrame(ui::InterfaceOrientation to, double shorter, double longer) {
    const bool portrait = to == ui::InterfaceOrientation::Portrait || to == ui::InterfaceOrientation::PortraitUpsideDown;
    const double w = portrait ? shorter : longer, h = portrait ? longer : shorter;
    return cg::Rect(0, 64, w, h - 64);
}

std::shared_ptr<F10ViewController> F10ViewController::initDIY(std::weak_ptr<EGetData> hub, const std::string& code,
                                                              int32_t setcode, const std::optional<std::string>& name) {
    auto c = ui::make<F10ViewController>();
    c->eGetData = hub;
    c->gpcode = code;
    c->setcode = setcode;
    c->navigationBar().barStyle = screen::colorSet(hub).nzxbarstyle;
    const cg::Rect screenRect = ui::Screen::main().bounds();
    // Taking the smaller and larger side makes the values independent of how the device is held
    // now. The height is thus the shorter side and the width the longer, as willAnimateRotation
    // expects.
    c->nscreenheight = static_cast<float>(std::min(screenRect.size.width, screenRect.size.height));
    c->nscreenwidth = static_cast<float>(std::max(screenRect.size.width, screenRect.size.height));
    c->f10 = DataF10Component::make(cg::Rect(0, 64, c->nscreenwidth, c->nscreenheight - 64), 133, 1, hub);
    c->f10->gpcode = code;
    c->f10->setcode = setcode;
    c->aView = ui::make<ui::ViewController>();
    c->aView->view()->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::F10_BAKCOLOR));
    c->aView->view()->addSubview(c->f10);
    // A missing or empty name leaves the title without the dash.
    c->aView->setTitle(name && !name->empty() ? "基本资料-" + *name : "基本资料");
    auto close = ui::Button::withType(ui::Button::Type::Custom);
    close->setFrame(cg::Rect(0, 2, 40, 36));
    close->setBackgroundImage(QorNSExtendedData::QorimageNamed("close.png"));
    close->setBackgroundImage(QorNSExtendedData::QorimageNamed("close_press.png"), ui::StateHighlighted);
    close->addTarget(ns::Action::method(c, "cancelClick", &F10ViewController::cancelClick), ui::TouchUpInside);
    c->aView->navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(close);
    c->pushViewController(c->aView, false);
    return c;
}

void F10ViewController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    auto hub = eGetData.lock();
    if (!hub) return;
    // Titles from an earlier request must go first, since getTheF10 decides by this list whether
    // anything was found.
    hub->f10title_data.clear();
    f10->myTableView->reloadData();
    f10->textView->setText("");
    auto self = std::static_pointer_cast<F10ViewController>(shared_from_this());
    const auto market = static_cast<int16_t>(setcode);
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 3, 4611, hub->getTargetFromSetcode(market), 3005, EGetData::getF10CFGReq(gpcode, market),
        ns::Action::method(self, "getTheF10", &F10ViewController::getTheF10)));
}

void F10ViewController::getTheF10() {
    auto hub = eGetData.lock();
    if (!hub) return;
    f10->showFlag = !hub->f10title_data.empty();
    f10->myTableView->reloadData();
    if (f10->showFlag) {
        // Calls the selection handler directly, as if the user had tapped row 0; the list is known
        // not to be empty here.
        f10->didSelectRow(*f10->myTableView, ui::IndexPath{0, 0});
    } else {
        // The no-data text goes into the hub as well as the view, so that both hold the same text.
        hub->f10Txt_data = std::string(DataF10Component::kNoData);
        f10->textView->setText(DataF10Component::kNoData);
    }
}

void F10ViewController::cancelClick() {
    if (auto main = myDelegate.lock()) main->f10returnViewController();
}

void F10ViewController::willAnimateRotation(ui::InterfaceOrientation to, double duration) {
    // The stored sides are passed in the order shorter, longer.
    f10->setFrame(modalContentFrame(to, nscreenheight, nscreenwidth));
    if (auto main = myDelegate.lock()) main->willAnimateRotationToInterfaceOrientation1(to, duration);
}
