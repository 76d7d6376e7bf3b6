#pragma once
// What a hosted trade view (an order form, a list, an embedded trade page) sends its host: the
// trade side panel or the full-width trade screen. A page asks its host to show a function's view
// (198 the quick bank transfer, 209 the risk assessment, 158 closes the page); a form closes itself
// with its own number and asks for a funds-line refresh after a completed request. The calls a host
// does not serve default to doing nothing.
#include <cstdint>
#include <string>

class tradeCellDelegate {
public:
    virtual ~tradeCellDelegate() = default;
    // Close the view identified by the number (its tag for the bank forms).
    virtual void showCell(int32_t number) = 0;
    // Refresh the funds line after a completed request.
    virtual void showrmbzc() {}
    virtual void showStockHq(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    virtual int32_t GetScreenType() { return 1; }
    virtual void showSell(const std::string& code) { (void)code; }
    virtual void showSellforQH(const std::string& code, int32_t bsFlag, int32_t num, const std::string& gddm) {
        (void)code, (void)bsFlag, (void)num, (void)gddm;
    }
    virtual void showUserInfo1() {}
    virtual void showWtCancel1() {}
    virtual void ShowGpFxcp() {}
    virtual void refreshTradeFunc() {}
    virtual void refreshGFCXFunc() {}
};
