#pragma once
// The sector page of the main screen: five sector-type tabs ("全部板块", the industry tab,
// "概念板块", "风格板块", "地区板块"), a "设置" button that switches the industry classification,
// and a paged quote grid of the sectors of the chosen type, asked for with the ranking's list
// request 4604 with the sector-type code (10000-10006) as its domain. The first row of every new
// list, and any row the user taps, is handed to the shell as a sector code (20000 + the code's
// digits from the fourth on), which shows that sector's members in the ranking.
//
// One list request at a time: a tab, title or page tap while one is under way changes the request
// fields and sends nothing; the next request uses them. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataGridComponent.h"
#include "Classes/Quote/Lists/HQDetailView.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

// The shell: a sector was tapped (OnBkClick) or arrived first in a list (OnBkClick2).
class bkDelegate {
public:
    virtual ~bkDelegate() = default;
    virtual void OnBkClick(int32_t code, const std::string& name) = 0;
    virtual void OnBkClick2(int32_t code, const std::string& name) = 0;
};

class CheckViewDelegate {
public:
    virtual ~CheckViewDelegate() = default;
    virtual void OnClick(int32_t index, int32_t reqid) = 0;
};

// One sector-type tab: a bold title, lit while it is the chosen one.
class CheckView : public ui::View {
public:
    // initWithParam:title:selflag:index:reqid:getdata:
    static std::shared_ptr<CheckView> make(const cg::Rect& frame, const std::string& title, bool selected,
                                           int32_t index, int32_t reqid, std::weak_ptr<EGetData> hub);
    explicit CheckView(const cg::Rect& frame) : ui::View(frame), rawRect(frame) {}
    std::string className() const override { return "CheckView"; }

    bool getCheck() const { return bSelected; }
    void setCheck(bool on);
    void setWindowText(const std::string& text) { checkLabel->setText(text); }
    void setTextColor(const ui::Color& c) { checkLabel->setTextColor(c); }
    void setFrame(const cg::Rect& frame) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    // A new code and title: the tab switches to it and tells the delegate, as a tap does.
    void UpdateInfo(int32_t reqid, const std::string& title);
    // The title's width in the system font of 18 plus 11.
    int32_t GetTotalSize() const;

    cg::Rect rawRect;
    std::shared_ptr<ui::Label> checkLabel;
    bool bSelected = false;
    std::weak_ptr<EGetData> eGetData;
    int32_t m_nindex = 0, m_nreqid = 0;
    std::weak_ptr<CheckViewDelegate> delegate;
};

class DataBkComponent : public ui::View,
                        public CheckViewDelegate,
                        public DataGridComponentDelegate,
                        public actionDelegate1 {
public:
    static constexpr int16_t kListId = 6;
    static constexpr int kSpinnerTag = 1, kSetButtonTag = 101;
    static constexpr int32_t kSectorBase = 20000;

    // A sector type: its tab title and the code sent as the list's domain.
    struct SectorType {
        std::string_view title;
        int32_t code;
    };
    static constexpr std::array<SectorType, 5> kTabs{{
        {"全部板块", 10000}, {"Qor行业", 10001}, {"概念板块", 10004}, {"风格板块", 10005}, {"地区板块", 10006},
    }};
    // The industry classifications of tab 1: chooser text, tab title, code.
    struct Classification {
        std::string_view choice, title;
        int32_t code;
    };
    static constexpr std::array<Classification, 3> kClassifications{{
        {"Qor行业", "Qor行业", 10001}, {"Qor细分行业", "Qor细分", 10002}, {"申万行业", "申万行业", 10003},
    }};
    // The grid's columns: title, width and the column type a title tap sorts by; entry 0 is the
    // fixed name column.
    struct Column {
        std::string_view title;
        int32_t width;
        int32_t coltype;
    };
    static constexpr std::array<Column, 12> kColumns{{
        {"板块名称", 82, 0}, {"涨幅", 72, 14}, {"现价", 72, 6}, {"涨跌", 72, 12}, {"昨收", 72, 2}, {"今开", 72, 3},
        {"最高", 72, 4},     {"最低", 72, 5},  {"总量", 92, 10}, {"振幅", 72, 9}, {"总金额", 90, 15}, {"代码", 72, 0},
    }};

    // initWithData:eGetData:
    static std::shared_ptr<DataBkComponent> make(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    explicit DataBkComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataBkComponent"; }

    // The sector code a row hands to the shell: 20000 + the code's digits from the fourth on;
    // nothing for a code of three characters or fewer.
    static std::optional<int32_t> sectorCode(const std::string& code);

    using ui::View::setFrame;
    void setFrame(const cg::Rect& frame, int32_t screenType);
    void drawRect(const cg::Rect& rect) override;

    // ---- requests ----
    void GetZhbk();
    // A rotation gave room for more rows: ask again.
    void GetZhbk2();
    void ProcessZhbk(const ns::Value& answer);
    bool IsCanQueryOther() const { return !m_bbusy; }
    void startanimate();
    void stopanimate();
    void clearSortLabel() { sortLabel->removeFromSuperview(); }
    void SetXfhyInfo(int32_t code, const std::string& name);

    // ---- tabs, chooser, grid ----
    void OnClick(int32_t index, int32_t reqid) override;
    void OnSelXfhy();
    void GridView(DataGridComponent& grid, int16_t column) override;
    void GridView2(int16_t column);
    void oneClick(const std::string& gpcode, int32_t setcode, const std::string& gpname) override;
    void oneClick2(const std::string& gpcode, int32_t setcode, const std::string& gpname);
    void gpClick(const std::string&, int32_t) override {}
    void pageUp() override;
    void pageDown() override;

    // ---- actionDelegate1 (the classification chooser) ----
    int numberOfComponents(ui::PickerView&) override { return 1; }
    int numberOfRows(ui::PickerView&, int) override { return static_cast<int>(kClassifications.size()); }
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}

    std::weak_ptr<EGetData> eGetData;
    GridInfo gridInfo;
    std::shared_ptr<DataGridComponent> grid;
    std::shared_ptr<DataGridComponentDataSource> ds;
    std::array<std::shared_ptr<CheckView>, 5> tabs;  // zhbkview, hybkview, gnbkview, fgbkview, dqbkview
    int32_t m_nselindex = 0, m_nreqid = 10000, m_nqorhyindex = 0, nselectindex = 0;
    int16_t nmaxpage = 0;
    int32_t nlastwantnum = 0;
    bool m_bbusy = false;
    int32_t viewheight = 0, viewwidth = 0;
    cg::Rect m_rect;
    int32_t screenType = 0;
    std::shared_ptr<ui::ImageView> backview;
    std::shared_ptr<ui::Label> sortLabel;
    std::shared_ptr<ui::Button> setBtn;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::weak_ptr<bkDelegate> mydelegate;
    std::weak_ptr<actionDelegate> mactiondelegate;
    std::weak_ptr<buttonNameModifyDelegate> nameDelegate;

private:
    void GetZhbk1();
    // Steps shared by a title tap and the start: the column, the order and the arrow.
    void placeArrow(int16_t column, bool moveTitle);
    void handOver(const std::string& gpcode, const std::string& gpname, bool tapped);
};
