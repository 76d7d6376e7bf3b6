// What the upgrade service reads from servers: a download host's range header, a raw piece
// answer, the decrypt rules of a package manifest and the stored upgrade state. Any bytes: no
// crash, and a parsed piece never lies outside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SessionManager/Upgrade/DecryptRuleSet.h"
#include "SessionManager/Upgrade/HttpRangeHead.h"
#include "SessionManager/Upgrade/UpgradePieces.h"
#include "SessionManager/Upgrade/UpgradeState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qor::mobile::http_range::RangeHead head = qor::mobile::http_range::ReadHead(bytes);
    if (head.entityTag.size() > 511 || head.total < 0) abort();
    qor::mobile::http_range::HostPort(bytes);

    qor::mobile::upgrade_piece::Answer answer;
    if (qor::mobile::upgrade_piece::ParseAnswer(data, size, answer)) {
        const char* begin = reinterpret_cast<const char*>(data);
        if (answer.piece.data() < begin || answer.piece.data() + answer.piece.size() > begin + size) abort();
    }
    qor::mobile::DecryptRuleSet rules(bytes);
    if (rules.Count() > qor::mobile::DecryptRuleSet::kMaxRules) abort();
    rules.Matches(bytes);

    const std::string document(bytes);
    qor::mobile::UpgradeMembers(document);
    qor::mobile::PruneUpgradeState(document, 2);
    return 0;
}
