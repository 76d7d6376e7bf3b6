// CFileSecurityMag hands resource files of the home folder to the screens as plain bytes. A file
// under a package folder is read out of the package that holds it (the innermost folder's
// "F/F.zip", or the package its "loadsetting.json" names), a file under a secured folder from
// disk; either is deciphered (Blowfish, ECB, whole 8-byte blocks) when its package's or folder's
// "manifest.json" has a decrypt rule for its name. Packages are opened once and stay open.
//
// Paths must lie under the root: a path that does not begin with the root, or whose ".." would
// climb out of it, is not served. Names a package's "loadsetting.json" gives stay in its folder.
//
// Any thread may call GetFile; one recursive lock guards the open packages and the rule sets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SessionManager/Upgrade/DecryptRuleSet.h"

class CBlowfish;
class CUnzipFile;

namespace qor::mobile {

class CFileSecurityMag {
public:
    static constexpr size_t kMaxItems = 15;
    static constexpr size_t kMaxListText = 511;

    CFileSecurityMag();
    ~CFileSecurityMag();
    CFileSecurityMag(const CFileSecurityMag&) = delete;
    CFileSecurityMag& operator=(const CFileSecurityMag&) = delete;

    // root: the home folder; the lists comma-separated folder items relative to it; key: the
    // package key text (the caller supplies the configured default when none is provisioned).
    void Init(const char* root, const char* securedFolders, const char* packageFolders, std::string_view key);
    // The full size of the file (it may be larger than the buffer, whose first length bytes then
    // hold it as stored), or -1 when it is not served.
    int GetFile(const char* path, unsigned char* buffer, int length);

    // Backslashes and "//", "/./" become "/"; the text from the first "#" on is dropped.
    static std::string NormalizePath(std::string path);
    // The path with its ".." segments applied below the root; nullopt when the path does not
    // begin with the root or still holds a ".." afterwards.
    std::optional<std::string> ResolvePath(const std::string& normalised) const;

private:
    struct Package {
        std::string path;    // the package file
        std::string prefix;  // its folder, ending with "/"
    };
    // The path relative to the root ("html/index.htm"), or nullopt.
    std::optional<std::string> Relative(const std::string& path) const;
    // The first list item the relative path begins with.
    static std::optional<std::string> InList(const std::string& relative, const std::vector<std::string>& items);
    std::optional<Package> FindPackage(const std::string& path, const std::string& relative) const;
    int FromPackage(const Package& package, const std::string& entry, unsigned char* buffer, int length);
    int FromFolder(const std::string& relative, const std::string& item, unsigned char* buffer, int length);
    const DecryptRuleSet* RulesFromText(const std::string& key, const std::string& manifest);
    void Decipher(unsigned char* buffer, int size);

    std::recursive_mutex m_lock;
    std::map<std::string, std::unique_ptr<CUnzipFile>> m_packages;
    std::map<std::string, std::unique_ptr<DecryptRuleSet>> m_rules;
    std::string m_root;
    std::vector<std::string> m_secured, m_packageFolders;
    std::unique_ptr<CBlowfish> m_cipher;
};

}  // namespace qor::mobile
