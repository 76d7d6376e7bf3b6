#pragma once
// The shared picker pop-up: one controller, held by the main screen, that shows either a list
// picker whose rows the asking screen supplies or a date picker, a title and two buttons. A screen
// asks the host (actionDelegate, the main screen) to show it and gets the choice back through
// actionDelegate1; the host closes the pop-over after every answer.
//
//   host->popupActionSheet(320, 300, self, anchor, "选择账号", row, tag, myActionViewController::List, {}, 4);
//   ... OnActionOk(tag): the row the screen recorded from the picker's didSelectRow
//
// Types: 0 list; 1 a past date (2000-01-01 to now); 2 a future date (now to 2034-01-01; through
// SetInfo the confirm button stands alone); any other value a date with the bounds as they were.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/ViewController.h"

// The asking screen: the list's data source and delegate while a list is asked, and the receiver
// of the choice.
class actionDelegate1 : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    virtual void OnActionOk(int32_t tag) = 0;
    virtual void OnActionDateOk(int32_t tag, ns::Date date) = 0;
    // Optional: sent on cancel only when the screen answers it.
    virtual bool respondsToOnActionCancel() const { return false; }
    virtual void OnActionCancel(int32_t tag) { (void)tag; }
    int numberOfComponents(ui::PickerView&) override { return 1; }
    int numberOfRows(ui::PickerView&, int) override { return 0; }
};

// The host that shows and closes the pop-up (the main screen).
class actionDelegate {
public:
    virtual ~actionDelegate() = default;
    // arrowflag: 1 left, 2 up, 3 down, 4 any, other values right.
    virtual void popupActionSheet(double width, double height, std::shared_ptr<actionDelegate1> view,
                                  std::shared_ptr<ui::View> arrowview, const std::string& title, int32_t selrow,
                                  int32_t tag, int32_t type, ns::Date date, int32_t arrowflag) = 0;
    virtual void popupActionSheetEx(double width, double height, std::shared_ptr<actionDelegate1> view,
                                    std::shared_ptr<ui::View> arrowview, const std::string& title,
                                    const std::vector<int32_t>& selrow, int32_t selComponent, int32_t tag,
                                    int32_t type, ns::Date date, int32_t arrowflag) = 0;
    virtual void dismissActionSheet(bool animated) = 0;
    virtual void reloadActionWithIndex(int32_t component) = 0;
    virtual void reloadActionWithIndexAndSelectOne(int32_t component, int32_t row) = 0;
    virtual void reladAllAction() = 0;
    virtual void openurl(const std::string& address, const std::string& linkname) = 0;
};

class myActionViewController : public ui::ViewController {
public:
    enum Type : int32_t { List = 0, PastDate = 1, FutureDate = 2 };
    static constexpr int kConfirmTag = 300;
    static constexpr int kCancelTag = 301;
    static constexpr const char* kConfirmTitle = "确 定";
    static constexpr const char* kCancelTitle = "取 消";
    static constexpr const char* kEmptyListText = "暂没有可选择的数据";

    // initWithFrame:. Builds the content (both pickers hidden); the date picker starts bounded to
    // 2000-01-01 .. the moment of creation.
    static std::shared_ptr<myActionViewController> initWithFrame(const cg::Rect& frame);
    std::string className() const override { return "myActionViewController"; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // SetInfo:view:width:selrow:tag:type:date: — a one-component list or a date; a negative row
    // selects row 0.
    void SetInfo(const std::string& title, std::shared_ptr<actionDelegate1> view, double width, int32_t selrow,
                 int32_t tag, int32_t type, ns::Date date);
    // SetInfoEx:view:width:selrow:selNum:tag:type:date: — a list of several components (each
    // component's row as given, unclamped) or a date; both buttons always side by side.
    void SetInfoEx(const std::string& title, std::shared_ptr<actionDelegate1> view, double width,
                   const std::vector<int32_t>& selrow, int32_t selNum, int32_t tag, int32_t type, ns::Date date);
    void reloadPickViewData(int32_t component);
    void reloadPickViewDataAndSelect(int32_t component, int32_t row);
    void reloadAllViewData();
    void doneButtonClick();
    void cancelButtonClick();

    std::shared_ptr<ui::View> contentview;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::PickerView> pickview;
    std::shared_ptr<ui::DatePicker> datepick;
    std::shared_ptr<ui::Button> confirmButton, cancelButton;
    std::weak_ptr<actionDelegate> mainDelegate;
    std::weak_ptr<actionDelegate1> destDelegate;
    int32_t m_ntag = 0;
    int32_t m_ntype = List;

private:
    myActionViewController() = default;
    void build(const cg::Rect& frame);
    void prepare(const std::string& title, const std::shared_ptr<actionDelegate1>& view, int32_t tag, int32_t type,
                 ns::Date date);
    void placeButtons(double width, bool confirmAlone);
    std::shared_ptr<ui::Button> makeButton(const char* title, int tag, double x, double height, const char* action,
                                           void (myActionViewController::*fn)());
};
