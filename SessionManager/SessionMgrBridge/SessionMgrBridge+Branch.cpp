// The broker branch map of the trade configuration and the limit-price texts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "clib/clibText.h"
#include "platform/foundation/XMLDocument.h"

namespace {

// Answers two separate questions for the bridge. The first turns a broker id and an account number
// into a branch id: it loads the broker XML anew on each call, collects the number ranges of that
// broker's branches and compares the leading digits of the account with them. The second asks the
// core for both limit prices of a security and prints them with the wanted number of decimals.
// Neither keeps anything between calls.
constexpr int kMaxBranches = 30;
constexpr int kMaxRanges = 10;

struct Branch {
    uint16_t id = 0, hostType = 0;
    int count = 0;
    int32_t low[kMaxRanges] = {}, high[kMaxRanges] = {};
};

// The buffer starts zeroed and is trimmed after the copy; an empty result is what ends the range
// loop below.
std::string Field(const std::string& text, int n, char separator) {
    char out[64] = {};
    clibGetField(text.c_str(), out, sizeof out, n, separator);
    return TrimSpacesInPlace(out);
}

}  // namespace

// Returns the id of the first branch, in file order, with a range that holds the account's key,
// both ends included; -1 for an empty account, an unreadable file or no match. With HEADLEN 3,
// account "0123456" gives "012", so key 12, which a Prefix of "10-19;30-39" matches in its first
// range.
int64_t SessionMgrBridge::UseMapFindYYBID(int64_t brokerId, const std::string& account) {
    if (account.empty()) return -1;
    const std::optional<ns::XMLDocument> doc = ns::XMLDocument::load(QorUtil::GetHomePath() + "/jycfg/rIvodu.xml");
    if (!doc) return -1;
    int headLength = 0;
    std::vector<Branch> branches;
    // Every broker item of that id is read; the last one fills the map.
    for (const ns::XMLNode& item : doc->nodesForXPath("/ProfileOfSystem/Classification/ITEM")) {
        if (std::atol(item.attribute("QsId").value_or("").c_str()) != brokerId) continue;
        const std::vector<ns::XMLNode> map = item.nodesForXPath("./BranchMap");
        headLength = map.empty() ? 0 : std::atoi(map.front().attribute("HEADLEN").value_or("0").c_str());
        branches.clear();
        if (map.empty()) continue;
        for (const ns::XMLNode& yyb : map.front().nodesForXPath("./yybs/ITEM")) {
            if (branches.size() == kMaxBranches) break;
            Branch b;
            b.id = static_cast<uint16_t>(std::atol(yyb.attribute("ID").value_or("").c_str()));
            b.hostType = static_cast<uint16_t>(std::atol(yyb.attribute("HostType").value_or("").c_str()));
            const std::string prefix = yyb.attribute("Prefix").value_or("");
            for (int n = 1; b.count < kMaxRanges; ++n) {
                const std::string range = Field(prefix, n, ';');
                // An empty piece ends the list, so ranges behind a doubled ';' are not read.
                if (range.empty()) break;
                b.low[b.count] = static_cast<int32_t>(std::atol(Field(range, 1, '-').c_str()));
                b.high[b.count] = static_cast<int32_t>(std::atol(Field(range, 2, '-').c_str()));
                ++b.count;
            }
            branches.push_back(b);
        }
    }
    // The clamp comes before the cast because a negative HEADLEN would turn into a huge length. An
    // account shorter than the key length is used whole.
    const size_t keyLength = static_cast<size_t>(std::clamp(headLength, 0, 31));
    const long key = std::atol(account.substr(0, keyLength).c_str());
    for (const Branch& b : branches)
        for (int i = 0; i < b.count; ++i)
            if (b.low[i] <= key && key <= b.high[i]) return b.id;
    return -1;
}

std::vector<std::string> SessionMgrBridge::GetSecuZDT(const std::string& code, const std::string& name,
                                                      int64_t market, double previousClose, uint64_t decimals) {
    // Builds the format in a first pass: "%%" leaves a literal percent sign, so 2 decimals give
    // "%.2f".
    char format[16];
    std::snprintf(format, sizeof format, "%%.%if", static_cast<int>(decimals));
    auto text = [&format](double value) {
        char out[64];
        std::snprintf(out, sizeof out, format, value);
        return std::string(out);
    };
    // Without a code or name the core is not asked; both texts are zero in the same format, "0.00"
    // for 2 decimals.
    if (code.empty() || name.empty()) return {text(0), text(0)};
    float up = 0, down = 0;
    qor::mobile::SessionMgr::GetLimitPrices(code.c_str(), name.c_str(), static_cast<int16_t>(market), &up, &down,
                                            static_cast<int16_t>(decimals), static_cast<float>(previousClose));
    return {text(up), text(down)};
}
