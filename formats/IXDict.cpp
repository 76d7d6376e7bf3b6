/*
 * Decodes a binary field dictionary into lookup tables and answers column-layout queries from
 * them. An import resets the object, then reads one forward pass through a bounds-checked cursor:
 * field infos, structures when the format carries them, three numbers, the mapper and a fixed
 * block. Field infos live in a vector with a hash index of positions beside it, so the two must
 * change together. Layout queries take a structure's columns from the mapper or the structure
 * table; remapping then reorders columns the caller already holds. The import must come first,
 * because queries only read what it stored.
 */
#include "formats/IXDict.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the binary dictionary is read in place as little-endian records");

namespace {

// Bounds-checked little-endian reads over the import buffer.
class Reader {
public:
    Reader(const void* data, size_t len) : p_(static_cast<const BYTE*>(data)), len_(len) {}
    size_t Used() const { return pos_; }
    size_t Left() const { return len_ - pos_; }
    // Comparing against the remainder, not adding n to pos_, means a huge n cannot wrap around and
    // pass.
    bool Has(size_t n) const { return n <= Left(); }
    bool U16(WORD& v) { return Copy(&v, 2); }
    bool U32(DWORD& v) { return Copy(&v, 4); }
    bool Copy(void* out, size_t n) {
        if (!Has(n)) return false;
        // An empty vector may hand over a null pointer with n == 0, which memcpy must not be
        // given.
        if (n) std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    const BYTE* Here() const { return p_ + pos_; }
    // Unlike Copy this does not check, so the caller must pass no more than Left().
    void Skip(size_t n) { pos_ += n; }

private:
    const BYTE* p_;
    size_t len_;
    size_t pos_ = 0;
};

bool ReadInfos(Reader& r, size_t n, std::vector<IXFIELDINFO>& out) {
    // The size is tested before the resize, so a corrupt count fails here without allocating
    // memory for it.
    if (!r.Has(n * sizeof(IXFIELDINFO))) return false;
    out.resize(n);
    return r.Copy(out.data(), n * sizeof(IXFIELDINFO));
}

// Names leave the dictionary as they came: the GBK/BIG5 step is a copy here. Terminating the
// 21-byte field keeps a malformed record from running into its neighbour.
void RecodeNames(IXFIELDINFO* infos, size_t n) {
    for (size_t i = 0; i < n; ++i) infos[i].FieldName[sizeof(infos[i].FieldName) - 1] = '\0';
}

}  // namespace

CIXDict::CIXDict(WORD number1, WORD number2) : m_wNumber1(number1), m_wNumber2(number2) {}

CIXDict::~CIXDict() = default;

void CIXDict::ClearMapper() {
    m_bHasMapper = FALSE;
    m_aMapFieldInfos.clear();
    m_aMapStructs.clear();
    m_aRemaps.clear();
    m_aRemapIds.clear();
    m_aRemapInfos.clear();
}

// The index stores positions in m_aFieldInfos, so both are emptied together. Format, numbers and
// block keep their values; ImportFromBuf resets those itself.
void CIXDict::Clear(BOOL bAll) {
    m_aStructs.clear();
    m_aFieldInfos.clear();
    m_fieldIndex.clear();
    if (bAll) ClearMapper();
}

BOOL CIXDict::RecodesValues() const {
    // Only the two mixed pairs count. Equal code pages, including the default 936/936, give FALSE.
    return (m_dwCodePage1 == 936 && m_dwCodePage2 == 950) || (m_dwCodePage1 == 950 && m_dwCodePage2 == 936);
}

BOOL CIXDict::ImportFromBuf(const void* buffer, DWORD length, DWORD flags) {
    DWORD used = 0;
    return ImportFromBuf(buffer, length, flags, &used);
}

BOOL CIXDict::ImportFromBuf(const void* buffer, DWORD length, DWORD flags, DWORD* used) {
    // The reset comes before the buffer is looked at, so even a null or empty buffer leaves an
    // empty dictionary behind. The code pages are kept.
    m_wFormat = 4;
    m_wNumber1 = m_wNumber2 = 0;
    m_dwNumber3 = 0;
    Clear(TRUE);
    std::memset(m_block, 0, sizeof(m_block));
    if (used) *used = 0;
    if (!buffer || length == 0) return FALSE;

    Reader r(buffer, length);
    if (flags & 1) {
        m_wFormat = 0;
    } else {
        // A single byte is too short for a format word and is accepted as an empty dictionary:
        // format stays 4 and used stays 0. From here on at least two bytes exist, so the next read
        // cannot fail.
        if (length == 1) return TRUE;
        r.U16(m_wFormat);
    }
    WORD n = 0;
    if (!r.U16(n)) return FALSE;
    std::vector<IXFIELDINFO> infos;
    if (!ReadInfos(r, n, infos)) return FALSE;
    // Registration refuses a count of zero, so a dictionary without any field info fails the
    // import here.
    if (!RegisterFieldInfos(infos.data(), n, flags)) return FALSE;
    RecodeNames(m_aFieldInfos.data(), m_aFieldInfos.size());

    // Formats 1 to 3 have no structure section and go straight on to the numbers.
    if (HasStructures()) {
        WORD m = 0;
        if (!r.U16(m)) return FALSE;
        m_aStructs.reserve(m);
        for (WORD i = 0; i < m; ++i) {
            WORD k = 0, id = 0;
            if (!r.U16(k) || !r.U16(id)) return FALSE;
            Structure s{id, {}, {}};
            s.refs.resize(k);
            for (WORD j = 0; j < k; ++j) {
                // From format 4 on, each reference is a full 6-byte record with its own structure
                // id. Format 0 stores just a 2-byte field id, and the enclosing structure's id is
                // filled in.
                if (m_wFormat >= 4) {
                    if (!r.Copy(&s.refs[j], sizeof(IXFIELDREF))) return FALSE;
                } else {
                    WORD f = 0;
                    if (!r.U16(f)) return FALSE;
                    s.refs[j] = IXFIELDREF{id, f, 0};
                }
            }
            m_aStructs.push_back(std::move(s));
        }
    }

    // The numbers, the mapper and the block follow only as far as the buffer reaches.
    WORD n1 = 0, n2 = 0;
    DWORD n3 = 0;
    // The members are assigned only once all eight bytes were read; a shorter tail leaves them at
    // 0 and the import still succeeds.
    if (r.U16(n1) && r.U16(n2) && r.U32(n3)) {
        m_wNumber1 = n1;
        m_wNumber2 = n2;
        m_dwNumber3 = n3;
        DWORD mapperUsed = 0;
        if (!ImportMapperAndGetUsed(r.Here(), static_cast<DWORD>(r.Left()), m_wFormat, &mapperUsed))
            return FALSE;
        // The mapper parser ran on its own cursor, so this one has to be moved past the bytes it
        // reported.
        r.Skip(mapperUsed);
        if (m_wFormat >= 3 && r.Has(sizeof(m_block))) r.Copy(m_block, sizeof(m_block));
    }
    if (used) *used = static_cast<DWORD>(r.Used());
    return TRUE;
}

BOOL CIXDict::ImportMapperAndGetUsed(const void* buffer, DWORD length, DWORD format, DWORD* used) {
    if (used) *used = 0;
    if (!buffer || length == 0) return FALSE;
    ClearMapper();
    Reader r(buffer, length);
    WORD n = 0;
    if (!r.U16(n) || !ReadInfos(r, n, m_aMapFieldInfos)) return FALSE;
    RecodeNames(m_aMapFieldInfos.data(), m_aMapFieldInfos.size());

    WORD m = 0;
    if (!r.U16(m)) return FALSE;
    for (WORD i = 0; i < m; ++i) {
        WORD k = 0, id = 0;
        // Each column takes four bytes, stored as all k field ids followed by all k positions: k =
        // 3 means 12 bytes, three ids and then three positions. Checking them together lets the
        // reads below go unchecked.
        if (!r.U16(k) || !r.U16(id) || !r.Has(size_t{k} * 4)) return FALSE;
        Structure s{id, std::vector<IXFIELDREF>(k), std::vector<WORD>(k)};
        for (WORD j = 0; j < k; ++j) {
            WORD f = 0;
            r.U16(f);
            s.refs[j] = IXFIELDREF{id, f, 0};
        }
        r.Copy(s.positions.data(), size_t{k} * 2);
        m_aMapStructs.push_back(std::move(s));
    }

    // Only the low four bits of the format decide whether the remap tables follow.
    if ((format & 0xF) >= 3) {
        DWORD count = 0;
        // A stored record is 19 bytes: a 2-byte id, four 4-byte numbers and one flag byte.
        // RemapRecord is not packed, so it is filled member by member and not copied whole.
        if (!r.U32(count) || !r.Has(size_t{count} * 19)) return FALSE;
        m_aRemaps.resize(count);
        for (RemapRecord& rec : m_aRemaps) {
            r.U16(rec.structId);
            r.U32(rec.firstId);
            r.U32(rec.idCount);
            r.U32(rec.firstInfo);
            r.U32(rec.infoCount);
            r.Copy(&rec.keepOrder, 1);
        }
        if (!r.U32(count) || !r.Has(size_t{count} * 2)) return FALSE;
        m_aRemapIds.resize(count);
        r.Copy(m_aRemapIds.data(), size_t{count} * 2);
        if (!r.U32(count) || !ReadInfos(r, count, m_aRemapInfos)) return FALSE;
        RecodeNames(m_aRemapInfos.data(), m_aRemapInfos.size());
    }
    // Set last, so a mapper that failed halfway is ignored by the mapping and remapping queries.
    m_bHasMapper = TRUE;
    if (used) *used = static_cast<DWORD>(r.Used());
    return TRUE;
}

BOOL CIXDict::RegisterFieldInfos(const IXFIELDINFO* records, int n, DWORD flags) {
    if (!records || n <= 0) return FALSE;
    const bool replace = (flags & 1) != 0;
    // After this pass the insertion loop below cannot meet a duplicate, which is what makes a
    // large batch atomic.
    if (n > 100 && !replace) {
        // All or nothing: refuse the whole batch when any record collides.
        std::unordered_map<DWORD, int> seen;
        seen.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const DWORD key = Key(records[i].StructID, records[i].FieldID);
            if (m_fieldIndex.count(key) || !seen.emplace(key, i).second) return FALSE;
        }
    }
    m_aFieldInfos.reserve(m_aFieldInfos.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const DWORD key = Key(records[i].StructID, records[i].FieldID);
        auto it = m_fieldIndex.find(key);
        if (it != m_fieldIndex.end()) {
            if (!replace) return FALSE;
            // Overwriting in place keeps the entry's position, so the index stays valid and the
            // table order does not change.
            m_aFieldInfos[it->second] = records[i];
            continue;
        }
        m_fieldIndex.emplace(key, m_aFieldInfos.size());
        m_aFieldInfos.push_back(records[i]);
    }
    return TRUE;
}

