#include "Classes/Shell/MainScreen/MainScreenPlaceholders.h"

#include <algorithm>

namespace placeholder {

namespace {

std::shared_ptr<ui::Label> titleLabel(const std::string& text, double size) {
    auto l = ui::make<ui::Label>(cg::Rect());
    l->setText(text);
    l->setTextColor(ui::Color(0.62, 0.67, 0.75));
    l->setFont(ui::Font::systemFont(size));
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setBackgroundColor(ui::Color::clear());
    l->setNumberOfLines(2);
    return l;
}

}  // namespace

Panel::Panel(std::string className, std::string title, const cg::Rect& frame)
    : ui::View(frame), m_className(std::move(className)) {
    setBackgroundColor(ui::Color(0.07, 0.09, 0.13));
    layer().borderColor = ui::Color(0.2, 0.25, 0.33);
    layer().borderWidth = 1;
    m_title = titleLabel(title + "\n" + m_className + "（待建）", 18);
    addSubview(m_title);
}

void Panel::layoutSubviews() {
    const cg::Rect b = bounds();
    m_title->setFrame(cg::Rect(0, std::max(0.0, b.size.height / 2 - 30), b.size.width, 60));
}

bool Panel::called(const std::string& call) const {
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

HQView::HQView(const cg::Rect& frame) : Panel("HQView", "个股行情", frame) {
    f10 = ui::make<ui::View>(cg::Rect());
}

void HQView::showDetail(const std::string& code, int32_t market, bool reload) {
    gpcode = code;
    setcode = market;
    note("showDetail:" + code + ":" + std::to_string(market) + ":" + (reload ? "1" : "0"));
}

DataSortComponent::DataSortComponent(const cg::Rect& frame) : Panel("DataSortComponent", "排名", frame) {}
DataInfoComponent::DataInfoComponent(const cg::Rect& frame) : Panel("DataInfoComponent", "资讯中心", frame) {}
DataBkComponent::DataBkComponent(const cg::Rect& frame) : Panel("DataBkComponent", "板块", frame) {}
RIvoduView::RIvoduView(const cg::Rect& frame) : Panel("RIvoduView", "交易", frame) {}
RIvoduDetailView::RIvoduDetailView(const cg::Rect& frame) : Panel("RIvoduDetailView", "交易详情", frame) {}
DataWealthComponent::DataWealthComponent(const cg::Rect& frame) : Panel("DataWealthComponent", "财管计划", frame) {}
DataWealthTextComponent::DataWealthTextComponent(const cg::Rect& frame)
    : Panel("DataWealthTextComponent", "财管说明", frame), webView(ui::make<ui::WebView>(cg::Rect())) {}
DataServiceComponent::DataServiceComponent(const cg::Rect& frame) : Panel("DataServiceComponent", "服务", frame) {}
DataServiceTextComponent::DataServiceTextComponent(const cg::Rect& frame)
    : Panel("DataServiceTextComponent", "服务页面", frame), webView(ui::make<ui::WebView>(cg::Rect())) {}

void KeyBoardController::loadView() {
    auto v = ui::make<Panel>("KeyBoardController", "股票键盘", cg::Rect(0, 0, 550, 300));
    setView(v);
}

void SystemViewController::loadView() {
    auto v = ui::make<Panel>("SystemViewController", "系统菜单", cg::Rect(0, 0, 320, 280));
    setView(v);
}

}  // namespace placeholder
