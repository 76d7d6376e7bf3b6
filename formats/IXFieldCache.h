// The field cache that IX record sets borrow: owned copies of byte values keyed by a 16-bit field
// ID. The protocol clients' keyed blob cache implements it; record sets save the values of cached
// fields into it after a read and send them again with the next request.
#pragma once

#include "clib/clibTypes.h"

class IIXFieldCache {
public:
    virtual ~IIXFieldCache() = default;
    // Stores a copy under the key, adding the key when absent.
    virtual BOOL SetData(WORD key, const void* data, DWORD length) = 0;
    // Copies the value of the key when it fits the capacity; FALSE when absent or longer.
    virtual BOOL GetData(WORD key, DWORD capacity, void* buffer, DWORD* length) = 0;
    // Iteration over the keys: NULL when empty; GetNext returns the key at pos and advances it
    // (to NULL after the last).
    virtual POSITION GetHeadPosition() = 0;
    virtual WORD GetNext(POSITION& pos) = 0;
};
