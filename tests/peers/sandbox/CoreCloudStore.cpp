/*
 * Turns each served call into a lookup or change on one account's maps and packs the result as a
 * keyed row set. Answer picks the call, takes the account from QORID, runs the matching private
 * method under the mutex and then saves that account. Watch-list groups and cloud items are both
 * plain string maps, so an absent field reads as empty and a first upload counts its version up
 * from zero. The constructor runs Load before any call, which restores the accounts and lifts the
 * id counter to the highest id in use. The private methods take no lock themselves and rely on the
 * caller holding it.
 */
#include "tests/peers/sandbox/CoreCloudStore.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "clib/SafeName.h"
#include "formats/IXStdImplV2.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::peers {
namespace {

constexpr DWORD kAnswerSpec =
    IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_ANSWER << 4) | 2;

std::string Now() {
    char text[32];
    const time_t now = std::time(nullptr);
    // localtime_r fills a buffer of our own, so a call on another thread cannot overwrite the
    // result. The formatted text has 19 characters for a four-digit year and fits the 32 bytes.
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Every field of the request's first row by key.
std::map<std::string, std::string> RequestFields(const std::string& name, const std::string& body) {
    // Stays empty when the body cannot be parsed or has no first row; Answer then finds no QORID
    // and replies with its -1 error, so a malformed request needs no separate path.
    std::map<std::string, std::string> fields;
    std::vector<char> text(body.begin(), body.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // The length is taken after the trailing zeros are stripped and before one is put back, so the
    // parser sees a terminated text whose terminator is not counted as data.
    const DWORD length = DWORD(text.size());
    text.push_back('\0');
    CIXCommon set;
    if (!set.CreateStructToNodeRead(name.c_str(), text.data(), length) || !set.SeekToRow(1)) return fields;
    // No value is longer than the request that carries it; a fixed 70 kB buffer cost each request
    // fresh pages under the sanitizers.
    std::vector<char> value(body.size() + 256);
    for (int i = 0; i < set.GetFieldNum(); ++i) {
        const char* key = set.GetFieldKeyAt(i);
        if (key && set.GetItemValueFromKey(key, value.data(), DWORD(value.size()))) fields[key] = value.data();
    }
    return fields;
}

// Builds an answer set: columns first, then the values row by row, then the return number with the
// row count. Values are matched to columns by position only, so each row must list its values in
// the order of the keys. Gives an empty string when the set cannot be created.
std::string Rows(const std::string& name, int returnNo, const std::string& error, const std::vector<std::string>& keys,
                 const std::vector<std::vector<std::string>>& rows) {
    CIXCommon set;
    if (!set.CreateStructAs(name.c_str(), nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, kAnswerSpec)) return {};
    set.InitBuffer();
    for (const std::string& key : keys) set.AddField(key.c_str());
    // An answer that only reports success or an error has no keys of its own; it still gets one
    // column, with no rows under it.
    if (keys.empty()) set.AddField("RESULT");
    for (const auto& row : rows) {
        for (const std::string& value : row) set.AddItemValue(value.c_str());
        set.AddEOL();
    }
    set.SetReturn(returnNo, error.c_str(), int(rows.size()));
    return std::string(set.GetBuffer(), set.GetDataLen());
}

// A missing key and an empty value look the same to callers. The version counters use this: an
// item without a Version gives "", atoi makes that 0, and the first upload stores 1.
std::string Get(const std::map<std::string, std::string>& fields, const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// The function's name alone tells the two watch-list kinds apart. It chooses the column the data
// travels in and the flag stored with the item.
bool Personalized(const std::string& function) { return function.find("Personalized") != std::string::npos; }

}  // namespace

CoreCloudStore::CoreCloudStore(std::string folder) : folder_(std::move(folder)) { Load(); }

void CoreCloudStore::Load() {
    if (folder_.empty()) return;
    // With the error code passed, a folder that does not exist yet gives an empty listing instead
    // of an exception, and the store starts with no accounts.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (entry.path().extension() != ".cloud") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string account, kind, word;
        Account copy;
        // Reads a text by its stated length, so blanks and line breaks inside keys and values
        // survive. The stream must stand right after the length, with the one separating blank
        // still unread.
        auto text = [&in](size_t n) {
            std::string t(n, '\0');
            in.get();  // the blank before the text
            in.read(t.data(), std::streamsize(n));
            return t;
        };
        size_t n = 0;
        if (!std::getline(in, account)) continue;
        // Reads what Save wrote: a kind, a length and a key, then pairs of length-prefixed texts
        // up to "end". A field line begins with a number, so a field's content can never be taken
        // for the closing word.
        while (in >> kind && (kind == "vad" || kind == "cloud") && in >> n) {
            const std::string key = text(n);
            Item item;
            while (in >> word && word != "end") {
                const std::string k = text(std::stoul(word));
                in >> n;
                item[k] = text(n);
            }
            (kind == "vad" ? copy.watchList : copy.cloud)[key] = std::move(item);
            // Lifts the counter to the highest stored id, so that the next new item gets a fresh
            // one: after loading ids 1001 and 1007 it is 1007, and the next item becomes 1008. An
            // id that does not start with a number counts as 0 and leaves it alone.
            for (const auto& [id, unused] : copy.cloud) nextDataId_ = std::max(nextDataId_, std::atoi(id.c_str()));
        }
        accounts_[account] = std::move(copy);
    }
}

std::optional<std::string> CoreCloudStore::Answer(const std::string& name, const std::string& body) {
    static const char* const kServed[] = {"VAD:QueryVer",    "VAD:QueryPersonalizedVer", "VAD:DownSelfStock",
                                          "VAD:DownPersonalized", "VAD:UpSelfStock", "VAD:UpPersonalized",
                                          "SHARE:clouddata", "PData.SynchCloud", "SHARE:queryclouddetail",
                                          "SHARE:deleteclouddata"};
    bool served = false;
    for (const char* s : kServed) served = served || name == s;
    // Names of other services leave here before the lock is taken and before any account is
    // created.
    if (!served) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    if (name == "PData.SynchCloud") {
        // This call carries JSON instead of a row set, so its account id has to be dug out of the
        // first array element; RequestFields is of no use for it.
        JsonVariantPtr root = JsonVariantParseBuffer(body.c_str(), int(body.size()), 936, 936);
        JsonVariantPtr first = root ? JsonVariantGetElement(root, 0, 0) : nullptr;
        JsonVariantPtr user = first ? JsonVariantGetMember(first, "QORID", 0) : nullptr;
        const std::string id = user ? JsonVariantAsStr(user, 1) : "";
        if (id.empty()) return Rows(name, -1, "QORID missing", {}, {});
        std::string answer = SynchCloud(accounts_[id], body);
        Save(id, accounts_[id]);
        return answer;
    }
    const auto fields = RequestFields(name, body);
    const std::string id = Get(fields, "QORID");
    if (id.empty()) return Rows(name, -1, "QORID missing", {}, {});
    // Creates the account on its first call, even if that call only asks for something. The
    // reference stays valid while the methods below change the account's own maps.
    Account& account = accounts_[id];
    std::string answer;
    if (name == "VAD:QueryVer" || name == "VAD:QueryPersonalizedVer") {
        answer = QueryVersions(account, Personalized(name), name);
    } else if (name == "VAD:DownSelfStock" || name == "VAD:DownPersonalized") {
        answer = Down(account, name, Get(fields, "GroupName"));
    } else if (name == "VAD:UpSelfStock" || name == "VAD:UpPersonalized") {
        answer = Up(account, name, fields);
    } else if (name == "SHARE:clouddata") {
        answer = CloudData(account, fields);
    } else if (name == "SHARE:queryclouddetail") {
        answer = Query(account, fields);
    } else {
        // The number of erased entries tells whether the id existed; deleting an unknown id, or
        // the same id twice, answers -2.
        const bool found = account.cloud.erase(Get(fields, "DataID")) > 0;
        answer = Rows(name, found ? 0 : -2, found ? "" : "no such item", {}, {});
    }
    Save(id, account);
    return answer;
}

std::string CoreCloudStore::QueryVersions(Account& account, bool personalized, const std::string& function) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [group, item] : account.watchList)
        if ((Get(item, "Personalized") == "1") == personalized)
            rows.push_back({group, Get(item, "Version"), Get(item, "UpdateTime"), ""});
    return Rows(function, 0, "", {"GroupName", "Version", "UpdateTime", "Remark"}, rows);
}

