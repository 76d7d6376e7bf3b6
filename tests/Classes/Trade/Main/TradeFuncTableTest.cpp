/*
 * Pins down which screen each numeric function ID opens and how the menu property list becomes
 * items and groups. Expected results are written out by hand in kCases and in small arrays inside
 * the tests. The tests pass each ID to find, hkFlags or the mobile index functions and compare
 * what comes back. The last test parses the inline kFile text and reads its sections through
 * flatItems and groups. The tests share only constant data, so they need no order among
 * themselves.
 */
#include "Classes/Trade/Main/TradeFuncTable.h"

#include <gtest/gtest.h>

#include <set>

#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/foundation/PropertyList.h"

namespace {

using namespace tradefunc;

// One expected table row. The entries of kCases are filled by position, so the field order here
// has to match the column order there.
struct Case {
    int32_t funcID;
    Open open;
    View view;
    // Two neighbours of the same type: a row with them swapped still compiles. The row for 6026
    // reads tag 187, then wtTag 2; kNoTag marks a column the row leaves unset.
    int32_t tag, wtTag;
    Title title;
    // The complete set of bits, not a minimum. A row that expects none says 0.
    uint16_t flags;
};

// Every FuncID the side panel's dispatch lists, with what it must open.
const Case kCases[] = {
    {6001, Open::Form, View::wtView, 0, kNoTag, Title::Empty, kFastSellOff},
    {6002, Open::Form, View::wtView, 1, kNoTag, Title::Empty, kFastSellOff},
    {6017, Open::Form, View::wtView, 5, kNoTag, Title::Empty, kFastSellOff},
    {6018, Open::Form, View::wtView, 6, kNoTag, Title::Empty, kFastSellOff},
    {6019, Open::Form, View::wtView, 4, kNoTag, Title::Empty, kFastSellOff},
    {6003, Open::CancelList, View::wtCancelView, 0, kNoTag, Title::Empty, 0},
    {6004, Open::QueryList, View::userInfoView, 10, kNoTag, Title::NodeName, 0},
    {6005, Open::QueryList, View::userInfoView, 6, kNoTag, Title::NodeName, 0},
    {6405, Open::QueryList, View::userInfoView, 6, kNoTag, Title::NodeName, 0},
    {6006, Open::TodayOrders, View::wtCancelView, 0, kNoTag, Title::NodeName, 0},
    {6007, Open::QueryList, View::userInfoView, 11, kNoTag, Title::NodeName, 0},
    {6407, Open::QueryList, View::userInfoView, 11, kNoTag, Title::NodeName, 0},
    {6008, Open::QueryList, View::userInfoView, 57, kNoTag, Title::NodeName, 0},
    {6408, Open::QueryList, View::userInfoView, 57, kNoTag, Title::NodeName, 0},
    {6009, Open::QueryList, View::userInfoView, 58, kNoTag, Title::NodeName, 0},
    {6409, Open::QueryList, View::userInfoView, 58, kNoTag, Title::NodeName, 0},
    {6010, Open::QueryList, View::userInfoView, 59, kNoTag, Title::NodeName, 0},
    {6410, Open::QueryList, View::userInfoView, 59, kNoTag, Title::NodeName, 0},
    {6011, Open::QueryList, View::userInfoView, 60, kNoTag, Title::NodeName, 0},
    {6411, Open::QueryList, View::userInfoView, 60, kNoTag, Title::NodeName, 0},
    {6012, Open::QueryList, View::userInfoView, 61, kNoTag, Title::NodeName, 0},
    {6013, Open::QueryList, View::userInfoView, 128, kNoTag, Title::NodeName, 0},
    {6014, Open::QueryList, View::userInfoView, 140, kNoTag, Title::NodeName, 0},
    {6026, Open::QueryList, View::userInfoView, 187, 2, Title::NodeName, 0},
    {6027, Open::QueryList, View::userInfoView, 194, kNoTag, Title::NodeName, 0},
    {6100, Open::BankTransfer, View::bankView, kNoTag, kNoTag, Title::Empty, kCleanScreen},
    {6101, Open::BankBalance, View::bankView, 13, kNoTag, Title::NodeName, kCleanScreen},
    {6102, Open::TransferQuery, View::userInfoView, 15, kNoTag, Title::NodeName, 0},
    {6401, Open::Form, View::hkWtView, 0, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6402, Open::Form, View::hkWtView, 1, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6417, Open::Form, View::hkWtView, 0, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6418, Open::Form, View::hkWtView, 1, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6428, Open::Form, View::hkWtView, 0, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6429, Open::Form, View::hkWtView, 1, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6430, Open::Form, View::hkWtView, 1, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6431, Open::Form, View::hkWtView, 0, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6432, Open::Form, View::hkWtView, 1, kNoTag, Title::Empty, kHkFlags | kPrefill},
    {6403, Open::CancelList, View::wtCancelView, 5, kNoTag, Title::Empty, 0},
    {6406, Open::MdCancel, View::wtCancelView, 8, kNoTag, Title::NodeName, 0},
    {6413, Open::MdCancel, View::wtCancelView, 8, kNoTag, Title::NodeName, 0},
    {6424, Open::MdCancel, View::wtCancelView, 8, kNoTag, Title::Empty, 0},
    {6414, Open::HkMarginQuery, View::userInfoView, 97, kNoTag, Title::NodeName, 0},
    {6415, Open::HkPledgeRatio, View::hkStockDzl, kNoTag, kNoTag, Title::NodeName, kPrefill | kNoTagChange},
    {6416, Open::Form, View::hkBankView, 11, kNoTag, Title::Empty, kCleanScreen},
    {6420, Open::QueryList, View::userInfoView, 127, kNoTag, Title::NodeName, 0},
    {6423, Open::QueryList, View::userInfoView, 59, 4, Title::Unchanged, 0},
    {6501, Open::Form, View::qhWtView, 0, kNoTag, Title::Empty, kFuturesBuy | kCleanScreen | kPrefill},
    {6502, Open::Form, View::qhWtView, 1, kNoTag, Title::Empty, kFuturesSell | kCleanScreen | kPrefill},
    {6503, Open::FuturesCancel, View::wtCancelView, 9, kNoTag, Title::Empty, 0},
    {6504, Open::QueryList, View::userInfoView, 103, kNoTag, Title::NodeName, 0},
    {6506, Open::FuturesTodayOrders, View::wtCancelView, 0, kNoTag, Title::NodeName, 0},
    {6701, Open::Form, View::rzrqWtView, 8144, kNoTag, Title::Empty, kClearTitleFirst | kCleanScreen},
    {6703, Open::Form, View::rzrqWtView, 8146, kNoTag, Title::Empty, kClearTitleFirst | kCleanScreen},
    {6706, Open::Form, View::rzrqWtView, 8149, kNoTag, Title::Empty, kClearTitleFirst | kCleanScreen},
    {6707, Open::Form, View::xydbpView, 8150, kNoTag, Title::Unchanged, kSixCharCode | kCleanScreen},
    {6726, Open::Form, View::xytpView, 8174, kNoTag, Title::Unchanged, kCleanScreen},
    {6727, Open::CancelList, View::wtCancelView, 10, kNoTag, Title::NodeName, 0},
    {7000, Open::TradeMenu, View::tradeMenu, kNoTag, kNoTag, Title::Unchanged, 0},
    {7001, Open::QueryList, View::userInfoView, 2, kNoTag, Title::NodeName, 0},
};

// Covers the rows of kCases one by one. A new ID in the table is not checked here until it gets a
// row in kCases, and a changed mode, view or title has to be changed in both places.
TEST(TradeFuncTable, EveryFuncIdOpensItsViewWithItsModeAndTitle) {
    for (const Case& c : kCases) {
        // The checks below sit on the same lines for every ID, so the trace is what tells which ID
        // failed.
        SCOPED_TRACE(c.funcID);
        auto row = find(c.funcID);
        // Fatal, because the next lines dereference the result. It leaves the whole test, so one
        // missing ID also hides the rows after it.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->open, c.open);
        EXPECT_EQ(row->view, c.view);
        EXPECT_EQ(row->tag, c.tag);
        EXPECT_EQ(row->wtTag, c.wtTag);
        EXPECT_EQ(row->title, c.title);
        // Compares the whole bit set: 6501 must carry kFuturesBuy, kCleanScreen and kPrefill
        // together, and an extra bit fails as surely as a missing one.
        EXPECT_EQ(row->flags, c.flags);
    }
}

// These IDs share wtTag 8162 and differ in tag alone. The tags follow no fixed offset from the ID:
// 6710 has 8160, 6711 has 8122 and 6712 has 8161, so each pair is spelled out.
TEST(TradeFuncTable, MarginQueriesCarryTheirOwnTagOnList8162) {
    const std::pair<int32_t, int32_t> tags[] = {{6708, 8158}, {6709, 8159}, {6710, 8160}, {6711, 8122}, {6712, 8161},
                                                {6713, 8124}, {6714, 8128}, {6715, 8129}, {6716, 8181}, {6717, 8182},
                                                {6718, 8183}, {6719, 8184}, {6720, 8185}, {6721, 8186}, {6722, 8187},
                                                {6723, 8188}, {6724, 8189}, {6725, 8190}, {6728, 8192}, {6729, 8193}};
    for (auto [id, tag] : tags) {
        SCOPED_TRACE(id);
        auto row = find(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->open, Open::QueryList);
        EXPECT_EQ(row->wtTag, 8162);
        EXPECT_EQ(row->tag, tag);
        EXPECT_EQ(row->title, Title::NodeName);
    }
    // 6726 lies in the gap between 6725 and 6728 and is a form of its own in kCases. A range
    // stretched from 6708 to 6729 would swallow it. value() throws on an empty lookup, so a lost
    // row fails here too.
    EXPECT_FALSE(find(6726).value().wtTag == 8162);
}

// The nine IDs are the ones whose kCases rows carry kHkFlags, and the tag expected here equals the
// tag there. A new Hong Kong form needs an entry in both lists.
TEST(TradeFuncTable, HongKongFormFlags) {
    struct HkCase {
        int32_t id, tag;
        // Filled by position like the fields of Case. At most one of b, sh and south is set in a
        // row, and odd appears only together with south, for 6430.
        bool b, sh, south, odd;
    };
    const HkCase cases[] = {{6401, 0, false, false, false, false}, {6402, 1, false, false, false, false},
                            {6417, 0, true, false, false, false},  {6418, 1, true, false, false, false},
                            {6428, 0, false, false, true, false},  {6429, 1, false, false, true, false},
                            {6430, 1, false, false, true, true},   {6431, 0, false, true, false, false},
                            {6432, 1, false, true, false, false}};
    for (const HkCase& c : cases) {
        SCOPED_TRACE(c.id);
        auto f = hkFlags(c.id);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->tag, c.tag);
        EXPECT_EQ(f->bshare, c.b);
        EXPECT_EQ(f->shanghaiConnect, c.sh);
        EXPECT_EQ(f->southbound, c.south);
        EXPECT_EQ(f->oddShares, c.odd);
    }
    // 6403 is in the table, but as a cancel list without kHkFlags. The lookup must come back empty
    // for it instead of handing out a set of cleared flags.
    EXPECT_FALSE(hkFlags(6403));
}

