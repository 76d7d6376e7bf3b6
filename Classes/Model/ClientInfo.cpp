/*
 * Sets up the session state, runs the idle lock, picks the current fund account and turns lists
 * held in memory into display rows. The constructor starts the activity clock; jyhasoper restarts
 * it and IsJyAutoLock compares it with the configured span. The account lookups share the parallel
 * lists m_realzjzh and m_realzjzhType with the index m_nrealIndex, and fall back to m_zjzh in
 * several cases. The row methods pass a list and a row builder to one template, which handles
 * paging and column widths.
 */
#include "Classes/Model/ClientInfo.h"

#include <cmath>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/XmlAttr.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Font.h"

ClientInfo::ClientInfo()
    : tradeccf(std::make_shared<Tradeccf>()),
      gdinfos(std::make_shared<GdInfo>()),
      xykhhInfos(std::make_shared<xyglkhInfo>()),
      scinfos(std::make_shared<ScInfo>()),
      jjinfos(std::make_shared<JjInfo>()),
      lcinfos(std::make_shared<JjInfo>()),
      yhxxs(std::make_shared<YhxxInfo>()),
      multiyhxxs(std::make_shared<MultiYhxxInfo>()),
      qhxxs(std::make_shared<QhxxInfo>()),
      scxxs(std::make_shared<ScxxInfo>()),
      timecfginfos(std::make_shared<timecfgInfo>()),
      multilogininfos(std::make_shared<MultizhLogininfo>()),
      versionParams(std::make_shared<VersionParam>()),
      zbxxs(std::make_shared<ZbxxInfo>()) {
    // The cache object must exist before the main info is read from it. The fallback below keeps
    // mainInfos non-null when nothing could be loaded.
    caches = localCache::initmainInfo();
    mainInfos = caches->loadMainInfo();
    if (!mainInfos) mainInfos = std::make_shared<MainInfo>();
    localjysites = std::make_shared<TradeSiteInfo>();
    localhqsites = std::make_shared<TradeSiteInfo>();
    zxLinks = std::make_shared<ZxLinkInfo>();
    m_nlastjyopertime = static_cast<int64_t>(model::now());
    // Starting the idle clock here keeps a new session from counting as idle since time 0.
    m_lastOperMonotonic = static_cast<int64_t>(model::monotonicNow());
    webdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<webinfo>>>();
    webdict->reserve(50);
    InitDynaCfg();
}

// Broker 12 and account "345" give the token "12345", so both members must be set before this
// call.
void ClientInfo::initcache() {
    if (caches) caches->initWithtoken(ns::format("%i%@", m_nQsbs, m_zjzh ? ns::Value(*m_zjzh) : ns::Value()));
}

// The lock latches: once m_blocking is set the clock is no longer consulted, and the query itself
// can set it.
bool ClientInfo::IsJyAutoLock() {
    if (m_blocking) return true;
    const int64_t idle = static_cast<int64_t>(model::monotonicNow()) - m_lastOperMonotonic;
    // Widening before the multiplication avoids 32-bit overflow. A span of 5 gives 300 seconds:
    // idle 300 stays open, 301 locks. Without jyParams the limit is 0, so one idle second locks.
    const int64_t limit = jyParams ? int64_t(jyParams->nlockscreenspan) * 60 : 0;
    if (idle > limit) {
        m_blocking = true;
        return true;
    }
    return false;
}

void ClientInfo::jyhasoper() {
    // Activity while locked must not restart the clock, so clearing m_blocking alone does not
    // renew the idle time.
    if (m_blocking) return;
    m_nlastjyopertime = static_cast<int64_t>(model::now());
    m_lastOperMonotonic = static_cast<int64_t>(model::monotonicNow());
}

void ClientInfo::InitDynaCfg() {
    InitColorCfg2("whiteblack");
    InitFontCfg();
}

void ClientInfo::InitColorCfg2(const std::string& style) {
    auto path = model::bundleResource("colorset", "xml");
    if (!path) return;
    auto doc = ns::XMLDocument::load(*path);
    if (!doc) return;
    // The style is applied to a copy, so a failed attempt cannot leave colorcfg half changed.
    tagEMBCLRCFG loaded = colorcfg;
    if (model::applyColorStyle(loaded, *doc, style, ns::Environment::current().systemVersionNumber())) colorcfg = loaded;
}

