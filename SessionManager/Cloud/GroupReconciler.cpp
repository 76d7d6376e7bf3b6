#include "SessionManager/Cloud/GroupReconciler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"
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

// A record of writes in progress: its kind on the first line, then each field as its length in
// decimal, a line end and its bytes. A merge holds the list, the store's copy (the base to be) and
// the codes of the groups it drops; an upload the base before it, what went up and the store's
// version it went over (records written before the version was kept have two fields).
constexpr const char* kMergeRecord = "merge";
constexpr const char* kUploadRecord = "upload";
// Beside a base ("<base>.joined"): the lines a removal here joined into it that its store's copy
// never held, and the base as that join wrote it. A sync that rewrites the base from the store
// makes the record stale: it speaks only for the very base it names.
constexpr const char* kJoinedRecord = "joined";
constexpr const char* kJoined = ".joined";
// Beside the watch-list store's base of the group list, in the same place: the codes of the groups
// a deletion here joined into it that the store's copy never held (JoinDeletionToWatchListBase).
constexpr const char* kJoinedGroupsRecord = "groups";
// Beside a base too ("<base>.added"): the lines the person added here that the base held, which left
// it (GroupReconciler::Added), and the base as that wrote it. A removal of one of them again puts
// it back: the store's copy may still hold it, and without it in the base it would come back.
constexpr const char* kAddedRecord = "added";
constexpr const char* kAdded = ".added";
// Beside a base too ("<base>.left"): the base as this home deleted the group of its file (or renamed
// it away), naming it. Only such a base is of a group's earlier life, whose stocks the person adds
// to the group made anew as additions; any other base that holds a stock the person adds is the
// store's copy as it stands, and a removal and an adding back with no sync between is no change.
constexpr const char* kLeftRecord = "left";
constexpr const char* kLeft = ".left";
// Beside the cloud's base of a line file ("<base>.met"): the lines it holds as the cloud's copy held
// them that a watch-list copy took out of this home's file since, and the base as it stood then. The
// person who adds one of them again saw that removal, so the addition leaves the base (Added): a
// cloud copy lacking the line holds that same removal or one that raced the addition, as no cloud
// copy can have met an addition this home has not sent there (but through a home that took it from
// the watch-list store and removed it). A line the person removed here, added again, is no such line.
constexpr const char* kMetRecord = "met";
constexpr const char* kMet = ".met";
constexpr off_t kRecordRoom = off_t(64) << 20;  // two lists of at most 16 MiB each, with room

// Forgets the notes beside a base: each speaks only for the base as it stood when noted.
void ForgetNotes(const std::string& basePath) {
    for (const char* note : {kJoined, kAdded, kLeft, kMet}) ::unlink((basePath + note).c_str());
}

struct Record {
    std::string kind;
    std::vector<std::string> fields;
};

bool WriteRecord(const std::string& path, const Record& record) {
    std::string bytes = record.kind + "\n";
    for (const std::string& field : record.fields) bytes += std::to_string(field.size()) + "\n" + field;
    return sys::replaceFile(path, bytes, sys::personal::modeFor(path));
}

bool DecodeRecord(const std::string& bytes, Record& record) {
    size_t at = bytes.find('\n');
    if (at == std::string::npos) return false;
    record.kind = bytes.substr(0, at++);
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end == at || end - at > 9) return false;
        size_t length = 0;
        for (size_t i = at; i < end; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') return false;
            length = length * 10 + size_t(bytes[i] - '0');
        }
        at = end + 1;
        if (length > bytes.size() - at) return false;
        record.fields.push_back(bytes.substr(at, length));
        at += length;
    }
    return (record.kind == kMergeRecord && record.fields.size() >= 2) ||
           (record.kind == kUploadRecord && (record.fields.size() == 2 || record.fields.size() == 3)) ||
           ((record.kind == kJoinedRecord || record.kind == kAddedRecord || record.kind == kJoinedGroupsRecord ||
             record.kind == kMetRecord) &&
            record.fields.size() == 2) ||
           (record.kind == kLeftRecord && record.fields.size() == 1);
}

// Nothing when there is no record; damaged when there is one that cannot be read whole.
std::optional<Record> ReadRecord(const std::string& path, bool& damaged) {
    damaged = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::string bytes;
    Record record;
    damaged = !S_ISREG(info.st_mode) || info.st_size > kRecordRoom || !LoadFileToBuffer(path.c_str(), bytes) ||
              !DecodeRecord(bytes, record);
    if (damaged) return std::nullopt;
    return record;
}

// The merges running in this process, by their record's path. The lock is held by Settle from
// its look for a record to its last write, and by a merge while it enters or leaves the set, so
// that Settle never completes a merge another thread is still carrying out (and then writes over
// what came after it) and never misses one whose merge ended without finishing.
std::mutex g_runningLock;
std::multiset<std::string> g_running;

class RunningMerge {
public:
    explicit RunningMerge(std::string record) : m_record(std::move(record)) {
        std::lock_guard<std::mutex> guard(g_runningLock);
        g_running.insert(m_record);
    }
    ~RunningMerge() {
        std::lock_guard<std::mutex> guard(g_runningLock);
        g_running.erase(g_running.find(m_record));
    }
    RunningMerge(const RunningMerge&) = delete;
    RunningMerge& operator=(const RunningMerge&) = delete;

private:
    std::string m_record;
};

