#include "SessionManager/Cloud/GroupReconciler.h"

#include <unistd.h>

#include <map>
#include <set>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {
namespace {

constexpr const char* kWatchListBase = ".synced";
constexpr const char* kCloudBase = ".cloud.synced";
constexpr size_t kGroupListRoom = 1 << 20;

bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64 with its padding and nothing else: the decoder skips what it does not know, so a
// damaged text would decode short without a word.
bool StrictBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (size_t i = 0; i + padding < text.size(); ++i)
        if (!IsBase64Letter(text[i])) return false;
    return true;
}

struct GroupImage {
    std::vector<std::string> keys;             // codes in upper case, in order, each once
    std::map<std::string, std::string> record;  // by key
    std::map<std::string, std::string> code;    // the code as written, by key
};

GroupImage ReadGroups(const std::string& image) {
    GroupImage groups;
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        const std::string key = UpperAscii(GroupRecordCode(image, i));
        if (key.empty() || groups.record.count(key)) continue;
        groups.keys.push_back(key);
        groups.record[key] = image.substr(i * kGroupRecordSize, kGroupRecordSize);
        groups.code[key] = GroupRecordCode(image, i);
    }
    return groups;
}

std::string JoinedRecords(const GroupImage& groups) {
    std::string image;
    for (const std::string& key : groups.keys) image += groups.record.at(key);
    return image;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

}  // namespace

GroupReconciler::GroupReconciler(SyncStore store, CSelfStockDS* files) : m_store(store), m_files(files) {}

std::string GroupReconciler::BasePath(const std::string& path) const {
    return path + (m_store == SyncStore::kWatchList ? kWatchListBase : kCloudBase);
}

bool GroupReconciler::EmptiedSinceBase(const std::string& path) const {
    std::string base;
    if (path.empty() || !LoadFileToBuffer(BasePath(path).c_str(), base)) return false;
    return base.find_first_not_of(std::string("\r\n\0", 3)) != std::string::npos;
}

void GroupReconciler::RemoveBases(const std::string& path) {
    for (const char* suffix : {kWatchListBase, kCloudBase}) ::unlink((path + suffix).c_str());
}

std::string GroupReconciler::ReadFile(const std::string& path) {
    std::string bytes;
    if (m_files) m_files->ReadGroupFile(path, bytes);
    else LoadFileToBuffer(path.c_str(), bytes);
    return bytes;
}

bool GroupReconciler::WriteFile(const std::string& path, const std::string& bytes) {
    if (m_files) return m_files->WriteGroupFile(path, bytes);
    return !path.empty() && sys::replaceFile(path, bytes, sys::personal::modeFor(path));
}

GroupReconciler::Plan GroupReconciler::Lines(const std::string& path, const std::string& storeCopy) {
    Plan plan;
    plan.path = path;
    std::string base;
    LoadFileToBuffer(BasePath(path).c_str(), base);
    const std::string local = ReadFile(path);
    plan.store = MergeLinesThreeWay(storeCopy, storeCopy, storeCopy);
    plan.result = MergeLinesThreeWay(base, local, plan.store);
    plan.writesFile = plan.result != local;
    plan.uploads = plan.result != plan.store;
    return plan;
}

GroupReconciler::Plan GroupReconciler::Groups(const std::string& path, const std::string& storeRecords) {
    Plan plan;
    plan.path = path;
    std::string baseImage;
    LoadFileToBuffer(BasePath(path).c_str(), baseImage);
    const std::string localImage = ReadFile(path);
    const GroupImage base = ReadGroups(baseImage), local = ReadGroups(localImage), store = ReadGroups(storeRecords);
    plan.store = JoinedRecords(store);
    GroupImage merged;
    merged.keys = MergeThreeWay(base.keys, local.keys, store.keys);
    for (const std::string& key : merged.keys) {
        const bool here = local.record.count(key), there = store.record.count(key);
        // A record this home left as it was takes the other side's (a renamed group).
        const bool untouched = here && base.record.count(key) && base.record.at(key) == local.record.at(key);
        merged.record[key] = here && !(there && untouched) ? local.record.at(key) : store.record.at(key);
    }
    const std::set<std::string> kept(merged.keys.begin(), merged.keys.end());
    for (const std::string& key : local.keys)
        if (!kept.count(key)) plan.droppedGroups.push_back(local.code.at(key));
    plan.result = JoinedRecords(merged);
    plan.writesFile = plan.result != localImage;
    plan.uploads = plan.result != plan.store;
    return plan;
}

bool GroupReconciler::Take(const Plan& plan) {
    if (plan.path.empty()) return false;
    if (plan.writesFile && !WriteFile(plan.path, plan.result)) return false;
    for (const std::string& code : plan.droppedGroups) {
        const std::string line = SafeFolderFile(FolderOf(plan.path), code + ".blk");
        if (line.empty()) continue;
        ::unlink(line.c_str());
        RemoveBases(line);
        CSelfStockDS::InvalidateCache();
    }
    return sys::replaceFile(BasePath(plan.path), plan.store, sys::personal::modeFor(BasePath(plan.path)));
}

bool GroupReconciler::TakeLeftover(const Plan& groupList, const std::string& code, const std::string& storeLines) {
    const int at = FindGroupRecord(groupList.result, code);
    if (at < 0 || FindGroupRecord(groupList.store, code) >= 0) return true;
    const std::string line = SafeFolderFile(FolderOf(groupList.path), GroupRecordCode(groupList.result, size_t(at)) + ".blk");
    if (line.empty() || ::access(BasePath(line).c_str(), F_OK) == 0) return true;
    const std::string base = MergeLinesThreeWay(storeLines, storeLines, storeLines);
    return sys::replaceFile(BasePath(line), base, sys::personal::modeFor(BasePath(line)));
}

bool GroupReconciler::Sent(const std::string& path, const std::string& sent) {
    return !path.empty() && sys::replaceFile(BasePath(path), sent, sys::personal::modeFor(BasePath(path)));
}

std::optional<std::string> GroupReconciler::GroupRecordsFromBase64(const std::string& text, const char*& why) {
    std::string records;
    if (!StrictBase64(text) || !Base64Decode(text, kGroupListRoom, records)) {
        why = "分组数据无法解码";
        return std::nullopt;
    }
    if (!WholeRecords(records)) {
        why = "分组数据不完整";
        return std::nullopt;
    }
    return records;
}

bool GroupReconciler::WholeRecords(const std::string& records) { return records.size() % kGroupRecordSize == 0; }

std::string GroupReconciler::GroupLineFile(const std::string& folder, const std::string& title, const std::string& fileName) {
    if (title.empty() || EqualsNoCase(title, "vad") || !EqualsNoCase(fileName, title + ".blk")) return {};
    return SafeFolderFile(folder, fileName);
}

}  // namespace qor::mobile
