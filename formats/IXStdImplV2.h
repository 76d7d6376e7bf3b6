// CIXCommon: one IX record set, the "|"-separated, line-oriented text in which named server
// functions carry their parameters and answers.
//
// The text: an optional header line "IX,SPEC=<n>,STRUCT=<name>", a summary line (answers), a
// field-tag line, the data rows, and an optional binary attachment trailer. Every value, tag and
// summary item passes the value coding of ixfunc.h and is followed by "|"; line ends follow the
// SPEC word. The same object composes requests and answers (write mode), reads them (read mode),
// reads record sets nested in a value, and converts to and from MIX, MOBIX and JSONMIX.
//
// Failures are results (FALSE, 0, -1 or NULL) and leave the object usable; GetLastErrorCode()
// tells 600 field or key not found, 601 column or position not found, 603 bad argument, 604 the
// mode or kind forbids the call. A fatal code (growth failed, coding failed, value too long,
// attachment overflow) blocks every writer until InitBuffer or a new creation; SetReturn3 turns it
// into an error answer. A record set belongs to one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "clib/clibTypes.h"
#include "formats/IXDict.h"
#include "formats/IXFieldCache.h"

// SPEC word: bits 0-3 data version (1 dictionary-described, 2 self-described), bits 4-7 kind.
enum : DWORD {
    IXKIND_REQUEST = 1,
    IXKIND_ANSWER = 2,
    IXKIND_NESTED = 3,

    IXPKGOPT_FIELDKEYS = 0x200,
    IXPKGOPT_FIELDINFOS = 0x400,
    IXPKGOPT_DYNAMIC = 0x800,
    IXPKGOPT_LF = 0x1000,
    IXPKGOPT_CR = 0x2000,
    IXPKGOPT_UTF8 = 0x4000,

    // Structure mode word.
    IXSTRUCTOPT_READ = 1,
    IXSTRUCTOPT_WRITE = 2,
    IXSTRUCTOPT_GROWABLE = 0x10,
    IXSTRUCTOPT_HEXESCAPE = 0x20,

    // Last-error codes.
    IXERR_NOTFOUND = 600,
    IXERR_NOCOLUMN = 601,
    IXERR_CODING = 602,
    IXERR_BADARG = 603,
    IXERR_FORBIDDEN = 604,
};

class CIXCommon {
public:
    static constexpr int kMaxFields = 128;
    static constexpr DWORD kKeyPoolSize = 2048;
    static constexpr DWORD kMaxOwnedBuffer = 1048576;
    static constexpr DWORD kGrowStep = 66560;

    CIXCommon(CIXDict* dict = nullptr, IIXFieldCache* cache = nullptr, DWORD flag = 0);
    ~CIXCommon();
    CIXCommon(const CIXCommon&) = delete;
    CIXCommon& operator=(const CIXCommon&) = delete;

    // ---- lifecycle and settings ----------------------------------------------------------------------
    void Reset();
    // Frees the set's buffer (an owned one, or the copy a nested read made) and empties its name.
    static void FreeBuffer(CIXCommon* set);
    void SetDict(CIXDict* dict) { m_pDict = dict; }
    CIXDict* GetDict() const { return m_pDict; }
    void SetCache(IIXFieldCache* cache) { m_pCache = cache; }
    IIXFieldCache* GetCache() const { return m_pCache; }
    // The cache buffer of {u16 ID, u16 length, bytes} records, borrowed.
    void SetCacheBuffer(BYTE* buffer, DWORD capacity, DWORD used);
    DWORD GetCacheBufferUsed() const { return m_dwCacheUsed; }

    BOOL SetStructOpt(DWORD set, DWORD clear);
    BOOL ModifyPkgOpt(DWORD set, DWORD clear);
    DWORD GetStructOpt() const { return m_dwStructOpt; }
    DWORD GetSpec() const { return m_dwSpec; }
    DWORD GetPkgOpt() const { return m_dwSpec & 0xFF00; }
    const char* GetStructName() const { return m_szStructName; }

