#pragma once
// The information-mine panel of the single-stock screen ("信息地雷"): the titles of the shown
// stock's information items (4630), the text of a chosen item (4631), back from the text to the
// list, and a close button that asks the host to hide the panel. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/InfoExchange.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"

// The host of the mine panel (the single-stock screen): the security shown, and closing the panel.
class MinePanelDelegate {
public:
    virtual ~MinePanelDelegate() = default;
    virtual std::string getgpcode() const = 0;
    virtual int32_t getgpsetcode() const = 0;
    virtual void hideMineView() = 0;
};

class DataMineComponent : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "信息地雷";
    static constexpr const char* kLoadingList = "正在加载......";
    static constexpr const char* kLoadingText = "正在加载数据...";

    // initWithFrame:getdata:
    static std::shared_ptr<DataMineComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataMineComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataMineComponent"; }

    void setFrame(const cg::Rect& frame) override;
    // The list with a loading row, and the title request (4630, type 3, 30 titles, request id 19).
    void getMineData();
    void dealTheMineTitleData(const ns::Value& answer);
    void dealTheMineTextData(const ns::Value& answer);
    void showTable();
    void showText();
    void backClick();
    void cancelClick();
    void setTheText(const std::string& text) { textView->setText(text); }
    // The list from the information web server's mine notes instead of the quote link (type 0 of
    // the shown code); the notes are fetched on a loader thread and taken on the main thread. Notes
    // for another code, or none, close the panel. The host does not call it.
    void getTheMineData();
    void takeTheMineData(const ns::Dictionary& result);
    void drawRect(const cg::Rect& rect) override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(m_mineData.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 35; }
    // Highlights the row and asks for the item's text (items without a file name only highlight).
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::weak_ptr<MinePanelDelegate> myDelegate, theDelegate;
    std::vector<MineInfo> m_mineData;
    int32_t selectIndex = -1;
    cg::Rect m_rect;
    std::shared_ptr<ui::NavigationBar> navBar;
    ui::NavigationItem navItem;
    ui::BarButtonItemRef backButton, cancelButton;
    std::shared_ptr<ui::TableView> myTableView;
    std::shared_ptr<ui::TextView> textView;
    InfoExchange loader;  // the web service's loader; tests replace its parts

private:
    bool failed(const ns::Value& answer) const;
    std::weak_ptr<EGetData> eGetData;
};
