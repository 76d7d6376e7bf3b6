/*
 * Serves message texts by number and converts bytes between code pages. LoadString takes the
 * manager it is given or the one SetCurrent stored, answers from that manager's map, and on a miss
 * reads the language file through the profile functions and keeps what it found. Each manager
 * guards its own fields with mutex_; the language file's path is process-wide and has a separate
 * lock. ConvertBuffer uses none of this state.
 */
#include "clib/LangMngr.h"

#include <atomic>
#include <cstring>

#include "clib/CodePage.h"
#include "clib/Files.h"
#include "clib/Profile.h"

namespace {

// Not owned: nothing here deletes the manager, so it must outlive its time as the current one.
std::atomic<CMLangMngr*> g_current{nullptr};

std::mutex& fileMutex() {
    static std::mutex m;
    return m;
}
std::string& languageFile() {
    static std::string path;
    return path;
}

// The charset family of a code page, so that 0, 936, 1252 and 54936 count as one.
UINT canonical(UINT cp) { return cp == 0 || cp == 1252 || cp == 54936 ? 936 : cp; }

}  // namespace

void CMLangMngr::SetCurrent(CMLangMngr* manager, int languageId, const char* section, int) {
    if (manager) {
        std::lock_guard lock(manager->mutex_);
        manager->languageId_ = languageId;
        if (section && *section && manager->section_ != section) {
            manager->section_ = section;
            manager->texts_.clear();
        }
    }
    // Stored last, so a thread that gets the manager through GetCurrent finds its section already
    // set.
    g_current.store(manager, std::memory_order_release);
}

CMLangMngr* CMLangMngr::GetCurrent() { return g_current.load(std::memory_order_acquire); }

const char* CMLangMngr::LoadString(CMLangMngr* manager, int number) {
    if (!manager) manager = GetCurrent();
    if (!manager) return "";
    std::lock_guard lock(manager->mutex_);
    auto it = manager->texts_.find(number);
    if (it != manager->texts_.end()) return it->second.c_str();
    // Room for the longest int, "-2147483648": 11 characters and the terminator.
    char key[16];
    snprintf(key, sizeof key, "%d", number);
    char text[4096];
    GetPrivateProfileString(manager->section_.c_str(), key, "", text, sizeof text, GetLanguageFile().c_str());
    if (!*text) return "";  // not kept: a text added to the file later is found then
    // A std::map does not move its nodes when others are added, so the returned pointer survives
    // later insertions.
    return manager->texts_.emplace(number, text).first->second.c_str();
}

BOOL CMLangMngr::ConvertBuffer(int, int sourceCodePage, int, int targetCodePage, const void* data, int length,
                               BOOL* converted, TClibByteArray& out) {
    if (converted) *converted = FALSE;
    UINT from = canonical(static_cast<UINT>(sourceCodePage));
    UINT to = canonical(static_cast<UINT>(targetCodePage));
    if (!clibIsKnownCodePage(from) || !clibIsKnownCodePage(to)) return FALSE;
    const char* bytes = static_cast<const char*>(data);
    size_t n = !bytes ? 0 : length < 0 ? strlen(bytes) : static_cast<size_t>(length);
    // Compared after folding, so 1252 to 936 is a plain copy and *converted stays FALSE. Empty
    // input succeeds whatever Copy answers.
    if (from == to) return out.Copy(bytes, static_cast<int>(n)) || n == 0;
    std::string result;
    if (!clibConvertCodePage(from, to, std::string_view(bytes ? bytes : "", n), result)) return FALSE;
    if (!out.Copy(result.data(), static_cast<int>(result.size())) && !result.empty()) return FALSE;
    if (converted) *converted = TRUE;
    return TRUE;
}

// NULL or "" brings back the default path. Texts a manager already keeps are not read again; the
// new path counts for numbers it has yet to find.
void CMLangMngr::SetLanguageFile(const char* path) {
    std::lock_guard lock(fileMutex());
    languageFile() = path ? path : "";
}

std::string CMLangMngr::GetLanguageFile() {
    std::lock_guard lock(fileMutex());
    return languageFile().empty() ? clibGetHomeDir() + "qor-client.res" : languageFile();
}

int CMLangMngr::GetLanguageId() const {
    std::lock_guard lock(mutex_);
    return languageId_;
}

std::string CMLangMngr::GetSection() const {
    std::lock_guard lock(mutex_);
    return section_;
}
