#pragma once
// The index mini-quotes on the left of the bottom bar: latest price and change of the mainland
// indexes, the two Hong Kong indexes or the index future, by the broker's group switches. The
// view asks the quote server itself, colours each value by its direction, shares the index list
// with the hub for the quote panel, and opens the tapped index on the single-stock screen.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Shell/Bars/BarDelegates.h"
#include "platform/foundation/Array.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class EGetData;
class SinHqInfo;

class qorleftView : public ui::View {
public:
    enum Group { kAB, kGG, kQH };
    enum RowId { sh, sz, zx, cy, hsi, gem, ifr, kRowCount };
    struct Row {
        const char* name;
        const char* code;
        int16_t setcode;
        Group group;
        size_t entry;  // index in the answer list of its group
    };
    static constexpr std::array<Row, kRowCount> kRows{{
        {"上证", "999999", 1, kAB, 0},
        {"深证", "399001", 0, kAB, 3},
        {"中小", "399005", 0, kAB, 6},
        {"创业", "399006", 0, kAB, 7},
        {"恒生", "HSI", 27, kGG, 0},
        {"GEM", "GEM", 27, kGG, 1},
        {"沪深", "IF300", 47, kQH, 0},
    }};
    // The mainland request's eight entries: market digit and six-character code each.
    static constexpr const char* kMainlandCodes = "19999991999998199999703990010399002039900303990050399006";
    static constexpr uint32_t kFieldMask = 17;

    explicit qorleftView(const cg::Rect& frame);
    std::string className() const override { return "qorleftView"; }

    void setEGetData(const std::shared_ptr<EGetData>& hub) { m_eGetData = hub; }
    std::weak_ptr<DataVADDelegate> myDelegate;

    // Lay the rows out in the current frame, then ask for fresh quotes.
    void setViewFrameV();
    void setViewFrameH();
    // Queues the requests of the enabled groups: mainland, Hong Kong, futures.
    void getDPData();
    // The answers of the three requests (main loop).
    void dealTheData(const ns::Value& result);
    void dealTheData1(const ns::Value& result);
    void dealTheData2(const ns::Value& result);
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    const std::shared_ptr<ui::Label>& nameLabel(RowId r) const { return m_names[r]; }
    const std::shared_ptr<ui::Label>& valueLabel(RowId r) const { return m_values[r]; }
    bool bvflag() const { return m_bvflag; }
    uint8_t btTatget() const { return m_btTatget; }
    // "27#HSI" → 27, 'H', 'S', 'I', 0, 0, 0.
    static std::vector<uint8_t> marketRecord(const std::string& text);
    // The value text of a row for a price and its second value, by the layout's orientation.
    static std::string valueText(RowId row, double price, double second, bool portrait);

private:
    bool groupOn(Group g) const;
    void showRow(RowId r, double x, double y, double valueWidth, double rowHeight);
    void layoutRows(bool portrait);
    void deal(Group g, const ns::Value& result);
    void fill(RowId r, const SinHqInfo& hq);

    std::weak_ptr<EGetData> m_eGetData;
    std::array<std::shared_ptr<ui::Label>, kRowCount> m_names, m_values;
    uint8_t m_btTatget = 0;
    bool m_bvflag = true;
    // What each group last answered; the hub's index list is their concatenation, so a late
    // mainland answer cannot wipe the Hong Kong and futures entries.
    std::array<ns::ArrayRef, 3> m_slots;
};
