#pragma once
// The information tree of the main screen: level 1 the information groups (a segmented bar; for
// broker 16 three picture tabs), level 2 the headings of the chosen group as collapsible sections,
// level 3 the article titles of a heading, loaded when its section opens. Choosing an article
// hands its text location (broker 16: its link) to the main screen's showInfoDetail.
//
// The tree comes from "infoshop/zxinfo.xml" (4631) on the information server and the article
// lists from its title request (4630); broker 16 reads links of "/indexpad.jsp?tab=N" pages of the
// information web server instead. Loaders run off the main thread and only compute; every state
// change happens on the main thread, and a result for a request that is no longer the latest of
// its section or tab is dropped.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/InfoExchange.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Tools/CustomSlider.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"

class DataInfoComponent : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public BarItemDelegate {
public:
    static constexpr int kSlots = 33;
    static constexpr const char* kConfigFile = "infoshop/zxinfo.xml";
    static constexpr const char* kRequesting = "正在请求数据...";

    // One article row: the information server's title, or (broker 16) a link.
    struct Row {
        MineInfo mine;
        InfoUnit link;
    };
    // The groups of a configuration file: the information folder of its last "Nodes", and that
    // element's level-1 names with their level-2 entries.
    struct Tree {
        std::optional<std::string> folder;
        std::vector<std::string> names;
        std::vector<std::vector<InfoUnit>> groups;
    };
    static Tree parseTree(std::string_view xml);

    // initWithData:eGetData:
    static std::shared_ptr<DataInfoComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataInfoComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataInfoComponent"; }

    void setFrame(const cg::Rect& frame) override;
    // Loads level 1 and 2: the configuration file, or (broker 16) the page of the chosen tab.
    void getInfoData();
    void funcItemClick(int32_t index) override;
    int32_t screentype() override { return 0; }
    void segmentAction();
    void headerClicked(int section);
    void clearFlag();
    void dealTheInfoTitleData(const ns::Value& answer);

    int numberOfSections(ui::TableView&) override { return static_cast<int>(m_infoData.size()); }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 35; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 35; }
    ui::ViewRef viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    bool isBroker16() const;

    std::weak_ptr<DataVADDelegate> myDelegate;
    InfoExchange loader;
    std::shared_ptr<ui::TableView> myTableView;
    std::vector<std::vector<InfoUnit>> m_infoArray;
    std::vector<std::string> m_nameArray;
    std::vector<InfoUnit> m_infoData;
    std::array<std::vector<Row>, kSlots> m_titleData;
    std::vector<bool> flag;
    bool showFlag = false, clickFlag = false;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::shared_ptr<ui::SegmentedControl> segmentedControl;
    std::shared_ptr<CustomTabView> myTabView;
    int16_t showInfoFlag = 1;
    int32_t nowIndex = -1, selectIndex = -1, segmentIndex = 0;
    cg::Rect viewRect;

private:
    void build(std::weak_ptr<EGetData> hub);
    void replaceSegmentedControl();
    void showLevel2(uint64_t request, std::vector<InfoUnit> entries);
    void dealTheData(int section, uint64_t request, std::vector<Row> rows);
    std::shared_ptr<DataInfoComponent> self();
    std::weak_ptr<EGetData> eGetData;
    uint64_t m_level2Request = 0;
    std::array<uint64_t, kSlots> m_rowRequest{};
};
