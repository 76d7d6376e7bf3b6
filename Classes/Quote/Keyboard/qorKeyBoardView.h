#pragma once
// The stock-code keyboard of the search pop-over: a number page (digits, ".", delete, back, the
// switch to letters and confirm, with a column of shortcut rows on its left) and a letter page
// ("A" to "Z", delete, back, the switch to digits and confirm). It keeps no text: every key goes
// at once to its delegate, which types into the main screen's search field.
//
// Shortcut rows by the broker's groups: mainland "上证" and the code prefixes "600", "601", "000",
// "002", "300"; Hong Kong "HSI", "GEM"; futures "IF300" and the exchanges "中金", "上期", "郑商",
// "大商".
//
// Key codes the delegate gets: 0 confirm, 3 back, 1 the Shanghai index, 4 "IF300", 12 "HSI",
// 13 "GEM"; the exchange rows come as selectDomainFromQH with 0-3.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"

class EGetData;
class qorKeyBoardView;

// What a key press hands on, from the keyboard to the pop-over and from the pop-over to the
// main screen.
class qorKeyEntryDelegate {
public:
    virtual ~qorKeyEntryDelegate() = default;
    // A character key or a code shortcut row; type is the page (0 numbers, 1 letters).
    virtual void ShowKeyValue(const std::string& key, uint8_t type) = 0;
    virtual void DeleteWithKeyType(uint8_t type) = 0;
    virtual void DidSelectKey(int16_t key, qorKeyBoardView& keyboard) = 0;
};

class qorKeyBoardViewDelegate : public qorKeyEntryDelegate {
public:
    virtual void selectDomainFromQH(int32_t exchange) { (void)exchange; }
};

class qorKeyBoardView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    enum Key : int16_t { Confirm = 0, ShanghaiIndex = 1, Back = 3, IF300 = 4, HSI = 12, GEM = 13 };
    static constexpr int kRows = 5, kColumns = 4, kLetterRows = 6, kLetterColumns = 5;
    // The names of the number page, row by row; column 0 holds the shortcut table, not keys.
    static const std::array<const char*, kRows * kColumns> kNumberNames;
    static const std::array<const char*, kLetterRows * kLetterColumns> kLetterNames;

    // initWithTag:ShowAB:ShowGG:ShowQH:getdata:
    static std::shared_ptr<qorKeyBoardView> make(const cg::Rect& frame, bool showAB, bool showGG, bool showQH,
                                                 std::weak_ptr<EGetData> hub);
    explicit qorKeyBoardView(const cg::Rect& frame) : ui::View(frame), viewFrame(frame) {}
    std::string className() const override { return "qorKeyBoardView"; }

    // The shortcut rows for the broker's groups, in order.
    static std::vector<std::string> shortcutRows(bool showAB, bool showGG, bool showQH);
    void clickBtn(const ui::Button& sender);
    // YES moves the keyboard down by its height, NO back up.
    void isHideKeyBoard(bool hide);
    const std::string& getKeyValue() const { return keyValue; }

    // ---- the shortcut table ----
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(menulist.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    cg::Rect viewFrame;
    std::map<std::string, std::shared_ptr<ui::Button>> numberKeyBaordDic, characterKeyBoardDic;
    double numberKeyHeight = 0, numberKeyWidth = 0, characterKeyHeight = 0, characterKeyWidth = 0;
    std::string keyValue;
    std::array<std::array<cg::Rect, kColumns>, kRows> numberKeyFrames{};
    std::array<std::array<cg::Rect, kLetterColumns>, kLetterRows> characterKeyFrames{};
    bool IsHide = true;
    std::weak_ptr<EGetData> eGetData;
    std::shared_ptr<ui::TableView> myKeytable;
    std::vector<std::string> menulist;
    std::weak_ptr<qorKeyBoardViewDelegate> theDelegate;
    uint8_t state = 0;  // 0 the number page, 1 the letter page

private:
    void initKeyBoard();
    std::shared_ptr<ui::Button> key(const std::string& name, const cg::Rect& frame, int page);
    void showPage(uint8_t page);
};
