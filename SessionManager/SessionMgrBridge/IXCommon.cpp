/*
 * Wraps a CIXCommon record set for writing and reading rows, and converts its text to and from
 * JSON and the MIX forms. To write, WriteInit attaches a buffer, the setters fill a row, AddEOL
 * ends it, SetEOR ends the record and GetIXStr decodes the result. To read, ReadInit or
 * ReadInitHttp5X loads a copy of the text, the move functions choose a row and the value getters
 * go through ReadValue. Both directions use the same set and every init starts with Reset, so an
 * object does one job at a time.
 */
#include "SessionManager/SessionMgrBridge/IXCommon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "SessionManager/SessionMgrBridge/JsonTextWriter.h"
#include "clib/clibText.h"
#include "formats/IXStdImplV2.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Strings.h"

namespace {

// Bounds both the write buffer and a single value read, and sizes the shared read buffer.
constexpr uint64_t kMaxSize = 65535;

// Gives nullopt for empty bytes as well as for undecodable ones, so callers of the getters can't
// tell an empty value from a missing one.
IXCommon::Text Decode(std::string_view bytes, ns::Encoding encoding) {
    if (bytes.empty()) return std::nullopt;
    return ns::decode(bytes, encoding);
}

// The 2,048-byte summary items, decoded; nullopt when empty.
template <class Read>
IXCommon::Text SummaryItem(CIXCommon* set, ns::Encoding encoding, Read read) {
    if (!set) return std::nullopt;
    char buffer[2048] = {};
    (set->*read)(buffer, sizeof(buffer));
    // strnlen keeps the view inside the buffer even when an item fills all 2,048 bytes and leaves
    // no terminating zero.
    return Decode(std::string_view(buffer, strnlen(buffer, sizeof(buffer))), encoding);
}

}  // namespace

IXCommon::IXCommon(IIXFieldCache* cache) : m_pIXCommon(new CIXCommon(nullptr, cache, 0)) {}

std::unique_ptr<IXCommon> IXCommon::initWithCache(SessionMgrBridge& bridge, int sessionType) {
    return std::make_unique<IXCommon>(bridge.GetTPJYCData(sessionType, 0));
}

std::unique_ptr<IXCommon> IXCommon::initWithCache(SessionMgrBridge& bridge, const std::string& sessionName) {
    return std::make_unique<IXCommon>(bridge.GetTPJYCData2(sessionName, 0));
}

// The set stays the property of the caller: the flag keeps the destructor from deleting it and
// Reset from clearing it.
IXCommon::IXCommon(CIXCommon* borrowed) : m_pIXCommon(borrowed), m_brefflag(true) {}

IXCommon::~IXCommon() {
    // Runs before the members are destroyed, so the set goes away while the buffers it was given,
    // m_pBuf and m_readText, still exist.
    if (!m_brefflag) delete m_pIXCommon;
}

// Drops the buffers of both directions, whichever was in use. After it GetIXStr answers nullopt
// until the next successful WriteInit.
void IXCommon::Reset() {
    m_pBuf.reset();
    m_BufSize = 0;
    if (!m_brefflag && m_pIXCommon) m_pIXCommon->Reset();
    m_readText.clear();
}

// Accepts sizes from 1 to 65,535. A refused size still costs the previous content, because the
// reset comes first. The buffer belongs to this object and has to outlive all writing, since the
// set is handed its bare pointer.
bool IXCommon::WriteInit(const std::string& structName, uint64_t maxBufSize) {
    Reset();
    if (maxBufSize == 0 || maxBufSize > kMaxSize) return false;
    m_pBuf = std::make_unique<char[]>(maxBufSize);
    if (!m_pIXCommon) return false;
    std::memset(m_pBuf.get(), 0, maxBufSize);
    m_BufSize = maxBufSize;
    m_pIXCommon->CreateStructToNodeWrite(structName.c_str(), m_pBuf.get(), static_cast<DWORD>(maxBufSize));
    m_pIXCommon->ModifyPkgOpt(0x902, 1);
    m_pIXCommon->ModifyPkgOpt(0x200, 0);
    m_pIXCommon->InitBuffer();
    return true;
}

