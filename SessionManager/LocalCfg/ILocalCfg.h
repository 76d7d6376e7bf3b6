// Configuration objects: typed, locked access by section path and key to one JSON, XML or INI file,
// written back on demand, with change hooks.
//
// Any thread may use an object; every operation holds the object's recursive lock for its whole
// run, hook calls and write-back included, so a hook may call back into the object. Hooks run on
// the caller's thread before the change they announce, so a hook that reads the object sees the
// old value. An index of -1 selects plain addressing; the flush flag asks for a write-back after a
// change; the reload flag asks for a reload before a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qor::mobile {

// The root of the core's interfaces; options are reserved and answer 0.
class IObject {
public:
    virtual ~IObject() = default;
    virtual int SetOpt(const char* name, ...) = 0;
    virtual int GetOpt(const char* name, ...) = 0;
};

enum CfgType : uint32_t {
    CfgType_Json = 0,
    CfgType_XML = 1,
    CfgType_INI = 2,
    CfgType_MemCache = 3,
    CfgType_Other = 5,
};

class ILocalCfg;

// A change hook. GetHookData gives a 48-byte area the hook's owner may use.
class ICfgHook {
public:
    virtual void* GetHookData() = 0;
    virtual void OnCfgStruct(ILocalCfg* cfg, const char* path, const char* key) = 0;
    virtual void OnCfgValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) = 0;
    virtual void OnCfgLoad(ILocalCfg* cfg) = 0;
    virtual ~ICfgHook() = default;
};

class CCfgHookBase : public ICfgHook {
public:
    void* GetHookData() override { return m_hookData; }
    void OnCfgStruct(ILocalCfg*, const char*, const char*) override {}
    void OnCfgValue(ILocalCfg*, const char*, const char*, const char*) override {}
    void OnCfgLoad(ILocalCfg*) override {}

private:
    unsigned char m_hookData[48] = {};
};

class ILocalCfg : public IObject {
public:
    virtual uint32_t GetCfgType() = 0;
    virtual const char* GetFilePath() = 0;
    virtual const char* GetFileTitle() = 0;
    virtual int AddObject(const char* path, const char* key, int flush) = 0;
    virtual int AddArray(const char* path, const char* key, int flush) = 0;
    virtual void Delete(const char* path, const char* key, int index, int flush) = 0;
    virtual int GetCount(const char* path, const char* key, int reload) = 0;
    virtual void SetString(const char* path, const char* key, const char* text, int index, int flush) = 0;
    virtual char* GetString(const char* path, const char* key, char* buffer, int size, int index, int reload) = 0;
    virtual char* GetString(const char* path, const char* key, const char* def, char* buffer, int size, int index,
                            int reload) = 0;
    virtual void SetInt(const char* path, const char* key, int32_t value, int index, int flush) = 0;
    virtual int32_t GetInt(const char* path, const char* key, int index, int reload) = 0;
    virtual int32_t GetInt(const char* path, const char* key, int32_t def, int index, int reload) = 0;
    virtual void SetFloat(const char* path, const char* key, float value, int index, int flush) = 0;
    virtual float GetFloat(const char* path, const char* key, int index, int reload) = 0;
    virtual float GetFloat(const char* path, const char* key, float def, int index, int reload) = 0;
    // The object's text into the buffer (no terminator); with a null buffer the size needed.
    virtual int SaveToBuffer(char* buffer, int size) = 0;
    virtual std::string ToText() = 0;
    // 0 on success, 22 when the text does not load.
    virtual int LoadFromText(const char* text) = 0;
    virtual int ReloadCfg(int lock) = 0;
    virtual int FlushCfg(int lock) = 0;
    virtual int SaveToBuffer2(char* buffer, int size) = 0;
    virtual void Clear() = 0;
    virtual void AddHook(ICfgHook* hook) = 0;
    virtual void RemoveHook(ICfgHook* hook) = 0;
    virtual void ClearHooks() = 0;
    virtual void NotifyStruct(ILocalCfg* cfg, const char* path, const char* key) = 0;
    virtual void NotifyValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) = 0;
    virtual void NotifyIntValue(ILocalCfg* cfg, const char* path, const char* key, int32_t value) = 0;
    virtual void NotifyFloatValue(ILocalCfg* cfg, const char* path, const char* key, float value) = 0;
    virtual void NotifyLoad(ILocalCfg* cfg) = 0;
    // Last, so that the slots of the members before it stay where they were.
    // A read-modify-write of the whole text as one step: `edit` gets the object's text and changes
    // it in place, or answers false to leave the object as it is. No other thread's change can land
    // between the read and the write, so none is lost; `edit` runs under the object's lock and must
    // not wait on anything another thread holds while it uses the object. 0 when the object took
    // the new text (written back when flush asks), 1 when the edit declined, 22 when the new text
    // does not load (nothing changes).
    virtual int EditText(const std::function<bool(std::string&)>& edit, int flush) = 0;
};

}  // namespace qor::mobile