// Hands out one group's stored data. An unknown group is no error: the answer has return number 0
// and all its columns, but no row, which lets a client tell "nothing stored" from a failed call.
std::string CoreCloudStore::Down(Account& account, const std::string& function, const std::string& group) {
    const auto it = account.watchList.find(group);
    const std::vector<std::string> keys = {"Version", Personalized(function) ? "Personalized" : "SelfStock", "DeviceName",
                                           "GroupName", "Remark", "IFZip"};
    if (it == account.watchList.end()) return Rows(function, 0, "", keys, {});
    const Item& item = it->second;
    return Rows(function, 0, "", keys,
                {{Get(item, "Version"), Get(item, "Data"), Get(item, "DeviceName"), group, Get(item, "Remark"), Get(item, "IFZip")}});
}

std::string CoreCloudStore::Up(Account& account, const std::string& function, std::map<std::string, std::string> fields) {
    const std::string group = Get(fields, "GroupName");
    if (group.empty()) return Rows(function, -1, "GroupName missing", {}, {});
    // Groups are keyed by name alone. Uploading the same name through the other function therefore
    // replaces the item, goes on with its version count and flips its Personalized flag, which
    // decides the version query that lists it.
    Item& item = account.watchList[group];
    item["Version"] = std::to_string(std::atoi(Get(item, "Version").c_str()) + 1);
    item["Data"] = Get(fields, Personalized(function) ? "Personalized" : "SelfStock");
    item["IFZip"] = Get(fields, "IFZip");
    item["DeviceName"] = Get(fields, "DeviceName");
    item["Remark"] = Get(fields, "Remark");
    item["UpdateTime"] = Now();
    item["Personalized"] = Personalized(function) ? "1" : "0";
    return Rows(function, 0, "", {"Version", "GroupName"}, {{item["Version"], group}});
}

