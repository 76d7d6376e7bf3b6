/*
 * Holds the file and hook handling shared by the concrete configuration classes. LoadStep reads
 * the file, deciphers it if needed and parses it into a fresh tree, so that a failed parse can
 * leave the old one in place. WriteBackStep goes the other way, from text through padding and
 * enciphering to a replaced file. Two flags join them: the Notify calls set the dirty flag,
 * without which nothing is written, and a failed parse sets the one that blocks writing. Neither
 * step takes m_lock, so callers on a shared object must hold it.
 */
#include "SessionManager/LocalCfg/CLocalCfgBase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clib/Files.h"
#include "clib/XLog.h"
#include "crypto/CBlowfish.h"
#include "platform/sys/Settings.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {

namespace {

// Guards the key shared by all objects; the lock of a single object would not do.
std::mutex g_keyLock;
sys::SecretString g_daxKey;

// The key set by SetDaxKeyText, else the application's setting.
sys::SecretString DaxKey() {
    {
        std::lock_guard<std::mutex> guard(g_keyLock);
        // An empty key counts as not set, so setting "" brings the application's setting back into
        // use.
        if (!g_daxKey.empty()) return g_daxKey;
    }
    return sys::Settings::shared().secret(CLocalCfgBase::kDaxKeySetting);
}

// Works in place on whole 8-byte Blowfish blocks, so callers pass a length that is a multiple of
// 8. False when there is no key.
bool WithDaxKey(bool encrypt, unsigned char* data, size_t len) {
    const sys::SecretString key = DaxKey();
    if (key.empty()) return false;
    CBlowfish cipher(key.reveal().data(), key.size());
    return encrypt ? cipher.Encrypt(data, len) : cipher.Decrypt(data, len);
}

// A crash or a full disk never leaves a truncated configuration behind; a temporary left by a
// killed write carries the name the start-up cleaner removes.
bool ReplaceFile(const char* path, const std::string& bytes) { return sys::replaceFile(path, bytes, 0600); }

}  // namespace

void CfgCheck(bool ok, const char* check) {
    if (!ok) XLOG(XLOG_ERR, 0, "%s %s", check, "Must be True");
}

// The key is fetched anew for each load and write, so a change also applies to objects that are
// already open.
void CLocalCfgBase::SetDaxKeyText(std::string_view key) {
    std::lock_guard<std::mutex> guard(g_keyLock);
    g_daxKey.assign(key);
}

CLocalCfgBase::CLocalCfgBase(uint32_t type, const char* path, bool enciphered, bool noWriteBack)
    : m_CFGType(type), m_bEncrypt(enciphered), m_bNoWriteBack(noWriteBack) {
    // The stored path holds at most 255 bytes and is the one used for every later read and write.
    std::snprintf(m_szPath, sizeof m_szPath, "%s", path ? path : "");
    clibExtractFileTitle(m_szPath, m_szTitle, int(sizeof m_szTitle));
}

// Nothing is written back here; changes still pending must be flushed before the object goes.
CLocalCfgBase::~CLocalCfgBase() {
    m_pJson.reset();
    m_pCXMLPro.reset();
    JsonVariantReleasePtr(&m_hRoot);
}

bool CLocalCfgBase::ReadFileBytes(std::string& bytes) const {
    bytes.clear();
    FILE* f = std::fopen(m_szPath, "rb");
    if (!f) return false;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return true;
}

bool CLocalCfgBase::LoadStep(char* buffer, int size) {
    std::string bytes;
    bool present = ReadFileBytes(bytes);
    if (m_bEncrypt && !bytes.empty()) {
        // Only whole blocks can be deciphered: of 21 bytes the first 16 are, and the last 5 stay
        // as read.
        size_t whole = bytes.size() / 8 * 8;
        // On failure the bytes are dropped, so enciphered data reaches neither the parser nor the
        // caller's buffer.
        if (!WithDaxKey(false, reinterpret_cast<unsigned char*>(bytes.data()), whole)) bytes.clear();
    }
    if (buffer && size > 0) {
        // A file shorter than the buffer is followed by zeros; one that fills it leaves no
        // terminator.
        std::memset(buffer, 0, size_t(size));
        std::memcpy(buffer, bytes.data(), std::min(size_t(size), bytes.size()));
    }
    // The deciphered text ends at its first zero byte (the padding).
    std::string text(bytes.c_str());
    bool ok = true;
    if (m_CFGType == CfgType_Json || m_CFGType == CfgType_MemCache) {
        // An empty or "null" text becomes an empty object, so a new file still gives a usable
        // document.
        if (text.empty() || text == "null") text = "{}";
        // A text that does not parse leaves the document as it was.
        auto parsed = std::make_unique<CJson>();
        ok = parsed->Parse(text.data(), int(text.size()), 936, 936);
        // The first load keeps its CJson even when parsing failed, so that m_pJson is not left
        // null.
        if (ok || !m_pJson) m_pJson = std::move(parsed);
    } else if (m_pCXMLPro) {
        auto loaded = std::make_unique<CXMLPro>("XMLPro");
        ok = loaded->LoadFromBuffer(text.data(), int(text.size()), 936) != 0;
        if (ok || !present || text.empty()) m_pCXMLPro = std::move(loaded);  // else keep the document
        if (!present || text.empty()) {
            m_bDirty = false;
            m_bUnparsed = false;
            return ok;  // nothing on disk yet: the first write-back creates the file
        }
    }
    m_bUnparsed = !ok;
    m_bDirty = false;
    return ok;
}