// Common path of the four setters: `by` decides whether key or id is used, and the other is
// ignored. A nullopt value writes nothing and answers false, while an empty string is still passed
// to the set.
bool IXCommon::SetValue(By by, const std::string& key, uint64_t id, const Text& value, bool secure, bool asGBK) {
    if (!value || !m_pIXCommon) return false;
    std::string text = *value;
    if (asGBK) {
        // The core keeps "|" as its separator, so a bar inside a GBK value travels as "\s".
        const std::optional<std::string> gbk = Utf8ToGbkString(text);
        const std::string escaped = ReplaceAllString(gbk.value_or(""), "|", "\\s");
        const Text back = Decode(escaped, ns::Encoding::GB18030);
        // Goes back from GBK bytes to text before the set gets it, so "a|b" is stored as "a\sb".
        // If either conversion yields nothing, the text stays as it came in.
        if (back && !back->empty()) text = *back;
    }
    if (by == By::Key) return m_pIXCommon->SetItemValue(key.c_str(), text.c_str(), secure) != 0;
    return m_pIXCommon->SetItemValue(static_cast<WORD>(id), text.c_str(), secure) != 0;
}

bool IXCommon::SetItemValue(const std::string& key, const Text& value, bool secure) {
    return SetValue(By::Key, key, 0, value, secure, false);
}
bool IXCommon::SetItemValue2(uint64_t fieldId, const Text& value, bool secure) {
    return SetValue(By::ID, "", fieldId, value, secure, false);
}
bool IXCommon::SetItemValue_AsGBK(const std::string& key, const Text& value, bool secure) {
    return SetValue(By::Key, key, 0, value, secure, true);
}
bool IXCommon::SetItemValue2_AsGBK(uint64_t fieldId, const Text& value, bool secure) {
    return SetValue(By::ID, "", fieldId, value, secure, true);
}

// The cache and cookies items are set while the row is still open; after AddEOL they would come
// too late for it.
bool IXCommon::AddEOL() {
    if (!m_pIXCommon) return false;
    m_pIXCommon->SetCacheAndCookiesItems();
    return m_pIXCommon->AddEOL() != 0;
}

bool IXCommon::SetEOR() { return m_pIXCommon && m_pIXCommon->SetEOR() != 0; }

IXCommon::Text IXCommon::GetIXStr(ns::Encoding encoding) const {
    if (!m_pIXCommon || !m_pBuf) return std::nullopt;
    const uint64_t n = m_pIXCommon->GetBufferLen();
    // The length must stay below the buffer size, not just reach it: a buffer of 8,192 bytes
    // yields at most 8,191 bytes of text.
    if (n < 1 || n > kMaxSize || n >= m_BufSize) return std::nullopt;
    // The record set writes into the owned buffer; its text and the terminating zero.
    return ns::decode(std::string_view(m_pIXCommon->GetBuffer(), n), encoding);
}

namespace {

// The GBK form of a UTF-8 IX text rewritten by `save` into MIX or JSONMIX, decoded as GB18030.
template <class Save>
IXCommon::Text ConvertIX(std::string_view utf8, Save save) {
    if (utf8.empty()) return std::nullopt;
    const std::optional<std::string> gbk = Utf8ToGbkString(utf8);
    if (!gbk) return std::nullopt;
    // One budget of four times the input covers the GBK copy and the output together. For 100
    // bytes of ASCII the copy takes 100, `save` is told 300, and the output vector holds 301
    // zeroed bytes, one more than `save` is told about.
    const size_t room = utf8.size() * 4;
    if (gbk->size() >= room) return std::nullopt;
    // Declared before the set so that it is destroyed after it; the set reads from this memory
    // without taking it over.
    std::vector<char> copy(gbk->begin(), gbk->end());
    copy.push_back('\0');
    CIXCommon set(nullptr, nullptr, 0);
    if (!set.CreateStructToNodeRead(0, copy.data(), static_cast<DWORD>(gbk->size()))) return std::nullopt;
    std::vector<char> out(room - gbk->size() + 1, 0);
    DWORD size = static_cast<DWORD>(room - gbk->size());
    if (!save(set, out.data(), &size)) return std::nullopt;
    IXCommon::Text text = ns::decode(std::string_view(out.data(), strnlen(out.data(), size)), ns::Encoding::GB18030);
    // Removes one closing line break. A text that is nothing but "\r\n" stays as it is.
    if (text && text->size() > 2 && text->ends_with("\r\n")) text->resize(text->size() - 2);
    return text;
}

}  // namespace

