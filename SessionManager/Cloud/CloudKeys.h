// The cloud items' data keys and the list comparison of the incremental uploads.
#pragma once

#include <string>
#include <vector>

namespace qor::mobile {

// The data key of a cloud item: a name that already ends in "_<type>" stays (for types other than
// 0); "vad" gives "vad_1", "blocknew.cfg" "blocknew.cfg_2"; type -1 gives "%s_3"; else "%s_%d".
std::string MakeCloudDataKey(const std::string& name, int dataType);

// Compares the last synchronised items with the current ones (empty items take no part). Returns
// true when the order of the kept items changed; then added stays empty. frontAdd is set when new
// items came in front of the first kept one.
bool DiffItemLists(const std::vector<std::string>& last, const std::vector<std::string>& current,
                   std::vector<std::string>& added, std::vector<std::string>& deleted, bool& frontAdd);

}  // namespace qor::mobile