// ---- account lookups ---------------------------------------------------------------------------

namespace {
// Gives null for a missing list or an index out of range. The pointer refers into the list and
// must not outlive a change to it.
const std::string* entryAt(const TextListRef& list, int32_t index) {
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    return &(*list)[static_cast<std::size_t>(index)];
}
}  // namespace

// The account list has priority when it is in use, but a bad m_nrealIndex falls through to m_zjzh.
std::string ClientInfo::GetZjzh() const {
    if (m_nRealZjzhNum >= 1)
        if (const auto* entry = entryAt(m_realzjzh, m_nrealIndex)) return *entry;
    return m_zjzh.value_or("");
}

int32_t ClientInfo::GetZjzhType() const {
    if (m_nRealZjzhNum >= 1)
        if (const auto* entry = entryAt(m_realzjzhType, m_nrealIndex)) return model::intValue(*entry);
    return 0;
}

// Prefers the selected account if its type fits, otherwise takes the first one of the wanted type.
// With types "0", "1", accounts "111", "222" and index 0, false gives "111" and true gives "222".
std::string ClientInfo::GetRealZjzh(bool xytype) const {
    const std::string* type = entryAt(m_realzjzhType, m_nrealIndex);
    if (!type) return m_zjzh.value_or("");
    const int32_t wanted = xytype ? 1 : 0;
    if (model::intValue(*type) == wanted) {
        const std::string* account = entryAt(m_realzjzh, m_nrealIndex);
        return account ? *account : m_zjzh.value_or("");
    }
    for (int32_t i = 0; i < m_nRealZjzhNum; ++i) {
        const std::string* t = entryAt(m_realzjzhType, i);
        const std::string* account = entryAt(m_realzjzh, i);
        if (t && account && model::intValue(*t) == wanted) return *account;
    }
    // Accounts are known but none has the wanted type, so the answer is empty rather than an
    // account of the other type.
    return "";
}

// The result uses the currency codes GetBzStr reads: 2 and 14 become Hong Kong dollar, 3 and 13 US
// dollar, other values renminbi.
int32_t ClientInfo::GetBzFromZhlb(int32_t zhlb) {
    if (zhlb == 2 || zhlb == 14) return 2;
    if (zhlb == 3 || zhlb == 13) return 1;
    return 0;
}

std::string ClientInfo::GetBzStr(int32_t bz) { return bz == 2 ? "港币" : bz == 1 ? "美元" : "人民币"; }

ui::Color ClientInfo::GetUIColorFromJjbs(int32_t jjbs) { return jjbs == 1 ? ui::Color::red() : ui::Color::black(); }

// Follows the mainland Chinese market convention of red for gains and green for losses.
ui::Color ClientInfo::GetUIColorFromfdyk(float fdyk) {
    if (fdyk > 0) return ui::Color::red();
    if (fdyk < 0) return ui::Color(0, 192.0 / 255, 0, 1);
    return ui::Color::black();
}

// ---- rows from cached lists --------------------------------------------------------------------

