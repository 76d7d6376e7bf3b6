// Growable byte buffer (message bodies, job options). Grown bytes are zeroed; SetSize(0, -1)
// empties it and frees the storage.
#pragma once

#include "clib/TClibArray.h"

class TClibByteArray : public TClibArray<BYTE> {
public:
    using TClibArray<BYTE>::Append;
    using TClibArray<BYTE>::Copy;

    // Replaces the contents with count bytes (NULL or count <= 0 empties).
    BOOL Copy(const void* bytes, int count) {
        if (!bytes || count <= 0) return SetSize(0);
        if (bytes >= GetData() && bytes < GetData() + GetSize()) {
            TClibByteArray copy;
            if (!copy.Copy(bytes, count)) return FALSE;
            TClibArray<BYTE>::Copy(copy);
            return GetSize() == count;
        }
        if (!SetSize(count)) return FALSE;
        std::memcpy(GetData(), bytes, static_cast<size_t>(count));
        return TRUE;
    }
    // Appends count bytes; returns the offset where they start, -1 on failure.
    int Append(const void* bytes, int count) {
        int start = GetSize();
        if (!bytes || count <= 0) return start;
        if (bytes >= GetData() && bytes < GetData() + GetSize()) {
            TClibByteArray copy;
            copy.Copy(bytes, count);
            return Append(copy);
        }
        if (!SetSize(start + count)) return -1;
        std::memcpy(GetData() + start, bytes, static_cast<size_t>(count));
        return start;
    }
};
