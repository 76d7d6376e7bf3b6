/*
 * Gathers the pages of one answer in a single text buffer and, after each page, opens the whole
 * buffer again as one record set. Prepare starts a request, MergeAnswer adds its pages in order,
 * and HasMore and GetNextPosition then steer the request for the next page. The record set reads
 * the buffer in place, so it is reset before the bytes are replaced or moved.
 */
#include "tcapi/TcResultSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

#include "clib/clibReportVerify.h"

// Only the used bytes are ever read, so the content starts as one empty text rather than 64 KiB
// cleared for every call.
CTcResultSet::CTcResultSet() : m_content(new (std::nothrow) char[kInitialContent]) {
    m_dwAlloc = m_content ? kInitialContent : 0;
    m_dwUsed = m_content ? 1 : 0;
    if (m_content) m_content[0] = 0;
}

// The single-shot mark is not cleared here, so it carries over from one request to the next.
void CTcResultSet::Prepare(int tag, WORD functionType, WORD functionNo, const CTcParameterSet* params) {
    m_nTag = tag;
    m_wFuncType = functionType;
    m_wFuncID = functionNo;
    m_params.Assign(params);
    m_ix.Reset();
    m_szNextPos[0] = 0;
    m_nReturnNo = 0;
    m_szMessage[0] = 0;
    m_nTotal = 0;
    m_nRows = 0;
    // The three bytes are CR, LF and the closing zero, and the used length counts that zero.
    if (m_dwAlloc >= 3) {
        std::memcpy(m_content.get(), "\r\n", 3);
        m_dwUsed = 3;
    }
}

void CTcResultSet::SetRawContent(int tag, WORD functionNo, int returnNo, const void* data, DWORD length) {
    m_nTag = tag;
    m_wFuncType = kNoFunctionType;
    m_wFuncID = functionNo;
    m_nReturnNo = returnNo;
    m_ix.Reset();
    if (length == 0 || !data) {
        m_dwUsed = 0;
        return;
    }
    // Equality grows too, because a closing zero follows the data: 65536 bytes in a 65536-byte
    // buffer need 65537. The zero is not counted in the used length here.
    if (m_dwAlloc <= length) {
        std::unique_ptr<char[]> grown(new (std::nothrow) char[length + 1]());
        if (!grown) {
            m_dwUsed = 0;
            return;
        }
        m_content = std::move(grown);
        m_dwAlloc = length + 1;
    }
    std::memcpy(m_content.get(), data, length);
    m_content[length] = 0;
    m_dwUsed = length;
}

BOOL CTcResultSet::Grow(DWORD needed) {
    if (needed <= m_dwAlloc) return TRUE;
    // Doubling keeps merging many pages linear; the step only rounds small sizes.
    const uint64_t stepped = (uint64_t{needed} + kGrowStep) / kGrowStep * kGrowStep;
    // For 70000 bytes needed with 65536 allocated, the step gives 73728 and doubling gives 131072,
    // so 131072 is taken. The sum is done in 64 bits so that it cannot wrap before the cap.
    const uint64_t size = std::min<uint64_t>(std::max<uint64_t>(stepped, uint64_t{m_dwAlloc} * 2), 0xFFFFFFFFu);
    if (size < needed) return FALSE;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
    if (!CLIB_VERIFY_TEXT(grown != nullptr, "m_pszContent != NULL")) return FALSE;
    if (m_dwUsed) std::memcpy(grown.get(), m_content.get(), m_dwUsed);
    m_content = std::move(grown);
    m_dwAlloc = static_cast<DWORD>(size);
    return TRUE;
}

BOOL CTcResultSet::MergeAnswer(CIXCommon* answer, BOOL firstPage, int* rows) {
    if (rows) *rows = 0;
    if (!answer) return FALSE;
    const int structId = static_cast<int>(std::atol(answer->GetStructName()));
    CLIB_VERIFY_TEXT(structId == m_wFuncID + 1, "pTIXCommon->GetStructID() == m_wFuncID + 1");
    CIXDict* dict = answer->GetDict();
    CLIB_VERIFY_TEXT(dict != nullptr, "pDict != NULL");
    m_ix.SetDict(dict);
    // Return number, message and total come from the first page alone; later pages leave them as
    // they are.
    if (firstPage) {
        m_nReturnNo = answer->GetReturnNo();
        answer->GetErrmsg(m_szMessage, kTextSize);
        m_nTotal = answer->GetTotalReturn();
        if (m_nTotal < 0) m_nTotal = 0;
    }
    // Every page carries the server's cursor for the one after it.
    answer->GetNextPageID(m_szNextPos, kTextSize);
    // The record set reads the content buffer, which may move; it is created again below.
    m_ix.Reset();
    if (!Grow(answer->CalcBufferSize(m_dwUsed))) return FALSE;
    if (!CLIB_VERIFY_TEXT(answer->MergeTo(m_content.get(), m_dwAlloc, &m_dwUsed),
                          "pTIXCommon->MergeTo((LPBYTE)m_pszContent, m_dwAllocLength, m_dwUsedLength)"))
        return FALSE;
    if (!m_ix.CreateStructToNodeRead(structId, m_content.get(), m_dwUsed)) {
        m_ix.Reset();
        return FALSE;
    }
    // Rows are counted only once the merged text has been read back, so a failed page adds none.
    const int pageRows = answer->GetRowNum();
    m_nRows += pageRows;
    if (rows) *rows = pageRows;
    if (firstPage && m_bSingleShot) m_nTotal = m_nRows;
    // This tests the first page's return number, so a negative one gives FALSE even though the
    // page was merged and counted.
    return m_nReturnNo >= 0 ? TRUE : FALSE;
}

BOOL CTcResultSet::MergeFrom(CTcResultSet* other, int* rows) {
    if (rows) *rows = 0;
    if (!other || other->m_nReturnNo < 0) return FALSE;
    // Passing FALSE keeps this set's own return number, message and total, while the next position
    // is taken from the other set.
    return MergeAnswer(&other->m_ix, FALSE, rows);
}

BOOL CTcResultSet::HasMore() const {
    if (m_bSingleShot) return FALSE;
    // "P" alone ends the paging and "P7" continues it, whatever the row counts say.
    if (m_szNextPos[0] == 'P') return m_szNextPos[1] != 0;
    return m_nRows < m_nTotal;
}

char* CTcResultSet::GetNextPosition(char* buffer, int size) const {
    if (!buffer || size < 1) return buffer;
    const auto n = static_cast<size_t>(size);
    if (m_bSingleShot)
        std::snprintf(buffer, n, "0");
    else if (m_nRows <= 0)
        std::snprintf(buffer, n, "P");
    else if (m_szNextPos[0] == 'P')
        std::snprintf(buffer, n, "%s", m_szNextPos);
    else
        std::snprintf(buffer, n, "%d", m_nRows);
    return buffer;
}

char* CTcResultSet::GetErrmsg(char* buffer, int size) const {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", m_szMessage);
    return buffer;
}
