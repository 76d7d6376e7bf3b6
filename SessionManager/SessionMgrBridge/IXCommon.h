// IXCommon: the screens' object over one IX record set (CIXCommon). A screen fills one to build the
// parameters of a named server function and reads another made from the answer text. On top of the
// record set it converts between UTF-8 strings and the set's byte texts, owns the write buffer,
// addresses fields by key, by field ID (packed extension first) or by column, escapes "|" in GBK
// values, and converts record sets to and from JSON.
//
// Texts in and out are UTF-8 unless an encoding is named; an absent result (nil) is nullopt.
// GetIXStr returns the text together with its terminating zero byte, as the core's calls expect.
// Main thread only; the _st reads share one 65,536-byte buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Encoding.h"

class CIXCommon;
class IIXFieldCache;
class SessionMgrBridge;

class IXCommon {
public:
    using Text = std::optional<std::string>;

    // A new record set (no dictionary, the given field cache, flags 0).
    explicit IXCommon(IIXFieldCache* cache = nullptr);
    // A new record set over the field cache of the session of the type (initWithCache:SessionType:)
    // or of the named multi-account session (initWithCache:SessionName:); without a cache, a plain one.
    static std::unique_ptr<IXCommon> initWithCache(SessionMgrBridge& bridge, int sessionType);
    static std::unique_ptr<IXCommon> initWithCache(SessionMgrBridge& bridge, const std::string& sessionName);
    // Wraps a record set without taking it over: never reset or deleted by this object.
    explicit IXCommon(CIXCommon* borrowed);
    ~IXCommon();
    IXCommon(const IXCommon&) = delete;
    IXCommon& operator=(const IXCommon&) = delete;

    void Reset();

    // ---- writing ---------------------------------------------------------------------------------
    // Sizes of 0 or above 65,535 give false (after the reset).
    bool WriteInit(const std::string& structName, uint64_t maxBufSize);
    bool SetItemValue(const std::string& key, const Text& value, bool secure);
    bool SetItemValue2(uint64_t fieldId, const Text& value, bool secure);
    // "|" in the GBK form of the value becomes "\s"; a value GBK cannot hold is stored unescaped.
    bool SetItemValue_AsGBK(const std::string& key, const Text& value, bool secure);
    bool SetItemValue2_AsGBK(uint64_t fieldId, const Text& value, bool secure);
    bool AddEOL();
    bool SetEOR();
    Text GetIXStr(ns::Encoding encoding) const;
    Text GetMobIXStr() const;

    // ---- reading ---------------------------------------------------------------------------------
    bool ReadInit(const std::string& structName, std::string_view ixText);
    bool ReadInitHttp5X(const std::string& structName, std::string_view mobixText);
    int64_t GetReturnNo() const;
    int64_t GetTotalReturn() const;
    int64_t GetFieldNum() const;
    int64_t GetFieldIDAt(uint64_t column) const;
    Text GetFieldKeyAt(uint64_t column, ns::Encoding encoding) const;
    ns::DictRef GetFieldInfoAt(uint64_t column, ns::Encoding encoding) const;
    ns::DictRef GetFieldInfoByID(uint64_t fieldId, ns::Encoding encoding) const;
    // The summary line's message up to its first "|".
    Text GetErrInfo(ns::Encoding encoding) const;
    Text GetNextPageID(ns::Encoding encoding) const;
    Text GetCookies(ns::Encoding encoding) const;
    bool MoveToLine(uint64_t row) const;
    bool MoveToFirst() const { return MoveToLine(1); }
    bool MoveNext() const;

    // Values of the current row; a maximum size outside 1..65,535 gives nullopt, a value is cut to
    // maxSize - 1 bytes, an empty value is nullopt.
    Text GetItemValue(const std::string& key, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue2(uint64_t fieldId, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue3(uint64_t column, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue_AsGBK(const std::string& key, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue2_AsGBK(uint64_t fieldId, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue3_AsGBK(uint64_t column, bool secure, ns::Encoding encoding, uint64_t maxSize) const;
    Text GetItemValue_st(const std::string& key, bool secure, ns::Encoding encoding) const;
    Text GetItemValue2_st(uint64_t fieldId, bool secure, ns::Encoding encoding) const;
    // A value that reads "(null)" gives "".
    Text GetItemValue3_st(uint64_t column, bool secure, ns::Encoding encoding) const;

    int64_t GetStructID() const;
    Text GetStructStrID(ns::Encoding encoding) const;
    bool ModifyPkgOpt(uint64_t set, uint64_t clear);
    int64_t GetPkgOpt() const;
    CIXCommon* recordSet() const { return m_pIXCommon; }

    // ---- class operations ------------------------------------------------------------------------
    static Text GetJsonMIXStr(std::string_view ixText);
    static Text GetJsonStr(std::string_view ixText);
    static Text GetJsonStrHttp5XStr(std::string_view mobixText);
    // The record set as [head, names, field infos, row...]; nullptr gives nullopt. Rows are read
    // until the summary's total or the last row, whichever comes first.
    static Text GetJsonStrFromIXCommon(const IXCommon* ix, ns::Encoding encoding);
    static Text GetIXFromJsonStr(const std::string& structName, std::string_view jsonText);
    static std::string UpdateVersionFormat(const std::string& version);
    static std::string UpdateVersionDwordStringFormat(const std::string& number);

private:
    enum class By { Key, ID, Column };
    Text ReadValue(By by, const std::string& key, uint64_t id, bool secure, ns::Encoding encoding, uint64_t maxSize,
                   bool shared) const;
    bool SetValue(By by, const std::string& key, uint64_t id, const Text& value, bool secure, bool asGBK);

    CIXCommon* m_pIXCommon = nullptr;
    std::unique_ptr<char[]> m_pBuf;
    uint64_t m_BufSize = 0;
    bool m_brefflag = false;
    std::vector<char> m_readText;  // the answer text the record set reads in place
};