// The samples lie below, between and above the listed IDs. 7206 is among them although
// GetMobileFuncID hands it out: having a mobile page index does not give an ID a row in this
// table.
TEST(TradeFuncTable, UnlistedNumbersOpenNothingAndRowsDoNotOverlap) {
    for (int32_t id : {0, 6000, 6015, 6016, 6103, 6404, 6426, 6505, 6700, 6730, 7002, 7206, 8000})
        EXPECT_FALSE(find(id)) << id;
    // Collects every ID the rows cover. A row spans first to last inclusive, and insert reports
    // false for an ID already present: rows 6001 to 6002 and 6002 to 6003 would fail on 6002. With
    // an overlap, the row found would depend on the search order.
    std::set<int32_t> seen;
    for (const Row& r : rows())
        for (int32_t id = r.first; id <= r.last; ++id) EXPECT_TRUE(seen.insert(id).second) << id;
}

// At the tested ends the index is the ID minus 7201: 7206 gives 5 and 7211 gives 10. The values
// just outside are tested as well, to catch a bound that is off by one.
TEST(TradeFuncTable, MobilePageIndexes) {
    EXPECT_EQ(GetMobileYzIndex(7205), -1);
    EXPECT_EQ(GetMobileYzIndex(7206), 5);
    EXPECT_EQ(GetMobileYzIndex(7211), 10);
    EXPECT_EQ(GetMobileYzIndex(7212), -1);
    // The way back signals an index out of range with 0, not with the -1 used above, so callers
    // must test for a different value in each direction.
    EXPECT_EQ(GetMobileFuncID(4), 0);
    EXPECT_EQ(GetMobileFuncID(5), 7206);
    EXPECT_EQ(GetMobileFuncID(10), 7211);
    EXPECT_EQ(GetMobileFuncID(11), 0);
}

