/*
 * Carries out the configuration calls over three back ends: an XML tree held in memory, an INI
 * file reached key by key through the profile functions, and a refusing kind that gives empty
 * results. XML setters follow a fixed order under the object's lock: a Notify call runs the hooks
 * and marks the object dirty, SetText changes the tree, and WriteBackStep saves it if flush is
 * set. XML getters may reload the tree first, then convert the text found by Read. INI setters
 * write at once, without that last step. The refusing class overrides the keyed calls; its
 * whole-text calls are inherited from CCfgINI.
 */
#include "SessionManager/LocalCfg/CCfgXML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/Profile.h"
#include "clib/XLog.h"

namespace qor::mobile {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---- XML ---------------------------------------------------------------------------------------

CCfgXML::CCfgXML(uint32_t type, const char* path, bool enciphered, bool noWriteBack)
    : CLocalCfgBase(type, path, enciphered, noWriteBack) {
    // The tree must exist before LoadStep runs, because that method recognises an XML object by
    // finding m_pCXMLPro set.
    m_pCXMLPro = std::make_unique<CXMLPro>("XMLPro");
    if (!LoadStep()) XLOG(XLOG_ERR, 0, "加载XML(%s)失败", m_szPath);
}

CCfgXML::~CCfgXML() {
    if (m_pCXMLPro) m_pCXMLPro->Clear();
}

// With index 2, "A/B" becomes "//A/B" and is cut at the last slash, position 3, into the parent
// "//A" and the name "B"; the third B under A is then requested. A single name "A" is cut at
// position 1, which leaves "/" as the parent.
CXMLItemRef CCfgXML::Item(const char* path, int index, bool createParent) {
    // Paths are not cut to a fixed length: a long path names the element it spells.
    std::string full = "//" + std::string(path ? path : "");
    // A negative index asks for the whole path with creation on, so createParent matters only from
    // index 0 upwards.
    if (index < 0) return m_pCXMLPro->GetItem(CXMLItemKey(full.c_str(), true));
    size_t slash = full.find_last_of('/');
    if (slash < 1) slash = 1;
    std::string parent = full.substr(0, slash);
    std::string last = full.substr(slash + 1);
    CXMLItemRef parentRef = m_pCXMLPro->GetItem(CXMLItemKey(parent.c_str(), createParent));
    return parentRef.GetItem(CXMLItemKey(last.c_str(), index, true));
}

// Null tells the getters to use their default. The test is on the attribute's existence, so one
// that exists but is empty does not count as missing.
const char* CCfgXML::Read(const char* path, const char* key, int index, bool createParent) {
    CXMLAttrRef attr = Item(path, index, createParent).GetAttr(key);
    return attr.Exists() ? attr.AsStr() : nullptr;
}

// Callers hold the lock and have made their Notify call already: WriteBackStep does nothing while
// the dirty flag is clear.
void CCfgXML::SetText(const char* path, const char* key, const char* text, int index, int flush) {
    Item(path, index, true).GetAttr(key).SetStr(text);
    if (flush) WriteBackStep();
}

// Without a key only the section itself is ensured and the result is 0; with a key the result is
// the index of the new child, usable as the index of later calls.
int CCfgXML::AddObject(const char* path, const char* key, int flush) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    CXMLItemRef section = Item(path, -1, true);
    int result = 0;
    if (key && *key) {
        // The count of same-named children is the first free index: with two present, index 2 is
        // requested, the count becomes 3 and 2 is returned.
        int existing = section.GetChildCount(key);
        section.GetItem(CXMLItemKey(key, existing, true));
        result = section.GetChildCount(key) - 1;
    }
    if (flush) WriteBackStep();
    return result;
}

void CCfgXML::Delete(const char* path, const char* key, int index, int flush) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    // Looked up with creation off, so deleting below an unknown section does not build that
    // section first.
    CXMLItemRef section = m_pCXMLPro->GetItem(CXMLItemKey(("//" + std::string(path ? path : "")).c_str(), false));
    if (section.GetNode() && key && *key) {
        // A negative index means the first child of that name, not all of them.
        CXMLItemRef child = section.GetItem(CXMLItemKey(key, index < 0 ? 0 : index, false));
        if (child.GetNode()) m_pCXMLPro->ClearNode(child.GetNode());
    }
    if (flush) WriteBackStep();
}