// Converts what has been written so far, so the row and the record should be closed with AddEOL
// and SetEOR first. Zero bytes at the end of the text are cut off before the conversion, as they
// are not part of the record.
IXCommon::Text IXCommon::GetMobIXStr() const {
    if (!m_pIXCommon) return std::nullopt;
    Text text = GetIXStr(ns::Encoding::UTF8);
    if (!text) return std::nullopt;
    std::string_view body(*text);
    while (!body.empty() && body.back() == '\0') body.remove_suffix(1);
    return ConvertIX(body, [](CIXCommon& set, char* dst, DWORD* size) {
        return set.SaveToMIX(1, 0, dst, size) != 0;
    });
}

IXCommon::Text IXCommon::GetJsonMIXStr(std::string_view ixText) {
    while (!ixText.empty() && ixText.back() == '\0') ixText.remove_suffix(1);
    return ConvertIX(ixText, [](CIXCommon& set, char* dst, DWORD* size) {
        return set.SaveToJSONMIX(1, nullptr, dst, size) != 0;
    });
}

// Resets even when it then answers false, so the previous record is gone after a failed call. The
// copy gets a terminating zero, but the length passed on doesn't count it.
bool IXCommon::ReadInit(const std::string& structName, std::string_view ixText) {
    Reset();
    if (!m_pIXCommon || ixText.empty()) return false;
    // The record set reads in place: it keeps reading this copy until the next reset.
    m_readText.assign(ixText.begin(), ixText.end());
    m_readText.push_back('\0');
    if (!m_pIXCommon->CreateStructToNodeRead(structName.c_str(), m_readText.data(),
                                             static_cast<DWORD>(ixText.size())))
        return false;
    m_pIXCommon->SaveCacheFields(TRUE);
    return true;
}

// Differs from ReadInit in three ways: the text is first encoded as GB18030, an empty structName
// is refused, and the set is already placed on row 1 on success. A text that loads but has no
// reachable row 1 therefore answers false.
bool IXCommon::ReadInitHttp5X(const std::string& structName, std::string_view mobixText) {
    Reset();
    if (!m_pIXCommon || mobixText.empty() || structName.empty()) return false;
    const std::optional<std::string> gbk = ns::encode(mobixText, ns::Encoding::GB18030);
    if (!gbk) return false;
    m_readText.assign(gbk->begin(), gbk->end());
    m_readText.push_back('\0');
    if (!m_pIXCommon->LoadFromMOBIX(0, structName.c_str(), m_readText.data(), static_cast<DWORD>(gbk->size())))
        return false;
    return m_pIXCommon->SeekToRow(1) != 0;
}

// In these getters -1 stands for "no record set". GetJsonStrFromIXCommon relies on it: only a
// return number of 0 makes it read columns and rows.
int64_t IXCommon::GetReturnNo() const { return m_pIXCommon ? m_pIXCommon->GetReturnNo() : -1; }
int64_t IXCommon::GetTotalReturn() const { return m_pIXCommon ? m_pIXCommon->GetTotalReturn() : -1; }
int64_t IXCommon::GetFieldNum() const { return m_pIXCommon ? m_pIXCommon->GetFieldNum() : -1; }
int64_t IXCommon::GetFieldIDAt(uint64_t column) const {
    return m_pIXCommon ? m_pIXCommon->GetFieldIDAt(static_cast<WORD>(column)) : -1;
}

// Gives nullopt for a null key, an empty one and an undecodable one alike; GetJsonStrFromIXCommon
// then makes up a name from the field ID.
IXCommon::Text IXCommon::GetFieldKeyAt(uint64_t column, ns::Encoding encoding) const {
    if (!m_pIXCommon) return std::nullopt;
    const char* key = m_pIXCommon->GetFieldKeyAt(static_cast<WORD>(column));
    return key ? Decode(key, encoding) : std::nullopt;
}

