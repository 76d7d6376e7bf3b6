#pragma once
// The main screen's stock-opening service, as the lists, the detail page and the bottom bar's index
// quotes ask it: open a security, tell whether it is the one shown, hear of a deletion, and the
// detail page's taps. Every call has a neutral default, so a host implements what it serves.

#include <cstdint>
#include <string>

class DataVADDelegate {
public:
    virtual ~DataVADDelegate() = default;
    virtual void showStockDetail(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    // From the code keyboard and the index quotes: also leaves the pages that hide the screen.
    virtual void showStockDetailWithKey(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    // A double tap on the detail page's grid.
    virtual void showStockDetailWithReload(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    // A single tap on the detail page's grid.
    virtual void setStockInfo(const std::string& code, int32_t setcode, const std::string& name) {
        (void)code, (void)setcode, (void)name;
    }
    virtual bool checkStockInHQView(const std::string& code, int32_t setcode) const {
        (void)code, (void)setcode;
        return false;
    }
    virtual void chechStockAfterDelete(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    // YES while the watch list is the screen shown.
    virtual bool IsVadFunc() { return false; }
    // The news ticker's button shows over the screen's top left (lists that fill the trade area
    // move their page label clear of it).
    virtual bool IsPaomaButtonVisible() { return false; }
    // The shell's layout: 1 is the narrow one.
    virtual int32_t GetMainScreenType() const { return 0; }
    // A ranking or sector row was tapped: the shell leaves its sector quote for the security.
    virtual void switchbkhq(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    // An article of the information tree: its text location (broker 16: its link), which the
    // single-stock screen loads and shows.
    virtual void showInfoDetail(const std::string& key) { (void)key; }
};
