#pragma once
// The trade function file "tradeFuncInfo.dict": a property-list dictionary of six sections, three
// flat lists of items for the side panel and three lists of groups for the full-width screen and
// the trade menu panel, one of each for ordinary, Hong Kong and margin accounts. An item becomes
// a TradeNode. A missing file or section gives no items; an entry that is not a dictionary is
// skipped.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "platform/foundation/Value.h"

namespace tradefunc {

// The section for the account: the margin flag wins, then the Hong Kong flag.
const char* flatSection(bool margin, bool hk);     // "xinyongFunc", "ggFunc", "tradeFunc"
const char* groupedSection(bool margin, bool hk);  // "xinyongTradeFunc", "ggdetailTradeFunc", "detailTradeFunc"

// The items of a flat section in file order (level 1).
std::vector<std::shared_ptr<TradeNode>> flatItems(const ns::Value& file, const std::string& section);

struct Group {
    std::string image, imagePress;
    std::vector<std::shared_ptr<TradeNode>> items;   // level 1; a header's children are level 2
};
std::vector<Group> groups(const ns::Value& file, const std::string& section);

// The bundle's file, or nothing when it is missing or cannot be read.
std::optional<ns::Value> loadBundleFile();

}  // namespace tradefunc