int CCfgXML::GetCount(const char* path, const char* key, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    CXMLItemRef section = m_pCXMLPro->GetItem(CXMLItemKey(("//" + std::string(path ? path : "")).c_str(), false));
    return section.GetChildCount(key);
}

void CCfgXML::SetString(const char* path, const char* key, const char* text, int index, int flush) {
    Lock guard(m_lock);
    NotifyValue(this, path, key, text);
    SetText(path, key, text, index, flush);
}

// A missing attribute reads as "", and so does one whose stored text is "null" or "<null>".
char* CCfgXML::GetString(const char* path, const char* key, char* buffer, int size, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    CopyCfgText(buffer, size, Read(path, key, index, false));
    EmptyNullCfgText(buffer);
    return buffer;
}

char* CCfgXML::GetString(const char* path, const char* key, const char* def, char* buffer, int size, int index,
                         int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    // The default is chosen before the null texts are emptied: a stored "null" gives "" and not
    // the default, and a default of "null" also ends up as "".
    const char* value = Read(path, key, index, false);
    CopyCfgText(buffer, size, value ? value : def);
    EmptyNullCfgText(buffer);
    return buffer;
}

void CCfgXML::SetInt(const char* path, const char* key, int32_t value, int index, int flush) {
    Lock guard(m_lock);
    NotifyIntValue(this, path, key, value);
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    SetText(path, key, text, index, flush);
}

int32_t CCfgXML::GetInt(const char* path, const char* key, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    const char* value = Read(path, key, index, true);
    return value ? int32_t(std::atol(value)) : 0;
}

// The default covers a missing attribute only. Text that exists but does not start with a number
// is read by atol as 0.
int32_t CCfgXML::GetInt(const char* path, const char* key, int32_t def, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    const char* value = Read(path, key, index, false);
    return value ? int32_t(std::atol(value)) : def;
}

void CCfgXML::SetFloat(const char* path, const char* key, float value, int index, int flush) {
    Lock guard(m_lock);
    NotifyFloatValue(this, path, key, value);
    char text[64];
    // Six decimals are kept, so 0.12345678 is stored as "0.123457". The largest float needs 46
    // characters plus a sign, well inside the buffer.
    std::snprintf(text, sizeof text, "%f", double(value));
    SetText(path, key, text, index, flush);
}

float CCfgXML::GetFloat(const char* path, const char* key, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    const char* value = Read(path, key, index, true);
    return value ? float(std::atof(value)) : 0.0f;
}

float CCfgXML::GetFloat(const char* path, const char* key, float def, int index, int reload) {
    Lock guard(m_lock);
    if (reload) ReloadCfg(0);
    const char* value = Read(path, key, index, false);
    return value ? float(std::atof(value)) : def;
}

int CCfgXML::SaveToBuffer(char* buffer, int size) {
    Lock guard(m_lock);
    int len = 0;
    // A null buffer is passed on with size 0, so that only the length is worked out. Code page
    // 65001 is UTF-8; ToText asks for 936, the GBK form used in the file.
    if (!m_pCXMLPro->Save(buffer, buffer ? size : 0, &len, 936, 65001)) return 0;
    return len;
}

std::string CCfgXML::ToText() {
    Lock guard(m_lock);
    int needed = 0;
    // The first pass only measures; the second fills a string with 16 bytes to spare, which is
    // then cut to the length really written.
    m_pCXMLPro->Save(nullptr, 0, &needed, 936, 936);
    std::string text(size_t(needed) + 16, '\0');
    int len = 0;
    if (!m_pCXMLPro->Save(text.data(), int(text.size()), &len, 936, 936)) return {};
    text.resize(size_t(len));
    return text;
}

int CCfgXML::LoadFromText(const char* text) {
    Lock guard(m_lock);
    NotifyLoad(this);
    // A text that does not load leaves the document as it was.
    auto loaded = std::make_unique<CXMLPro>("XMLPro");
    if (!text || !loaded->LoadFromBuffer(text, int(std::strlen(text)), 936)) {
        XLOG(XLOG_ERR, 0, "配置文件(%s)加载失败", m_szPath);
        return 22;
    }
    m_pCXMLPro = std::move(loaded);
    // The tree now comes from a text that parsed, so the block set by an unreadable file is
    // lifted; otherwise WriteBackStep would refuse to save it. The dirty flag it also needs was
    // set by NotifyLoad.
    m_bUnparsed = false;
    WriteBackStep();
    return 0;
}

