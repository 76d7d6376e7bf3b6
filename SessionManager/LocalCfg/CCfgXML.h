// The configuration object over an XML file: a section path names elements below the root element
// (empty segments are skipped), a key names an attribute, and an index of 0 or more selects the
// index-th element of the path's last name. Reads make missing section elements in memory; they
// reach the file with the next write-back after a change. SaveToBuffer gives UTF-8, while the
// file itself is written in GBK.
#pragma once

#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "formats/XMLRef.h"

namespace qor::mobile {

class CCfgXML : public CLocalCfgBase {
public:
    CCfgXML(uint32_t type, const char* path, bool enciphered, bool noWriteBack);
    ~CCfgXML() override;

    int AddObject(const char* path, const char* key, int flush) override;
    int AddArray(const char*, const char*, int) override { return 0; }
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
    // The item of a section path: plain, or with an index the index-th element of its last name.
    CXMLItemRef Item(const char* path, int index, bool createParent);
    void SetText(const char* path, const char* key, const char* text, int index, int flush);
    // The attribute's text, or null when it is missing.
    const char* Read(const char* path, const char* key, int index, bool createParent);
};

// The configuration object over an INI file, through the runtime's profile functions: the
// section path is the INI section, the key the INI key. Index, flush and reload are ignored.
class CCfgINI : public CLocalCfgBase {
public:
    CCfgINI(uint32_t type, const char* path, bool enciphered, bool noWriteBack);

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
    void Clear() override {}
};

// The object made for a type without a class: it logs every access and does nothing.
class CCfgOther : public CCfgINI {
public:
    CCfgOther(uint32_t type, const char* path, bool enciphered, bool noWriteBack)
        : CCfgINI(type, path, enciphered, noWriteBack) {}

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

private:
    void Refuse() { CfgCheck(m_CFGType != CfgType_Other, "m_CFGType!=CfgType_Other"); }
};

}  // namespace qor::mobile
