/*
 * Moves, allocates and frees one malloc block, keeping pointer and size in step.
 */
#include "clib/TClibBuffer.h"

#include <cstdlib>
#include <utility>

TClibBuffer::TClibBuffer(TClibBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}

TClibBuffer& TClibBuffer::operator=(TClibBuffer&& other) noexcept {
    // The old block passes to other, which frees it later; self-move changes nothing.
    std::swap(m_pData, other.m_pData);
    std::swap(m_nSize, other.m_nSize);
    return *this;
}

BOOL TClibBuffer::Alloc(int size) {
    // Freed first, so a failed call loses the old bytes too.
    Free();
    if (size < 0) return FALSE;
    if (size == 0) return TRUE;
    m_pData = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
    if (!m_pData) return FALSE;
    m_nSize = size;
    return TRUE;
}

void TClibBuffer::Free() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
}