// A successful reload replaces the tree with the file's content, so changes not yet written back
// are dropped. Pass 0 for lock when the caller already holds it, as the getters do.
int CCfgXML::ReloadCfg(int lock) {
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::defer_lock);
    if (lock) guard.lock();
    if (!LoadStep()) {
        XLOG(XLOG_ERR, 0, "配置文件(%s)加载失败", m_szPath);
        return 22;
    }
    return 0;
}

int CCfgXML::FlushCfg(int lock) {
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::defer_lock);
    if (lock) guard.lock();
    WriteBackStep();
    return 0;
}

// Runs no hooks and leaves the dirty flag as it is, so clearing alone does not cause a write-back.
void CCfgXML::Clear() {
    Lock guard(m_lock);
    CfgCheck(m_pCXMLPro != nullptr, "m_pCXMLPro!=NULL");
    if (m_pCXMLPro) m_pCXMLPro->ClearRootElement();
}

// ---- INI ---------------------------------------------------------------------------------------

CCfgINI::CCfgINI(uint32_t type, const char* path, bool enciphered, bool noWriteBack)
    : CLocalCfgBase(type, path, enciphered, noWriteBack) {
    // Opening the file is only a test for the warning; nothing is loaded, since each keyed call
    // goes to the profile functions.
    if (FILE* f = std::fopen(m_szPath, "r")) std::fclose(f);
    else XLOG(XLOG_WARN, 0, "配置文件(%s)不存在", m_szPath);
}

int CCfgINI::AddObject(const char* path, const char* key, int) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    WritePrivateProfileString(path, key, "", m_szPath);
    return 0;
}

int CCfgINI::AddArray(const char*, const char*, int) {
    CfgCheck(m_CFGType != CfgType_Json, "m_CFGType!=CfgType_Json");
    return 0;
}

// Nothing is removed from the file: the hooks run and a warning is logged.
void CCfgINI::Delete(const char* path, const char* key, int, int) {
    Lock guard(m_lock);
    NotifyStruct(this, path, key);
    XLOG(XLOG_WARN, 0, "INI配置不能删除数据");
    CfgCheck(m_CFGType == CfgType_INI, "m_CFGType==CfgType_INI");
}

// The file is not consulted, so 0 does not mean that the section is empty.
int CCfgINI::GetCount(const char*, const char*, int) {
    XLOG(XLOG_WARN, 0, "INI配置获取条数");
    CfgCheck(m_CFGType == CfgType_INI, "m_CFGType==CfgType_INI");
    return 0;
}

void CCfgINI::SetString(const char* path, const char* key, const char* text, int, int) {
    Lock guard(m_lock);
    NotifyValue(this, path, key, text);
    // In the Windows profile API a null string deletes the key; passing "" instead keeps the key
    // with an empty value.
    WritePrivateProfileString(path, key, text ? text : "", m_szPath);
}

char* CCfgINI::GetString(const char* path, const char* key, char* buffer, int size, int, int) {
    Lock guard(m_lock);
    // Gives the caller a terminated empty string before the lookup runs.
    CopyCfgText(buffer, size, "");
    if (buffer && size > 0) GetPrivateProfileString(path, key, "", buffer, DWORD(size), m_szPath);
    return buffer;
}

char* CCfgINI::GetString(const char* path, const char* key, const char* def, char* buffer, int size, int, int) {
    Lock guard(m_lock);
    if (buffer && size > 0) GetPrivateProfileString(path, key, def ? def : "", buffer, DWORD(size), m_szPath);
    return buffer;
}

void CCfgINI::SetInt(const char* path, const char* key, int32_t value, int, int) {
    Lock guard(m_lock);
    NotifyIntValue(this, path, key, value);
    WritePrivateProfileInt(path, key, value, m_szPath);
}

int32_t CCfgINI::GetInt(const char* path, const char* key, int, int) {
    Lock guard(m_lock);
    return int32_t(GetPrivateProfileInt(path, key, 0, m_szPath));
}

