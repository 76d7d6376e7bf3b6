// The IX field dictionary: field-info records of every known field, the structures (which fields,
// in which order, a dictionary-described record set carries) and an optional mapper that
// re-arranges received columns.
//
// A protocol client owns one dictionary per connection, fills it from the binary dictionary its
// server sends (ImportFromBuf) and lends it to the record sets it creates; they only read it.
// Every failure is a FALSE result; an import that fails leaves the dictionary partly filled and
// the owner imports again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "clib/clibTypes.h"

#pragma pack(push, 1)
// One field, 35 bytes in this layout on the wire and in the dictionary.
struct IXFIELDINFO {
    WORD FieldID;
    BYTE DataType;     // 10 when a field-tag line omits it
    BYTE DispFlag;     // 2 when omitted
    WORD ExpType;
    char FieldName[21];  // at most 20 characters, NUL-terminated
    BYTE Showflag;
    BYTE Cacheflag;    // nonzero: kept in and restored from the field cache
    WORD StructID;     // owning structure, 0 for fields common to all
    BYTE Reserved[4];  // carried unchanged
};
// A column's reference to its field.
struct IXFIELDREF {
    WORD wStructID;  // 0 for common fields
    WORD wFieldID;
    WORD wReserved;
};
#pragma pack(pop)
static_assert(sizeof(IXFIELDINFO) == 35, "field-info records are 35 bytes");
static_assert(sizeof(IXFIELDREF) == 6, "field references are 6 bytes");

class CIXDict {
public:
    static constexpr int kMaxFields = 128;

    CIXDict(WORD number1 = 0, WORD number2 = 0);
    ~CIXDict();
    CIXDict(const CIXDict&) = delete;
    CIXDict& operator=(const CIXDict&) = delete;

    // Frees structures and field infos; with bAll also the mapper.
    void Clear(BOOL bAll);

    // Replaces the contents from a binary dictionary (little-endian, unaligned). Flag bit 0: the
    // buffer has no format word (format 0) and a field info may replace one with the same
    // (StructID, FieldID). used receives the bytes consumed.
    BOOL ImportFromBuf(const void* buffer, DWORD length, DWORD flags, DWORD* used);
    BOOL ImportFromBuf(const void* buffer, DWORD length, DWORD flags);
    BOOL ImportMapperAndGetUsed(const void* buffer, DWORD length, DWORD format, DWORD* used);

    // Adds field infos. A duplicate (StructID, FieldID), in the table or earlier in the batch,
    // replaces the entry with flags bit 0 and fails otherwise. Up to 100 records are added one
    // after the other (those before a failure stay); a larger batch is all or nothing.
    BOOL RegisterFieldInfos(const IXFIELDINFO* records, int n, DWORD flags);

    // The columns of a structure: references and physical positions (i for the structure table).
    // With bMap the mapper is tried first.
    BOOL GetStructInfoWithMap(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions, int* count,
                              BOOL bMap) const;
    BOOL MapMappedStructInfo(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions, int* count) const;
    // Re-orders columns read from a field-tag line by the mapper's remap record of the structure;
    // infos may be NULL. Without a record the columns stay as they are.
    BOOL RemapMappedStructInfo(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions,
                               IXFIELDINFO* infos, int* count) const;

    // Lookups by (structure, field); NULL when absent.
    const IXFIELDINFO* FindFieldInfo(WORD structId, WORD fieldId) const;
    const IXFIELDINFO* FindMapperFieldInfo(WORD structId, WORD fieldId) const;

    const std::vector<IXFIELDINFO>& FieldInfos() const { return m_aFieldInfos; }
    const std::vector<IXFIELDINFO>& MapperFieldInfos() const { return m_aMapFieldInfos; }
    BOOL HasMapper() const { return m_bHasMapper; }
    BOOL HasStructures() const { return m_wFormat < 1 || m_wFormat > 3; }

    WORD GetFormat() const { return m_wFormat; }
    WORD GetNumber1() const { return m_wNumber1; }
    WORD GetNumber2() const { return m_wNumber2; }
    DWORD GetNumber3() const { return m_dwNumber3; }
    const BYTE* GetBlock() const { return m_block; }

    void SetCodePages(DWORD first, DWORD second) {
        m_dwCodePage1 = first;
        m_dwCodePage2 = second;
    }
    DWORD GetCodePage1() const { return m_dwCodePage1; }
    DWORD GetCodePage2() const { return m_dwCodePage2; }
    // True when values pass the GBK/BIG5 recoding step (which copies them in this system).
    BOOL RecodesValues() const;

private:
    struct Structure {
        WORD id;
        std::vector<IXFIELDREF> refs;
        std::vector<WORD> positions;  // mapper structures only
    };
    struct RemapRecord {
        WORD structId;
        DWORD firstId, idCount, firstInfo, infoCount;
        BYTE keepOrder;
    };

    static DWORD Key(WORD s, WORD f) { return (static_cast<DWORD>(s) << 16) | f; }
    void ClearMapper();
    const Structure* FindStructure(const std::vector<Structure>& list, WORD id) const;

    std::vector<IXFIELDINFO> m_aFieldInfos;
    std::unordered_map<DWORD, size_t> m_fieldIndex;
    std::vector<Structure> m_aStructs;

    WORD m_wFormat = 4;
    WORD m_wNumber1;
    WORD m_wNumber2;
    DWORD m_dwNumber3 = 0;
    BYTE m_block[32] = {};

    DWORD m_dwCodePage1 = 936;
    DWORD m_dwCodePage2 = 936;

    BOOL m_bHasMapper = FALSE;
    std::vector<IXFIELDINFO> m_aMapFieldInfos;  // T1
    std::vector<Structure> m_aMapStructs;       // T2 with their T3 positions
    std::vector<RemapRecord> m_aRemaps;         // T4
    std::vector<WORD> m_aRemapIds;              // T5
    std::vector<IXFIELDINFO> m_aRemapInfos;     // T6
};