// Holds the odd shapes the reader must cope with: a text entry among dictionaries, a FuncID given
// as text, an absent FullFlag, a header with one child, and an item whose Children array is empty.
// The expectations in the test below count on the order of these entries.
const char* const kFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>tradeFunc</key><array>
  <dict><key>Name</key><string>买入</string><key>Image</key><string>buy.png</string>
        <key>ImagePress</key><string>buy2.png</string><key>FuncID</key><integer>6001</integer></dict>
  <string>not an item</string>
  <dict><key>Name</key><string>银证转账</string><key>FuncID</key><string>6100</string>
        <key>FullFlag</key><true/></dict>
 </array>
 <key>ggFunc</key><array><dict><key>Name</key><string>港股买入</string><key>FuncID</key><integer>6401</integer></dict></array>
 <key>xinyongFunc</key><array><dict><key>Name</key><string>担保品买入</string><key>FuncID</key><integer>6701</integer></dict></array>
 <key>detailTradeFunc</key><array>
  <dict><key>Image</key><string>g1.png</string><key>ImagePress</key><string>g1p.png</string>
   <key>FuncArray</key><array>
    <dict><key>Name</key><string>查询</string><key>FuncID</key><integer>0</integer>
     <key>Children</key><array><dict><key>Name</key><string>资金查询</string><key>FuncID</key><integer>6004</integer></dict></array></dict>
    <dict><key>Name</key><string>风险测评</string><key>FuncID</key><integer>6016</integer><key>FullFlag</key><true/>
     <key>Children</key><array/></dict>
   </array></dict>
 </array>