namespace {

// Appends rows from entry `start` - 1 on; absent entries are skipped without counting.
template <class T, class Build>
std::string cacheRows(const ListRef<T>& list, std::vector<CacheRow>& rows, ClientInfo::Columns* columns,
                      int32_t start, int32_t wanted, int32_t& rownum, bool& sucflag, Build build) {
    const int32_t total = list ? static_cast<int32_t>(list->size()) : 0;
    // Set ahead of the early return, so a caller asking for a page past the end still learns the
    // total, which includes absent entries.
    rownum = total;
    sucflag = true;
    if (wanted <= 0 || total < start || start < 1) return "";
    const ui::Font font = ui::Font::systemFont(20);
    int32_t appended = 0;
    // Start 4 with 3 wanted reads indexes 3, 4 and 5. If index 4 is absent, index 6 is read as
    // well to fill the page.
    for (std::size_t i = static_cast<std::size_t>(start - 1); i < list->size() && appended < wanted; ++i) {
        const auto& entry = (*list)[i];
        if (!entry) continue;
        CacheRow row = build(*entry);
        if (columns) {
            // Columns and cells may differ in number; the surplus on either side is ignored.
            const std::size_t n = std::min(columns->size(), row.texts.size());
            for (std::size_t k = 0; k < n; ++k) {
                auto& column = (*columns)[k];
                if (!column) continue;
                const double width = ui::sizeWithFont(row.texts[k], font).width;
                // Columns only grow, so widths carry over from page to page. The fraction is
                // dropped on storing: 50.6 becomes 50.
                if (width > column->maxwidth) column->maxwidth = static_cast<int32_t>(width);
            }
        }
        // The row is moved from here, so its texts must be measured before this step.
        rows.push_back(std::move(row));
        ++appended;
    }
    return "";
}

CacheRow companyRow(const JjgsInfo& g) {
    return {{model::describe(g.jjgsdm), model::describe(g.jjgsmc)}, ClientInfo::GetUIColorFromJjbs(g.njjbs)};
}

CacheRow accountRow(const JjZhInfo& z) {
    using model::describe;
    return {{describe(z.jjgsdm), describe(z.jjgsmc), describe(z.jjzh), describe(z.khmc), describe(z.zjhm)},
            ui::Color::black()};
}

// The cell order fixes which column each value widens. Net value and amounts show three decimals,
// the last cell two.
CacheRow codeRow(const JjdmInfo& d) {
    using model::describe;
    return {{describe(d.jjdm), describe(d.jjmc), describe(d.jjgsdm), ns::format("%.3f", double(d.jjjz)),
             describe(d.jjjyzt), ns::format("%.3f", double(d.grzdsgje)), ns::format("%.3f", double(d.frzdsgje)),
             ns::format("%.3f", double(d.zdcyfe)), ns::format("%.2f", d.zgshfe)},
            ClientInfo::GetUIColorFromJjbs(d.njjbs)};
}

}  // namespace

std::string ClientInfo::GetGdCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                       int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    // The builder runs just for existing entries, so gdinfos is non-null wherever it is
    // dereferenced inside.
    std::string result = cacheRows(gdinfos ? gdinfos->gddms : nullptr, rows, columns, startIndex, reqLines, rownum,
                                   sucflag, [&](const GdmxInfo& g) {
                                       // An account that is absent, empty or "0" is replaced by
                                       // the session's current one from GetZjzh.
                                       const bool noAccount = !g.zjzh || g.zjzh->empty() || *g.zjzh == "0";
                                       return CacheRow{{model::describe(g.gddm) + gdinfos->GetMainGdStr(g.gddm),
                                                        model::describe(g.gdmc), g.GetWtTypeStr(),
                                                        noAccount ? GetZjzh() : *g.zjzh},
                                                       ui::Color::black()};
                                   });
    // Replaces the list size cacheRows stored, so it must follow that call. Paging itself still
    // went by the list size.
    rownum = gdinfos ? gdinfos->m_gdcount : 0;
    return result;
}

std::string ClientInfo::GetJjgsCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    // Without jjinfos the list is null: no rows are added, rownum becomes 0 and sucflag is still
    // true.
    return cacheRows(jjinfos ? jjinfos->jjgsinfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, companyRow);
}
std::string ClientInfo::GetJjzhCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    return cacheRows(jjinfos ? jjinfos->jjzhinfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, accountRow);
}
std::string ClientInfo::GetJjdmCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    return cacheRows(jjinfos ? jjinfos->jjdminfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, codeRow);
}
std::string ClientInfo::GetLcgsCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    // lcinfos has the same type as jjinfos, so the three methods from here on reuse the same row
    // builders on the other object.
    return cacheRows(lcinfos ? lcinfos->jjgsinfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, companyRow);
}
std::string ClientInfo::GetLczhCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    return cacheRows(lcinfos ? lcinfos->jjzhinfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, accountRow);
}
std::string ClientInfo::GetLcdmCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex,
                                         int32_t reqLines, int32_t& rownum, bool& sucflag) const {
    return cacheRows(lcinfos ? lcinfos->jjdminfo : nullptr, rows, columns, startIndex, reqLines, rownum, sucflag, codeRow);
}
