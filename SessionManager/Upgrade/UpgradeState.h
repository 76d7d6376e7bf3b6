// The upgrade service's state in "datacache.json": the object "Upgrade", one member per file
// name ("AlreadyDownLen", "FileLen", "Hash", "FileName", "URLType", "DownCPLTime", "CurMD5",
// "CurFrameworkVer"). These read and rewrite the document's text (code page 936).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::mobile {

struct UpgradeMember {
    std::string name;
    std::string curMD5;
    std::string fileName;
    std::string curFrameworkVer;
    int urlType = 0;
    int64_t downCompleteTime = 0;
};

// The members of "Upgrade" in document order; empty when the text does not parse.
std::vector<UpgradeMember> UpgradeMembers(const std::string& document);
bool UpgradeMemberExists(const std::string& document, const std::string& name);

// With more than `keep` members: finished ".zip" members dropped, the rest ordered by
// "DownCPLTime", newest first, and the first `keep` of them kept. The new document text, or
// nullopt when nothing changes (or the text does not parse).
std::optional<std::string> PruneUpgradeState(const std::string& document, size_t keep);

}  // namespace qor::mobile
