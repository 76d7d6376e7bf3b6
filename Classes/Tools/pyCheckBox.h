#pragma once
// A combined box: a one-line display field with a drop-down list of remembered texts under it.
// Type 0 is a plain list (pick one text); type 1 gives every entry a check mark ("1"/"0" flags)
// that the person toggles in the left quarter of its row. The box keeps the texts, flags and
// selection and tells its delegate of choices; pyCheckBoxCell is one row of the list.
//
// Indexes are signed here; -1 is "none" (the unsigned all-ones of the original).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"

class pyCheckBox;

class pyCheckDelegate {
public:
    virtual ~pyCheckDelegate() = default;
    // selectedCheckBox:Index:
    virtual void selectedCheckBoxIndex(pyCheckBox& box, int64_t index) { (void)box; (void)index; }
    // selectedCheckBox:Items: — the box is nil in the original; the flags "0"/"1" of every entry.
    virtual void selectedCheckBoxItems(const std::vector<std::string>& flags) { (void)flags; }
};

// What a row tells its box (the box itself).
class pyCheckBoxDelegate {
public:
    virtual ~pyCheckBoxDelegate() = default;
    virtual void setSelectedItem(int32_t index) = 0;
};

class pyCheckBoxCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "pyCheckBoxViewCell";
    static constexpr double kMarkX = 20.5;
    static constexpr double kMarkSeconds = 0.3;

    pyCheckBoxCell(Style style, const cg::Rect& frame, std::string reuseIdentifier);
    std::string className() const override { return "pyCheckBoxCell"; }

    // 0 plain row (the label takes the whole width), otherwise a check row (a mark at the left).
    void setShowType(int32_t type);
    void setChecked(bool checked);
    void setSelected(bool selected, bool animated) override;
    void setEditing(bool editing, bool animated) override;
    void setCheckImageViewCenter(cg::Point center, double alpha, bool animated);
    // A touch ending in the left quarter toggles the check (a check row tells the box first).
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    std::shared_ptr<ui::ImageView> m_checkImageView;   // made when the row enters editing mode
    std::shared_ptr<ui::ImageView> m_backImage;
    std::shared_ptr<ui::Label> m_checkLabel;
    bool m_checked = false;
    int32_t nTag = 0;
    cg::Rect viewFrame;
    int32_t nShowType = 0;
    std::weak_ptr<pyCheckBoxDelegate> theDelegate;
};

class pyCheckBox : public ui::View,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate,
                   public pyCheckBoxDelegate {
public:
    enum Type : int32_t { Plain = 0, Check = 1 };
    // What the next press of the box does.
    enum Action : int32_t { ClearField = 0, Open = 1, Close = 2 };
    static constexpr double kRowHeight = 30;
    static constexpr double kCloseDelay = 0.1;

    // initWithFrame:Type:theData:
    static std::shared_ptr<pyCheckBox> make(const cg::Rect& frame, int32_t type, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "pyCheckBox"; }

    void setFrame2(const cg::Rect& frame);
    // The index of the new entry, or -1 for an empty text.
    int64_t addHistory(const std::string& text);
    // Before an existing entry; -1 for an index outside the entries (the end included).
    int64_t insertHistory(int64_t index, const std::string& text);
    bool deleteObjectAt(int64_t index);
    void resetpyCheckBox();
    // The first entry equal to the text, or -1: none, the first lies before `start`, `start`
    // outside the entries, or an empty text.
    int32_t nIndexWithString(const std::string& text, int32_t start) const;
    // Selects that entry, shows it in the field and closes the list; NO as for nIndexWithString.
    bool SelectString(const std::string& text, int64_t start);
    int64_t getCurSelectedIndex() const { return nSelectedIndex; }
    // Selects the entry, empties the field and closes the list; NO outside the entries.
    bool setCurSelectedIndex(int64_t index);
    int64_t getItemsCount() const { return static_cast<int64_t>(historyArray.size()); }
    std::optional<std::string> getLBText(int32_t index) const;
    std::string getWindowText() const { return inputTextField->text(); }
    std::string inputString() const { return getWindowText(); }
    bool setDroppedWidth(int32_t width);
    bool setItemHeightWithIndex(int64_t index, int32_t height);
    // The name and size are ignored: the list takes the system font at the system size.
    bool setFont(const std::string& name, double size);
    // 1 after setting the check of an existing entry (which becomes the selection), else 0.
    int32_t setCheckWithIndex(int64_t index, int32_t check);
    // A row's check toggled: flips the flag and sends every flag to the delegate.
    void setSelectedItem(int32_t index) override;
    void updatedata();
    void showTableView();
    void hiddenTableView();
    void inputFieldValueChanged();
    void actionBtnPress();

    // The list's data source and delegate.
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView&, const ui::IndexPath& path) override;
    bool canEditRow(ui::TableView&, const ui::IndexPath&) override { return false; }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override;

    cg::Rect originFrame;
    std::shared_ptr<ui::TextField> inputTextField;
    std::shared_ptr<ui::Button> actionButton;
    int32_t btnActionType = Open;
    bool bShowHistoryTable = false;
    std::vector<std::string> historyArray;
    std::vector<std::shared_ptr<pyCheckBoxCell>> historyCellArray;
    std::shared_ptr<ui::TableView> historyTableView;
    int32_t pyCheckBoxType = Plain;
    int64_t nSelectedIndex = -1;
    double fhisTableViewWidth = 0;
    double fhisTableViewHeight = 300;
    int64_t nSetItemIndex = -1;
    double fSetItemHeight = 0;
    ui::Font tableViewTextFont = ui::Font::systemFont(ui::Font::systemFontSize());
    std::vector<std::string> historyItem;   // "1" checked, "0" not
    std::shared_ptr<ui::ImageView> pI;
    std::shared_ptr<ui::ImageView> backImage;
    std::shared_ptr<pyCheckBoxCell> showcell;
    int32_t nIndexCell = 0;
    std::weak_ptr<pyCheckDelegate> theDelegate;
    std::weak_ptr<EGetData> eGetData;

private:
    explicit pyCheckBox(const cg::Rect& frame) : ui::View(frame) {}
    void build(int32_t type, std::weak_ptr<EGetData> hub);
    std::shared_ptr<pyCheckBoxCell> prepareRow(int32_t tag);
    double rowHeight() const { return fSetItemHeight > 0 ? fSetItemHeight : kRowHeight; }
    bool valid(int64_t index) const { return index >= 0 && index < getItemsCount(); }
    // The chosen row shown inside the display field, with the check mark for a check list.
    void showInField(const std::shared_ptr<pyCheckBoxCell>& cell, bool checked, const std::string& text);
    void placeList(double height);
};
