/*
 * Turns a broker XML file into a list of JyConfig records. Loading finds the ITEM elements,
 * fromXml builds one record from each, and the finished list replaces jyconfigs only if at least
 * one broker is usable. The constructor does this first for the bundled file and then for a
 * patched copy, whose path depends on the first broker just loaded. Unusable sites and brokers are
 * noted in IgnoredParts and left out, without failing the rest of the file.
 */
#include "Classes/Model/QsConfig.h"

#include "Classes/Model/IgnoredParts.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/TextFile.h"
#include "Classes/Model/Tables/XmlAttr.h"

namespace {

// The result always holds a text, possibly an empty one, never an absent one. Callers here rely on
// that when they dereference it without a check, as readSites does with ip and sname.
Text textAttr(const ns::XMLNode& node, const char* name) {
    std::string value = GetAttributeStringValue(node, name);
    return value;
}

// Reads the Site elements under the named list element; with no such element the result is an
// empty list, not a null one. The list's find-best flag is copied into each site.
ListRef<TradeSite> readSites(const ns::XMLNode& item, const char* list, bool findBest) {
    auto sites = makeList<TradeSite>();
    model::IgnoredParts ignored("broker file", "site without a valid address");
    for (const auto& node : item.nodesForXPath(std::string("./") + list + "/Site")) {
        auto site = std::make_shared<TradeSite>();
        site->sname = textAttr(node, "Name");
        site->ip = textAttr(node, "Ip");
        site->nport = GetAttrbuteIntValue(node, "Port");
        site->weight = GetAttrbuteIntValue(node, "Weight");
        site->hosttype = GetAttrbuteIntValue(node, "HostType");
        site->bfindbest = findBest;
        // A usable site needs an address and a port from 1 to 65535; port 0 or 70000 drops the
        // site but keeps its neighbours.
        if (site->ip->empty() || site->nport <= 0 || site->nport > 65535) {
            ignored.note(*site->sname);
            continue;
        }
        sites->push_back(std::move(site));
    }
    return sites;
}

// Gives the first match or nothing, which lets fromXml treat each section as optional with a
// single if.
std::optional<ns::XMLNode> first(const ns::XMLNode& node, const std::string& expr) {
    auto nodes = node.nodesForXPath(expr);
    if (nodes.empty()) return std::nullopt;
    return nodes.front();
}

}  // namespace

// For "100-199; 300-399" this stores {100, 199} and {300, 399} and sets nRealNum to 2; the blank
// before 300 is skipped by intValue. Resetting the count is enough to drop an earlier result,
// because the getters answer 0 for an index at or above nRealNum.
void YybRange::parse(const std::string& text) {
    nRealNum = 0;
    for (const auto& pair : model::splitFields(text, ';')) {
        // ranges has ten slots, so this stops a write past its end. Skipped pairs do not use up a
        // slot.
        if (nRealNum >= 10) break;
        auto bounds = model::splitFields(pair, '-');
        if (bounds.size() != 2 || bounds[0].empty() || bounds[1].empty()) continue;
        ranges[nRealNum] = {model::intValue(bounds[0]), model::intValue(bounds[1])};
        ++nRealNum;
    }
}

