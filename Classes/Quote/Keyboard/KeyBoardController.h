#pragma once
// The content of the main screen's search pop-over: the stock-code keyboard on the right and a
// result list on the left. The main screen keeps the typed text, sends the code search and hands
// its answer here; the controller itself lists the futures products of an exchange (from the
// local code table, or the financial-futures contracts from the quote server by request 4619),
// a product's contracts (4621), and opens the row the user picks through the main screen. Each
// listed security has an add button that puts it on the watch list.
//
// Main thread only; quote answers reach it on the main loop.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Quote/Keyboard/qorKeyBoardView.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Tools/SmallViews.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class EGetData;

// The main screen: the keys pass to it, and it hears when the pop-over closes.
class qorKeyBoardControllerDelegate : public qorKeyEntryDelegate {
public:
    virtual void DismissKeyboard() = 0;
};

class KeyBoardController : public ui::ViewController,
                           public qorKeyBoardViewDelegate,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    // What the list shows.
    enum ShowType : int32_t { Nothing = 0, NoResult = 1, Securities = 2, Products = 3 };
    static constexpr int16_t kFuturesListId = 28, kProductListId = 26;
    static constexpr int kButtonTag = 101, kLabelTag = 100;
    static constexpr const char* kNoResult = "无搜索结果";

    // initWithData:eGetData:
    static std::shared_ptr<KeyBoardController> make(std::shared_ptr<EGetData> hub);
    std::string className() const override { return "KeyBoardController"; }
    void loadView() override;
    void viewDidDisappear(bool animated) override;

    // The main screen's code search answered: 1 nothing found, 2 the matches.
    void showSeachResult(int32_t type, std::vector<StockInfo> found);
    void clearTable();
    void showTableFromSc(const std::string& exchange, int32_t setcode);
    void dealSearchData(const ns::Value& answer);
    void addVADClick(const CustomButton& button);
    // The row the confirm key opens: the selected one, or -1.
    int32_t selectedRow() const;

    // ---- qorKeyBoardViewDelegate ----
    void ShowKeyValue(const std::string& key, uint8_t type) override;
    void DeleteWithKeyType(uint8_t type) override;
    void DidSelectKey(int16_t key, qorKeyBoardView& keyboard) override;
    void selectDomainFromQH(int32_t exchange) override;

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(m_stockData.size()); }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 30; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    std::shared_ptr<qorKeyBoardView> keyBoard;
    std::shared_ptr<ui::TableView> myTableView;
    std::weak_ptr<EGetData> eGetData;
    std::vector<StockInfo> m_stockData;
    // One add button per row; the pool grows with the list, so a long answer never runs past it.
    std::vector<std::shared_ptr<CustomButton>> btnArray;
    int32_t showType = Nothing;
    std::weak_ptr<qorKeyBoardControllerDelegate> theDelegate;
    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<OperVADDelegate> vadDelegate;

private:
    std::shared_ptr<CustomButton> addButton(int32_t index);
    void send(int16_t reqID, int16_t reqNo, std::vector<uint8_t> body);
};
