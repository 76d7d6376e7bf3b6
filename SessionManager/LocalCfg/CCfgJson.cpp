/*
 * Reads and writes configuration values in a JSON tree, found by a section path plus a key or a
 * row index. Setters announce the change, build a new variant and pass it to Assign, which finds
 * the target through Section and Value; getters take the same route and fall back to a default.
 * The document and a separately counted reference to its root are shared state under one recursive
 * lock, and the root must be taken again whenever the document is replaced. Variant pointers
 * returned by the helpers are new references that the callers' smart pointers release.
 */
#include "SessionManager/LocalCfg/CCfgJson.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/XLog.h"

namespace qor::mobile {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
constexpr int kMaxFields = 10;

// A JSON null counts as absent, so a getter with a default returns that default for it.
bool IsMissing(JsonVariant* v) { return !v || JsonVariantGetType(v) == JT_NULL; }

}  // namespace

CCfgJson::CCfgJson(uint32_t type, const char* path, bool enciphered, bool noWriteBack)
    : CLocalCfgBase(type, path, enciphered, noWriteBack) {
    CfgCheck(type == CfgType_Json || type == CfgType_MemCache, "CFGTyep==CfgType_Json||CFGTyep==CfgType_MemCache");
    m_pJson = std::make_unique<CJson>();
    if (type == CfgType_MemCache) {
        // The in-memory type starts as an empty object, which gives the first write a root to work
        // on.
        m_pJson->Parse("{}", 2, 936, 936);
    } else if (!LoadStep()) {
        // A failed load is only logged: construction goes on, and the object is used with whatever
        // root the document has.
        XLOG(XLOG_ERR, 0, "JSON文件%s读取解释失败,请假检查配置", m_szPath);
    }
    TakeRoot();
}

CCfgJson::~CCfgJson() {
    Lock guard(m_lock);
    // The write comes first, because the lines below turn the root into null.
    if (m_CFGType == CfgType_Json) WriteBackStep();
    if (m_hRoot) {
        JsonVariantPtr null = JsonVariantCreate(nullptr, nullptr, JT_NULL);
        JsonVariantAssign(m_hRoot, null);
    }
}

void CCfgJson::TakeRoot() {
    JsonVariant* root = m_pJson ? m_pJson->PeekRoot() : nullptr;
    // The new root is referenced before the old one is released. If both are the same variant, the
    // other order could drop its last reference.
    JsonVariantAddRef(root);
    JsonVariantReleasePtr(&m_hRoot);
    m_hRoot = root;
}