// A missing single section such as Network leaves the defaults made with JyConfig, here a time-out
// of 25. A section that is present has all its fields assigned from attributes, so those defaults
// no longer apply.
std::shared_ptr<JyConfig> JyConfig::fromXml(const ns::XMLNode& item) {
    auto c = std::make_shared<JyConfig>();
    c->qsjc = textAttr(item, "Qsjc");
    c->qsname = textAttr(item, "Name");
    c->qsid = static_cast<int16_t>(GetAttrbuteIntValue(item, "QsId"));
    c->fversion = textAttr(item, "FVersion");
    c->assversion = textAttr(item, "AssVersion");
    c->updatetag = textAttr(item, "UpdateTag");
    c->tradeType = static_cast<int16_t>(GetAttrbuteIntValue(item, "TradeType"));
    c->showAB = GetAttrbuteIntValue(item, "ShowAB");
    c->showGG = GetAttrbuteIntValue(item, "ShowGG");
    c->showQH = GetAttrbuteIntValue(item, "ShowQH");
    c->bfindbestSite = GetAttrbuteBoolValue(item, "FindBestTrade");
    c->bfindbesthqSite = GetAttrbuteBoolValue(item, "FindBestQuote");
    // The two find-best flags must be read before this point, since readSites stamps them on the
    // sites.
    c->tradesite = readSites(item, "TradeSites", c->bfindbestSite);
    c->hqsite = readSites(item, "HqSites", c->bfindbesthqSite);

    if (auto n = first(item, "./VersionParam")) {
        auto& v = *c->versionParams;
        v.versionID = GetAttrbuteIntValue(*n, "VersionID");
        v.hostUpdate = GetAttrbuteIntValue(*n, "HostUpdate");
        v.riskUpdate = GetAttrbuteIntValue(*n, "RiskUpdate");
        v.serviceUpdate = GetAttrbuteIntValue(*n, "ServiceUpdate");
        v.zxUpdate = GetAttrbuteIntValue(*n, "ZxUpdate");
        v.blzdone = GetAttrbuteIntValue(*n, "BlzdOne");
        v.blzdtwo = GetAttrbuteIntValue(*n, "BlzdTwo");
    }
    if (auto n = first(item, "./HqParam")) {
        auto& h = *c->hqParams;
        h.bautocheckfast = GetAttrbuteBoolValue(*n, "AutoCheckFast");
        h.bautorefreshhq = GetAttrbuteBoolValue(*n, "AutoRefresh");
        h.nhqrefreshspan = GetAttrbuteIntValue(*n, "HqRefreshSpan");
        h.nsortrefreshspan = GetAttrbuteIntValue(*n, "SortRefreshSpan");
        h.nfontsize = GetAttrbuteIntValue(*n, "FontSize");
    }
    if (auto n = first(item, "./JyParam")) c->jyParams->nlockscreenspan = GetAttrbuteIntValue(*n, "LockScreenSpan");
    if (auto n = first(item, "./Network")) c->network->njobtimeout = GetAttrbuteIntValue(*n, "JobTimeout");
    if (auto n = first(item, "./Misc")) c->pmisc->coloryzm = GetAttrbuteIntValue(*n, "ColorYzm");
    if (auto n = first(item, "./LoginSet")) {
        auto& l = *c->loginsets;
        l.buse = GetAttrbuteIntValue(*n, "Use");
        l.maxzhlen = GetAttrbuteIntValue(*n, "MaxZhLen");
        l.pwdmaxlength = GetAttrbuteIntValue(*n, "PwdMaxLength");
        l.pwdtype = GetAttrbuteIntValue(*n, "PwdType");
        l.authmaxlength = GetAttrbuteIntValue(*n, "AuthMaxLength");
        l.authtype = GetAttrbuteIntValue(*n, "AuthType");
    }

    c->loginmode = makeList<LoginMode>();
    for (const auto& n : item.nodesForXPath("./LoginModes/Mode")) {
        auto mode = std::make_shared<LoginMode>();
        mode->zhlx = static_cast<int16_t>(GetAttrbuteIntValue(n, "ZhLx"));
        mode->zhdesc = textAttr(n, "Desc");
        mode->hosttype = GetAttrbuteIntValue(n, "HostType");
        c->loginmode->push_back(std::move(mode));
    }
    c->yybs = makeList<Yybs>();
    for (const auto& n : item.nodesForXPath("./Branches/ITEM")) {
        auto branch = std::make_shared<Yybs>();
        branch->yybid = textAttr(n, "ID");
        branch->yybname = textAttr(n, "Name");
        branch->hosttype = GetAttrbuteIntValue(n, "HostType");
        c->yybs->push_back(std::move(branch));
    }
    c->secure = makeList<SecureMode>();
    for (const auto& n : item.nodesForXPath("./SecureModes/Mode")) {
        auto mode = std::make_shared<SecureMode>();
        mode->ntype = GetAttrbuteIntValue(n, "Type");
        mode->sname = textAttr(n, "Name");
        c->secure->push_back(std::move(mode));
    }
    // vyybs stays null without a BranchMap, so users of the table must check it first. The lists
    // above are created in any case and may be empty.
    if (auto n = first(item, "./BranchMap")) {
        c->vyybs = std::make_shared<Vyyb>();
        c->vyybs->headlen = GetAttrbuteIntValue(*n, "HEADLEN");
        c->vyybs->maxaccountlen = GetAttrbuteIntValue(*n, "MaxAccountLen");
        c->vyybs->mustaccountlen = GetAttrbuteIntValue(*n, "MustAccountLen");
        c->vyybs->yybrange = makeList<YybRange>();
        for (const auto& r : n->nodesForXPath("./yybs/ITEM")) {
            auto range = std::make_shared<YybRange>();
            range->ids = GetAttrbuteIntValue(r, "ID");
            range->hosttype = GetAttrbuteIntValue(r, "HostType");
            range->parse(GetAttributeStringValue(r, "Prefix"));
            c->vyybs->yybrange->push_back(std::move(range));
        }
    }
    if (auto n = first(item, "./ZxLinks")) {
        auto main = std::make_shared<ZxLinks>();
        main->zxname = textAttr(*n, "Name");
        main->url = textAttr(*n, "Url");
        // mainlink is set only when the ZxLinks element exists; its own attributes make the main
        // link and its Link children make linkItems.
        c->zxLinks->mainlink = main;
        c->zxLinks->linkItems = makeList<ZxLinks>();
        for (const auto& l : n->nodesForXPath("./Link")) {
            auto link = std::make_shared<ZxLinks>();
            link->zxname = textAttr(l, "Name");
            link->url = textAttr(l, "Url");
            c->zxLinks->linkItems->push_back(std::move(link));
        }
    }
    return c;
}

