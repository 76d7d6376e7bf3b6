#pragma once
// The main screen's two web panels: the broker's wealth-service page, which recognises a
// logged-in user by the fund account in Base64 and its MD5, and the service page the main screen
// hands over. The main screen is the delegate of both web views.
//
// The wealth panel's table of four offers is never shown by the product (it is neither given a
// data source nor attached), so it is not carried.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/View.h"
#include "platform/uikit/WebView.h"

class EGetData;

class DataWealthTextComponent : public ui::View {
public:
    static constexpr const char* kHostSetting = "Hosts.wealth_site";

    // initWithData:eGetData:
    DataWealthTextComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataWealthTextComponent"; }
    using ui::View::setFrame;
    // setFrame:screenType:
    void setFrame(const cg::Rect& frame, int32_t screenType);
    int32_t screenType() const { return m_screenType; }
    const cg::Rect& mainFrame() const { return m_mainFrame; }
    // Loads the wealth page for the login state of this moment.
    bool loadTheWealthTextData();   // false when there is no address to load
    // The page's address: "/qnbhome?k=<Base64 of the account>&md=<its MD5, lower case>&agent=zezo",
    // both empty without a trade login.
    std::string wealthAddress() const;
    // md5: — 32 upper-case hex digits of the UTF-8 text's MD5.
    static std::string md5(const std::string& text);

    std::shared_ptr<ui::WebView> webView;
    std::weak_ptr<EGetData> eGetData;

private:
    int32_t m_screenType = 1;
    cg::Rect m_mainFrame;
};

class DataServiceTextComponent : public ui::View {
public:
    DataServiceTextComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataServiceTextComponent"; }
    void setFrame(const cg::Rect& frame) override;
    // loadTheServiceData: — an address that does not parse loads nothing.
    void loadTheServiceData(const std::string& address);

    std::shared_ptr<ui::WebView> webView;
    std::weak_ptr<EGetData> eGetData;
};