namespace {

// Serves both lookups, which differ when the name can't be decoded: by column the dictionary holds
// an empty "FieldName", by ID it has no such entry. A null info, meaning the field wasn't found,
// gives a null dictionary.
ns::DictRef FieldInfoDict(const IXFIELDINFO* info, ns::Encoding encoding, bool emptyNameWhenUndecodable) {
    if (!info) return nullptr;
    auto dict = ns::Dictionary::make();
    dict->setObject(ns::Value(info->FieldID), "FieldID");
    dict->setObject(ns::Value(info->DataType), "DataType");
    dict->setObject(ns::Value(info->DispFlag), "DispFlag");
    dict->setObject(ns::Value(info->ExpType), "ExpType");
    // The name is a fixed array, so the length is bounded by its size in case it is full and has
    // no terminating zero.
    const std::string_view name(info->FieldName, strnlen(info->FieldName, sizeof(info->FieldName)));
    const std::optional<std::string> decoded = ns::decode(name, encoding);
    if (decoded) dict->setObject(*decoded, "FieldName");
    else if (emptyNameWhenUndecodable) dict->setObject(std::string(), "FieldName");
    dict->setObject(ns::Value(info->Showflag), "Showflag");
    dict->setObject(ns::Value(info->Cacheflag), "Cacheflag");
    dict->setObject(ns::Value(info->StructID), "StructID");
    return dict;
}

}  // namespace

ns::DictRef IXCommon::GetFieldInfoAt(uint64_t column, ns::Encoding encoding) const {
    if (!m_pIXCommon) return nullptr;
    return FieldInfoDict(m_pIXCommon->GetFieldInfoAt(static_cast<WORD>(column)), encoding, true);
}

ns::DictRef IXCommon::GetFieldInfoByID(uint64_t fieldId, ns::Encoding encoding) const {
    if (!m_pIXCommon) return nullptr;
    return FieldInfoDict(m_pIXCommon->FindFieldInfoByID(static_cast<WORD>(fieldId)), encoding, false);
}

// Keeps only the part before the first bar: "Failed|12" becomes "Failed". A text that starts with
// a bar becomes an empty string, not nullopt.
IXCommon::Text IXCommon::GetErrInfo(ns::Encoding encoding) const {
    Text text = SummaryItem(m_pIXCommon, encoding, &CIXCommon::GetErrmsg);
    if (text) {
        const size_t bar = text->find('|');
        if (bar != std::string::npos) text->resize(bar);
    }
    return text;
}

IXCommon::Text IXCommon::GetNextPageID(ns::Encoding encoding) const {
    return SummaryItem(m_pIXCommon, encoding, &CIXCommon::GetNextPageID);
}

IXCommon::Text IXCommon::GetCookies(ns::Encoding encoding) const {
    return SummaryItem(m_pIXCommon, encoding, &CIXCommon::GetCookies);
}

// The const covers the wrapper only. The row position lives in the record set, so a move changes
// what later reads return, also through another wrapper that borrows the same set.
bool IXCommon::MoveToLine(uint64_t row) const {
    return m_pIXCommon && m_pIXCommon->SeekToRow(static_cast<DWORD>(row)) != 0;
}

bool IXCommon::MoveNext() const { return m_pIXCommon && m_pIXCommon->SeekToNextRow() != 0; }

// Common path of the value getters, reading from the set's current row. maxSize must be 1 to
// 65,535 or the answer is nullopt. Only a read by ID looks for a packed value first; reads by key
// and by column go straight to the set.
IXCommon::Text IXCommon::ReadValue(By by, const std::string& key, uint64_t id, bool secure, ns::Encoding encoding,
                                   uint64_t maxSize, bool shared) const {
    if (!m_pIXCommon) return std::nullopt;
    if (maxSize < 1 || maxSize > kMaxSize) return std::nullopt;
    // The _st reads share one buffer (main thread only), zeroed before each read.
    static std::vector<char> sharedBuffer(kMaxSize + 1);
    std::vector<char> own;
    char* buffer;
    if (shared) {
        // Without this, a read that writes nothing would return the value of the read before it.
        std::fill(sharedBuffer.begin(), sharedBuffer.end(), 0);
        buffer = sharedBuffer.data();
    } else {
        own.assign(maxSize, 0);
        buffer = own.data();
    }
    const DWORD size = static_cast<DWORD>(maxSize);
    switch (by) {
    case By::Key:
        m_pIXCommon->GetItemValueFromKey(key.c_str(), buffer, size, secure);
        break;
    case By::Column:
        m_pIXCommon->GetItemValueByIndex(static_cast<int>(id), buffer, size, secure);
        break;
    case By::ID: {
        char idText[32];
        std::snprintf(idText, sizeof idText, "%d", static_cast<int>(id));
        // A value packed into field 50 of the row wins over the field itself.
        if (std::optional<std::string> packed = GetPackedItemValue(m_pIXCommon, idText, maxSize))
            std::memcpy(buffer, packed->data(), packed->size());
        else
            m_pIXCommon->GetItemValueFromID(static_cast<WORD>(id), buffer, size, secure);
        break;
    }
    }
    // The scan stops at maxSize, so a value that fills the whole buffer is still read within
    // bounds.
    return Decode(std::string_view(buffer, strnlen(buffer, maxSize)), encoding);
}

