// CTcResultSet: the answer of one TC function call. It keeps the request's parameter set, the
// first page's return number, message, total row count and next-page position, and merges the IX
// contents of every answer page into one growing text that reads back as one record set.
//
// Paging: a next-page position beginning with "P" is the server's own cursor (more pages while it
// has a second character); otherwise the rows merged so far are compared with the total. A
// single-shot set never has more.
#pragma once

#include <cstdint>
#include <memory>

#include "clib/clibTypes.h"
#include "formats/IXStdImplV2.h"
#include "tcapi/TcParameterSet.h"

class CTcResultSet {
public:
    static constexpr DWORD kInitialContent = 65536;
    static constexpr DWORD kGrowStep = 4096;
    static constexpr DWORD kTextSize = 260;
    static constexpr WORD kNoFunctionType = 255;

    CTcResultSet();
    virtual ~CTcResultSet() = default;
    CTcResultSet(const CTcResultSet&) = delete;
    CTcResultSet& operator=(const CTcResultSet&) = delete;

    // Starts a new request: the parameters are copied (NULL empties them), the answer is cleared.
    void Prepare(int tag, WORD functionType, WORD functionNo, const CTcParameterSet* params);
    // An answer that is no record set (raw calls): the bytes become the content.
    void SetRawContent(int tag, WORD functionNo, int returnNo, const void* data, DWORD length);
    // Adds one answer page. FALSE when the merged text cannot be read back, or when the return
    // number is negative. rows (optional) gets this page's row count.
    BOOL MergeAnswer(CIXCommon* answer, BOOL firstPage, int* rows);
    BOOL MergeFrom(CTcResultSet* other, int* rows);

    int GetReturnNo() const { return m_nReturnNo; }
    CIXCommon* GetIX() { return &m_ix; }
    BOOL HasMore() const;
    // The position the next page request carries: "0" single-shot, "P" before any row, the
    // server's "P..." cursor, else the row count.
    char* GetNextPosition(char* buffer, int size) const;
    char* GetErrmsg(char* buffer, int size) const;

    int GetTag() const { return m_nTag; }
    WORD GetFunctionType() const { return m_wFuncType; }
    WORD GetFunctionNo() const { return m_wFuncID; }
    CTcParameterSet& GetParams() { return m_params; }
    int GetTotalRows() const { return m_nTotal; }
    int GetRows() const { return m_nRows; }
    void SetSingleShot() { m_bSingleShot = 1; }
    BOOL IsSingleShot() const { return m_bSingleShot; }
    const char* GetContent() const { return m_content.get(); }
    DWORD GetUsedLength() const { return m_dwUsed; }
    DWORD GetAllocLength() const { return m_dwAlloc; }

private:
    BOOL Grow(DWORD needed);

    int m_nTag = 0;
    WORD m_wFuncType = kNoFunctionType;
    WORD m_wFuncID = 0;
    CTcParameterSet m_params;
    CIXCommon m_ix;
    int m_nReturnNo = 0;
    char m_szMessage[kTextSize] = {};
    int m_nTotal = 0;
    BYTE m_bSingleShot = 0;
    char m_szNextPos[kTextSize] = {};
    std::unique_ptr<char[]> m_content;
    DWORD m_dwUsed = 0;
    DWORD m_dwAlloc = 0;
    int m_nRows = 0;
};