std::string CoreCloudStore::CloudData(Account& account, std::map<std::string, std::string> fields) {
    std::string dataId = Get(fields, "DataID");
    const std::string title = Get(fields, "Title"), type = Get(fields, "DataType");
    // An item without an id is found by its title and type, as a second device uploads it.
    if (dataId.empty() || !account.cloud.count(dataId))
        for (const auto& [id, item] : account.cloud)
            if (Get(item, "Title") == title && Get(item, "DataType") == type) dataId = id;
    // Reached only when no id was sent and no title and type matched. The counter is raised first,
    // so an empty store hands out 1001. An id the client sent but the store does not know is kept
    // as it is and gets a new item.
    if (dataId.empty()) dataId = std::to_string(++nextDataId_);
    Item& item = account.cloud[dataId];
    item["Version"] = std::to_string(std::atoi(Get(item, "Version").c_str()) + 1);
    // Every listed field is overwritten; one that the request leaves out becomes empty instead of
    // keeping its old value.
    for (const char* key : {"DataType", "Title", "Explain", "StorageType", "Content"}) item[key] = Get(fields, key);
    item["CloudDate"] = Now();
    // SynchCloud parses this answer by these very column names, so their spelling must change in
    // both places together.
    return Rows("SHARE:clouddata", 0, "", {"DataID", "Verson"}, {{dataId, item["Version"]}});
}

std::string CoreCloudStore::SynchCloud(Account& account, const std::string& body) {
    // The incremental road: the difference is kept as the item's content, and the answer hands the
    // stored content back empty, so the client keeps its own copy.
    JsonVariantPtr root = JsonVariantParseBuffer(body.c_str(), int(body.size()), 936, 936);
    JsonVariantPtr first = root ? JsonVariantGetElement(root, 0, 0) : nullptr;
    auto member = [&](const char* name) {
        JsonVariantPtr value = first ? JsonVariantGetMember(first, name, 0) : nullptr;
        return std::string(value ? JsonVariantAsStr(value, 1) : "");
    };
    std::map<std::string, std::string> fields;
    for (const char* key : {"DataID", "Title", "DataType", "Explain", "StorageType"}) fields[key] = member(key);
    // Shares the lookup, numbering and version count with the plain upload, then reads the id and
    // version back out of its answer to repack them under this call's own name and columns.
    const std::string stored = CloudData(account, fields);
    CIXCommon set;
    std::vector<char> text(stored.begin(), stored.end());
    text.push_back('\0');
    char id[64] = {}, version[32] = {};
    if (set.CreateStructToNodeRead("SHARE:clouddata", text.data(), DWORD(stored.size())) && set.SeekToRow(1)) {
        set.GetItemValueFromKey("DataID", id, sizeof id);
        set.GetItemValueFromKey("Verson", version, sizeof version);
    }
    return Rows("PData.SynchCloud", 0, "", {"DataID", "Version", "StorageType", "Content"}, {{id, version, "1", ""}});
}