IXCommon::Text IXCommon::GetItemValue(const std::string& key, bool secure, ns::Encoding encoding,
                                      uint64_t maxSize) const {
    return ReadValue(By::Key, key, 0, secure, encoding, maxSize, false);
}
IXCommon::Text IXCommon::GetItemValue2(uint64_t fieldId, bool secure, ns::Encoding encoding, uint64_t maxSize) const {
    return ReadValue(By::ID, "", fieldId, secure, encoding, maxSize, false);
}
IXCommon::Text IXCommon::GetItemValue3(uint64_t column, bool secure, ns::Encoding encoding, uint64_t maxSize) const {
    return ReadValue(By::Column, "", column, secure, encoding, maxSize, false);
}

namespace {
// Undoes the escaping of SetValue: "a\sb" becomes "a|b". It runs on the decoded text, and nullopt
// passes through unchanged.
IXCommon::Text Unescape(IXCommon::Text value) {
    if (value && !value->empty()) value = ReplaceAllString(*value, "\\s", "|");
    return value;
}
}  // namespace

IXCommon::Text IXCommon::GetItemValue_AsGBK(const std::string& key, bool secure, ns::Encoding encoding,
                                            uint64_t maxSize) const {
    return Unescape(GetItemValue(key, secure, encoding, maxSize));
}
IXCommon::Text IXCommon::GetItemValue2_AsGBK(uint64_t fieldId, bool secure, ns::Encoding encoding,
                                             uint64_t maxSize) const {
    return Unescape(GetItemValue2(fieldId, secure, encoding, maxSize));
}
IXCommon::Text IXCommon::GetItemValue3_AsGBK(uint64_t column, bool secure, ns::Encoding encoding,
                                             uint64_t maxSize) const {
    return Unescape(GetItemValue3(column, secure, encoding, maxSize));
}

// The result is a decoded string of its own, so the next _st read, which overwrites the shared
// buffer, doesn't change it.
IXCommon::Text IXCommon::GetItemValue_st(const std::string& key, bool secure, ns::Encoding encoding) const {
    return ReadValue(By::Key, key, 0, secure, encoding, kMaxSize, true);
}
IXCommon::Text IXCommon::GetItemValue2_st(uint64_t fieldId, bool secure, ns::Encoding encoding) const {
    return ReadValue(By::ID, "", fieldId, secure, encoding, kMaxSize, true);
}
IXCommon::Text IXCommon::GetItemValue3_st(uint64_t column, bool secure, ns::Encoding encoding) const {
    Text value = ReadValue(By::Column, "", column, secure, encoding, kMaxSize, true);
    // Of the value getters, only this one turns the literal text "(null)" into an empty string. A
    // value that was not there remains nullopt.
    if (value && *value == "(null)") value = std::string();
    return value;
}

int64_t IXCommon::GetStructID() const {
    if (!m_pIXCommon) return -1;
    // Keeps the low 16 bits of the number at the start of the name: "70000" gives 4464, and a name
    // without leading digits gives 0. So -1 can only mean that there is no record set.
    return static_cast<uint16_t>(std::atoi(m_pIXCommon->GetStructName()));
}

IXCommon::Text IXCommon::GetStructStrID(ns::Encoding encoding) const {
    if (!m_pIXCommon) return std::nullopt;
    return Decode(m_pIXCommon->GetStructName(), encoding);
}

// Lets only bits 8 to 15 through, in both arguments: 0x902 would arrive as 0x900. WriteInit calls
// the record set directly, and so its lower bits do get there.
bool IXCommon::ModifyPkgOpt(uint64_t set, uint64_t clear) {
    return m_pIXCommon &&
           m_pIXCommon->ModifyPkgOpt(static_cast<DWORD>(set & 0xFF00), static_cast<DWORD>(clear & 0xFF00)) != 0;
}

int64_t IXCommon::GetPkgOpt() const { return m_pIXCommon ? m_pIXCommon->GetPkgOpt() : -1; }

// ---- class operations ----------------------------------------------------------------------------

IXCommon::Text IXCommon::GetJsonStr(std::string_view ixText) {
    IXCommon ix;
    ix.ReadInit("0", ixText);
    return GetJsonStrFromIXCommon(&ix, ns::Encoding::UTF8);
}