// Returns a reference the caller must release. Names are cut at "/" and trimmed of spaces and tabs
// at their ends: " A / B " gives "A" and "B". A slash at the start or end adds an empty name, so
// "/A" looks for a member with an empty name before "A". Only the first 259 bytes of the path
// count.
JsonVariant* CCfgJson::Section(const char* path) {
    CfgCheck(m_pJson != nullptr, "m_pJson!=NULL");
    if (!m_hRoot) return nullptr;
    std::string copy = path ? std::string(path).substr(0, 259) : std::string();
    // This reference is the one handed out when the root itself is the answer; otherwise the first
    // turn of the walk releases it.
    JsonVariantAddRef(m_hRoot);
    if (copy == "/") return m_hRoot;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = copy.find('/', start);
        std::string f = copy.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t b = f.find_first_not_of(" \t"), e = f.find_last_not_of(" \t");
        fields.push_back(b == std::string::npos ? std::string() : f.substr(b, e - b + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Ten names are walked; with eleven the root is returned, so the key then addresses a member
    // of the root.
    if (int(fields.size()) > kMaxFields) return m_hRoot;
    JsonVariant* node = m_hRoot;
    for (const std::string& f : fields) {
        // The child is fetched before its parent is released, so exactly one reference is held
        // from turn to turn.
        JsonVariant* next = JsonVariantGetMember(node, f.c_str(), 1);
        JsonVariantRelease(node);
        node = next;
        if (!node) return nullptr;
    }
    return node;
}

JsonVariant* CCfgJson::Value(JsonVariant* section, const char* key, int index) {
    if (!section) return nullptr;
    if (index < 0) return JsonVariantGetMember(section, key ? key : "", 1);
    JsonVariantPtr row = JsonVariantGetElement(section, index, 1);
    // The key is read as a number counted from 0: index 3 with key "2" is the third element of the
    // fourth row. A key that does not start with a number gives 0, the first element.
    return JsonVariantGetElement(row, int(std::atol(key ? key : "")), 1);
}

void CCfgJson::Assign(const char* path, const char* key, int index, JsonVariant* value) {
    JsonVariantPtr section = Section(path);
    JsonVariantPtr target = Value(section, key, index);
    // Without a section or target the value is dropped silently, and the setters do not report it.
    if (target) JsonVariantAssign(target, value);
}

int CCfgJson::AddObject(const char* path, const char* key, int flush) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    // An existing member of this name is overwritten by the empty object. The count returned below
    // is that of the section after this change.
    Assign(path, key, -1, object);
    if (flush) WriteBackStep();
    JsonVariantPtr section = Section(path);
    return JsonVariantGetCount(section);
}

int CCfgJson::AddArray(const char* path, const char* key, int flush) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    int result = 0;
    JsonVariantPtr section = Section(path);
    if (JsonVariantGetType(section) == JT_ARRAY) {
        // The old count is also the index of the appended row: with 3 rows, the new one is at 3
        // and 3 is returned. The key plays no part in this case.
        result = JsonVariantGetCount(section);
        JsonVariantPtr slot = JsonVariantGetElement(section, result, 1);
        JsonVariantPtr array = JsonVariantCreate(nullptr, nullptr, JT_ARRAY);
        JsonVariantAssign(slot, array);
    } else if (section) {
        JsonVariantPtr member = JsonVariantGetMember(section, key ? key : "", 1);
        // A section that is not an array gets a new array under the key, with inner made on it
        // before the assignment. The result stays 0, the index of the first row.
        JsonVariantPtr outer = JsonVariantCreate(nullptr, nullptr, JT_ARRAY);
        JsonVariantPtr inner = JsonVariantCreate(outer, nullptr, JT_ARRAY);
        JsonVariantAssign(member, outer);
    }
    if (flush) WriteBackStep();
    return result < 0 ? 0 : result;
}

// The value is overwritten, not taken out: a member becomes an empty object, an element an empty
// array. The elements after it keep their indexes.
void CCfgJson::Delete(const char* path, const char* key, int index, int flush) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    JsonVariantPtr empty = JsonVariantCreate(nullptr, nullptr, index < 0 ? JT_OBJECT : JT_ARRAY);
    Assign(path, key, index, empty);
    if (flush) WriteBackStep();
}

int CCfgJson::GetCount(const char* path, const char* key, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    JsonVariantPtr section = Section(path);
    if (!section) return 0;
    // Counts what is inside the member named by the key, not the section's own members.
    JsonVariantPtr member = JsonVariantGetMember(section, key ? key : "", 0);
    return JsonVariantGetCount(member);
}

void CCfgJson::SetString(const char* path, const char* key, const char* text, int index, int flush) {
    Lock guard(m_lock);
    // The notice goes out before the assignment, while the tree still holds the old value. The
    // other setters keep this order.
    NotifyValue(this, path, key, text);
    JsonVariantPtr value = JsonVariantCreateString(text);
    Assign(path, key, index, value);
    if (flush) WriteBackStep();
}

char* CCfgJson::GetString(const char* path, const char* key, char* buffer, int size, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    // The buffer is filled first, so it holds a defined text when the section is missing.
    CopyCfgText(buffer, size, "");
    JsonVariantPtr section = Section(path);
    if (!IsMissing(section)) {
        JsonVariantPtr value = Value(section, key, index);
        CopyCfgText(buffer, size, JsonVariantAsStr(value, 0));
    }
    EmptyNullCfgText(buffer);
    return buffer;
}

char* CCfgJson::GetString(const char* path, const char* key, const char* def, char* buffer, int size, int index,
                          int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    CopyCfgText(buffer, size, def);
    JsonVariantPtr section = Section(path);
    if (!IsMissing(section)) {
        JsonVariantPtr value = Value(section, key, index);
        // The default already in the buffer is replaced only by a value that is present and not
        // null.
        if (!IsMissing(value)) CopyCfgText(buffer, size, JsonVariantAsStr(value, 0));
    }
    EmptyNullCfgText(buffer);
    return buffer;
}