std::string CoreCloudStore::Query(Account& account, const std::map<std::string, std::string>& fields) {
    const std::vector<std::string> keys = {"DataType", "Content", "DataID", "Version", "Title", "Explain", "StorageType", "CloudDate"};
    std::vector<std::vector<std::string>> rows;
    auto row = [](const std::string& id, const Item& item) {
        return std::vector<std::string>{Get(item, "DataType"), Get(item, "Content"), id,           Get(item, "Version"),
                                        Get(item, "Title"),    Get(item, "Explain"), Get(item, "StorageType"), Get(item, "CloudDate")};
    };
    // Type "0" asks for one item by its id; any other value lists the items of the wanted types
    // that the client does not hold in their current version.
    if (Get(fields, "QueryType") == "0") {
        const auto it = account.cloud.find(Get(fields, "DataID"));
        if (it != account.cloud.end()) rows.push_back(row(it->first, it->second));
    } else {
        // Commas on both sides make the search match whole entries: in ",1,12," the type "2" is
        // not found inside "12".
        const std::string types = "," + Get(fields, "DataType") + ",";
        const std::string known = "," + Get(fields, "Condition");
        for (const auto& [id, item] : account.cloud) {
            if (types.find("," + Get(item, "DataType") + ",") == std::string::npos) continue;
            // Condition holds id:version entries, each closed by a comma. With "1001:2," an item
            // 1001 at version 2 is skipped, but at version 3 it is sent again.
            if (known.find("," + id + ":" + Get(item, "Version") + ",") != std::string::npos) continue;
            rows.push_back(row(id, item));
        }
    }
    return Rows("SHARE:queryclouddetail", 0, "", keys, rows);
}

std::string CoreCloudStore::WatchListData(const std::string& account, const std::string& group) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Looks up with find, since indexing would create an account merely by asking for it and
    // cannot be done in a const method.
    const auto a = accounts_.find(account);
    if (a == accounts_.end()) return {};
    const auto it = a->second.watchList.find(group);
    return it == a->second.watchList.end() ? std::string() : Get(it->second, "Data");
}

size_t CoreCloudStore::CloudItems(const std::string& account) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto a = accounts_.find(account);
    return a == accounts_.end() ? 0 : a->second.cloud.size();
}

std::string CoreCloudStore::CloudItemContent(const std::string& account, const std::string& title) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto a = accounts_.find(account);
    if (a == accounts_.end()) return {};
    for (const auto& [id, item] : a->second.cloud)
        if (Get(item, "Title") == title) return Get(item, "Content");
    return {};
}

void CoreCloudStore::Save(const std::string& id, const Account& account) const {
    if (folder_.empty()) return;
    // One file per account, named so that no account text can leave the folder.
    std::ofstream out(folder_ + "/" + clibSafeFileName(id) + ".cloud", std::ios::binary | std::ios::trunc);
    // The account id goes into the first line because Load takes it from there; the file name is a
    // changed form that need not give the id back.
    out << id << '\n';
    auto write = [&out](const char* kind, const std::string& key, const Item& item) {
        // Lengths come before the texts, for example "vad 12 blocknew.cfg". Load depends on this
        // exact layout, with a single blank between a length and its text.
        out << kind << ' ' << key.size() << ' ' << key << '\n';
        for (const auto& [k, v] : item) out << k.size() << ' ' << k << ' ' << v.size() << ' ' << v << '\n';
        out << "end\n";
    };
    for (const auto& [group, item] : account.watchList) write("vad", group, item);
    for (const auto& [dataId, item] : account.cloud) write("cloud", dataId, item);
}

}  // namespace qor::peers
