/*
 * Names cloud items and works out what changed between two item lists. The comparison walks the
 * old list with a cursor in the current one, then collects deletions and, if the order held,
 * additions. It appends to the output lists and only ever sets frontAdd to true, so callers must
 * pass them in cleared.
 */
#include "SessionManager/Cloud/CloudKeys.h"

#include <map>

namespace qor::mobile {

std::string MakeCloudDataKey(const std::string& name, int dataType) {
    // Only the second-last character is tested: "abc_3" with type 3 stays, while with type 0 it
    // becomes "abc_3_0".
    if (dataType != 0 && name.size() >= 2 && name[name.size() - 2] == '_') return name;
    if (name == "vad") return "vad_1";
    if (name == "blocknew.cfg") return "blocknew.cfg_2";
    if (dataType == -1) return name + "_3";
    return name + "_" + std::to_string(dataType);
}

bool DiffItemLists(const std::vector<std::string>& last, const std::vector<std::string>& current,
                   std::vector<std::string>& added, std::vector<std::string>& deleted, bool& frontAdd) {
    auto index = [](const std::vector<std::string>& items) {
        std::map<std::string, size_t> first;
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].empty()) first.emplace(items[i], i);
        return first;
    };
    const std::map<std::string, size_t> inCurrent = index(current), inLast = index(last);
    bool orderChanged = false;
    if (!inCurrent.empty() && !inLast.empty()) {
        size_t cursor = 0;
        bool started = false;
        for (size_t i = 0; i < last.size(); ++i) {
            const std::string& item = last[i];
            // Items gone from the current list do not move the cursor: from A B C to A C, B is
            // skipped and C still matches. A new item between kept ones does break the run: from A
            // B to A X B, the cursor meets X where B is due, which counts as a changed order.
            if (item.empty()) continue;
            const auto found = inCurrent.find(item);
            if (!started && found != inCurrent.end()) {
                cursor = found->second + 1;
                started = true;
                // From A B to X A B, A moves from index 0 to 1, so something now stands before it.
                if (i < found->second) frontAdd = true;
            } else if (started && cursor < current.size() && current[cursor] == item) {
                ++cursor;
            } else if (found != inCurrent.end()) {
                orderChanged = true;
                break;
            }
        }
    }
    for (const std::string& item : last)
        if (!item.empty() && !inCurrent.count(item)) deleted.push_back(item);
    if (orderChanged) return true;
    for (const std::string& item : current)
        if (!item.empty() && !inLast.count(item)) added.push_back(item);
    return false;
}

}  // namespace qor::mobile

