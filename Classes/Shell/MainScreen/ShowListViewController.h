#pragma once
// The list pop-over of the portrait layout: a navigation controller with one page on which it
// puts one of the main screen's list panels (the very objects the landscape layout shows), an
// edit or market button on the left and a close button on the right.

#include <memory>
#include <string>

#include "Classes/Quote/Info/DataInfoComponent.h"
#include "Classes/Quote/Info/DataServiceComponent.h"
#include "Classes/Quote/Info/DataWealthComponent.h"
#include "Classes/Quote/Lists/DataBkComponent.h"
#include "Classes/Quote/Lists/DataSortComponent.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "Classes/Trade/Main/RIvoduView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Navigation.h"

class EGetData;

// The host closes the pop-over.
class listpopDelegate {
public:
    virtual ~listpopDelegate() = default;
    virtual void listdismiss2() = 0;
};

class ShowListViewController : public ui::NavigationController, public buttonNameModifyDelegate {
public:
    // The page types.
    enum : int { kWatchList = 0, kRanking = 1, kInfo = 2, kTrade = 3, kSectorRanking = 7 };
    static constexpr double kPageWidth = 324, kPageHeight = 616;

    // initDIY:data:. The hub is read for the colours and the system version only.
    static std::shared_ptr<ShowListViewController> initDIY(int type, const std::shared_ptr<EGetData>& hub);
    std::string className() const override { return "ShowListViewController"; }

    void dealTheView(int type);
    void cancelClick();
    void exitClick();
    void closeEditing();
    // buttonNameModifyDelegate: the name titles the page; page and stock name do nothing.
    void setName(const std::string& name) override { m_aViewController->setTitle(name); }
    void setPage(const std::string&) override {}
    void setStockName(const std::string&) override {}

    std::shared_ptr<DataVADComponent> myVADView;
    std::shared_ptr<DataSortComponent> sortView;
    std::shared_ptr<DataInfoComponent> infoView;
    std::shared_ptr<DataBkComponent> bkView;
    std::shared_ptr<RIvoduView> tradeView;
    std::shared_ptr<DataWealthComponent> wealthView;
    std::shared_ptr<DataServiceComponent> serviceView;
    std::weak_ptr<listpopDelegate> listDelegate;

    int showType() const { return m_showType; }
    const std::shared_ptr<ui::ViewController>& aViewController() const { return m_aViewController; }
    const std::shared_ptr<ui::BarButtonItem>& editButton() const { return m_editButton; }
    const std::shared_ptr<ui::Button>& editControl() const { return m_editControl; }
    const std::shared_ptr<ui::Button>& closeControl() const { return m_closeControl; }

private:
    std::shared_ptr<ui::ViewController> m_aViewController;
    std::shared_ptr<ui::BarButtonItem> m_editButton;
    std::shared_ptr<ui::Button> m_editControl, m_closeControl;
    int m_showType = 0;
};
