/*
 * Turns a requested path into file bytes, from a zip package or from disk, deciphering them when a
 * manifest rule matches the name. GetFile normalises and resolves the path, then asks FindPackage
 * for a package; without one, the secured folder list decides whether the file is read from disk.
 * Both routes share m_rules, filled from manifests on first use, and m_cipher, which Init creates.
 * Init has to run before GetFile, because an empty m_root makes ResolvePath refuse the path.
 */
#include "SessionManager/Upgrade/CFileSecurityMag.h"

#include <algorithm>
#include <cstring>

#include "clib/Files.h"
#include "clib/XLog.h"
#include "crypto/CBlowfish.h"
#include "formats/Json.h"
#include "formats/UnzipFile.h"

namespace qor::mobile {

namespace {

constexpr size_t kMaxRelative = 259;
constexpr size_t kMaxSegments = 15;
constexpr char kManifest[] = "manifest.json";

// The search resumes behind each match in the source text and does not reread what was written, so
// a call makes a single pass: "a///b" with "//" to "/" gives "a//b".
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    out.append(text, at, std::string::npos);
    text.swap(out);
}

// Empty parts are kept, so n separators give n + 1 parts: "/a/" yields "", "a" and "". FindPackage
// and ResolvePath rely on this when they count segments.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        const size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return parts;
}

// The text is cut to 511 characters before splitting, so an item lying across that limit is
// shortened. Empty items count towards the 15 but are passed over later by InList.
std::vector<std::string> ListItems(const char* text) {
    std::vector<std::string> items;
    for (std::string item : Split(std::string(text ? text : "").substr(0, CFileSecurityMag::kMaxListText), ',')) {
        if (items.size() == CFileSecurityMag::kMaxItems) break;
        const size_t first = item.find_first_not_of(" \t");
        item = first == std::string::npos ? "" : item.substr(first, item.find_last_not_of(" \t") - first + 1);
        // Items name folders relative to the root; a leading "/" says the same.
        while (!item.empty() && item.front() == '/') item.erase(0, 1);
        items.push_back(item);
    }
    return items;
}

// Unparsable text, no "Public" and no "DecryptRule" all give the same empty string, which
// RulesFromText takes as having no rules.
std::string DecryptRuleText(const std::string& manifest) {
    JsonVariantPtr root = JsonVariantParseBuffer(manifest.data(), static_cast<int>(manifest.size()), 936, 936);
    if (!root) return {};
    JsonVariantPtr pub = JsonVariantGetMember(root, "Public", 0);
    JsonVariantPtr rule = pub ? JsonVariantGetMember(pub, "DecryptRule", 0) : nullptr;
    return rule ? JsonVariantAsStr(rule, 1) : "";
}

// Locates the entry of exactly that name (case-sensitive) and opens it.
bool OpenEntry(CUnzipFile& zip, const std::string& name, CUnzipFile::FileInfo& info) {
    std::vector<char> entry(name.size() + 2, '\0');
    for (bool more = zip.GoToFirstFile(); more; more = zip.GoToNextFile()) {
        if (!zip.GetCurrentFileInfo(&info, entry.data(), entry.size(), nullptr, 0, nullptr, 0)) return false;
        // The lengths must agree as well as the bytes, so looking for "a.js" does not stop at
        // "a.json". On success the entry is left open in the zip, and the caller has to close it
        // after reading.
        if (info.nameLength == name.size() && std::memcmp(entry.data(), name.data(), name.size()) == 0)
            return zip.OpenCurrentFile();
    }
    return false;
}

