#pragma once
// "关于本系统": owner, product, version, release time, maker and its home page, the verified
// mobile number (masked, with a link to change it) and four of the broker's pages; and the notice
// page "提示信息" with the shipped text "关于本系统.txt".
#include "Classes/Shell/Settings/SystemSubPage.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

class CoSysInfoViewController : public SystemSubPage {
public:
    static constexpr const char* kReleaseTime = "2021-05-25 15:28";
    CoSysInfoViewController(int32_t style, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CoSysInfoViewController"; }
    void viewWillAppear(bool animated) override;
    int numberOfRows(ui::TableView&, int section) override { return section == 0 && !eGetData.expired() ? 11 : 0; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 0; }
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 0; }
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    static std::string GetSoftName();
    static std::string GetSoftVer() { return "3.09"; }
    // "%@****%@" of an 11-character number; empty otherwise.
    static std::string maskedPhone(const std::string& phone);
    // The address a row opens (rows 5 and 7-10); empty for the others.
    static std::string addressOfRow(int row);
    // The value and the rich-text mark-up of a row.
    std::string valueOfRow(int row) const;
    std::string markupOfRow(int row) const;

private:
    std::string phone() const;
};

class CoWXTSViewController : public ui::ViewController {
public:
    std::string className() const override { return "CoWXTSViewController"; }
    void viewDidLoad() override { setupTextView(); }
    void setupTextView();
    // The shipped notice text; the text view is emptied when the file is missing or not UTF-8.
    void loadText();
    std::shared_ptr<ui::TextView> textView;
};