</dict></plist>)";

TEST(TradeFuncInfo, SectionsItemsAndGroups) {
    // With both arguments true the first one decides, so xinyongFunc comes before ggFunc.
    EXPECT_STREQ(flatSection(true, true), "xinyongFunc");
    EXPECT_STREQ(flatSection(false, true), "ggFunc");
    EXPECT_STREQ(flatSection(false, false), "tradeFunc");
    EXPECT_STREQ(groupedSection(true, false), "xinyongTradeFunc");
    EXPECT_STREQ(groupedSection(false, true), "ggdetailTradeFunc");
    EXPECT_STREQ(groupedSection(false, false), "detailTradeFunc");

    // Parsing can fail, and the result is dereferenced from here on, so the check must be fatal.
    auto file = ns::PropertyList::parse(kFile);
    ASSERT_TRUE(file);
    auto items = flatItems(*file, "tradeFunc");
    ASSERT_EQ(items.size(), 2u);   // the text entry is skipped
    EXPECT_EQ(items[0]->theName, "买入");
    EXPECT_EQ(items[0]->theImage, "buy.png");
    EXPECT_EQ(items[0]->imagePress, "buy2.png");
    EXPECT_EQ(items[0]->funcID, 6001);
    // The first entry has no FullFlag key, which reads as false.
    EXPECT_FALSE(items[0]->isFull);
    EXPECT_EQ(items[1]->funcID, 6100);   // a numeric text reads as the number
    EXPECT_TRUE(items[1]->isFull);
    // Levels count from 1 for entries directly in a section; the child checked further down has
    // level 2.
    EXPECT_EQ(items[1]->level, 1);

    auto g = groups(*file, "detailTradeFunc");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].image, "g1.png");
    ASSERT_EQ(g[0].items.size(), 2u);
    // The Children array makes this a header; its FuncID of 0 is not what decides.
    EXPECT_TRUE(g[0].items[0]->isGroup);
    ASSERT_EQ(g[0].items[0]->theChildren->size(), 1u);
    EXPECT_EQ((*g[0].items[0]->theChildren)[0]->level, 2);
    EXPECT_EQ((*g[0].items[0]->theChildren)[0]->funcID, 6004);
    EXPECT_FALSE(g[0].items[1]->isGroup);   // an empty Children array is no header

    // A missing section gives an empty result, not an error. ggdetailTradeFunc is a name
    // groupedSection can return, yet kFile has no such key.
    EXPECT_TRUE(flatItems(*file, "nothing").empty());
    EXPECT_TRUE(groups(*file, "ggdetailTradeFunc").empty());
    // A root that is no dictionary is treated the same way, so callers need not check the type
    // first.
    EXPECT_TRUE(flatItems(ns::Value("not a dictionary"), "tradeFunc").empty());
}

}  // namespace