// Reads up to length bytes of the open entry; -1 on damaged data.
int ReadEntry(CUnzipFile& zip, unsigned char* buffer, int length) {
    int total = 0;
    // A read may deliver less than was asked for, hence the loop. Zero means the end of the entry,
    // so a total below length is a normal result and not an error.
    while (total < length) {
        const int got = zip.ReadCurrentFile(buffer + total, static_cast<unsigned>(length - total));
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

std::string ReadManifestEntry(CUnzipFile& zip) {
    CUnzipFile::FileInfo info{};
    if (!OpenEntry(zip, kManifest, info)) return {};
    // The entry's declared size sets the allocation, capped at 1 << 20 = 1,048,576 bytes; a longer
    // manifest is cut there.
    std::string text(static_cast<size_t>(std::min<uint64_t>(info.uncompressedSize, 1 << 20)), '\0');
    const int got = ReadEntry(zip, reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
    zip.CloseCurrentFile();
    return got < 0 ? std::string() : text.substr(0, static_cast<size_t>(got));
}

std::string ReadFileText(const std::string& path) {
    DWORD length = 0;
    BYTE* data = ReadWholeFile(path.c_str(), &length);
    if (!data) return {};
    std::string text(reinterpret_cast<char*>(data), length);
    ReleaseMem(data);
    return text;
}

}  // namespace

// Defined here because destroying the unique_ptr members needs the complete CBlowfish and
// CUnzipFile types, which the header only declares.
CFileSecurityMag::CFileSecurityMag() = default;

CFileSecurityMag::~CFileSecurityMag() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_rules.clear();
    m_packages.clear();
}

void CFileSecurityMag::Init(const char* root, const char* securedFolders, const char* packageFolders,
                            std::string_view key) {
    XLOG(XLOG_INFO, 0, "CFileSecurityMag::Init(%s,%s)", securedFolders ? securedFolders : "",
         packageFolders ? packageFolders : "");
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_root = NormalizePath(root ? root : "");
    // ResolvePath and Relative expect the "/" directly after m_root, so the root is stored without
    // its trailing one. A root of just "/" becomes empty, and nothing is served.
    if (!m_root.empty() && m_root.back() == '/') m_root.pop_back();
    m_secured = ListItems(securedFolders);
    m_packageFolders = ListItems(packageFolders);
    m_cipher = std::make_unique<CBlowfish>(key.data(), key.size());
}

std::string CFileSecurityMag::NormalizePath(std::string path) {
    // A URL of a local file stands for its path.
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    ReplaceAll(path, "\\/", "/");
    ReplaceAll(path, "\\\\", "/");
    ReplaceAll(path, "\\", "/");
    ReplaceAll(path, "/./", "/");
    ReplaceAll(path, "//", "/");
    const size_t hash = path.find('#');
    if (hash != std::string::npos) path.erase(hash);
    return path;
}

std::optional<std::string> CFileSecurityMag::ResolvePath(const std::string& normalised) const {
    if (m_root.empty() || normalised.compare(0, m_root.size(), m_root) != 0) return std::nullopt;
    // The prefix test alone would let root "/app/home" accept "/app/home2/a"; the character after
    // the root has to be "/".
    if (normalised.size() > m_root.size() && normalised[m_root.size()] != '/') return std::nullopt;
    std::string relative = normalised.substr(m_root.size());
    if (relative.find("..") == std::string::npos) return normalised;
    relative = relative.substr(0, kMaxRelative);
    if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const std::vector<std::string> segments = Split(relative, '/');
    if (segments.size() < 2 || segments.size() > kMaxSegments) return std::nullopt;
    std::vector<std::string> kept;
    int skip = 0;
    // Walking from the end lets each ".." cancel the nearest uncancelled name to its left. For
    // "html/sub/../a.htm", "a.htm" is kept, ".." raises skip to 1, "sub" uses it up and "html" is
    // kept, giving the root plus "/html/a.htm".
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (*it == "..") {
            ++skip;
        } else if (skip > 0) {
            --skip;
        } else {
            kept.push_back(*it);
        }
    }
    std::string resolved = m_root;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) resolved += "/" + *it;
    return resolved;
}

std::optional<std::string> CFileSecurityMag::Relative(const std::string& path) const {
    // The root itself, with or without a final "/", names no file. With root "/home", "/home/" has
    // 6 characters and is refused, while "/home/a" has 7 and gives "a".
    if (path.size() <= m_root.size() + 1) return std::nullopt;
    std::string relative = path.substr(m_root.size() + 1);
    XLOG(XLOG_INFO, 0, "strNoHomePath (%s)", relative.c_str());
    return relative;
}

std::optional<std::string> CFileSecurityMag::InList(const std::string& relative, const std::vector<std::string>& items) {
    for (const std::string& item : items)
        if (!item.empty() && relative.compare(0, item.size(), item) == 0) return item;
    return std::nullopt;
}

std::optional<CFileSecurityMag::Package> CFileSecurityMag::FindPackage(const std::string& path,
                                                                       const std::string& relative) const {
    if (!InList(relative, m_packageFolders)) return std::nullopt;
    const std::vector<std::string> segments = Split(relative.substr(0, kMaxRelative), '/');
    if (segments.size() < 2 || segments.size() > kMaxSegments) return std::nullopt;
    std::string prefix = path.substr(0, path.rfind('/') + 1);
    // Innermost folder first: "F/F.zip", or the package "F/loadsetting.json" names.
    for (size_t folder = segments.size() - 1; folder-- > 0;) {
        std::string candidate;
        const std::string setting = prefix + "loadsetting.json";
        if (PathFileExists(setting.c_str())) {
            const std::string text = ReadFileText(setting);
            JsonVariantPtr root = JsonVariantParseBuffer(text.data(), static_cast<int>(text.size()), 936, 936);
            JsonVariantPtr name = root ? JsonVariantGetMember(root, "CurUseName", 0) : nullptr;
            // A setting file without a usable name leaves the candidate empty: this folder's own
            // "F.zip" is not tried, and the search moves outward.
            if (!name || !clibSafeJoin(prefix, JsonVariantAsStr(name, 1), candidate)) candidate.clear();
        } else {
            candidate = prefix + segments[folder] + ".zip";
        }
        if (!candidate.empty() && PathFileExists(candidate.c_str())) {
            XLOG(XLOG_INFO, 0, "最终使用文件(%s,%s)", prefix.c_str(), candidate.c_str());
            return Package{candidate, prefix};
        }
        // Drops the folder's name and its "/", so the prefix again ends with "/" and matches the
        // next segment outward.
        prefix.erase(prefix.size() - segments[folder].size() - 1);
    }
    return std::nullopt;
}

