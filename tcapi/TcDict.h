// CTcDict: a data dictionary in use by TC calls, shared by reference count: the IX field dictionary
// that describes a function type's fields and the field cache that record sets fill from it.
#pragma once

#include <atomic>

#include "formats/IXDict.h"
#include "tcapi/WtCache.h"

class CTcDict {
public:
    CTcDict();
    CTcDict(const CTcDict&) = delete;
    CTcDict& operator=(const CTcDict&) = delete;

    int AddRef() { return ++m_nRef; }
    // Deletes the dictionary at 0.
    int Release();

    CIXDict m_dict;
    CWtCache m_cache;

protected:
    virtual ~CTcDict() = default;

private:
    std::atomic<int> m_nRef{1};
};
