/*
 * Loads the share pairs from the XML file into one list and answers lookups by scanning it from
 * the front, so the first matching pair wins. The first sharedInstance call does the loading.
 */
#include "SessionManager/SessionMgrBridge/AHBlockInfo.h"

#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "platform/foundation/XMLDocument.h"

AHBlockInfo& AHBlockInfo::sharedInstance() {
    // The static's initialiser runs once, even with several threads calling, and the object is
    // never deleted.
    static AHBlockInfo* info = [] {
        auto* i = new AHBlockInfo;
        i->initXML();
        return i;
    }();
    return *info;
}

void AHBlockInfo::initXML() {
    m_ahInfo.clear();
    const std::optional<ns::XMLDocument> doc = ns::XMLDocument::load(QorUtil::GetHomePath() + "/config/ahblock.xml");
    if (!doc) return;
    for (const ns::XMLNode& item : doc->nodesForXPath("/profileOfsystem/Classification/ITEM")) {
        Pair pair;
        // This order fixes the Pair positions the lookups rely on: 0 and 1 are the Hong Kong side,
        // 2 and 3 the other.
        const char* keys[] = {"HKcode", "HKsetcode", "ABcode", "ABsetcode"};
        bool complete = true;
        for (size_t i = 0; i < pair.size(); ++i) {
            pair[i] = item.attribute(keys[i]).value_or("");
            complete = complete && !pair[i].empty();
        }
        // An item missing any of the four values is left out entirely.
        if (complete) m_ahInfo.push_back(std::move(pair));
    }
}

std::optional<AHBlockInfo::Other> AHBlockInfo::GetHStock(const std::string& aCode, uint64_t) const {
    for (const Pair& p : m_ahInfo)
        if (p[2] == aCode) return Other{p[0], p[1]};
    return std::nullopt;
}

std::optional<AHBlockInfo::Other> AHBlockInfo::GetABStock(const std::string& hkCode, uint64_t) const {
    for (const Pair& p : m_ahInfo)
        if (p[0] == hkCode) return Other{p[2], p[3]};
    return std::nullopt;
}