// A store's version as its answers write it; nothing for any other text.
std::optional<unsigned long long> VersionNumber(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

// Whether the store took at least two uploads between the version an upload went over and the
// version of its copy now. An upload over no version is a home's first of that item: the store's
// copy, if it had one, was none this home knew, and counts from nothing.
bool TwoUploadsSince(const std::string& overVersion, const std::string& storeVersion) {
    const auto over = overVersion.empty() ? std::optional(0ULL) : VersionNumber(overVersion);
    const auto now = VersionNumber(storeVersion);
    return over && now && *now >= *over + 2;
}

// The base of a merge after an upload whose answer never came: an item is in it as the upload
// left it where the store's copy agrees with what went up (it was taken), else as it was before
// (it was not), so whatever this home changed, in the upload or since, is its own change.
std::vector<std::string> KeysInDoubt(const std::vector<std::string>& before, const std::vector<std::string>& sent,
                                     const std::vector<std::string>& store) {
    const std::set<std::string> inBefore(before.begin(), before.end()), inSent(sent.begin(), sent.end()),
        inStore(store.begin(), store.end());
    std::vector<std::string> keys;
    for (const std::string& key : before)
        if (inStore.count(key) || inSent.count(key)) keys.push_back(key);
    for (const std::string& key : sent)
        if (!inBefore.count(key) && inStore.count(key)) keys.push_back(key);
    return keys;
}

std::vector<std::string> ItemsOf(const std::string& text) { return CompleteLines(MergeLinesThreeWay(text, text, text)); }

// The lines a record beside `base` (as it stands on disk) names; none when the record is missing,
// damaged or names another base.
std::set<std::string> NotedLines(const std::string& basePath, const std::string& base, const char* suffix, const char* kind) {
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(basePath + suffix, damaged);
    if (!record || record->kind != kind || record->fields[0] != base) return {};
    const std::vector<std::string> lines = ItemsOf(record->fields[1]);
    return {lines.begin(), lines.end()};
}

// The lines of `base` that a removal here joined and its store's copy never held.
std::set<std::string> JoinedLines(const std::string& basePath, const std::string& base) {
    return NotedLines(basePath, base, kJoined, kJoinedRecord);
}

// The codes of the groups of a list's `base` that a deletion here joined and its store's copy never held.
std::set<std::string> JoinedGroups(const std::string& basePath, const std::string& base) {
    return NotedLines(basePath, base, kJoined, kJoinedGroupsRecord);
}

// The lines the person added here that left `base`.
std::set<std::string> AddedLines(const std::string& basePath, const std::string& base) {
    return NotedLines(basePath, base, kAdded, kAddedRecord);
}

// The lines of `base` that a watch-list copy took out of this home's file since it was written.
std::set<std::string> MetRemovals(const std::string& basePath, const std::string& base) {
    return NotedLines(basePath, base, kMet, kMetRecord);
}

// Whether `base` (as it stands on disk) is what a group deleted here left behind.
bool LeftByADeletedGroup(const std::string& basePath, const std::string& base) {
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(basePath + kLeft, damaged);
    return record && record->kind == kLeftRecord && record->fields[0] == base;
}

bool WriteLeftMark(const std::string& basePath, const std::string& base, bool left) {
    if (!left) {
        ::unlink((basePath + kLeft).c_str());
        return true;
    }
    return WriteRecord(basePath + kLeft, Record{kLeftRecord, {base}});
}

bool WriteNote(const std::string& recordPath, const char* kind, const std::string& base, const std::set<std::string>& noted) {
    if (noted.empty()) {
        ::unlink(recordPath.c_str());
        return true;
    }
    std::string lines;
    for (const std::string& line : noted) lines += line + "\r\n";
    return WriteRecord(recordPath, Record{kind, {base, lines}});
}

// Writes a base with the records of the lines a removal joined into it and of those an addition
// took out of it, and whether a deleted group left it. The records first: a kill before the base
// leaves records naming another base, which say nothing.
bool WriteBaseWithJoined(const std::string& basePath, const std::string& base, const std::set<std::string>& joined,
                         const std::set<std::string>& added, bool left) {
    if (!WriteNote(basePath + kJoined, kJoinedRecord, base, joined) || !WriteNote(basePath + kAdded, kAddedRecord, base, added) ||
        !WriteLeftMark(basePath, base, left))
        return false;
    return sys::replaceFile(basePath, base, sys::personal::modeFor(basePath));
}

// Writes a list's base with the note of the groups a deletion joined into it; the note first, so
// that a kill before the base leaves a note naming another base, which says nothing.
bool WriteListBaseWithJoinedGroups(const std::string& basePath, const std::string& base, const std::set<std::string>& joined) {
    return WriteNote(basePath + kJoined, kJoinedGroupsRecord, base, joined) &&
           sys::replaceFile(basePath, base, sys::personal::modeFor(basePath));
}

// Of the lines a removal here joined into one store's base of a line file (`path`, `keeping`),
// those this home's file (`file`) still lacks and the other store's base (`other`) holds as its
// copy held them: the removal has not gone to that store yet.
std::set<std::string> RemovalsTheOtherStoreStillHolds(const std::string& path, const std::string& file, const char* keeping,
                                                      const char* other) {
    const std::string basePath = path + keeping, otherPath = path + other;
    std::string base, otherBase;
    if (!LoadFileToBuffer(basePath.c_str(), base)) return {};
    std::set<std::string> carried = JoinedLines(basePath, base);
    if (carried.empty() || !LoadFileToBuffer(otherPath.c_str(), otherBase)) return {};
    const std::set<std::string> otherJoined = JoinedLines(otherPath, otherBase);
    const std::vector<std::string> otherLines = ItemsOf(otherBase), fileLines = ItemsOf(file);
    const std::set<std::string> inOther(otherLines.begin(), otherLines.end()), inFile(fileLines.begin(), fileLines.end());
    for (auto line = carried.begin(); line != carried.end();) {
        if (inOther.count(*line) && !otherJoined.count(*line) && !inFile.count(*line)) ++line;
        else line = carried.erase(line);
    }
    return carried;
}

// Of the lines a removal here joined into the watch-list base of a line file, those the base a
// sync now writes keeps, noted as joined again: the cloud's base still holds them as its copy held
// them. The removal may have reached the watch-list store (this home's sync there went up without
// them), but the cloud keeps them until this home sends the removal there, and a home that takes
// them from the cloud, never having seen the removal, may carry them to the watch-list store: in
// the base, they meet the removal there instead of looking like that home's addition. Groups reach
// the cloud always, so this home's next sync with it ends the keeping. The price is the joined
// line's: another home that saw the removal through the watch-list store and added the line again
// there, before this home sent the removal to the cloud, loses that addition here.
std::set<std::string> RemovalsTheCloudStillHolds(const std::string& path, const std::string& file) {
    return RemovalsTheOtherStoreStillHolds(path, file, kWatchListBase, kCloudBase);
}

// The other way round, for the cloud's base that a cloud merge writes: the lines a removal here
// joined into it that the merged cloud copy (`merged`) lacks, while the watch-list base still
// holds them as that store's copy did. The removal went to neither store; a home that takes them
// from the watch-list store and carries them to the cloud must meet it there too, not look like a
// home that adds them unaware. Only while this home syncs privately: its next watch-list sync
// sends the removal, and that base lets them go. A home that syncs privately no more would keep
// them for good and drop what another home later adds through the cloud; and an answered cloud
// upload, which sends the removal, writes what went up.
std::set<std::string> RemovalsTheWatchListStillHolds(const std::string& path, const std::string& file, const std::string& merged) {
    std::set<std::string> kept = RemovalsTheOtherStoreStillHolds(path, file, kCloudBase, kWatchListBase);
    const std::vector<std::string> copyLines = ItemsOf(merged);
    for (const std::string& line : copyLines) kept.erase(line);
    return kept;
}

// The group list's side of the same keeping. Of the groups a deletion here joined into the list's
// watch-list base (`listPath`), those the cloud's base still names and this home's list (`list`)
// lacks: their records join `base` (a base a sync is about to write) where it lacks them, and
// their codes are returned, to be noted as joined again. The deletions may reach the watch-list
// store first (a first private sync that goes up over no copy makes what went up the base), and
// until this home sends them to the cloud, a home that takes the groups from there, never having
// seen the deletions, may carry them to the watch-list store, where they must meet the deletions
// instead of looking like that home's groups. The price is the joined group's, as the line's: a
// home that saw a deletion through the watch-list store and made the group again there alone,
// before this home sent the deletion to the cloud, loses it here.
std::set<std::string> DeletionsTheCloudStillNames(const std::string& listPath, const std::string& list, std::string& base) {
    const std::string basePath = listPath + kWatchListBase;
    std::string watchListBase, cloudBase;
    if (!LoadFileToBuffer(basePath.c_str(), watchListBase) || !LoadFileToBuffer((listPath + kCloudBase).c_str(), cloudBase) ||
        !GroupReconciler::WholeRecords(watchListBase) || !GroupReconciler::WholeRecords(cloudBase) ||
        !GroupReconciler::WholeRecords(list) || !GroupReconciler::WholeRecords(base))
        return {};
    std::set<std::string> kept;
    for (const std::string& code : JoinedGroups(basePath, watchListBase)) {
        const int at = FindGroupRecord(watchListBase, code);
        if (at < 0 || FindGroupRecord(cloudBase, code) < 0 || FindGroupRecord(list, code) >= 0) continue;
        if (FindGroupRecord(base, code) < 0) base += watchListBase.substr(size_t(at) * kGroupRecordSize, kGroupRecordSize);
        kept.insert(code);
    }
    return kept;
}

std::string LinesInDoubt(const std::string& before, const std::string& sent, const std::string& store) {
    std::string base;
    for (const std::string& line : KeysInDoubt(ItemsOf(before), ItemsOf(sent), ItemsOf(store))) base += line + "\r\n";
    return base;
}

std::string GroupsInDoubt(const std::string& beforeImage, const std::string& sentImage, const std::string& storeImage) {
    const GroupImage before = ReadGroups(beforeImage), sent = ReadGroups(sentImage), store = ReadGroups(storeImage);
    GroupImage base;
    base.keys = KeysInDoubt(before.keys, sent.keys, store.keys);
    for (const std::string& key : base.keys) {
        const bool taken = sent.record.count(key) && store.record.count(key) && sent.record.at(key) == store.record.at(key);
        base.record[key] = before.record.count(key) && !taken ? before.record.at(key) : sent.record.at(key);
    }
    return JoinedRecords(base);
}

// Of a store's copy, the items that another base holds too, in the copy's order and as the copy
// writes them.
std::string ItemsAlsoIn(const std::string& storeCopy, const std::string& otherBase, bool groupList) {
    if (groupList) {
        const GroupImage store = ReadGroups(storeCopy), other = ReadGroups(otherBase);
        std::string image;
        for (const std::string& key : store.keys)
            if (other.record.count(key)) image += store.record.at(key);
        return image;
    }
    const std::vector<std::string> other = ItemsOf(otherBase);
    const std::set<std::string> inOther(other.begin(), other.end());
    std::string base;
    for (const std::string& line : ItemsOf(storeCopy))
        if (inOther.count(line)) base += line + "\r\n";
    return base;
}

// Calls `visit` with the path and text of each base a store (`suffix`: of that store's bases) keeps
// of the group `code`'s line file, in every case form the file may have, until `visit` answers true;
// answers whether it did.
template <class Visit>
bool AnyGroupLineBase(const std::string& listPath, const std::string& code, const char* suffix, Visit visit) {
    for (const std::string& form : {code, UpperAscii(code), LowerAscii(code)}) {
        const std::string line = SafeFolderFile(FolderOf(listPath), form + ".blk");
        std::string base;
        if (!line.empty() && LoadFileToBuffer((line + suffix).c_str(), base) && visit(line + suffix, base)) return true;
    }
    return false;
}

// Whether this home synced the lines of the group `code` (its line file in any of its case forms)
// with a store (`suffix`: of that store's bases): it keeps that store's base of the file, and the
// base is not only lines a removal here joined (one that made the base joins nothing the store's
// copy held). A merge that drops a group forgets its bases, and deleting one here keeps them.
bool SyncedGroupLines(const std::string& listPath, const std::string& code, const char* suffix) {
    return AnyGroupLineBase(listPath, code, suffix, [](const std::string& basePath, const std::string& base) {
        const std::set<std::string> joined = JoinedLines(basePath, base);
        if (joined.empty()) return true;
        for (const std::string& held : ItemsOf(base))
            if (!joined.count(held)) return true;
        return false;
    });
}

// The base of a first sync of the group list with a store (its bases' `suffix`): of the store's
// groups, those the cloud's base of the list (`cloudBase`, for the watch-list store) names, and
// those this home synced with that store and no longer lists (`local`): it deleted them, and the
// store's list naming them, which no home could yet have written knowing of that deletion, names
// this home's own group as the store took it. A group taken through the other store alone is not
// so: from here it cannot be told from one made again elsewhere, which must come back.
std::string FirstGroupListBase(const std::string& listPath, const std::string& storeCopy, const std::string& cloudBase,
                               const std::string& local, const char* suffix) {
    const GroupImage store = ReadGroups(storeCopy), listed = ReadGroups(cloudBase), here = ReadGroups(local);
    std::string image;
    for (const std::string& key : store.keys)
        if (listed.record.count(key) || (!here.record.count(key) && SyncedGroupLines(listPath, store.code.at(key), suffix)))
            image += store.record.at(key);
    return image;
}

// Whether the cloud's base of this home's group list (listPath) names the group `code`: the cloud
// listed it when this home last synced the list with it.
bool CloudListNames(const std::string& listPath, const std::string& code) {
    std::string cloudBase;
    return LoadFileToBuffer((listPath + kCloudBase).c_str(), cloudBase) && FindGroupRecord(cloudBase, code) >= 0;
}

// Whether a group the cloud's list brings, which this home neither lists nor names in its cloud
// base of the list (`record`, the cloud's record of it; `items`, the cloud's items by group), is
// the group this home deleted after sending it to the watch-list store, carried to the cloud by a
// home that took it from there before the deletion went anywhere. This home's watch-list base of
// the list still names it, its name and code written alike (no sync with that store since), and
// this home never synced its lines with the cloud (its deletion cannot have gone there, and no
// home can have made the group again having seen it); and the cloud's item holds lines, each of
// them one that the watch-list store's copy of the group held at this home's last sync of it
// (nothing added since). A group made again elsewhere, unaware of the deletion, with nothing but
// such lines looks the same: its making raced the deletion, as at a first sync of the list. One
// made again empty cannot be told from an empty group so carried, and comes back.
bool CarriedBack(const std::string& listPath, const std::string& record, const GroupReconciler::GroupItems& items) {
    const std::string code = GroupRecordCode(record, 0);
    std::string listBase;
    if (!LoadFileToBuffer((listPath + kWatchListBase).c_str(), listBase) || !GroupReconciler::WholeRecords(listBase))
        return false;
    const int at = FindGroupRecord(listBase, code);
    if (at < 0 || listBase.compare(size_t(at) * kGroupRecordSize, kGroupReservedOffset, record, 0, kGroupReservedOffset) != 0 ||
        SyncedGroupLines(listPath, code, kCloudBase))
        return false;
    const std::optional<std::string> itemLines = items(code);
    if (!itemLines) return false;
    const std::vector<std::string> carried = ItemsOf(*itemLines);
    if (carried.empty()) return false;
    // The first base found answers: it is the watch-list copy as this home last synced it.
    bool allHeld = false;
    AnyGroupLineBase(listPath, code, kWatchListBase, [&](const std::string& basePath, const std::string& base) {
        const std::set<std::string> joined = JoinedLines(basePath, base);
        std::set<std::string> held;
        for (const std::string& kept : ItemsOf(base))
            if (!joined.count(kept)) held.insert(kept);
        allHeld = std::all_of(carried.begin(), carried.end(), [&](const std::string& brought) { return held.count(brought) > 0; });
        return true;
    });
    return allHeld;
}

bool IsGroupList(const std::string& path) { return !path.empty() && path == FolderOf(path) + "blocknew.cfg"; }

bool IsLineFile(const std::string& path) { return path.size() > 4 && EqualsNoCase(path.substr(path.size() - 4), ".blk"); }

// No list or base comes near this: a store's copy is refused past 16 MiB.
constexpr off_t kListRoom = off_t(16) << 20;

// A list or a base as it lies on disk: absent, read whole into `bytes`, or damaged (a folder or
// anything but a plain file in its place, larger than any list, or a read that failed part-way).
enum class OnDisk { kAbsent, kRead, kDamaged };

OnDisk ReadOnDisk(const std::string& path, std::string& bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? OnDisk::kAbsent : OnDisk::kDamaged;
    if (!S_ISREG(info.st_mode) || info.st_size > kListRoom || !LoadFileToBuffer(path.c_str(), bytes)) return OnDisk::kDamaged;
    return OnDisk::kRead;
}

// The lines this home's readable bases of a line file hold: a last line without its end that is
// the start of one of them was cut.
std::vector<std::string> LinesOfTheBases(const std::string& path) {
    std::vector<std::string> lines;
    for (const char* suffix : {kWatchListBase, kCloudBase}) {
        std::string base;
        if (ReadOnDisk(path + suffix, base) == OnDisk::kRead && GroupReconciler::WholeLines(base))
            for (std::string& line : ItemsOf(base)) lines.push_back(std::move(line));
    }
    return lines;
}

// Whether the bytes of `path`'s list (or of a base of it) can be read whole.
bool WholeList(const std::string& path, const std::string& bytes, bool base) {
    if (IsGroupList(path)) return GroupReconciler::WholeRecords(bytes);
    return GroupReconciler::WholeLines(bytes, base ? std::vector<std::string>() : LinesOfTheBases(path));
}

// The list as this home last synced it, to stand in for a damaged one: the newest of its whole
// bases by their time on disk (the last sync wrote it), without what a removal here joined into
// it (this home's file had already lost that, and that store's copy never held it).
std::optional<std::string> LastSyncedList(const std::string& path) {
    std::optional<std::string> newest;
    struct timespec newestTime {};
    for (const char* suffix : {kWatchListBase, kCloudBase}) {
        const std::string basePath = path + suffix;
        std::string base;
        struct stat info {};
        if (ReadOnDisk(basePath, base) != OnDisk::kRead || !WholeList(path, base, true) || ::stat(basePath.c_str(), &info) != 0)
            continue;
        if (newest && (info.st_mtim.tv_sec < newestTime.tv_sec ||
                       (info.st_mtim.tv_sec == newestTime.tv_sec && info.st_mtim.tv_nsec < newestTime.tv_nsec)))
            continue;
        std::string kept;
        if (IsGroupList(path)) {
            const std::set<std::string> joined = JoinedGroups(basePath, base);
            for (size_t i = 0; i < GroupRecordCount(base); ++i)
                if (!joined.count(GroupRecordCode(base, i))) kept.append(base, i * kGroupRecordSize, kGroupRecordSize);
        } else {
            const std::set<std::string> joined = JoinedLines(basePath, base);
            for (const std::string& line : ItemsOf(base))
                if (!joined.count(line)) kept += line + "\r\n";
        }
        newest = std::move(kept);
        newestTime = info.st_mtim;
    }
    return newest;
}

// A line as this home writes one: a market number ("#" after it above market 1) and a code.
bool LineShape(const std::string& line) {
    const size_t hash = line.find('#');
    const size_t marketEnd = hash == std::string::npos ? 1 : hash;
    const size_t codeAt = hash == std::string::npos ? 1 : hash + 1;
    if (marketEnd == 0 || marketEnd > 10 || line.size() <= codeAt) return false;
    for (size_t i = 0; i < marketEnd; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

}  // namespace

GroupReconciler::GroupReconciler(SyncStore store, CSelfStockDS* files) : m_store(store), m_files(files) {}

std::string GroupReconciler::BasePath(const std::string& path) const {
    return path + (m_store == SyncStore::kWatchList ? kWatchListBase : kCloudBase);
}

bool GroupReconciler::KeepsBase(const std::string& path) const {
    struct stat info {};
    return ::stat(BasePath(path).c_str(), &info) == 0;
}

bool GroupReconciler::KeepsOnlyALeftover(const std::string& path) const {
    std::string base;
    return !path.empty() && LoadFileToBuffer(BasePath(path).c_str(), base) && LeftByADeletedGroup(BasePath(path), base);
}

bool GroupReconciler::EmptiedSinceBase(const std::string& path) const {
    Settle(path);
    std::string base;
    if (path.empty()) return false;
    if (LoadFileToBuffer(BasePath(path).c_str(), base)) {
        const bool holds = base.find_first_not_of(std::string("\r\n\0", 3)) != std::string::npos;
        if (holds || !LeftByADeletedGroup(BasePath(path), base)) return holds;
    }
    // Not whether the cloud's base of the list names the group: an upload batch sends the list
    // before the groups, and the list it brings a new group with is that base by then.
    return m_store == SyncStore::kCloud && GroupListedHere(path);
}

bool GroupReconciler::GroupListedHere(const std::string& path) {
    const size_t slash = path.rfind('/') + 1;
    if (path.size() < slash + 4 || path.compare(path.size() - 4, 4, ".blk") != 0) return false;
    const std::string code = path.substr(slash, path.size() - 4 - slash);
    const std::string list = FolderOf(path) + "blocknew.cfg";
    std::string here;
    return LoadFileToBuffer(list.c_str(), here) && FindGroupRecord(here, code) >= 0;
}

bool GroupReconciler::LeftBehind(const std::string& listPath, const std::string& code) {
    Settle(listPath);
    return CloudListNames(listPath, code);
}

void GroupReconciler::RemoveBases(const std::string& path) {
    for (const char* suffix : {kWatchListBase, kCloudBase}) {
        ::unlink((path + suffix).c_str());
        ::unlink((path + suffix + kRecord).c_str());
        ForgetNotes(path + suffix);
    }
}

void GroupReconciler::Removed(const std::string& path, const std::string& before, const std::string& after) {
    if (path.empty()) return;
    const std::vector<std::string> removed = ItemsOf(before), left = ItemsOf(after);
    const std::set<std::string> kept(left.begin(), left.end());
    const std::string basePaths[] = {path + kWatchListBase, path + kCloudBase};
    std::string bases[2];
    bool exists[2], changed[2] = {false, false}, leftover[2] = {false, false};
    std::set<std::string> joined[2], added[2];
    for (int i = 0; i < 2; ++i) {
        exists[i] = LoadFileToBuffer(basePaths[i].c_str(), bases[i]);
        if (!exists[i]) continue;
        leftover[i] = LeftByADeletedGroup(basePaths[i], bases[i]);
        joined[i] = JoinedLines(basePaths[i], bases[i]);
        added[i] = AddedLines(basePaths[i], bases[i]);
        // Added here, out of this base, and removed again: the base is as the store's copy left it.
        std::string back;
        for (const std::string& line : removed)
            if (!kept.count(line) && added[i].erase(line)) back += line + "\r\n";
        if (back.empty()) continue;
        bases[i] = MergeLinesThreeWay({}, bases[i], back);
        changed[i] = true;
    }
    for (int i = 0; i < 2; ++i) {
        if (!exists[1 - i]) continue;
        const std::vector<std::string> mine = ItemsOf(bases[i]), other = ItemsOf(bases[1 - i]);
        const std::set<std::string> inMine(mine.begin(), mine.end());
        // A line the other base holds only because an earlier removal here joined it was never
        // brought by that store: this home added it again and removed it without a sync between,
        // which is nothing to either store.
        std::set<std::string> broughtThere;
        for (const std::string& line : other)
            if (!joined[1 - i].count(line)) broughtThere.insert(line);
        std::string joining;
        for (const std::string& line : removed)
            if (!kept.count(line) && broughtThere.count(line) && !inMine.count(line)) {
                joining += line + "\r\n";
                joined[i].insert(line);
            }
        if (joining.empty()) continue;
        bases[i] = MergeLinesThreeWay({}, bases[i], joining);
        changed[i] = true;
    }
    for (int i = 0; i < 2; ++i)
        if (changed[i] && !WriteBaseWithJoined(basePaths[i], bases[i], joined[i], added[i], leftover[i]))
            XLOG(XLOG_WARN, 0, "删除的自选股未写入同步基准(%s)", basePaths[i].c_str());
}

void GroupReconciler::Added(const std::string& path, const std::string& before, const std::string& after) {
    if (path.empty()) return;
    const std::vector<std::string> had = ItemsOf(before);
    const std::set<std::string> held(had.begin(), had.end());
    std::set<std::string> added;
    for (const std::string& line : ItemsOf(after))
        if (!held.count(line)) added.insert(line);
    if (added.empty()) return;
    for (const char* suffix : {kWatchListBase, kCloudBase}) {
        const std::string basePath = path + suffix;
        std::string base;
        if (!LoadFileToBuffer(basePath.c_str(), base)) continue;
        std::set<std::string> joined = JoinedLines(basePath, base), out = AddedLines(basePath, base),
                              met = MetRemovals(basePath, base);
        const bool left = LeftByADeletedGroup(basePath, base);
        std::string kept;
        bool dropped = false;
        for (const std::string& line : ItemsOf(base)) {
            // What a removal joined was never the store's: it goes, with nothing to put back at a
            // removal. What the store's copy held goes only from a deleted group's leftover, or
            // where the person adds back what a watch-list copy removed here.
            const bool wasJoined = added.count(line) && joined.erase(line);
            const bool wasMet = added.count(line) && met.erase(line);
            if (wasJoined || (added.count(line) && (left || wasMet))) {
                dropped = true;
                if (!wasJoined) out.insert(line);
            } else {
                kept += line + "\r\n";
            }
        }
        // The note first, naming the base to be: a kill before the base leaves it saying nothing.
        if (dropped && (!WriteNote(basePath + kMet, kMetRecord, kept, met) ||
                        !WriteBaseWithJoined(basePath, kept, joined, out, left)))
            XLOG(XLOG_WARN, 0, "添加的自选股未写入同步基准(%s)", basePath.c_str());
    }
}

void GroupReconciler::LinesLeftBehind(const std::string& path) {
    if (path.empty()) return;
    for (const char* suffix : {kWatchListBase, kCloudBase}) {
        const std::string basePath = path + suffix;
        std::string base;
        if (LoadFileToBuffer(basePath.c_str(), base) && !WriteLeftMark(basePath, base, true))
            XLOG(XLOG_WARN, 0, "删除的分组未记入同步基准(%s)", basePath.c_str());
    }
}

void GroupReconciler::GroupDeleted(const std::string& listPath, const std::string& code) {
    std::string cloudBase;
    if (!LoadFileToBuffer((listPath + kCloudBase).c_str(), cloudBase) || !WholeRecords(cloudBase)) return;
    const int at = FindGroupRecord(cloudBase, code);
    if (at >= 0) JoinDeletionToWatchListBase(listPath, cloudBase.substr(size_t(at) * kGroupRecordSize, kGroupRecordSize));
}

void GroupReconciler::JoinDeletionToWatchListBase(const std::string& listPath, const std::string& record) {
    const std::string basePath = listPath + kWatchListBase;
    std::string watchListBase;
    LoadFileToBuffer(basePath.c_str(), watchListBase);
    const std::string code = GroupRecordCode(record, 0);
    if (FindGroupRecord(watchListBase, code) >= 0 || !WholeRecords(watchListBase)) return;
    std::set<std::string> joined = JoinedGroups(basePath, watchListBase);
    joined.insert(code);
    if (!WriteListBaseWithJoinedGroups(basePath, watchListBase + record, joined))
        XLOG(XLOG_WARN, 0, "删除的分组未写入同步基准(%s)", basePath.c_str());
}

void GroupReconciler::GroupMade(const std::string& listPath, const std::string& code) {
    const std::string basePath = listPath + kWatchListBase;
    std::string watchListBase;
    if (!LoadFileToBuffer(basePath.c_str(), watchListBase) || !WholeRecords(watchListBase)) return;
    std::set<std::string> joined = JoinedGroups(basePath, watchListBase);
    const auto noted = std::find_if(joined.begin(), joined.end(), [&](const std::string& c) { return EqualsNoCase(c, code); });
    const int at = FindGroupRecord(watchListBase, code);
    if (at < 0) return;
    // A record that store's copy held is the group's earlier life, which a merge here dropped or
    // the person deleted: left there, a copy that lost it since (a deletion elsewhere, or a
    // superseded copy read against the cloud's version, Groups) would remove the group made now.
    if (noted != joined.end()) joined.erase(noted);
    watchListBase.erase(size_t(at) * kGroupRecordSize, kGroupRecordSize);
    if (!WriteListBaseWithJoinedGroups(basePath, watchListBase, joined))
        XLOG(XLOG_WARN, 0, "新建的分组未写入同步基准(%s)", basePath.c_str());
}

bool GroupReconciler::Settle(const std::string& path) {
    if (path.empty()) return false;
    bool wrote = false;
    std::lock_guard<std::mutex> guard(g_runningLock);
    for (SyncStore store : {SyncStore::kWatchList, SyncStore::kCloud}) {
        GroupReconciler rule(store, nullptr);
        const std::string recordPath = rule.RecordPath(path);
        if (g_running.count(recordPath)) continue;
        bool damaged = false;
        const std::optional<Record> record = ReadRecord(recordPath, damaged);
        if (damaged) {
            XLOG(XLOG_ERR, 0, "同步记录无法读取,已丢弃(%s)", recordPath.c_str());
            ::unlink(recordPath.c_str());
            continue;
        }
        if (!record || record->kind != kMergeRecord) continue;
        // The merge may have stopped before or after the list: writing it again is the same.
        XLOG(XLOG_NOTICE, 0, "完成中断的同步合并(%s)", recordPath.c_str());
        wrote = true;
        if (!sys::replaceFile(path, record->fields[0], sys::personal::modeFor(path))) continue;
        rule.FinishMerge(path, record->fields[1], {record->fields.begin() + 2, record->fields.end()});
    }
    // This home's own list that cannot be read whole is damage, not the person's edit: read as it
    // is, it would go to the stores and take from every home what it lacks.
    if (IsGroupList(path) || IsLineFile(path)) {
        std::string bytes;
        const OnDisk read = ReadOnDisk(path, bytes);
        const char* why = read == OnDisk::kDamaged ? "不是可读的文件"
                          : read == OnDisk::kAbsent || WholeList(path, bytes, false) ? nullptr
                          : IsGroupList(path)                                          ? "分组记录不完整"
                                                                                       : "行数据损坏或被截断";
        if (why && SetAside(path, why)) {
            wrote = true;
            const std::optional<std::string> last = LastSyncedList(path);
            if (last && !sys::replaceFile(path, *last, sys::personal::modeFor(path)))
                XLOG(XLOG_ERR, 0, "损坏的文件未能以同步基准恢复(%s)", path.c_str());
            else if (last)
                XLOG(XLOG_NOTICE, 0, "损坏的文件以上次同步的内容恢复(%s)", path.c_str());
        }
    }
    if (wrote) CSelfStockDS::InvalidateCache();
    return wrote;
}

bool GroupReconciler::FinishMerge(const std::string& path, const std::string& store, const std::vector<std::string>& dropped) {
    for (const std::string& code : dropped) {
        const std::string line = SafeFolderFile(FolderOf(path), code + ".blk");
        if (line.empty()) continue;
        ::unlink(line.c_str());
        RemoveBases(line);
        CSelfStockDS::InvalidateCache();
    }
    if (!WriteSyncedBase(path, store, true)) {
        // The record stays for the next reader, which must not be answered from the cache.
        CSelfStockDS::InvalidateCache();
        return false;
    }
    ::unlink(RecordPath(path).c_str());
    return true;
}

bool GroupReconciler::WriteSyncedBase(const std::string& path, const std::string& base, bool merged) {
    std::set<std::string> carried;
    if (path == FolderOf(path) + "blocknew.cfg") {
        if (m_store == SyncStore::kWatchList) {
            std::string kept = base;
            const std::set<std::string> joined = DeletionsTheCloudStillNames(path, ReadFile(path), kept);
            if (!joined.empty()) return WriteListBaseWithJoinedGroups(BasePath(path), kept, joined);
        }
    } else if (m_store == SyncStore::kWatchList) {
        carried = RemovalsTheCloudStillHolds(path, ReadFile(path));
    } else if (merged && m_files && m_files->SyncsPrivately()) {
        carried = RemovalsTheWatchListStillHolds(path, ReadFile(path), base);
    }
    if (carried.empty()) {
        if (!sys::replaceFile(BasePath(path), base, sys::personal::modeFor(BasePath(path)))) return false;
        ForgetNotes(BasePath(path));
        return true;
    }
    std::string lines;
    for (const std::string& line : carried) lines += line + "\r\n";
    // The old base's note of what a watch-list copy removed would name the new one when the two
    // read alike; it says nothing of the store's copy this sync met.
    ::unlink((BasePath(path) + kMet).c_str());
    return WriteBaseWithJoined(BasePath(path), MergeLinesThreeWay({}, base, lines), carried, {}, false);
}

std::string GroupReconciler::MergeBase(const std::string& path, const std::string& storeCopy, bool groupList) {
    std::string base;
    OnDisk read = ReadOnDisk(BasePath(path), base);
    if (read == OnDisk::kRead && !WholeList(path, base, true)) read = OnDisk::kDamaged;
    if (read == OnDisk::kDamaged) {
        // What the base held is lost: read as it is, its garbage would make this home's lines look
        // like additions, another home's removals among them. With nothing changed here since the
        // last sync the file is what that sync left; else no base: the lists join.
        SetAside(BasePath(path), "同步基准无法完整读取");
        ForgetNotes(BasePath(path));
        base.clear();
        if (m_unchanged) {
            m_based = true;
            return ReadFile(path);
        }
    }
    const bool based = read == OnDisk::kRead;
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(RecordPath(path), damaged);
    m_based = based || (record && record->kind == kUploadRecord);
    if (!based && !record) {
        // A first sync of the file with this store. What this home removed since it last synced
        // with the cloud store (that base holds it, the file no longer does) is a removal all the
        // same, and a copy here that still holds it must not bring it back; so is a group it
        // deleted after syncing the group's lines with this store; all else joins.
        std::string cloudBase;
        if (m_store == SyncStore::kWatchList)
            LoadFileToBuffer(GroupReconciler(SyncStore::kCloud, nullptr).BasePath(path).c_str(), cloudBase);
        if (!groupList) return ItemsAlsoIn(storeCopy, cloudBase, false);
        return FirstGroupListBase(path, storeCopy, cloudBase, ReadFile(path),
                                  m_store == SyncStore::kWatchList ? kWatchListBase : kCloudBase);
    }
    if (!record || record->kind != kUploadRecord) return base;
    const std::string& before = record->fields[0];
    const std::string& sent = record->fields[1];
    // The record outlives only a kill after the request went. Two uploads or more since it: if this
    // one was not among them, the link lost a request it was handed; if it was, whoever uploaded after it
    // had merged it, and what that home changed in it (a stock removed, a group deleted) is its own
    // later edit. The store keeps no history, so the version is the only witness, and it speaks
    // for the second: what went up is the base.
    if (record->fields.size() > 2 && TwoUploadsSince(record->fields[2], m_storeVersion)) return sent;
    return groupList ? GroupsInDoubt(before, sent, storeCopy) : LinesInDoubt(before, sent, storeCopy);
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

void GroupReconciler::HoldFiles() {
    if (m_files && !m_hold.owns_lock()) m_hold = m_files->HoldFiles();
}

std::pair<std::string, std::string> GroupReconciler::Sides(const std::string& path, const std::string& storeCopy,
                                                           bool groupList) {
    HoldFiles();
    Settle(path);
    // A copy the other store's newer one superseded is its own base: its changes since this home's
    // base were either carried to that store by whoever made them, and merged here with it, or
    // undone there since; taking them again would bring back what was removed.
    std::string base = m_superseded ? storeCopy : MergeBase(path, storeCopy, groupList);
    return {std::move(base), ReadFile(path)};
}

GroupReconciler::Plan GroupReconciler::Lines(const std::string& path, const std::string& storeCopy) {
    Plan plan;
    plan.path = path;
    auto [base, local] = Sides(path, storeCopy, false);
    if (!m_superseded && !m_met.empty()) base = MergeLinesThreeWay({}, base, m_met);
    plan.store = MergeLinesThreeWay(storeCopy, storeCopy, storeCopy);
    plan.result = MergeLinesThreeWay(base, local, plan.store);
    const std::vector<std::string> had = ItemsOf(local), known = ItemsOf(base);
    const std::set<std::string> mine(had.begin(), had.end()), based(known.begin(), known.end());
    for (const std::string& line : ItemsOf(plan.result))
        if (!mine.count(line) && !based.count(line)) plan.brought += line + "\r\n";
    const std::vector<std::string> kept = ItemsOf(plan.result);
    const std::set<std::string> stays(kept.begin(), kept.end());
    for (const std::string& line : had)
        if (!stays.count(line)) plan.removed += line + "\r\n";
    plan.writesFile = plan.result != local;
    plan.uploads = plan.result != plan.store;
    return plan;
}

GroupReconciler::Plan GroupReconciler::Groups(const std::string& path, const std::string& storeRecords) {
    Plan plan;
    plan.path = path;
    const auto [baseImage, localImage] = Sides(path, storeRecords, true);
    GroupImage base = ReadGroups(baseImage);
    const GroupImage local = ReadGroups(localImage), store = ReadGroups(storeRecords);
    // A superseded copy is its own base, but a group it lost since this store's base that the
    // cloud copy merged last lacks too was deleted, when no stale reading can have written the copy over
    // since (AtMostOneCloudUploadSince): kept, it would come back everywhere.
    if (m_superseded && m_oneCloudUploadSince && m_store == SyncStore::kWatchList) {
        std::string keptImage;
        if (ReadOnDisk(BasePath(path), keptImage) == OnDisk::kRead && WholeRecords(keptImage)) {
            const GroupImage kept = ReadGroups(keptImage);
            const std::set<std::string> cloud(m_cloudCopyGroups.begin(), m_cloudCopyGroups.end());
            for (const std::string& key : kept.keys) {
                if (store.record.count(key) || cloud.count(key) || base.record.count(key)) continue;
                XLOG(XLOG_NOTICE, 0, "自选股服务器和云端分组列表均已删除分组,本机删除(%s)", kept.code.at(key).c_str());
                base.keys.push_back(key);
                base.record[key] = kept.record.at(key);
            }
        }
    }
    // This home's own deletion, which the group carried to the cloud never met: it stays deleted,
    // and the list goes up without it, so that the carrying home, whose base names it, drops it too.
    for (const std::string& key : store.keys) {
        if (m_store != SyncStore::kCloud || !m_items || local.record.count(key) || base.record.count(key)) continue;
        if (!CarriedBack(path, store.record.at(key), m_items)) continue;
        XLOG(XLOG_NOTICE, 0, "云端分组为本机已删除分组经自选股服务器带回,保持删除(%s)", store.code.at(key).c_str());
        base.keys.push_back(key);
        base.record[key] = store.record.at(key);
    }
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
    // A group deleted here while the cloud's base of the list did not name it (the upload that
    // brought it was in doubt, or the list was never synced with the cloud) found nothing to join
    // then; this merge keeps the deletion against the cloud's list naming it, which is what
    // GroupDeleted waits for. Once the deletion goes up, that base forgets the group again.
    if (m_store == SyncStore::kCloud) {
        std::string keptImage;
        LoadFileToBuffer(BasePath(path).c_str(), keptImage);
        const GroupImage keptBase = ReadGroups(keptImage);
        for (const std::string& key : store.keys)
            if (base.record.count(key) && !local.record.count(key) && !keptBase.record.count(key))
                plan.deletionsMetFirstHere.push_back(store.record.at(key));
    }
    // A group this home's base lacks came to the store's list after this home last synced it: made
    // again elsewhere after this home's deletion went up (a list without a base joins everything,
    // so it tells nothing).
    for (const std::string& key : merged.keys)
        if (m_based && !local.record.count(key) && !base.record.count(key)) plan.madeElsewhere.push_back(store.code.at(key));
    if (m_store == SyncStore::kCloud && m_items)
        for (const std::string& key : merged.keys)
            if (!local.record.count(key) && store.record.count(key) && !m_items(store.code.at(key)))
                plan.broughtWithoutItem.push_back(store.code.at(key));
    plan.result = JoinedRecords(merged);
    plan.writesFile = plan.result != localImage;
    plan.uploads = plan.result != plan.store;
    return plan;
}

bool GroupReconciler::Take(const Plan& plan) {
    HoldFiles();
    const bool taken = TakeHeld(plan);
    if (taken) TakeEmptyCopies(plan);
    if (m_hold.owns_lock()) m_hold.unlock();
    return taken;
}

bool GroupReconciler::TakeHeld(const Plan& plan) {
    if (plan.path.empty()) return false;
    // The home that made a group again met what this home deleted with the earlier one, the
    // leftover its list brought, as removals, and what its group holds it added itself: this
    // home's kept bases of that earlier group would strip those lines here alone, after the other
    // homes took the group as it is. They go before the list: the group joins without them at
    // this merge or, after a kill, at the next.
    for (const std::string& code : plan.madeElsewhere) {
        const std::string line = SafeFolderFile(FolderOf(plan.path), code + ".blk");
        if (!line.empty()) RemoveBases(line);
    }
    // Before the cloud's base is written: a kill after it would leave a base naming the group, and
    // the next merge would not meet the deletion for the first time.
    for (const std::string& deleted : plan.deletionsMetFirstHere) JoinDeletionToWatchListBase(plan.path, deleted);
    const std::string record = RecordPath(plan.path);
    const RunningMerge running(record);
    std::string inDoubt;  // an upload in doubt that this merge settles
    const bool recorded = LoadFileToBuffer(record.c_str(), inDoubt);
    // A base alone is one whole write, and needs no record unless it settles one.
    if (!plan.writesFile && plan.droppedGroups.empty() && !recorded) return FinishMerge(plan.path, plan.store, {});
    Record merge{kMergeRecord, {plan.result, plan.store}};
    merge.fields.insert(merge.fields.end(), plan.droppedGroups.begin(), plan.droppedGroups.end());
    if (!WriteRecord(record, merge)) return false;
    if (plan.writesFile && !WriteFile(plan.path, plan.result)) {
        // Nothing of the merge reached the disk: the record it replaced stands again.
        if (recorded) sys::replaceFile(record, inDoubt, sys::personal::modeFor(record));
        else ::unlink(record.c_str());
        return false;
    }
    if (m_store == SyncStore::kWatchList && !plan.removed.empty()) NoteRemovalsForTheCloudsBase(plan.path, plan.removed);
    return FinishMerge(plan.path, plan.store, plan.droppedGroups);
}

void GroupReconciler::NoteRemovalsForTheCloudsBase(const std::string& path, const std::string& removed) {
    // Only the cloud's base: the person's addition reaches another home's cloud copy only after
    // this home sends it somewhere. The watch-list store's copy may lack the line because a home
    // that took the addition from the cloud removed it there alone, which must stand.
    const std::string basePath = path + kCloudBase;
    std::string base;
    if (!LoadFileToBuffer(basePath.c_str(), base)) return;
    const std::set<std::string> joined = JoinedLines(basePath, base);
    std::set<std::string> met = MetRemovals(basePath, base);
    const std::vector<std::string> lines = ItemsOf(base);
    const std::set<std::string> held(lines.begin(), lines.end());
    bool noted = false;
    for (const std::string& line : ItemsOf(removed))
        if (held.count(line) && !joined.count(line)) noted = met.insert(line).second || noted;
    if (noted && !WriteNote(basePath + kMet, kMetRecord, base, met))
        XLOG(XLOG_WARN, 0, "自选股同步删除的记录未写入(%s)", basePath.c_str());
}

void GroupReconciler::TakeEmptyCopies(const Plan& plan) {
    // Only once the list names the group: an empty base of a group this home does not hold would
    // keep its own empty item down if it made that group later. A kill before this write leaves
    // the file without a base, and its empty item goes up as before.
    for (const std::string& code : plan.broughtWithoutItem) {
        const std::string line = SafeFolderFile(FolderOf(plan.path), code + ".blk");
        if (line.empty() || KeepsBase(line)) continue;
        if (!sys::replaceFile(BasePath(line), "", sys::personal::modeFor(BasePath(line))))
            XLOG(XLOG_WARN, 0, "云端无数据的分组未写入同步基准(%s)", BasePath(line).c_str());
    }
}

bool GroupReconciler::Sending(const std::string& path, const std::string& sent, const std::string& overVersion) {
    if (path.empty()) return false;
    Settle(path);
    std::string base;
    LoadFileToBuffer(BasePath(path).c_str(), base);
    return WriteRecord(RecordPath(path), Record{kUploadRecord, {base, sent, overVersion}});
}

bool GroupReconciler::OwnUploadInDoubt(const std::string& path, const std::string& storeCopy,
                                       const std::string& version) const {
    if (path.empty()) return false;
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(RecordPath(path), damaged);
    if (!record || record->kind != kUploadRecord || record->fields.size() < 3) return false;
    const std::string& over = record->fields[2];
    const auto from = over.empty() ? std::optional(0ULL) : VersionNumber(over);
    const auto now = VersionNumber(version);
    if (!from || !now || *now != *from + 1) return false;
    const std::string& sent = record->fields[1];
    if (path == FolderOf(path) + "blocknew.cfg") return JoinedRecords(ReadGroups(sent)) == JoinedRecords(ReadGroups(storeCopy));
    return MergeLinesThreeWay(sent, sent, sent) == MergeLinesThreeWay(storeCopy, storeCopy, storeCopy);
}

void GroupReconciler::Failed(const std::string& path) {
    if (path.empty()) return;
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(RecordPath(path), damaged);
    if (record && record->kind == kUploadRecord) ::unlink(RecordPath(path).c_str());
}

bool GroupReconciler::NeverLanded(const std::string& path, const std::optional<std::string>& storeVersion) {
    if (path.empty()) return false;
    bool damaged = false;
    const std::optional<Record> record = ReadRecord(RecordPath(path), damaged);
    if (!record || record->kind != kUploadRecord || record->fields.size() < 3) return false;
    // An item made by this upload counts from no version; any other item may be one it made.
    const std::string& over = record->fields[2];
    if (storeVersion ? *storeVersion != over : !over.empty()) return false;
    ::unlink(RecordPath(path).c_str());
    return true;
}

bool GroupReconciler::Brings(const Plan& groupList, const std::string& code) {
    return FindGroupRecord(groupList.result, code) >= 0 && FindGroupRecord(groupList.store, code) < 0;
}

bool GroupReconciler::TakeLeftover(const Plan& groupList, const std::string& code, const std::string& storeLines) {
    if (!Brings(groupList, code)) return true;
    const int at = FindGroupRecord(groupList.result, code);
    const std::string line = SafeFolderFile(FolderOf(groupList.path), GroupRecordCode(groupList.result, size_t(at)) + ".blk");
    if (line.empty()) return true;
    const std::string left = MergeLinesThreeWay(storeLines, storeLines, storeLines);
    std::string base;
    std::set<std::string> joined, added;
    if (LoadFileToBuffer(BasePath(line).c_str(), base)) {
        // Lines a removal here joined stay so, but for those the store's leftover holds; lines the
        // person added here since stay additions.
        joined = JoinedLines(BasePath(line), base);
        added = AddedLines(BasePath(line), base);
        std::string leftOver;
        for (const std::string& held : ItemsOf(left)) {
            joined.erase(held);
            if (!added.count(held)) leftOver += held + "\r\n";
        }
        base = MergeLinesThreeWay({}, base, leftOver);
    } else {
        base = left;
    }
    // What the base holds now is a deleted group's: the person adding one of its stocks back adds it.
    if (!WriteBaseWithJoined(BasePath(line), base, joined, added, true)) return false;
    // The other store, with which this home never synced the group, may keep the deleted group's
    // lines as well (the deletion went through this store alone, and that store's list still
    // names the group): there too they must meet this group as removals, and once its own lines
    // have gone up over the leftover, this base no longer holds them. They are noted as joined:
    // that store's copy never brought them here.
    const GroupReconciler otherStore(m_store == SyncStore::kCloud ? SyncStore::kWatchList : SyncStore::kCloud, nullptr);
    if (otherStore.KeepsBase(line)) return true;
    const std::string other = otherStore.BasePath(line);
    const std::vector<std::string> mine = ItemsOf(ReadFile(line));
    const std::set<std::string> kept(mine.begin(), mine.end());
    std::string removed;
    std::set<std::string> removedLines;
    for (const std::string& held : ItemsOf(left))
        if (!kept.count(held) && removedLines.insert(held).second) removed += held + "\r\n";
    if (!removed.empty() && !WriteBaseWithJoined(other, removed, removedLines, {}, false)) return false;
    return true;
}

bool GroupReconciler::Sent(const std::string& path, const std::string& sent) {
    if (path.empty()) return false;
    // Held as a merge holds them: a person's edit notes its removals and additions in this base
    // too, and one between its read of the base and its write would put back the base this
    // replaces. Never under the cloud service's lock: its answers come outside it.
    const bool held = m_hold.owns_lock();
    HoldFiles();
    const bool based = WriteSyncedBase(path, sent, false);
    if (based) ::unlink(RecordPath(path).c_str());
    if (!held && m_hold.owns_lock()) m_hold.unlock();
    return based;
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

bool GroupReconciler::OlderThanTheCloudsCopy(const std::string& copyWritten, const std::string& cloudWritten) {
    const time_t copy = clibParseDateTime(copyWritten.c_str()), cloud = clibParseDateTime(cloudWritten.c_str());
    // A copy of the same second may hold a change the cloud copy lacks (the stores date to the
    // second, and another home may have sent it in that second): it is news.
    return copy > 0 && cloud > 0 && copy < cloud;
}

std::string GroupReconciler::CloudVersionNote(const std::string& dataId, const std::string& version, const std::string& written,
                                              const std::optional<std::string>& groupRecords) {
    if (dataId.empty() || version.empty() || clibParseDateTime(written.c_str()) <= 0) return {};
    if (dataId.find('/') != std::string::npos || version.find('/') != std::string::npos) return {};
    std::string note = dataId + "/" + version + "/" + written;
    if (!groupRecords) return note;
    if (!WholeRecords(*groupRecords)) return {};
    note += "/";
    const GroupImage groups = ReadGroups(*groupRecords);
    for (size_t i = 0; i < groups.keys.size(); ++i) {
        const std::string& key = groups.keys[i];
        if (key.find_first_of("/,") != std::string::npos) return {};
        note += (i ? "," : "") + key;
    }
    return note;
}

namespace {

struct CloudVersion {
    std::string item;
    unsigned long version = 0;
    std::string written;
    std::optional<std::vector<std::string>> groups;  // a group list's codes, upper case
};

// A note's parts; nothing when it is not one.
std::optional<CloudVersion> ReadCloudVersionNote(const std::string& note) {
    const size_t first = note.find('/');
    const size_t second = first == std::string::npos ? first : note.find('/', first + 1);
    if (first == 0 || second == std::string::npos) return std::nullopt;
    const size_t third = note.find('/', second + 1);
    const std::string number = note.substr(first + 1, second - first - 1);
    CloudVersion read{note.substr(0, first), 0, note.substr(second + 1, third == std::string::npos ? third : third - second - 1), {}};
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
        clibParseDateTime(read.written.c_str()) <= 0)
        return std::nullopt;
    read.version = std::stoul(number);
    if (third != std::string::npos) {
        read.groups.emplace();
        std::istringstream codes(note.substr(third + 1));
        for (std::string code; std::getline(codes, code, ',');)
            if (!code.empty()) read.groups->push_back(code);
    }
    return read;
}

}  // namespace

std::string GroupReconciler::WatchListBaseNote(const std::string& copyWritten, const std::string& cloudNote) {
    const std::optional<CloudVersion> cloud = ReadCloudVersionNote(cloudNote);
    const time_t copy = clibParseDateTime(copyWritten.c_str());
    return cloud && copy > 0 && copy >= clibParseDateTime(cloud->written.c_str()) ? cloudNote : std::string();
}

bool GroupReconciler::AtMostOneCloudUploadSince(const std::string& atBase, const std::string& merged,
                                                const std::string& mergedWritten) {
    const std::optional<CloudVersion> noted = ReadCloudVersionNote(atBase), last = ReadCloudVersionNote(merged);
    return noted && last && last->written == mergedWritten && noted->item == last->item &&
           last->version >= noted->version && last->version <= noted->version + 1;
}

void GroupReconciler::CloudVersionsSinceTheBase(const std::string& atBase, const std::string& merged,
                                                const std::string& mergedWritten) {
    const std::optional<CloudVersion> last = ReadCloudVersionNote(merged);
    m_oneCloudUploadSince = last && last->groups && AtMostOneCloudUploadSince(atBase, merged, mergedWritten);
    m_cloudCopyGroups = m_oneCloudUploadSince ? *last->groups : std::vector<std::string>();
}

bool GroupReconciler::WholeRecords(const std::string& records) { return records.size() % kGroupRecordSize == 0; }

bool GroupReconciler::WholeLines(const std::string& bytes, const std::vector<std::string>& known) {
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        const bool ended = end != std::string::npos;
        if (!ended) end = bytes.size();
        const size_t stop = ended && end > at && bytes[end - 1] == '\r' ? end - 1 : end;
        for (size_t i = at; i < stop; ++i)
            if (bytes[i] <= ' ' || bytes[i] >= 0x7f) return false;
        if (!ended) {
            // Every write of this home ends its last line; one without its end is whole only when a
            // person could have written it so.
            const std::string last = bytes.substr(at, stop - at);
            if (!LineShape(last)) return false;
            for (const std::string& line : known)
                if (line.size() > last.size() && line.compare(0, last.size(), last) == 0) return false;
        }
        at = end + 1;
    }
    return true;
}

bool GroupReconciler::SetAside(const std::string& path, const char* why) {
    std::string aside = path + ".damaged";
    struct stat info {};
    for (int n = 1; ::lstat(aside.c_str(), &info) == 0 && n < 1000; ++n) aside = path + ".damaged." + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        XLOG(XLOG_ERR, 0, "损坏的文件无法移开(%s,%s,errno=%d)", path.c_str(), why, errno);
        std::fprintf(stderr, "qor: damaged watch-list file %s could not be set aside (errno %d)\n", path.c_str(), errno);
        return false;
    }
    const bool folder = ::lstat(aside.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    ::chmod(aside.c_str(), folder ? sys::personal::kFolderMode : 0600);
    XLOG(XLOG_ERR, 0, "本机文件已损坏,移至(%s),不同步也不合并(%s,%s)", aside.c_str(), path.c_str(), why);
    std::fprintf(stderr, "qor: damaged watch-list file %s set aside as %s; it is not synced\n", path.c_str(), aside.c_str());
    return true;
}

std::string GroupReconciler::GroupLineFile(const std::string& folder, const std::string& title, const std::string& fileName) {
    if (title.empty() || EqualsNoCase(title, "vad") || !EqualsNoCase(fileName, title + ".blk")) return {};
    return SafeFolderFile(folder, fileName);
}

}  // namespace qor::mobile
