/*
 * Fetches one past day's minute data through the hub and hands it to the chart component, or
 * passes a failure on to one of the hub's error handlers. viewWillAppear starts a request, and its
 * answer comes back to dealTheHisData. The stock, the bar and the flags are plain fields, so they
 * have to be set before the view appears.
 */
#include "Classes/Chart/Views/ShowHisZstViewController.h"

#include <cstdio>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Tools/ScreenSession.h"

std::shared_ptr<ShowHisZstViewController> ShowHisZstViewController::initDIY(std::weak_ptr<EGetData> hub) {
    auto c = ui::make<ShowHisZstViewController>();
    c->eGetData = hub;
    c->navigationBar().barStyle = 2;
    c->aViewController = ui::make<ui::ViewController>();
    c->pushViewController(c->aViewController, false);
    const auto client = hub.lock();
    // The chart starts at 0 for versions above 0 and below 7, otherwise at 44: 6 gives 0, while 7,
    // an unset 0 or an expired hub gives 44.
    const double top = client && client->fiosversion > 0 && client->fiosversion < 7 ? 0 : 44;
    c->hisZstView = DataZstComponent::make(cg::Rect(0, top, 500, 456), hub, 20, 12, 15);
    c->hisZstView->hyTitleArray.assign(DataZstComponent::kIndustries.begin(), DataZstComponent::kIndustries.end());
    c->aViewController->view()->addSubview(c->hisZstView);
    return c;
}

void ShowHisZstViewController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    requestTheHisData();
}

void ShowHisZstViewController::requestTheHisData() {
    auto hub = eGetData.lock();
    // Leaving before the spinner starts matters, because without a request no answer would come to
    // stop it.
    if (!hub) return;
    hisZstView->progressInd->startAnimating();
    auto self = std::static_pointer_cast<ShowHisZstViewController>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, kReqID, kReqNo, hub->getTargetFromSetcode(static_cast<int16_t>(setcode)), kPort,
        EGetData::getHisMinuteDataReq(gpcode, static_cast<int16_t>(setcode), anaUnit.date),
        ns::Action::method(self, "dealTheHisData:", &ShowHisZstViewController::dealTheHisData)));
}

void ShowHisZstViewController::dealTheHisData(const ns::Value& answer) {
    char title[256];
    std::snprintf(title, sizeof title, "%s(%s) %i", gpname.c_str(), gpcode.c_str(), anaUnit.date);
    aViewController->setTitle(title);
    hisZstView->progressInd->stopAnimating();
    hisZstView->slideFlag = false;
    auto d = answer.dictionary();
    // An answer without a dictionary counts as −2, so d is known to be non-null once the status
    // check below is passed.
    const int status = d ? d->objectForKey("RESULTSTAT").intValue() : -2;
    if (status < 1) {
        auto hub = eGetData.lock();
        if (hub && status == 0) hub->dealHqTimeout();
        else if (hub && status == -1) hub->dealNetError();
        else if (hub && status == -2) hub->dealConnError();
        return;
    }
    SinHqInfo quote;
    quote.closeP = d->objectForKey("pclose").floatValue();
    // The day's high and low come from the picked K-line bar; only the previous close and the
    // minute list come from the answer.
    quote.maxP = anaUnit.highp;
    quote.minP = anaUnit.lowp;
    quote.zsflag = zsflag;
    quote.dataPre = dataPre;
    quote.setcode = setcode;
    quote.gpcode = gpcode;
    hisZstView->showMinute(unboxedList<Minute_Unit>(d->objectForKey("ZST")), quote);
}
