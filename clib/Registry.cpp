/*
 * Maps a company and product key to one INI file and reads or writes text, integers and binary
 * values in it. SetRegistryKey has to run first: until then GetFilePath gives an empty path, reads
 * yield the default or FALSE, and writes return FALSE. Reads use that path directly, while writes
 * go through PrivateFile, which creates the file or narrows its mode beforehand.
 */
#include "clib/Registry.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "clib/Files.h"
#include "clib/Profile.h"
#include "platform/sys/TempFile.h"
#include "clib/clibText.h"

BOOL CRegistry::SetRegistryKey(const char* key, const char*) {
    if (!key || !*key) return FALSE;
    const char* sep = strpbrk(key, "/\\");
    // "Acme/Tools/2" gives company "Acme" and product "Tools-2"; a key without a separator leaves
    // the product empty, so the file name becomes "Acme-.cu.ini".
    company_ = sep ? std::string(key, static_cast<size_t>(sep - key)) : std::string(key);
    product_ = sep ? std::string(sep + 1) : std::string();
    for (char& c : product_)
        if (c == '/' || c == '\\') c = '-';
    set_ = true;
    return TRUE;
}

std::string CRegistry::GetFilePath() const {
    if (!set_) return {};
    char path[MAX_PATH * 4];
    clibSnprintf(path, sizeof path, "%s%s-%s.%s", clibGetWorkDir().c_str(), company_.c_str(),
                 product_.c_str(), localMachine_ ? "lm.ini" : "cu.ini");
    return path;
}

std::string CRegistry::PrivateFile() const {
    std::string file = GetFilePath();
    if (file.empty()) return file;
    // Registry files hold key pairs: only the owner may read them, and every write keeps the mode.
    struct stat st {};
    // lstat looks at a link itself, so a link fails the regular-file test and its target keeps its
    // mode. Masking with 0700 drops group and other bits and adds none: 0644 becomes 0600.
    if (::lstat(file.c_str(), &st) != 0)
        sys::replaceFile(file, "", 0600);
    else if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(file.c_str(), st.st_mode & 0700);
    return file;
}

int CRegistry::GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                int size) const {
    if (!out || size < 1) return 0;
    std::string file = GetFilePath();
    if (file.empty()) return clibSnprintf(out, size, "%s", defaultValue ? defaultValue : "");
    return static_cast<int>(
        GetPrivateProfileString(section, key, defaultValue, out, static_cast<DWORD>(size), file.c_str()));
}

BOOL CRegistry::WriteProfileString(const char* section, const char* key, const char* value) const {
    std::string file = PrivateFile();
    return !file.empty() && WritePrivateProfileString(section, key, value, file.c_str());
}

UINT CRegistry::GetProfileInt(const char* section, const char* key, int defaultValue) const {
    std::string file = GetFilePath();
    if (file.empty()) return static_cast<UINT>(defaultValue);
    return GetPrivateProfileInt(section, key, defaultValue, file.c_str());
}

BOOL CRegistry::WriteProfileInt(const char* section, const char* key, int value) const {
    std::string file = PrivateFile();
    return !file.empty() && WritePrivateProfileInt(section, key, value, file.c_str());
}

BOOL CRegistry::GetProfileBinary(const char* section, const char* key, void* buffer, int count) const {
    std::string file = GetFilePath();
    if (file.empty() || !buffer || count <= 0) return FALSE;
    // The spare byte beyond digits and terminator exposes longer values: for count 16 the buffer
    // is 34, a longer text is cut to 33 characters, and the test for 32 refuses it.
    std::vector<char> hex(2 * static_cast<size_t>(count) + 2);
    DWORD n = GetPrivateProfileString(section, key, "", hex.data(), static_cast<DWORD>(hex.size()), file.c_str());
    if (n != 2 * static_cast<DWORD>(count)) return FALSE;
    return clibHexToBin(hex.data(), buffer, count) == count;
}

BOOL CRegistry::WriteProfileBinary(const char* section, const char* key, const void* bytes, int count) const {
    std::string file = PrivateFile();
    if (file.empty() || !bytes || count < 0) return FALSE;
    // Two digits a byte plus the terminator; count 0 stores an empty text, which GetProfileBinary
    // refuses to read back.
    std::vector<char> hex(2 * static_cast<size_t>(count) + 1);
    clibBinToHex(bytes, count, hex.data(), static_cast<int>(hex.size()));
    return WritePrivateProfileString(section, key, hex.data(), file.c_str());
}