    char* GetBuffer() const { return m_pBuffer; }
    DWORD GetDataLen() const { return m_dwDataLen; }
    DWORD GetBufferLen() const { return m_dwDataLen + 1; }
    DWORD GetBufferCapacity() const { return m_dwBufLen; }
    DWORD GetFatalFlag() const { return m_dwFatal; }
    DWORD GetLastErrorCode() const { return m_dwLastError; }
    DWORD CalcBufferSize(DWORD n) const { return m_dwDataLen + n + 3; }
    BOOL EnsureBuffer(DWORD need);

    // ---- creation ------------------------------------------------------------------------------------
    BOOL CreateStructAs(const char* name, char* buffer, DWORD dataLen, DWORD capacity, DWORD mode, DWORD spec);
    BOOL CreateStructToNodeWrite(const char* name, char* buffer, DWORD capacity);
    BOOL CreateStructToNodeWrite(int structId, char* buffer, DWORD capacity);
    BOOL CreateStructToNodeRead(const char* name, char* buffer, DWORD length);
    BOOL CreateStructToNodeRead(int structId, char* buffer, DWORD length);
    BOOL CreateStructToHostRead(const char* name, char* buffer, DWORD length);
    BOOL CreateStructToHostWrite(const char* name, char* buffer, DWORD capacity, DWORD spec, BOOL bPlain);
    BOOL CreateStructToRSRead(int structId, char* buffer, DWORD length, BOOL bInherit, CIXCommon* parent);

    // ---- columns -------------------------------------------------------------------------------------
    int GetFieldNum();
    WORD GetFieldIDAt(int i);
    const char* GetFieldKeyAt(int i);
    const IXFIELDINFO* GetFieldInfoAt(int i);
    const IXFIELDINFO* FindFieldInfoByID(WORD id);
    BOOL AddFieldDynamic(WORD id, const IXFIELDINFO* info, const char* key, WORD refWord);
    BOOL AddField(const char* key);

    // ---- field cache and cookies ---------------------------------------------------------------------
    BOOL SaveCacheFields() { return FALSE; }
    BOOL SaveCacheFields(BOOL bIgnoreDup);
    BOOL SaveCookiesFields(BOOL bIgnoreDup);
    BOOL SetCacheAndCookiesItems();

    // ---- nested record sets (fields 1240 structure ID, 1241 field IDs, 1242 text) -------------------
    BOOL GetItemIXCommonValue(WORD column, int structId, BOOL bInherit, CIXCommon* child);
    BOOL GetItemIXCommonValueFromID(WORD fieldId, int structId, BOOL bInherit, CIXCommon* child);

    // ---- value coding --------------------------------------------------------------------------------
    // errKind: 2 encryption, 3 base64, 4 escaping (needed = room the escape step asked for),
    // 6 a value of 65536 bytes or more.
    BOOL IXTryEncode(const BYTE* src, DWORD len, BOOL bEncrypt, BOOL bBase64, BOOL bRecode, char* dst,
                     DWORD capacity, DWORD* written, DWORD* needed, DWORD* errKind);
    // A longer result is cut at capacity.
    BOOL IXDecode(const char* src, DWORD len, BOOL bDecrypt, BOOL bBase64, BOOL bRecode, BYTE* dst,
                  DWORD capacity, DWORD* outLen);

    // ---- writer --------------------------------------------------------------------------------------
    BOOL InitBuffer();
    BOOL AddEOL();
    BOOL AddEOLTag();
    BOOL SetItemValue(WORD fieldId, const char* text, BOOL bSecure = FALSE);
    BOOL SetItemValue(const char* key, const char* text, BOOL bSecure = FALSE);
    BOOL SetItemLongValue(WORD fieldId, long n);
    BOOL SetItemLongValue(const char* key, long n);
    BOOL SetItemFlagValue(WORD fieldId, DWORD n);
    BOOL SetItemBinaryValue(WORD fieldId, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64);
    BOOL SetItemRawBinaryValueByID(WORD fieldId, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64,
                                   BOOL bRecode);
    BOOL SetItemRawBinaryValueByKey(const char* key, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64,
                                    BOOL bRecode);
    BOOL SetItemRawBinaryValueByExtIndex(int column, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64,
                                         BOOL bRecode);
    BOOL AddItemValue(const char* text, BOOL bSecure = FALSE);
    BOOL AddItemRawBinaryValue(const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64, BOOL bRecode);
    BOOL SetEOR();
    BOOL SetAttachAndEOR(const void* bytes, DWORD len);
    BOOL AddAttach(const void* bytes, DWORD len);
    BOOL SetReturn(int ret, const char* errText, int total);
    BOOL SetReturn3(int ret, const char* errText, int total, const void* cookies, DWORD cookiesLen,
                    const char* nextPage);

