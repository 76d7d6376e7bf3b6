// TClibArray<TYPE>: growable array of pointers, fixed records or strings.
//
// Growth: past the capacity the storage becomes max(new size, capacity + step), where the step is
// the grow-by value or, when that is 0, the element count / 8 bounded to 4..1024. New elements are
// zeroed (value-initialised). SetSize(0) frees the storage. Negative sizes and indexes outside the
// array are reported as failed consistency checks and change nothing.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "clib/clibReportVerify.h"
#include "clib/clibTypes.h"

template <class TYPE>
class TClibArray {
    static constexpr bool kRaw = std::is_trivially_copyable_v<TYPE>;

public:
    TClibArray() = default;
    TClibArray(const TClibArray& other) { Copy(other); }
    TClibArray& operator=(const TClibArray& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    TClibArray(TClibArray&& other) noexcept { swap(other); }
    TClibArray& operator=(TClibArray&& other) noexcept {
        swap(other);
        return *this;
    }
    ~TClibArray() { RemoveAll(); }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetCapacity() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }

    // nGrowBy -1 keeps the current grow-by value.
    BOOL SetSize(int nNewSize, int nGrowBy = -1) {
        if (!CLIB_VERIFY(nNewSize >= 0)) return FALSE;
        if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
        if (nNewSize == 0) {
            RemoveAll();
            return TRUE;
        }
        if (nNewSize > m_nMaxSize) {
            int step = m_nGrowBy;
            if (step == 0) step = std::clamp(m_nSize / 8, 4, 1024);
            int newMax = std::max(nNewSize, m_nMaxSize + step);
            if (!reallocate(newMax)) return FALSE;
        }
        if (nNewSize > m_nSize)
            construct(m_nSize, nNewSize - m_nSize);
        else
            destroy(nNewSize, m_nSize - nNewSize);
        m_nSize = nNewSize;
        return TRUE;
    }
    // Frees storage beyond the size.
    void FreeExtra() {
        if (m_nSize < m_nMaxSize) {
            if (m_nSize == 0)
                RemoveAll();
            else
                reallocate(m_nSize);
        }
    }
    void RemoveAll() {
        destroy(0, m_nSize);
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }

    TYPE GetAt(int index) const {
        if (!CLIB_VERIFY(index >= 0 && index < m_nSize)) return TYPE();
        return m_pData[index];
    }
    void SetAt(int index, const TYPE& value) {
        if (CLIB_VERIFY(index >= 0 && index < m_nSize)) m_pData[index] = value;
    }
    TYPE& ElementAt(int index) {
        if (CLIB_VERIFY(index >= 0 && index < m_nSize)) return m_pData[index];
        static thread_local TYPE sink{};
        sink = TYPE();
        return sink;
    }
    TYPE& operator[](int index) { return ElementAt(index); }
    TYPE operator[](int index) const { return GetAt(index); }

    // Stores at index, growing the array to index + 1 first when needed.
    void SetAtGrow(int index, const TYPE& value) {
        if (!CLIB_VERIFY(index >= 0)) return;
        if (index >= m_nSize) {
            TYPE copy(value);  // value may live inside our storage
            if (!SetSize(index + 1)) return;
            m_pData[index] = std::move(copy);
            return;
        }
        m_pData[index] = value;
    }
    // Appends; returns the new element's index (-1 when memory ran out).
    int Add(const TYPE& value) {
        int index = m_nSize;
        SetAtGrow(index, value);
        return m_nSize > index ? index : -1;
    }
    // Appends another array; returns the index of its first element.
    int Append(const TClibArray& other) {
        int start = m_nSize;
        if (&other == this) {
            TClibArray copy(other);
            return Append(copy);
        }
        if (!SetSize(m_nSize + other.m_nSize)) return -1;
        std::copy(other.m_pData, other.m_pData + other.m_nSize, m_pData + start);
        return start;
    }
    void Copy(const TClibArray& other) {
        if (&other == this) return;
        if (!SetSize(other.m_nSize)) return;
        std::copy(other.m_pData, other.m_pData + other.m_nSize, m_pData);
    }

    // Inserts count copies of value at index (past the end grows the array up to it).
    void InsertAt(int index, const TYPE& value, int count = 1) {
        if (!CLIB_VERIFY(index >= 0 && count > 0)) return;
        TYPE copy(value);
        int oldSize = m_nSize;
        if (index >= oldSize) {
            if (!SetSize(index + count)) return;
        } else {
            if (!SetSize(oldSize + count)) return;
            std::move_backward(m_pData + index, m_pData + oldSize, m_pData + oldSize + count);
        }
        std::fill(m_pData + index, m_pData + index + count, copy);
    }
    // Removes count elements at index, moving the tail down.
    void RemoveAt(int index, int count = 1) {
        if (!CLIB_VERIFY(index >= 0 && count >= 0 && index + count <= m_nSize)) return;
        std::move(m_pData + index + count, m_pData + m_nSize, m_pData + index);
        destroy(m_nSize - count, count);
        m_nSize -= count;
    }
    // The first index at or after start holding value, -1 when absent.
    int Find(const TYPE& value, int start = 0) const {
        for (int i = std::max(start, 0); i < m_nSize; ++i)
            if (m_pData[i] == value) return i;
        return -1;
    }

    void swap(TClibArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMaxSize, other.m_nMaxSize);
        std::swap(m_nGrowBy, other.m_nGrowBy);
    }

private:
    bool reallocate(int newMax) {
        TYPE* data = static_cast<TYPE*>(std::malloc(sizeof(TYPE) * static_cast<size_t>(newMax)));
        if (!data) {
            CLIB_VERIFY_TEXT(false, "array storage could not grow");
            return false;
        }
        if constexpr (kRaw) {
            if (m_nSize) std::memcpy(static_cast<void*>(data), m_pData, sizeof(TYPE) * static_cast<size_t>(m_nSize));
        } else {
            for (int i = 0; i < m_nSize; ++i) {
                ::new (static_cast<void*>(data + i)) TYPE(std::move(m_pData[i]));
                m_pData[i].~TYPE();
            }
        }
        std::free(m_pData);
        m_pData = data;
        m_nMaxSize = newMax;
        return true;
    }
    void construct(int from, int count) {
        if constexpr (kRaw)
            std::memset(static_cast<void*>(m_pData + from), 0, sizeof(TYPE) * static_cast<size_t>(count));
        else
            for (int i = 0; i < count; ++i) ::new (static_cast<void*>(m_pData + from + i)) TYPE();
    }
    void destroy(int from, int count) {
        if constexpr (!kRaw)
            for (int i = 0; i < count; ++i) m_pData[from + i].~TYPE();
        (void)from;
        (void)count;
    }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

typedef TClibArray<void*> TClibPtrArray;
