#include "platform/sys/PersonalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace sys::personal {

namespace {

// How a name of the table is compared with a file's name.
enum class Match { Exact, Prefix, Suffix, Digits };

struct Name {
    Match match;
    std::string_view text;
};

// Every personal file, by its name.
constexpr Name kNames[] = {
    // The account archives of a broker folder, and those of each trade account ("<token><name>").
    {Match::Exact, "login.arch"},
    {Match::Exact, "multilogin.arch"},
    {Match::Exact, "smsphone.arch"},
    {Match::Suffix, "gddm.arch"},
    {Match::Suffix, "xyglkhh.arch"},
    {Match::Suffix, "yhxx.arch"},  // multiyhxx.arch too
    {Match::Suffix, "hyxx.arch"},
    {Match::Suffix, "jjxx.arch"},
    {Match::Suffix, "lcxx.arch"},
    {Match::Suffix, "jyparam.arch"},
    {Match::Suffix, "qhdzd.arch"},
    {Match::Exact, "realgginfo.arch"},  // the Hong Kong quote login
    // The device's identifier and the key of the model's enciphered values.
    {Match::Exact, "identifierForVendor"},
    {Match::Exact, "model-secret.key"},
    // The screens' watch list, and one a damaged read set aside.
    {Match::Exact, "VAD.rtf"},
    {Match::Exact, "VAD.rtf.damaged"},
    // The core's watch list, its groups, the bases each store keeps of them ("<file>.synced",
    // "<file>.cloud.synced"), the records of merges and uploads in progress beside the bases
    // ("<base>.journal"), the lines a removal joined into a base ("<base>.joined") or an addition
    // took out of it ("<base>.added"), the mark of a deleted group's base ("<base>.left"), the
    // lines a watch-list copy removed that the cloud's base holds ("<base>.met") and the private
    // data files.
    {Match::Suffix, ".blk"},
    {Match::Suffix, ".synced"},
    {Match::Suffix, ".synced.journal"},
    {Match::Suffix, ".synced.joined"},
    {Match::Suffix, ".synced.added"},
    {Match::Suffix, ".synced.left"},
    {Match::Suffix, ".synced.met"},
    {Match::Exact, "blocknew.cfg"},
    {Match::Exact, "PriGS.dat"},
    {Match::Exact, "PriCS.dat"},
    // The request cache names the watched stocks; SQLite's companions hold the same pages.
    {Match::Exact, "CacheData.db"},
    {Match::Prefix, "CacheData.db-"},
    // The core's key pairs (its registry file, one per cluster and the pair a walk of the clusters
    // makes before copying it to each) and device identifiers: the engine's and the machine's
    // (".taapi-mid", ".tcapi-guid") in the core's home, the device's and the install's
    // ("<login hash>.tcapi-dev", "<login hash><program hash>.tcapi-inst") in its shared folder.
    {Match::Suffix, ".cu.ini"},
    {Match::Suffix, ".lm.ini"},
    {Match::Digits, ""},
    {Match::Exact, "ClusterPKIKey"},
    {Match::Prefix, ".taapi-"},
    {Match::Prefix, ".tcapi-"},
    {Match::Suffix, ".tcapi-dev"},
    {Match::Suffix, ".tcapi-inst"},
};

// Folders whose every file is personal, whatever its name: a person's own folder of the core
// ("user_<id>": the watch lists, the groups, the private data, the indicators and settings the
// cloud keeps) and the copies of the cloud's items a sync keeps as its base.
constexpr Name kWholeFolders[] = {{Match::Prefix, "user_"}, {Match::Exact, "LastSync"}};

// Where the launch looks for them, relative to the home ("*" stands for any one folder name), and
// whether the folder itself is its owner's only. The core's home is "Library/Caches/home", or
// "Documents/home" when the bridge is told so; its user folders lie under it or in "Documents", the
// files its engines share between users in its "shared" folder.
struct Place {
    std::string_view folder;
    bool personalFolder;
};
constexpr Place kPlaces[] = {
    {"Library/Caches/dazoved/*/T0002/wtdata", false},
    {"Library/Caches/dazoved/*/T0002/hqdata", false},
    {"Library/Preferences", false},
    {"Documents", false},
    {"Library/Caches/home", false},
    {"Library/Caches/home/shared", false},
    {"Library/Caches/home/tmp", false},
    {"Library/Caches/home/user/user_*", true},
    {"Library/Caches/home/user/user_*/LastSync", true},
    {"Documents/home", false},
    {"Documents/home/shared", false},
    {"Documents/home/tmp", false},
    {"Documents/home/user/user_*", true},
    {"Documents/home/user/user_*/LastSync", true},
    {"Documents/user_*", true},
    {"Documents/user_*/LastSync", true},
};

bool matches(const Name& n, std::string_view name) {
    switch (n.match) {
        case Match::Exact: return name == n.text;
        case Match::Prefix: return name.size() > n.text.size() && name.substr(0, n.text.size()) == n.text;
        case Match::Suffix:
            return name.size() > n.text.size() && name.substr(name.size() - n.text.size()) == n.text;
        case Match::Digits:
            return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

bool isPersonalName(std::string_view name) {
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const Name& n) { return matches(n, name); });
}

std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isWholeFolder(std::string_view folder) {
    const std::string_view name = lastComponent(folder);
    return std::any_of(std::begin(kWholeFolders), std::end(kWholeFolders), [&](const Name& n) { return matches(n, name); });
}

// Whether a folder entry matches one component of a place: "*" any name, else the same name.
bool componentMatches(std::string_view pattern, std::string_view name) {
    if (pattern == "*") return true;
    const size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == name;
    // "user_*": the text before the star, then anything.
    return name.size() >= star && name.substr(0, star) == pattern.substr(0, star);
}

struct Entry {
    std::string name;
    bool folder;
};

// The folder's entries that are regular files or folders of their own (links are skipped, so
// nothing outside the home is reached or changed).
std::vector<Entry> entriesOf(const std::string& folder) {
    std::vector<Entry> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG || type == DT_DIR) out.push_back({std::string(name), type == DT_DIR});
    }
    ::closedir(dir);
    return out;
}

// The folders a place names under the home, each with its entries.
void expand(const std::string& base, std::string_view rest, bool personalFolder, Found& found) {
    if (rest.empty()) {
        if (personalFolder) found.folders.push_back(base);
        const bool whole = isWholeFolder(base);
        for (const Entry& e : entriesOf(base))
            if (!e.folder && (whole || isPersonalName(e.name))) found.files.push_back(base + "/" + e.name);
        return;
    }
    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    const std::string_view after = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.find('*') == std::string_view::npos) {
        // A named folder is looked into without listing its parent.
        const std::string next = base + "/" + std::string(component);
        struct stat st {};
        if (::lstat(next.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) expand(next, after, personalFolder, found);
        return;
    }
    for (const Entry& e : entriesOf(base))
        if (e.folder && componentMatches(component, e.name)) expand(base + "/" + e.name, after, personalFolder, found);
}

}  // namespace

bool isPersonal(std::string_view path) {
    const size_t slash = path.rfind('/');
    return isPersonalName(lastComponent(path)) ||
           (slash != std::string_view::npos && isWholeFolder(path.substr(0, slash)));
}

mode_t modeFor(std::string_view path) { return isPersonal(path) ? 0600 : 0666; }

Found find(const std::string& home) {
    Found found;
    for (const Place& place : kPlaces) expand(home, place.folder, place.personalFolder, found);
    return found;
}

}  // namespace sys::personal