int CFileSecurityMag::GetFile(const char* path, unsigned char* buffer, int length) {
    if (!path || !buffer || length < 0) return -1;
    // Held for the whole read, because a package's open entry is state shared by its callers and
    // both maps may grow on the way.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::optional<std::string> full = ResolvePath(NormalizePath(path));
    if (!full) return -1;
    const std::optional<std::string> relative = Relative(*full);
    if (!relative) return -1;
    // A package that is found settles the answer: if the entry is missing from it, the result is
    // -1 and the secured folders are not tried. The entry name is the path below the package's
    // folder.
    if (const std::optional<Package> package = FindPackage(*full, *relative)) {
        return FromPackage(*package, full->substr(package->prefix.size()), buffer, length);
    }
    if (const std::optional<std::string> item = InList(*relative, m_secured))
        return FromFolder(*relative, *item, buffer, length);
    return -1;
}

int CFileSecurityMag::FromPackage(const Package& package, const std::string& entry, unsigned char* buffer,
                                  int length) {
    auto open = m_packages.find(package.path);
    if (open == m_packages.end()) {
        XLOG(XLOG_INFO, 0, "加载zip文件(%s)", package.path.c_str());
        auto zip = std::make_unique<CUnzipFile>();
        // A package is stored only after it opens, so a failed one is tried again at the next
        // request. Its manifest is read just this once.
        if (!zip->Open(package.path.c_str())) return -1;
        RulesFromText(package.path, ReadManifestEntry(*zip));
        open = m_packages.emplace(package.path, std::move(zip)).first;
    }
    CUnzipFile& zip = *open->second;
    XLOG(XLOG_INFO, 0, "查找文件(%s)", entry.c_str());
    CUnzipFile::FileInfo info{};
    if (!OpenEntry(zip, entry, info)) return -1;
    const int read = ReadEntry(zip, buffer, length);
    zip.CloseCurrentFile();
    if (read < 0 || info.uncompressedSize > INT32_MAX) return -1;
    const int size = static_cast<int>(info.uncompressedSize);
    // Leaves before deciphering, so a 5000-byte entry with a 4096-byte buffer returns 5000 and the
    // caller can ask again with enough room.
    if (size > length) return size;
    auto rules = m_rules.find(package.path);
    if (rules == m_rules.end() || !rules->second->Matches(entry)) return read;
    XLOG(XLOG_INFO, 0, "解密文件(%s)", entry.c_str());
    Decipher(buffer, std::min(size, read));
    return size;
}

int CFileSecurityMag::FromFolder(const std::string& relative, const std::string& item, unsigned char* buffer,
                                 int length) {
    // The checked join also refuses a path that leaves the root through a symbolic link.
    std::string file;
    if (!clibSafeJoin(m_root, relative, file)) return -1;
    DWORD size = 0;
    BYTE* data = ReadWholeFile(file.c_str(), &size);
    if (!data) size = 0;
    if (size > INT32_MAX) size = 0;
    // The "" replaces null data because memcpy needs valid pointers even when it copies zero
    // bytes.
    std::memcpy(buffer, data ? data : reinterpret_cast<const BYTE*>(""), std::min<size_t>(size, static_cast<size_t>(length)));
    ReleaseMem(data);
    if (static_cast<int>(size) <= length) {
        const DecryptRuleSet* rules = nullptr;
        auto known = m_rules.find(item);
        if (known != m_rules.end()) {
            rules = known->second.get();
        } else {
            std::string manifest;
            if (clibSafeJoin(m_root, item + "/" + kManifest, manifest)) rules = RulesFromText(item, ReadFileText(manifest));
        }
        // Rules name files relative to the folder: item "html" and path "html/js/a.js" give
        // "js/a.js".
        std::string name = relative.substr(item.size());
        while (!name.empty() && name.front() == '/') name.erase(0, 1);
        if (rules && rules->Matches(name)) {
            XLOG(XLOG_INFO, 0, "解密文件(%s)", name.c_str());
            Decipher(buffer, static_cast<int>(size));
        }
    }
    return static_cast<int>(size);
}

// The key is a package's path or a secured folder item. A manifest without rules stores nothing,
// so FromFolder reads it again at each request that fits the buffer. The returned pointer belongs
// to m_rules and is used under the lock.
const DecryptRuleSet* CFileSecurityMag::RulesFromText(const std::string& key, const std::string& manifest) {
    const std::string text = manifest.empty() ? std::string() : DecryptRuleText(manifest);
    if (text.empty()) return nullptr;
    auto rules = std::make_unique<DecryptRuleSet>(text);
    if (rules->Count() == 0) return nullptr;
    return (m_rules[key] = std::move(rules)).get();
}

void CFileSecurityMag::Decipher(unsigned char* buffer, int size) {
    // Works in place on whole blocks: the mask rounds 29 down to 24, and the last 5 bytes stay as
    // stored. Without a key, or below 8 bytes, the buffer is unchanged.
    if (m_cipher && m_cipher->HasKey() && size >= 8) m_cipher->Decrypt(buffer, static_cast<size_t>(size) & ~size_t(7));
}

}  // namespace qor::mobile