int32_t CCfgINI::GetInt(const char* path, const char* key, int32_t def, int, int) {
    Lock guard(m_lock);
    return int32_t(GetPrivateProfileInt(path, key, def, m_szPath));
}

void CCfgINI::SetFloat(const char* path, const char* key, float value, int, int) {
    Lock guard(m_lock);
    NotifyFloatValue(this, path, key, value);
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    WritePrivateProfileString(path, key, text, m_szPath);
}

float CCfgINI::GetFloat(const char* path, const char* key, int, int) {
    Lock guard(m_lock);
    char text[16];
    GetPrivateProfileString(path, key, "0.0", text, sizeof text, m_szPath);
    return float(std::atof(text));
}

float CCfgINI::GetFloat(const char* path, const char* key, float def, int, int) {
    Lock guard(m_lock);
    char defText[64], text[64];
    // The profile call takes its default as text, so the number goes through "%f" and back through
    // atof, which rounds it to six decimals.
    std::snprintf(defText, sizeof defText, "%f", double(def));
    GetPrivateProfileString(path, key, defText, text, sizeof text, m_szPath);
    return float(std::atof(text));
}

int CCfgINI::SaveToBuffer(char* buffer, int size) {
    Lock guard(m_lock);
    // An INI object has no tree, so LoadStep serves here only to fill the buffer: zeros first,
    // then the file's bytes, cut to size.
    LoadStep(buffer, size);
    return 1;
}

std::string CCfgINI::ToText() {
    Lock guard(m_lock);
    std::string bytes;
    ReadFileBytes(bytes);
    return bytes;
}

int CCfgINI::LoadFromText(const char* text) {
    Lock guard(m_lock);
    NotifyLoad(this);
    // NotifyLoad has just set the dirty flag that this write needs. A null or empty text makes
    // WriteBackStep fall back to ToText, which is the file's present content.
    WriteBackStep(text);
    clibFlushProfileCache();  // the next profile read sees the new file
    return 1;
}

int CCfgINI::ReloadCfg(int) {
    XLOG(XLOG_WARN, 0, "配置文件(%s)不支持ReloadCfg", m_szPath);
    return 1;
}

int CCfgINI::FlushCfg(int) {
    XLOG(XLOG_WARN, 0, "配置文件(%s)不支持FlushCfg", m_szPath);
    return 1;
}

// ---- no access ---------------------------------------------------------------------------------

int CCfgOther::AddObject(const char* path, const char* key, int) {
    Lock guard(m_lock);
    // Hooks are told and the dirty flag is set even though no object is added.
    NotifyStruct(this, path, key);
    Refuse();
    return 0;
}
int CCfgOther::AddArray(const char*, const char*, int) {
    Lock guard(m_lock);
    Refuse();
    return 0;
}
void CCfgOther::Delete(const char*, const char*, int, int) { Refuse(); }
int CCfgOther::GetCount(const char*, const char*, int) {
    Refuse();
    return 0;
}
void CCfgOther::SetString(const char*, const char*, const char*, int, int) { Refuse(); }
// The buffer is returned untouched, so the caller sees whatever it held before.
char* CCfgOther::GetString(const char*, const char*, char* buffer, int, int, int) {
    Refuse();
    return buffer;
}
char* CCfgOther::GetString(const char*, const char*, const char*, char* buffer, int, int, int) {
    Refuse();
    return buffer;
}
void CCfgOther::SetInt(const char*, const char*, int32_t, int, int) { Refuse(); }
int32_t CCfgOther::GetInt(const char*, const char*, int, int) {
    Refuse();
    return 0;
}
// The default is not used: the answer is 0 whatever the caller passed.
int32_t CCfgOther::GetInt(const char*, const char*, int32_t, int, int) {
    Refuse();
    return 0;
}
void CCfgOther::SetFloat(const char*, const char*, float, int, int) { Refuse(); }
float CCfgOther::GetFloat(const char*, const char*, int, int) {
    Refuse();
    return 0;
}
float CCfgOther::GetFloat(const char*, const char*, float, int, int) {
    Refuse();
    return 0;
}

}  // namespace qor::mobile