// The result points into the table, so it is good only until field infos are next added, cleared
// or imported.
const IXFIELDINFO* CIXDict::FindFieldInfo(WORD structId, WORD fieldId) const {
    auto it = m_fieldIndex.find(Key(structId, fieldId));
    return it == m_fieldIndex.end() ? nullptr : &m_aFieldInfos[it->second];
}

const IXFIELDINFO* CIXDict::FindMapperFieldInfo(WORD structId, WORD fieldId) const {
    for (const IXFIELDINFO& info : m_aMapFieldInfos)
        if (info.StructID == structId && info.FieldID == fieldId) return &info;
    return nullptr;
}

// Serves both the structure table and the mapper's; if an id occurs twice, the first entry wins.
const CIXDict::Structure* CIXDict::FindStructure(const std::vector<Structure>& list, WORD id) const {
    for (const Structure& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

BOOL CIXDict::GetStructInfoWithMap(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions, int* count,
                                   BOOL bMap) const {
    if (!refs || !positions || !count) return FALSE;
    // Any mapper failure, including a mapped structure with more than maximum columns, falls
    // through to the structure table.
    if (bMap && MapMappedStructInfo(structId, maximum, refs, positions, count)) return TRUE;
    const Structure* s = FindStructure(m_aStructs, structId);
    // A structure that does not fit is refused, not truncated, and the output arrays stay
    // untouched.
    if (!s || static_cast<int>(s->refs.size()) > maximum) return FALSE;
    for (size_t i = 0; i < s->refs.size(); ++i) {
        refs[i] = s->refs[i];
        positions[i] = static_cast<WORD>(i);
    }
    *count = static_cast<int>(s->refs.size());
    return TRUE;
}

BOOL CIXDict::MapMappedStructInfo(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions,
                                  int* count) const {
    if (!m_bHasMapper || !refs || !positions || !count) return FALSE;
    const Structure* s = FindStructure(m_aMapStructs, structId);
    if (!s || static_cast<int>(s->refs.size()) > maximum) return FALSE;
    for (size_t i = 0; i < s->refs.size(); ++i) {
        refs[i] = s->refs[i];
        positions[i] = s->positions[i];
    }
    *count = static_cast<int>(s->refs.size());
    return TRUE;
}

BOOL CIXDict::RemapMappedStructInfo(WORD structId, int maximum, IXFIELDREF* refs, WORD* positions,
                                    IXFIELDINFO* infos, int* count) const {
    // count is both input and output here: the number of columns held on entry, the number kept on
    // return. Every failure returns before the final copies, so the caller's arrays are then
    // unchanged.
    if (!refs || !positions || !count) return FALSE;
    if (!m_bHasMapper) return TRUE;
    const RemapRecord* rec = nullptr;
    for (const RemapRecord& r : m_aRemaps)
        if (r.structId == structId) {
            rec = &r;
            break;
        }
    if (!rec) return TRUE;
    if (rec->idCount == 0 || rec->idCount > static_cast<DWORD>(kMaxFields)) return FALSE;
    // The sums are made in 64 bits because 32-bit ones could wrap: 0xFFFFFFFF + 2 would become 1
    // and pass.
    if (uint64_t{rec->firstId} + rec->idCount > m_aRemapIds.size() ||
        uint64_t{rec->firstInfo} + rec->infoCount > m_aRemapInfos.size())
        return FALSE;

    const int in = *count;
    if (in < 0 || in > kMaxFields) return FALSE;
    // The new order is built in local arrays, since writing into refs directly would overwrite
    // columns still to be read.
    IXFIELDREF outRefs[kMaxFields];
    WORD outPos[kMaxFields];
    IXFIELDINFO outInfos[kMaxFields];
    int from[kMaxFields];
    bool taken[kMaxFields] = {};
    int out = 0;
    // Appends one input column to the output and marks it used, so no column is taken twice. from
    // remembers its old index for the infos step.
    auto take = [&](int col) {
        if (out >= maximum || out >= kMaxFields) return false;
        taken[col] = true;
        from[out] = col;
        outRefs[out] = refs[col];
        outPos[out] = positions[col];
        ++out;
        return true;
    };
    // Listed ids come first, in list order, and ids without a matching column are skipped. With
    // columns 10, 20, 30 and ids 30, 10 the output starts 30, 10 and from holds 2, 0.
    for (DWORD k = 0; k < rec->idCount; ++k) {
        const WORD id = m_aRemapIds[rec->firstId + k];
        for (int c = 0; c < in; ++c) {
            if (!taken[c] && refs[c].wFieldID == id) {
                if (!take(c)) return FALSE;
                break;
            }
        }
    }
    // Zero appends the unlisted columns in their original order, so 20 follows in the example
    // above; any other value drops them.
    if (rec->keepOrder == 0)
        for (int c = 0; c < in; ++c)
            if (!taken[c] && !take(c)) return FALSE;
    if (out == 0) return FALSE;

    if (infos) {
        for (int i = 0; i < out; ++i) {
            outInfos[i] = infos[from[i]];
            for (DWORD k = 0; k < rec->infoCount; ++k) {
                const IXFIELDINFO& o = m_aRemapInfos[rec->firstInfo + k];
                // The override is matched by field id alone and replaces the whole record,
                // StructID included; the first match wins.
                if (o.FieldID == outInfos[i].FieldID) {
                    outInfos[i] = o;
                    break;
                }
            }
        }
        std::memcpy(infos, outInfos, sizeof(IXFIELDINFO) * static_cast<size_t>(out));
    }
    std::memcpy(refs, outRefs, sizeof(IXFIELDREF) * static_cast<size_t>(out));
    std::memcpy(positions, outPos, sizeof(WORD) * static_cast<size_t>(out));
    *count = out;
    return TRUE;
}