IXCommon::Text IXCommon::GetJsonStrHttp5XStr(std::string_view mobixText) {
    IXCommon ix;
    ix.ReadInitHttp5X("0", mobixText);
    return GetJsonStrFromIXCommon(&ix, ns::Encoding::UTF8);
}

namespace {

// The length test comes first and keeps the index inside the text. The casts to unsigned char are
// required, because tolower is undefined for negative char values, which UTF-8 bytes can be.
bool EqualsNoCase(std::string_view text, size_t at, std::string_view pattern) {
    if (at + pattern.size() > text.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(pattern[i])))
            return false;
    return true;
}

// Goes through the text once and doesn't look again at what it inserted. `from` must not be empty:
// it would match everywhere without moving i, and the loop would never end.
std::string ReplaceNoCase(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (EqualsNoCase(text, i, from)) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Line breaks in any of the forms the JSON text may carry become "<br>" for the web pages, each
// form replaced everywhere in this order.
void LineBreaksToBr(std::string& text) {
    // Three scans for one byte each: a scan for any of a set tests the set at every byte.
    if (text.find('\\') == std::string::npos && text.find('\r') == std::string::npos &&
        text.find('\n') == std::string::npos)
        return;
    // Longer forms stand before the shorter ones they contain. An escaped "\r\n" pair thus becomes
    // one break; with "\r" handled first it would become two. Likewise the forms with a doubled
    // backslash come before those with one, which would leave a backslash behind.
    static constexpr std::string_view kForms[] = {"\\r\\n", "\r\n", "\\\\r", "\\r", "\r", "\\\\n", "\\n", "\n"};
    // Skips a form whose first byte doesn't occur. That byte is a backslash, CR or LF, which have
    // no upper or lower case, so this exact search misses nothing that ReplaceNoCase could match.
    for (std::string_view form : kForms)
        if (text.find(form.front()) != std::string::npos) text = ReplaceNoCase(text, form, "<br>");
}

// A value as the pages get it: in UTF-8 the bytes themselves when they are valid (decoding them
// would only copy them), empty when not; in other encodings the decoded text.
void WriteValue(JsonTextWriter& out, std::string_view bytes, ns::Encoding encoding) {
    if (encoding == ns::Encoding::UTF8) out.string(ns::str::isValidUtf8(bytes) ? bytes : std::string_view());
    else out.string(bytes.empty() ? std::string() : ns::decode(bytes, encoding).value_or(""));
}

// A column's field information as the pages get it (what GetFieldInfoAt answers), read from the
// record set as it is: a dictionary made per column was a quarter of a short answer's conversion.
void WriteFieldInfo(JsonTextWriter& out, const IXFIELDINFO& info, ns::Encoding encoding) {
    const std::string_view name(info.FieldName, strnlen(info.FieldName, sizeof(info.FieldName)));
    out.openArray();
    out.string("0");
    out.string(ns::Value(info.FieldID).description());
    out.string(ns::decode(name, encoding).value_or(std::string()));
    out.string(ns::Value(info.DataType).description());
    out.string("");
    out.string("0");
    out.string(ns::Value(info.Showflag).description());
    out.string("");
    out.closeArray();
}

}  // namespace

