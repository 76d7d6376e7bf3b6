// What every configuration object shares: path and title, the lock, hooks and the dirty flag, and
// the reading and write-back of its file, deciphered and enciphered for ".dax" files.
//
// Write-back never damages the file it replaces: the text goes to a temporary file beside it,
// which is synced and renamed over the old one. A write that fails keeps the dirty flag, so the
// change is written by the next write-back, and an object whose file did not parse never writes
// over that file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "SessionManager/LocalCfg/ILocalCfg.h"
#include "formats/Json.h"
#include "formats/XMLCore.h"

namespace qor::mobile {

class CLocalCfgBase : public ILocalCfg {
public:
    // The key of ".dax" files; part of their format: the one set here, else the application's
    // setting kDaxKeySetting. Without either, enciphered files can be neither read nor written.
    static void SetDaxKeyText(std::string_view key);
    static constexpr const char* kDaxKeySetting = "Tokens.dax_key";

    ~CLocalCfgBase() override;

    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    uint32_t GetCfgType() override { return m_CFGType; }
    const char* GetFilePath() override { return m_szPath; }
    const char* GetFileTitle() override { return m_szTitle; }
    int SaveToBuffer2(char* buffer, int size) override { return SaveToBuffer(buffer, size); }
    int EditText(const std::function<bool(std::string&)>& edit, int flush) override;
    void AddHook(ICfgHook* hook) override;
    void RemoveHook(ICfgHook* hook) override;
    void ClearHooks() override;
    void NotifyStruct(ILocalCfg* cfg, const char* path, const char* key) override;
    void NotifyValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) override;
    void NotifyIntValue(ILocalCfg* cfg, const char* path, const char* key, int32_t value) override;
    void NotifyFloatValue(ILocalCfg* cfg, const char* path, const char* key, float value) override;
    void NotifyLoad(ILocalCfg* cfg) override;

    bool IsDirty() const { return m_bDirty; }

protected:
    CLocalCfgBase(uint32_t type, const char* path, bool enciphered, bool noWriteBack);

    // Reads the file (deciphered when enciphered) and parses it into the object's tree; copies the
    // bytes into buffer when one is given. Returns the parse's result (true for kinds without tree).
    bool LoadStep(char* buffer = nullptr, int size = 0);
    // Writes the text (ToText() when none) when the object is dirty and may write back.
    void WriteBackStep(const char* text = nullptr);
    // Reads the file's bytes as they are on disk; false when it cannot be read.
    bool ReadFileBytes(std::string& bytes) const;

    uint32_t m_CFGType;
    std::unique_ptr<CJson> m_pJson;
    JsonVariant* m_hRoot = nullptr;  // the object's own reference on the JSON root
    std::unique_ptr<CXMLPro> m_pCXMLPro;
    std::vector<ICfgHook*> m_arHook;
    bool m_bEncrypt;
    char m_szPath[256] = {};
    char m_szTitle[48] = {};
    bool m_bNoWriteBack;
    bool m_bDirty = false;
    bool m_bUnparsed = false;  // the file holds text that did not parse: never write over it
    std::recursive_mutex m_lock;
};

// Logs a failed check as "<check> Must be True" at ERR and lets the caller go on.
void CfgCheck(bool ok, const char* check);

// A value copied into the caller's buffer of `size` bytes, cut to fit (null reads as "").
void CopyCfgText(char* buffer, int size, const char* text);
// A value read as "null" or "<null>" is no value: the buffer is emptied.
void EmptyNullCfgText(char* buffer);

}  // namespace qor::mobile