    // ---- reader --------------------------------------------------------------------------------------
    BOOL HardSeekTo(DWORD n);
    BOOL SeekToRow(DWORD n);
    BOOL SeekToNextRow() { return HardSeekToNext(); }
    BOOL HardSeekToNext();
    BOOL HasMoreData() const;
    int GetRowNum() const;
    const char* GetContentPtr() const;
    DWORD GetContentLen() const;
    DWORD GetRowOffset() const { return m_dwRow; }
    // The attachment of a received text (NULL and 0 without one).
    const BYTE* GetAttach(DWORD* len) const;

    char* GetItemValueByIndex(int column, char* buffer, DWORD size, BOOL bSecure = FALSE, DWORD row = 0xFFFFFFFF);
    char* GetItemValueFromID(WORD fieldId, char* buffer, DWORD size, BOOL bSecure = FALSE, DWORD row = 0xFFFFFFFF);
    char* GetItemValueFromKey(const char* key, char* buffer, DWORD size, BOOL bSecure = FALSE,
                              DWORD row = 0xFFFFFFFF);
    long GetItemLongValueFromKey(const char* key, DWORD row = 0xFFFFFFFF);
    BOOL GetItemRawBinaryValueByExtIndex(int column, DWORD maximum, void* buffer, DWORD* len, BOOL bDecrypt,
                                         BOOL bBase64, DWORD row, BOOL bRecode);
    char* GetItemRawBinaryValueByPhyIndex(int position, char* buffer, DWORD size, BOOL bSecure, DWORD line,
                                          BOOL bRecode);
    BOOL FindFieldByPhyIndex(int position, DWORD* start, DWORD* end, DWORD line);
    // The value of `column` when it is the one after the last value read in the current row, plain,
    // and within 16 bytes that hold its end bar and no escape: copied, with its terminator, into a
    // buffer of at least 17 bytes. NULL, nothing written, when any of that does not hold.
    char* NextPlainValueInRow(int column, char* buffer, DWORD size);

    int GetReturnNo();
    char* GetErrmsg(char* buffer, DWORD size);
    int GetTotalReturn();
    char* GetCookies(char* buffer, DWORD size);
    char* GetNextPageID(char* buffer, DWORD size);

    // ---- conversions ---------------------------------------------------------------------------------
    BOOL SaveToMIX(BOOL bForm, DWORD reserved, char* dst, DWORD* size);
    BOOL SaveToJSONMIX(BOOL bRequest, const char* name, char* dst, DWORD* size);
    BOOL LoadFromMOBIX(BOOL bRequest, const char* name, const char* text, DWORD length);
    BOOL LoadFromJSONMIX(BOOL bRequest, const char* name, const char* text, DWORD length);
    BOOL MergeTo(char* dst, DWORD capacity, DWORD* length);

    // The text a fatal code puts into an error answer.
    static const char* FatalText(DWORD code);

private:
    friend struct IXJsonMix;

    // SPEC and mode helpers.
    DWORD Version() const { return m_dwSpec & 0xF; }
    bool HasVersionBits() const { return (m_dwSpec & 0x0E) != 0; }
    DWORD Kind() const { return (m_dwSpec >> 4) & 0xF; }
    bool HasSummary() const { return ((m_dwSpec >> 5) & 7) == 1; }
    bool IsWrite() const { return (m_dwStructOpt & 0xF) == IXSTRUCTOPT_WRITE; }
    bool IsReadable() const { return (m_dwStructOpt & 0x0E) == 0; }
    const char* LineEnd() const;
    DWORD LineEndLen() const;

    BOOL Fail(DWORD lastError);
    BOOL SetFatal(DWORD code);
    // The cursor onto the first row; with no rows it stands at the content end, so that
    // HasMoreData() is FALSE at once.
    void ToFirstRow();
    // A set a conversion built in write mode is complete and read from its first row.
    void BecomeLoaded();
    // A text value as it is written: recoded to UTF-8 where the set asks for it (a secure value goes
    // as it is; `utf8` keeps the recoded copy), with its length. Null when it cannot be recoded or,
    // with fatal 6, when it is too long.
    const char* ValueText(const char* text, BOOL bSecure, std::string& utf8, DWORD* len);
    // A write call goes on only on a write set without a fatal error (inline: every value asks).
    bool WriteGuard() {
        if (m_dwFatal) return false;
        if (!IsWrite()) return WriteForbidden();
        return true;
    }
    bool WriteForbidden();