// Builds one outer array: first the summary (return number, error, row count, an empty string, the
// error again), then the column names, then the field information, then one array per row. With a
// return number other than 0 the names and information are empty and no rows follow. Reading the
// rows moves the position of the set behind ix.
IXCommon::Text IXCommon::GetJsonStrFromIXCommon(const IXCommon* ix, ns::Encoding encoding) {
    if (!ix) return std::nullopt;
    const int64_t n = ix->GetFieldNum();
    const int64_t total = ix->GetTotalReturn();
    const int64_t r = ix->GetReturnNo();
    const std::string err = ix->GetErrInfo(encoding).value_or("");

    JsonTextWriter out;
    int64_t collected = 0;
    // Collected apart from the output because the summary comes first in the text, yet its row
    // count is known only after all rows have been read.
    JsonTextWriter names, infos, data;
    if (r == 0) {
        for (int64_t i = 0; i < n; ++i) {
            Text key = ix->GetFieldKeyAt(static_cast<uint64_t>(i), encoding);
            // A column without a usable key is named after its ID, such as "F120" for ID 120.
            if (!key) {
                ns::DictRef info = ix->GetFieldInfoAt(static_cast<uint64_t>(i), encoding);
                const std::string id = info ? info->objectForKey("FieldID").description() : "(null)";
                key = "F" + id;
            }
            names.string(*key);
        }
        CIXCommon* set = ix->recordSet();
        for (int64_t i = 0; set && i < n; ++i)
            if (const IXFIELDINFO* info = set->GetFieldInfoAt(static_cast<WORD>(i))) WriteFieldInfo(infos, *info, encoding);
        // The summary's total is the server's word: rows end at the last one present. Values are
        // read as GetItemValue3 reads them (at most 4,095 bytes), through one buffer for all.
        std::vector<char> value(4096);
        bool more = ix->MoveToFirst();
        // Both limits count: with a total of 5 but only 3 rows present, the loop ends after the
        // third, and the summary says 3.
        for (int64_t row = 0; row < total && more; ++row) {
            data.openArray();
            for (int64_t i = 0; i < n; ++i) {
                // The buffer is reused for every column. Clearing the first byte makes a read that
                // writes nothing come out empty, not as the value of the previous column.
                value[0] = 0;
                set->GetItemValueByIndex(static_cast<int>(i), value.data(), static_cast<DWORD>(value.size()), FALSE);
                const std::string_view bytes(value.data(), strnlen(value.data(), value.size()));
                WriteValue(data, bytes, encoding);
            }
            data.closeArray();
            ++collected;
            more = ix->MoveNext();
        }
    }
    out.openArray();
    out.openArray();
    out.string(std::to_string(static_cast<int>(r)));
    out.string(err);
    out.string(std::to_string(collected));
    out.string("");
    out.string(err);
    out.closeArray();
    out.openArray();
    out.raw(names.text());
    out.closeArray();
    out.openArray();
    out.raw(infos.text());
    out.closeArray();
    // Goes directly into the outer array, so the rows stand next to the names and the information,
    // not inside an array of their own.
    out.raw(data.text());
    out.closeArray();
    std::string text = out.take();
    // Done once on the finished text, which covers the error, the names and the values together.
    LineBreaksToBr(text);
    return text;
}

// Writes the members of a JSON object as the items of a single row. A text that isn't a JSON
// object adds no items, but the row and the record are still closed. The record has to fit the
// 8,192-byte buffer.
IXCommon::Text IXCommon::GetIXFromJsonStr(const std::string& structName, std::string_view jsonText) {
    IXCommon ix;
    ix.WriteInit(structName, 8192);
    const std::optional<ns::Value> parsed = ns::JSON::parse(jsonText);
    if (ns::DictRef object = parsed ? parsed->dictionary() : nullptr) {
        for (const auto& [name, value] : *object) {
            std::string text;
            if (value.isNumber()) {
                const ns::Number* number = value.number();
                // A boolean counts as a number here, so its kind is tested first: true goes out as
                // "1" and false as "0", not as words.
                text = number->kind() == ns::Number::Kind::Bool ? (value.boolValue() ? "1" : "0") : value.description();
            } else if (value.isString()) {
                text = *value.stringPtr();
            } else if (value.isArray() || value.isDictionary()) {
                text = ns::JSON::write(value, ns::JSON::Style::Pretty).value_or("");
                // Nested values travel as JSON on one line. "\r\n" is removed before "\n", as the
                // other order would leave the "\r" behind; the indentation of the pretty style
                // stays.
                text = ReplaceAllString(ReplaceAllString(text, "\r\n", ""), "\n", "");
            }
            // A JSON null matches none of the branches and is set as an empty item, so its name is
            // still passed to the record set.
            ix.SetItemValue(name.stringValue(), text, false);
        }
    }
    ix.AddEOL();
    ix.SetEOR();
    return ix.GetIXStr(ns::Encoding::UTF8);
}

// The packed version is printed as a signed number, so one with its top bit set comes out
// negative.
std::string IXCommon::UpdateVersionFormat(const std::string& version) {
    return std::to_string(static_cast<int>(clibParseVersionDword(version.c_str())));
}

// Goes the other way: the number in the text is cast to DWORD, which gives a negative one its
// original bits back.
std::string IXCommon::UpdateVersionDwordStringFormat(const std::string& number) {
    char text[256] = {};
    clibFormatVersionDword(static_cast<DWORD>(ns::Value(number).intValue()), text, sizeof text);
    return text;
}