// The bundled file has to come first: updatejyconfig needs its first broker's short name to find
// the patch. If the patch does not load, the bundled list stays.
QsConfig::QsConfig() {
    if (auto path = model::bundleResource("rIvodu", "xml")) loadFromPath(*path);
    updatejyconfig();
}

bool QsConfig::updatejyconfig() {
    // Without a broker or its short name there is no folder to look in. For home "/h" and short
    // name "abc" the path is "/h/Library/Caches/dazoved/abc/T0002/iPadpatch/rIvodu.xml".
    if (jyconfigs.empty() || !jyconfigs.front()->qsjc) return false;
    const std::string path = model::homeDirectory() + "/Library/Caches/dazoved/" +
                             model::safeFileName(*jyconfigs.front()->qsjc) + "/T0002/iPadpatch/rIvodu.xml";
    return loadFromPath(path);
}

bool QsConfig::loadFromPath(const std::string& path) {
    auto doc = ns::XMLDocument::load(path);
    if (!doc) return false;
    // Brokers are gathered in a local list so that a file that fails to load, or holds no usable
    // broker, leaves jyconfigs untouched.
    std::vector<std::shared_ptr<JyConfig>> brokers;
    model::IgnoredParts ignored(path, "broker without a short name");
    for (const auto& item : doc->nodesForXPath("/ProfileOfSystem/Classification/ITEM")) {
        auto broker = JyConfig::fromXml(item);
        if (broker->qsjc->empty()) {
            ignored.note(model::describe(broker->qsname));
            continue;
        }
        brokers.push_back(std::move(broker));
    }
    if (brokers.empty()) return false;
    // The new list replaces the old one whole, with no merging, so the front broker may change.
    // Code holding a shared pointer to an old JyConfig keeps that old record.
    jyconfigs = std::move(brokers);
    return true;
}
