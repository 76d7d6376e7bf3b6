#pragma once
// The watch-list panel of the main screen and the watch-list service of the whole application.
//
// It reads the user's codes from the store "VAD", groups their request records by quote-server
// target (records in the market-byte form under the hub's current target, all others under 0),
// asks for their quotes in windows of 80 records across the groups (request 4618), merges the
// answers into its rows and lists them in the stored order or sorted by price, change or change in
// percent. A refresh never overlaps another: it ends when its last answer is counted.
//
// Editing: edit mode, moving a row to the top, reordering and deleting after confirmation; leaving
// edit mode saves the store or rereads it. Cloud copy over the trade link: 8400/8402 upload the
// list as zlib-compressed, base64-coded text, 8401/8403 download and replace it.
//
// Main thread only; answers reach it on the main loop (quotes) and through the trade receiver
// registry (trade answers) under its window index.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/GridTableViewCell.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Quote/Lists/StockArray.h"
#include "Classes/Views/Host/SystemMenuDelegate.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class DataVADComponent : public ui::View,
                         public OperVADDelegate,
                         public zxgdelegate,
                         public TradeReceiver,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::AlertViewDelegate {
public:
    static constexpr int32_t kBatch = 80;
    static constexpr uint32_t kFieldMask = 0x60011;
    enum AlertTag : int { InfoAlert = 112, UploadAlert = 113, DownloadAlert = 114, DeleteAlert = 115 };
    enum ToolTag : int { ToolbarImageTag = 101, UploadTag = 34, DownloadTag = 35, RefreshTag = 6 };

    // initWithData:eGetData: — builds the views, registers for trade answers and loads "VAD".
    static std::shared_ptr<DataVADComponent> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    DataVADComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataVADComponent"; }

    void setFrame(const cg::Rect& frame) override;
    // refreshVADData: (flag ignored) and getVADData start a refresh.
    bool refreshVADData(bool flag);
    void getVADData() { getVADEditData(); }
    void reSortVADData();
    void searchTheSelect(const std::string& code, int32_t setcode);
    void cancelQHRefresh() {}
    void ResettoolBar();
    void dealVADReqData();   // regrouping
    void getVADEditData();   // a refresh
    void dealVADEditReqData(const ns::Value& answer);
    // After a refresh while editing: the shown rows take the new quotes in place; false when the
    // rows no longer match what is shown (the table is then reloaded).
    bool showEditedRows();
    void dealTheSortLabel();
    void AutoSelRow();

    // ---- editing and cloud copy ----
    void setEditing();
    void closeEditing(bool animated);
    void closeEditing2(bool animated);
    bool deleteStock(int32_t row);
    void OnVadUp();
    void OnVadDown();
    void OnPageRefresh() { getVADEditData(); }
    // The upload text ("%i%s" / "%i#%s" lines joined by CR LF, each cut to 19 bytes) of the list.
    static std::string payloadText(const std::vector<SinHqInfo>& entries);
    // Compressed and base64-coded, or nothing when compression fails.
    static std::optional<std::string> packPayload(const std::string& text);
    // A downloaded payload as text: flag 1 means zlib and base64; nothing when it cannot be decoded
    // or inflates past 1 MiB.
    static std::optional<std::string> unpackPayload(const std::string& payload, int32_t flag);
    // The lines a download keeps: the first when not empty, later ones of at least 5 characters.
    static std::vector<std::string> downloadLines(const std::string& text);

    // ---- OperVADDelegate ----
    bool addStock(const std::string& code, int32_t setcode) override;
    bool deleteStock(const std::string& code, int32_t setcode) override;
    bool stockIsIn(const std::string& code, int32_t setcode) override;
    const VadGroups& getVadDic() const override { return vadCodeDic; }
    const std::vector<SinHqInfo>& getVadInfoArray() const override { return vadInfoArray; }
    int32_t getVadNum() const override { return static_cast<int32_t>(vadInfoArray.size()); }
    std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>& records, int32_t n, int32_t start) override;
    void ResetBak() override { m_vadData_bak2.clear(); }
    const std::vector<VadRecord>& GetVadDataBak2() const override { return m_vadData_bak2; }
    // The panel's own batches of at most 80.
    static int32_t getStockCodeData7(const std::vector<VadRecord>& records, int32_t n, int32_t start) {
        return batchCount(records, n, start, kBatch);
    }
    static std::vector<uint8_t> getStockCodeData8(const std::vector<VadRecord>& records, int32_t n, int32_t start);
    // The request record of a stored code string at the hub's current target; `grouped` tells
    // whether it belongs under that target.
    VadRecord requestRecord(const std::string& stored, bool& grouped) const;

    // ---- zxgdelegate ----
    bool IsEditMode() override { return beditmode; }
    void MoveTop(int32_t row) override;

    // ---- TradeReceiver ----
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    // ---- table and alerts ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    bool canEditRow(ui::TableView&, const ui::IndexPath&) override { return true; }
    bool canMoveRow(ui::TableView&, const ui::IndexPath&) override { return true; }
    void commitEditingStyle(ui::TableView& table, int style, const ui::IndexPath& path) override;
    void moveRow(ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& to) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::string titleForDeleteConfirmationButton(ui::TableView&, const ui::IndexPath&) override { return "删除"; }
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    std::weak_ptr<EGetData> eGetData;
    StockArray stockArray;
    std::weak_ptr<DataVADDelegate> myDelegate;
    std::weak_ptr<SystemMenuDelegate> systemDelegate;
    std::shared_ptr<ui::TableView> myTableView;
    std::vector<std::shared_ptr<SinHqInfo>> m_vadData;
    std::vector<VadRecord> m_vadData_bak2;
    int32_t coltType = -1, sortType = -1, deleteIndex = -1, selectIndex = -1;
    bool isFinished = true;
    int32_t nrefcount1 = 0;
    bool bqueryeditmode = false, beditmode = false, bfirstzxg = true, m_bstartzxgflag = false;
    int32_t ntotalrow = 0, noldsortcoltype = -1;
    VadGroups vadCodeDic;
    std::vector<SinHqInfo> vadInfoArray;
    int32_t windindex = 0;
    bool m_bfirstalertflag = false, baddflag = false;

    std::shared_ptr<ui::View> headerBack, headerStrip, tableBack;
    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<ui::ImageView> separator;
    std::shared_ptr<ui::Label> nameLabel, priceLabel, changeLabel, percentLabel, sortLabel;
    std::shared_ptr<ui::ActivityIndicatorView> indicator;

private:
    // A stored code string read as the panel reads it ("#" not last, else the first digit).
    static std::pair<int32_t, std::string> readCode(const std::string& stored);
    void afterListChange();   // toolbar, then reload while editing or save, regroup and refresh
    void showAlert(int tag, const std::string& message, bool twoButtons);
    void sendVad(int16_t kind, int32_t rawlen, const std::string& desc, const std::string& payload);
    void endRefresh();
    void leaveEditing(bool animated, bool keep);
    void startCopy(int16_t kind, const char* refusal);
    std::shared_ptr<ui::Button> toolButton(const std::string& title, int tag, void (DataVADComponent::*action)());

    std::map<std::pair<int32_t, std::string>, std::shared_ptr<SinHqInfo>> m_zxgdict;
    std::shared_ptr<ui::AlertView> m_alert;
};