void CCfgJson::SetInt(const char* path, const char* key, int32_t value, int index, int flush) {
    Lock guard(m_lock);
    NotifyIntValue(this, path, key, value);
    JsonVariantPtr number = JsonVariantCreateInteger(value);
    Assign(path, key, index, number);
    if (flush) WriteBackStep();
}

int32_t CCfgJson::GetInt(const char* path, const char* key, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    JsonVariantPtr section = Section(path);
    if (IsMissing(section)) return 0;
    JsonVariantPtr value = Value(section, key, index);
    return JsonVariantAsInteger(value);
}

int32_t CCfgJson::GetInt(const char* path, const char* key, int32_t def, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    JsonVariantPtr section = Section(path);
    if (IsMissing(section)) return def;
    JsonVariantPtr value = Value(section, key, index);
    // The default covers a missing value as well as a missing section. The overload without one
    // passes the value straight to the conversion.
    return IsMissing(value) ? def : JsonVariantAsInteger(value);
}

void CCfgJson::SetFloat(const char* path, const char* key, float value, int index, int flush) {
    Lock guard(m_lock);
    NotifyFloatValue(this, path, key, value);
    JsonVariantPtr number = JsonVariantCreateFloat(6, double(value));
    Assign(path, key, index, number);
    if (flush) WriteBackStep();
}

float CCfgJson::GetFloat(const char* path, const char* key, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    JsonVariantPtr section = Section(path);
    if (IsMissing(section)) return 0;
    JsonVariantPtr value = Value(section, key, index);
    return float(JsonVariantAsFloat(value));
}

float CCfgJson::GetFloat(const char* path, const char* key, float def, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    JsonVariantPtr section = Section(path);
    if (IsMissing(section)) return def;
    JsonVariantPtr value = Value(section, key, index);
    return IsMissing(value) ? def : float(JsonVariantAsFloat(value));
}

int CCfgJson::SaveToBuffer(char* buffer, int size) {
    Lock guard(m_lock);
    if (!m_pJson) return 0;
    size_t len = 0;
    // A null buffer is passed with size 0. For a real buffer the size must not be negative, since
    // it is converted to size_t. A result of 0 means that there is no document or that writing
    // failed.
    if (!m_pJson->Write(1, buffer, buffer ? size_t(size) : 0, &len, 936, 936)) return 0;
    return int(len);
}

std::string CCfgJson::ToText() {
    Lock guard(m_lock);
    return JsonVariantToText(m_hRoot);
}

int CCfgJson::LoadFromText(const char* text) {
    Lock guard(m_lock);
    NotifyLoad(this);
    // The text is parsed into a separate document that replaces the current one only on success.
    // The load notice has already gone out by then, even when 22 is returned.
    auto parsed = std::make_unique<CJson>();
    if (!text || !parsed->Parse(text, int(std::strlen(text)), 936, 936)) return 22;  // nothing changes
    m_pJson = std::move(parsed);
    // Until this call m_hRoot still refers to the tree of the old document.
    TakeRoot();
    m_bUnparsed = false;
    WriteBackStep();
    return 0;
}

// Pass 0 when the caller already holds m_lock, as the getters do, and nonzero otherwise.
int CCfgJson::ReloadCfg(int lock) {
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::defer_lock);
    if (lock) guard.lock();
    // The in-memory type keeps its tree and reports success.
    if (m_CFGType == CfgType_MemCache) return 0;
    // On failure m_hRoot is left as it was, because TakeRoot is not reached.
    if (!LoadStep()) return 22;
    TakeRoot();
    return 0;
}

int CCfgJson::FlushCfg(int lock) {
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::defer_lock);
    if (lock) guard.lock();
    // The in-memory type is skipped, and 0 is returned in either case.
    if (m_CFGType != CfgType_MemCache) WriteBackStep();
    return 0;
}

// Nothing is written to the file here. While there is no root, Section returns null: reads give
// their defaults and sets have no effect until a load supplies a new tree.
void CCfgJson::Clear() {
    Lock guard(m_lock);
    if (m_pJson) m_pJson->Parse(nullptr, 0, 936, 936);  // drops the document's root
    TakeRoot();                                         // and the object's own reference on it
}

}  // namespace qor::mobile
