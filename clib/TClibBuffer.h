// A raw owned byte buffer {pointer, size}.
#pragma once

#include "clib/clibTypes.h"

class TClibBuffer {
public:
    TClibBuffer() = default;
    ~TClibBuffer() { Free(); }
    TClibBuffer(const TClibBuffer&) = delete;
    TClibBuffer& operator=(const TClibBuffer&) = delete;
    TClibBuffer(TClibBuffer&& other) noexcept;
    TClibBuffer& operator=(TClibBuffer&& other) noexcept;

    // Replaces the buffer with size uninitialised bytes. TRUE on success and for size 0 (which
    // leaves no buffer); FALSE (and no buffer) when the memory is not there or size is negative.
    BOOL Alloc(int size);
    void Free();

    BYTE* m_pData = nullptr;
    int m_nSize = 0;
};
