#pragma once
// ShowHisZstViewController: the pop-up with the minute chart of one past day, the day of the K-line
// bar the user picked. The K-line chart sets the bar and the stock, shows it in a pop-over and
// steps it to neighbouring days when its chart is swiped; each appearance asks for the day again.

#include <memory>
#include <string>

#include "Classes/Chart/Views/DataZstComponent.h"
#include "Classes/Model/QuoteModels.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/ViewController.h"

class ShowHisZstViewController : public ui::NavigationController {
public:
    static constexpr int16_t kReqID = 11, kReqNo = 4613, kPort = 3005;

    // initDIY:
    static std::shared_ptr<ShowHisZstViewController> initDIY(std::weak_ptr<EGetData> hub);
    std::string className() const override { return "ShowHisZstViewController"; }

    void viewWillAppear(bool animated) override;
    void requestTheHisData();
    void dealTheHisData(const ns::Value& answer);

    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<DataZstComponent> hisZstView;
    std::shared_ptr<ui::ViewController> aViewController;
    std::string gpcode, gpname;
    int32_t setcode = 0;
    bool zsflag = false;
    int32_t dataPre = 2;
    Analyse_Unit anaUnit;
};