void CLocalCfgBase::WriteBackStep(const char* text) {
    if (m_bNoWriteBack || !m_bDirty) return;
    if (m_bUnparsed) {
        XLOG(XLOG_WARN, 0, "配置文件(%s)未能解析, 不回写", m_szPath);
        return;
    }
    std::string bytes = (text && *text) ? std::string(text) : ToText();
    if (m_bEncrypt) {
        // Five bytes pad to 8 with three zeros, six pad to 16 with ten. LoadStep relies on these
        // zeros to find the end of the text.
        size_t padded = (bytes.size() + 10) / 8 * 8;  // at least three zero bytes follow the text
        bytes.resize(padded, '\0');
        // On failure the old file stays and the dirty flag remains set, so a later write-back
        // tries again.
        if (!WithDaxKey(true, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size())) {
            XLOG(XLOG_WARN, 0, "配置文件(%s)打开失败", m_szPath);
            return;
        }
    }
    if (!ReplaceFile(m_szPath, bytes)) {
        XLOG(XLOG_WARN, 0, "配置文件(%s)打开失败", m_szPath);
        return;  // still dirty: the next write-back tries again
    }
    m_bDirty = false;
}

int CLocalCfgBase::EditText(const std::function<bool(std::string&)>& edit, int flush) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The edit works on a copy, so declining just discards it. The lock is recursive, which lets
    // ToText and LoadFromText take it again.
    std::string text = ToText();
    if (!edit(text)) return 1;
    const int loaded = LoadFromText(text.c_str());
    if (loaded == 0 && flush) FlushCfg(0);
    return loaded;
}

void CLocalCfgBase::AddHook(ICfgHook* hook) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CfgCheck(hook != nullptr, "pIConfigHook!=NULL");
    // A hook is listed once, however often it is added. The list does not own its hooks: remove
    // one before destroying it.
    if (!hook || std::find(m_arHook.begin(), m_arHook.end(), hook) != m_arHook.end()) return;
    m_arHook.push_back(hook);
}

void CLocalCfgBase::RemoveHook(ICfgHook* hook) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CfgCheck(hook != nullptr, "pIConfigHook!=NULL");
    auto it = std::find(m_arHook.begin(), m_arHook.end(), hook);
    if (it != m_arHook.end()) m_arHook.erase(it);
}

void CLocalCfgBase::ClearHooks() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_arHook.clear();
}

void CLocalCfgBase::NotifyStruct(ILocalCfg* cfg, const char* path, const char* key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Going by index stays valid when a hook adds another hook and the vector moves.
    for (size_t i = 0; i < m_arHook.size(); ++i) m_arHook[i]->OnCfgStruct(cfg, path, key);
    m_bDirty = true;
}

void CLocalCfgBase::NotifyValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (size_t i = 0; i < m_arHook.size(); ++i) m_arHook[i]->OnCfgValue(cfg, path, key, value);
    // Set after the hooks have run: a hook that flushes the object clears the flag, and the coming
    // change must still be marked.
    m_bDirty = true;
}

void CLocalCfgBase::NotifyIntValue(ILocalCfg* cfg, const char* path, const char* key, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    NotifyValue(cfg, path, key, text);
}

void CLocalCfgBase::NotifyFloatValue(ILocalCfg* cfg, const char* path, const char* key, float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    NotifyValue(cfg, path, key, text);
}

void CLocalCfgBase::NotifyLoad(ILocalCfg* cfg) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (size_t i = 0; i < m_arHook.size(); ++i) m_arHook[i]->OnCfgLoad(cfg);
    m_bDirty = true;
}

// With size 4, "hello" becomes "hel" and a terminator. The text must not lie inside the buffer, as
// snprintf does not allow overlap.
void CopyCfgText(char* buffer, int size, const char* text) {
    if (!buffer || size < 1) return;
    std::snprintf(buffer, size_t(size), "%s", text ? text : "");
}

// The buffer must be terminated. The match is exact, so "NULL" or " null" is kept as a value.
void EmptyNullCfgText(char* buffer) {
    if (buffer && (std::strcmp(buffer, "null") == 0 || std::strcmp(buffer, "<null>") == 0)) buffer[0] = 0;
}

}  // namespace qor::mobile
