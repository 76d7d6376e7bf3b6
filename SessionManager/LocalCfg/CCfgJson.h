// The configuration object over a JSON file (CfgType_Json) or an in-memory JSON document
// (CfgType_MemCache, whose file is read and written only through LoadFromText).
//
// Addressing: the section path is split at "/" into at most 10 fields, each a member taken from
// the root ("/" alone is the root; more than 10 fields select the root too). Index -1 selects the
// section's member named by the key; an index of 0 or more selects the section's element at that
// index and, in it, the element whose number is the key. Missing members and elements are made
// only when a value is written through them.
#pragma once

#include "SessionManager/LocalCfg/CLocalCfgBase.h"

namespace qor::mobile {

class CCfgJson : public CLocalCfgBase {
public:
    CCfgJson(uint32_t type, const char* path, bool enciphered, bool noWriteBack);
    ~CCfgJson() override;

    int AddObject(const char* path, const char* key, int flush) override;
    int AddArray(const char* path, const char* key, int flush) override;
    void Delete(const char* path, const char* key, int index, int flush) override;
    int GetCount(const char* path, const char* key, int reload) override;
    void SetString(const char* path, const char* key, const char* text, int index, int flush) override;
    char* GetString(const char* path, const char* key, char* buffer, int size, int index, int reload) override;
    char* GetString(const char* path, const char* key, const char* def, char* buffer, int size, int index,
                    int reload) override;
    void SetInt(const char* path, const char* key, int32_t value, int index, int flush) override;
    int32_t GetInt(const char* path, const char* key, int index, int reload) override;
    int32_t GetInt(const char* path, const char* key, int32_t def, int index, int reload) override;
    void SetFloat(const char* path, const char* key, float value, int index, int flush) override;
    float GetFloat(const char* path, const char* key, int index, int reload) override;
    float GetFloat(const char* path, const char* key, float def, int index, int reload) override;
    int SaveToBuffer(char* buffer, int size) override;
    std::string ToText() override;
    int LoadFromText(const char* text) override;
    int ReloadCfg(int lock) override;
    int FlushCfg(int lock) override;
    void Clear() override;

private:
    JsonVariant* Section(const char* path);  // new reference, or null without a tree
    JsonVariant* Value(JsonVariant* section, const char* key, int index);
    void Assign(const char* path, const char* key, int index, JsonVariant* value);
    void TakeRoot();
};

}  // namespace qor::mobile