    void ClearColumns();
    int FindColumnByID(WORD id) const;
    int FindColumnByKey(const char* key) const;
    const char* KeyOf(int col) const;
    BOOL AppendKey(int col, const char* key);
    // A column that joins a dynamic set's first row, of the field (a text field shown); -1 when the
    // row cannot be written.
    int NewFirstRowColumn(WORD fieldId);
    BOOL InitReverseIdxs();
    BOOL InitFieldInfosFromDict();

    // Buffer editing; each sets fatal 1 when the buffer cannot grow.
    BOOL Append(const void* bytes, DWORD n);
    BOOL InsertToBuffer(DWORD offset, const void* bytes, DWORD n);
    BOOL ReplaceToBuffer(DWORD start, DWORD end, const void* bytes, DWORD n);
    BOOL InitLineStruct();
    BOOL AddVerTag();
    BOOL AddFieldTag(DWORD offset);
    // The header and field-tag lines, appended to line.
    BOOL BuildVerTagLine(std::string& line);
    BOOL BuildFieldTagLine(std::string& line);
    BOOL BuildSummaryLine(std::string& line, int ret, const char* errText, int total, const void* cookies,
                          DWORD cookiesLen, const char* nextPage);
    // A plain answer value escaped straight behind the data in one pass that also finds its end;
    // false (nothing written) when it does not fit the room there, for the general path to do.
    bool TryAppendPlainValue(const char* text);

    // Text layout.
    BOOL ParseHeader();
    BOOL ParseFieldTags();
    DWORD ContentEnd() const;
    // Offset of the next line end at or after from (before limit); limit when none.
    DWORD FindLineEnd(DWORD from, DWORD limit) const;
    // Offset just after n line ends from the start, or DWORD(-1).
    DWORD OffsetAfterLines(DWORD n, DWORD limit) const;
    DWORD HeaderLineCount() const { return (HasVersionBits() ? 2 : 0) + (HasSummary() ? 1 : 0); }
    DWORD SummaryOffset() const;
    char* ReadSummaryItem(int item, char* buffer, DWORD size, BOOL bRecode);
    int AttachTrailerLen() const;

    CIXDict* m_pDict;
    IIXFieldCache* m_pCache;
    BYTE* m_pCacheBuf = nullptr;
    DWORD m_dwCacheCap = 0;
    DWORD m_dwCacheUsed = 0;

    DWORD m_dwStructOpt = 0;
    DWORD m_dwSpec = 0;
    char m_szStructName[32] = "0";

    char* m_pBuffer = nullptr;
    DWORD m_dwDataLen = 0;
    DWORD m_dwBufLen = 0;

    BOOL m_bComplete = FALSE;
    BOOL m_bReady = FALSE;
    BOOL m_bRowStarted = FALSE;

    WORD m_wFieldNum = 0;
    IXFIELDREF m_refs[kMaxFields] = {};
    WORD m_keyOffsets[kMaxFields] = {};  // into the key pool; kNoKey for none
    char m_keyPool[kKeyPoolSize] = {};
    DWORD m_dwKeyPoolUsed = 0;
    WORD m_phys[kMaxFields] = {};
    WORD m_rev[kMaxFields] = {};
    std::vector<IXFIELDINFO> m_aFieldInfos;

    DWORD m_dwRow = 0;
    DWORD m_dwFatal = 0;
    DWORD m_dwLastError = 0;
    BOOL m_bOwned = FALSE;
    BOOL m_bNestedCopy = FALSE;  // the buffer is a copy made by a nested read; FreeBuffer releases it

    // Where the last value of a read-mode row was found, so that reading a row column by column
    // does not count the bars from the line start each time.
    struct FindMemo {
        bool valid = false;
        DWORD line = 0, lineEnd = 0, pos = 0, start = 0, end = 0;
    } m_memo;
};
