/*
 * Each function parses the "datacache.json" text it is given, works on the "Upgrade" object and
 * lets the tree go, so nothing is shared between calls. Two of them only look; PruneUpgradeState
 * builds a shorter "Upgrade" and hands back new text, which the caller has to store itself.
 */
#include "SessionManager/Upgrade/UpgradeState.h"

#include <cstdlib>

#include "formats/Json.h"

namespace qor::mobile {

namespace {

JsonVariant* Parse(const std::string& document) {
    return JsonVariantParseBuffer(document.data(), static_cast<int>(document.size()), 936, 936);
}

// A null object and an absent member both give "", so callers read optional keys without checking
// first.
std::string Text(JsonVariant* object, const char* key) {
    JsonVariantPtr value = object ? JsonVariantGetMember(object, key, 0) : nullptr;
    return value ? JsonVariantAsStr(value, 1) : "";
}

// Reads through the text: an absent member gives 0, and "12ab" gives 12.
int64_t Number(JsonVariant* object, const char* key) { return std::atoll(Text(object, key).c_str()); }

bool IsObject(JsonVariant* value) { return value && JsonVariantGetType(value) == JT_OBJECT; }

}  // namespace

std::vector<UpgradeMember> UpgradeMembers(const std::string& document) {
    std::vector<UpgradeMember> members;
    JsonVariantPtr root = Parse(document);
    JsonVariantPtr upgrade = root ? JsonVariantGetMember(root, "Upgrade", 0) : nullptr;
    if (!IsObject(upgrade)) return members;
    JSONPOS pos = JsonVariantGetFirstPosition(upgrade);
    while (pos) {
        JsonVariantPtr item = JsonVariantGetNext(upgrade, pos);
        // JsonVariantGetNext has already moved the position, so skipping here cannot stall the
        // loop.
        if (!IsObject(item)) continue;
        UpgradeMember member;
        member.name = JsonVariantGetName(item) ? JsonVariantGetName(item) : "";
        member.curMD5 = Text(item, "CurMD5");
        member.fileName = Text(item, "FileName");
        member.curFrameworkVer = Text(item, "CurFrameworkVer");
        member.urlType = static_cast<int>(Number(item, "URLType"));
        member.downCompleteTime = Number(item, "DownCPLTime");
        members.push_back(std::move(member));
    }
    return members;
}

// A member of another kind, such as a plain text, counts here although UpgradeMembers leaves it
// out.
bool UpgradeMemberExists(const std::string& document, const std::string& name) {
    JsonVariantPtr root = Parse(document);
    JsonVariantPtr upgrade = root ? JsonVariantGetMember(root, "Upgrade", 0) : nullptr;
    JsonVariantPtr member = IsObject(upgrade) ? JsonVariantGetMember(upgrade, name.c_str(), 0) : nullptr;
    return member != nullptr;
}

std::optional<std::string> PruneUpgradeState(const std::string& document, size_t keep) {
    JsonVariantPtr root = Parse(document);
    JsonVariantPtr upgrade = root ? JsonVariantGetMember(root, "Upgrade", 0) : nullptr;
    // Finished archives count towards the limit too, so they stay until the members outnumber
    // `keep`.
    if (!IsObject(upgrade) || static_cast<size_t>(JsonVariantGetCount(upgrade)) <= keep) return std::nullopt;
    struct Entry {
        std::string name;
        int64_t time;
        JsonVariant* value;  // one reference, released below
    };
    std::vector<Entry> ordered;
    JSONPOS pos = JsonVariantGetFirstPosition(upgrade);
    while (pos) {
        JsonVariant* item = JsonVariantGetNext(upgrade, pos);
        if (!item) continue;
        const std::string name = JsonVariantGetName(item) ? JsonVariantGetName(item) : "";
        const bool zip = name.find(".zip") != std::string::npos || name.find(".ZIP") != std::string::npos;
        // With both lengths 500 an archive is finished and goes; with 200 of 500 on disk it stays,
        // so its download can resume.
        if (zip && Number(item, "FileLen") == Number(item, "AlreadyDownLen")) {
            // This item never enters `ordered`, so the releasing loop below would miss it.
            JsonVariantRelease(item);
            continue;
        }
        const int64_t time = Number(item, "DownCPLTime");
        // Newest first; a member goes before the first entry whose time is not later than its own.
        auto at = ordered.begin();
        while (at != ordered.end() && at->time > time) ++at;
        // With times 30 and 20 listed, another 20 lands second: among equal times the later one in
        // the document comes first.
        ordered.insert(at, Entry{name, time, item});
    }
    JsonVariantPtr fresh = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    // Runs past `keep`, and even without `fresh`, because each entry still holds a reference to
    // release.
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (i < keep && fresh) JsonVariantSetMember(fresh, ordered[i].name.c_str(), ordered[i].value);
        JsonVariantRelease(ordered[i].value);
    }
    // Only "Upgrade" is replaced; the document's other members stay in the text.
    if (!fresh || !JsonVariantSetMember(root, "Upgrade", fresh)) return std::nullopt;
    std::string text;
    if (!JsonVariantToString(root, 1, text)) return std::nullopt;
    return text;
}

}  // namespace qor::mobile
