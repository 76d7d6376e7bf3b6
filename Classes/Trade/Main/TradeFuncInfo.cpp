/*
 * Turns the bundled trade menu property list into TradeNode trees. loadBundleFile reads the file,
 * flatSection or groupedSection gives the section name for the kind of account, and flatItems or
 * groups builds the nodes from that section. Missing sections and entries of the wrong type are
 * passed over, so they yield shorter or empty menus rather than an error.
 */
#include "Classes/Trade/Main/TradeFuncInfo.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PropertyList.h"

namespace tradefunc {
namespace {

std::optional<std::string> textOf(const ns::Dictionary& d, const char* key) {
    const ns::Value v = d.objectForKey(ns::Value(key));
    if (!v.isString()) return std::nullopt;
    return v.stringValue();
}

// Calls itself for the children with a fixed level of 2, so nodes nested deeper are marked 2 as
// well.
std::shared_ptr<TradeNode> node(const ns::Dictionary& d, int32_t level) {
    auto n = std::make_shared<TradeNode>();
    n->theName = textOf(d, "Name");
    n->theImage = textOf(d, "Image");
    n->imagePress = textOf(d, "ImagePress");
    n->funcID = d.objectForKey(ns::Value("FuncID")).intValue();
    n->isFull = d.objectForKey(ns::Value("FullFlag")).boolValue();
    n->level = level;
    const ns::Value children = d.objectForKey(ns::Value("Children"));
    // An empty Children array leaves the node a plain item. A non-empty one makes it a group even
    // if none of its entries is a dictionary and no child is added.
    if (children.isArray() && children.array()->count() > 0) {
        n->isGroup = true;
        for (const ns::Value& c : *children.array())
            if (c.isDictionary()) n->theChildren->push_back(node(*c.dictionary(), 2));
    }
    return n;
}

ns::ArrayRef section(const ns::Value& file, const std::string& name) {
    if (!file.isDictionary()) return nullptr;
    const ns::Value v = file.dictionary()->objectForKey(ns::Value(name));
    return v.isArray() ? v.array() : nullptr;
}

}  // namespace

// margin is tested first, so it wins when both flags are true.
const char* flatSection(bool margin, bool hk) { return margin ? "xinyongFunc" : hk ? "ggFunc" : "tradeFunc"; }
const char* groupedSection(bool margin, bool hk) {
    return margin ? "xinyongTradeFunc" : hk ? "ggdetailTradeFunc" : "detailTradeFunc";
}

std::vector<std::shared_ptr<TradeNode>> flatItems(const ns::Value& file, const std::string& name) {
    std::vector<std::shared_ptr<TradeNode>> out;
    if (auto items = section(file, name))
        for (const ns::Value& v : *items)
            if (v.isDictionary()) out.push_back(node(*v.dictionary(), 1));
    return out;
}

std::vector<Group> groups(const ns::Value& file, const std::string& name) {
    std::vector<Group> out;
    auto list = section(file, name);
    if (!list) return out;
    for (const ns::Value& g : *list) {
        if (!g.isDictionary()) continue;
        const ns::Dictionary& d = *g.dictionary();
        Group group{textOf(d, "Image").value_or(""), textOf(d, "ImagePress").value_or(""), {}};
        // A group whose FuncArray is absent or not an array is still added, with its images and no
        // items.
        const ns::Value items = d.objectForKey(ns::Value("FuncArray"));
        if (items.isArray())
            for (const ns::Value& v : *items.array())
                if (v.isDictionary()) group.items.push_back(node(*v.dictionary(), 1));
        out.push_back(std::move(group));
    }
    return out;
}

std::optional<ns::Value> loadBundleFile() {
    auto path = ns::Bundle::main().pathForResource("tradeFuncInfo", "dict");
    if (!path) return std::nullopt;
    return ns::PropertyList::read(*path);
}

}  // namespace tradefunc
