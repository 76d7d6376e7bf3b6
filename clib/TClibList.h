// TClibList<TYPE>: doubly linked list whose nodes come from blocks of nBlockSize nodes with a
// free-node list. A POSITION is a node; it stays valid until that node is removed, so a loop may
// remove the node it just read:
//     for (POSITION pos = list.GetHeadPosition(); pos;) {
//         POSITION at = pos;
//         if (wanted(list.GetNext(pos))) list.RemoveAt(at);
//     }
// Misuse (removing from an empty list, a NULL position) is reported as a failed consistency
// check and leaves the list unchanged.
#pragma once

#include <new>
#include <utility>

#include "clib/TClibPlex.h"
#include "clib/clibReportVerify.h"
#include "clib/clibTypes.h"

template <class TYPE>
class TClibList {
public:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    explicit TClibList(int nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    ~TClibList() { RemoveAll(); }
    TClibList(const TClibList&) = delete;
    TClibList& operator=(const TClibList&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // With auto-free on, the node blocks are released as soon as the last node is removed.
    void SetAutoFree(BOOL bAutoFree) { m_bAutoFree = bAutoFree; }

    CNode* GetHeadNode() const { return m_pNodeHead; }
    POSITION GetHeadPosition() const { return m_pNodeHead; }
    POSITION GetTailPosition() const { return m_pNodeTail; }

    TYPE& GetHead() { return nodeOr(m_pNodeHead)->data; }
    TYPE& GetTail() { return nodeOr(m_pNodeTail)->data; }
    // The element at pos; pos moves to the next (or previous) node, NULL past the end.
    TYPE& GetNext(POSITION& pos) {
        CNode* node = nodeOr(static_cast<CNode*>(pos));
        pos = node == &sink() ? nullptr : node->pNext;
        return node->data;
    }
    TYPE& GetPrev(POSITION& pos) {
        CNode* node = nodeOr(static_cast<CNode*>(pos));
        pos = node == &sink() ? nullptr : node->pPrev;
        return node->data;
    }
    TYPE& GetAt(POSITION pos) { return nodeOr(static_cast<CNode*>(pos))->data; }
    void SetAt(POSITION pos, const TYPE& value) {
        if (CLIB_VERIFY(pos != nullptr)) static_cast<CNode*>(pos)->data = value;
    }

    POSITION AddHead(const TYPE& value) { return link(newNode(value), nullptr, m_pNodeHead); }
    POSITION AddTail(const TYPE& value) { return link(newNode(value), m_pNodeTail, nullptr); }
    void AddHead(const TClibList& other) {
        for (CNode* n = other.m_pNodeTail; n; n = n->pPrev) AddHead(n->data);
    }
    void AddTail(const TClibList& other) {
        for (CNode* n = other.m_pNodeHead; n; n = n->pNext) AddTail(n->data);
    }
    POSITION InsertBefore(POSITION pos, const TYPE& value) {
        if (!pos) return AddHead(value);
        CNode* at = static_cast<CNode*>(pos);
        return link(newNode(value), at->pPrev, at);
    }
    POSITION InsertAfter(POSITION pos, const TYPE& value) {
        if (!pos) return AddTail(value);
        CNode* at = static_cast<CNode*>(pos);
        return link(newNode(value), at, at->pNext);
    }

    TYPE RemoveHead() {
        if (!CLIB_VERIFY_TEXT(m_pNodeHead != nullptr, "m_pNodeHead!=NULL") ||
            !CLIB_VERIFY_TEXT(clibIsValidAddress(m_pNodeHead, sizeof(CNode)),
                              "clibIsValidAddress(m_pNodeHead,size_of(CNode))"))
            return TYPE();
        TYPE value = std::move(m_pNodeHead->data);
        RemoveAt(m_pNodeHead);
        return value;
    }
    TYPE RemoveTail() {
        if (!CLIB_VERIFY_TEXT(m_pNodeTail != nullptr, "m_pNodeTail!=NULL") ||
            !CLIB_VERIFY_TEXT(clibIsValidAddress(m_pNodeTail, sizeof(CNode)),
                              "clibIsValidAddress(m_pNodeTail,size_of(CNode))"))
            return TYPE();
        TYPE value = std::move(m_pNodeTail->data);
        RemoveAt(m_pNodeTail);
        return value;
    }
    void RemoveAt(POSITION pos) {
        CNode* node = static_cast<CNode*>(pos);
        if (!CLIB_VERIFY(node != nullptr)) return;
        (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
        (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
        freeNode(node);
    }
    void RemoveAll() {
        for (CNode* n = m_pNodeHead; n; n = n->pNext) {
            n->data.~TYPE();
            --m_nCount;
        }
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        releaseBlocks();
        CLIB_VERIFY_TEXT(m_nCount == 0, "m_nCount==0");
        m_nCount = 0;
    }

    // The first node holding value after startAfter (NULL: from the head), or NULL.
    POSITION Find(const TYPE& value, POSITION startAfter = nullptr) const {
        CNode* n = startAfter ? static_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
        for (; n; n = n->pNext)
            if (n->data == value) return n;
        return nullptr;
    }
    // The n-th node counted from 0, NULL outside.
    POSITION FindIndex(int index) const {
        if (index < 0 || index >= m_nCount) return nullptr;
        CNode* n = m_pNodeHead;
        while (index-- > 0) n = n->pNext;
        return n;
    }

private:
    // A reference target for reads through a bad position: the read is reported and yields a
    // default value instead of touching freed or null memory.
    static CNode& sink() {
        static thread_local CNode node{nullptr, nullptr, TYPE()};
        node.data = TYPE();
        return node;
    }
    CNode* nodeOr(CNode* node) {
        if (CLIB_VERIFY(node != nullptr)) return node;
        return &sink();
    }

    CNode* newNode(const TYPE& value) {
        if (!m_pNodeFree) {
            TClibPlex* block = TClibPlex::Create(m_pBlocks, static_cast<UINT>(m_nBlockSize), sizeof(CNode));
            if (!block) return nullptr;
            CNode* nodes = static_cast<CNode*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                nodes[i].pNext = m_pNodeFree;
                m_pNodeFree = &nodes[i];
            }
        }
        CNode* node = m_pNodeFree;
        m_pNodeFree = node->pNext;
        ::new (static_cast<void*>(&node->data)) TYPE(value);
        return node;
    }
    POSITION link(CNode* node, CNode* prev, CNode* next) {
        if (!CLIB_VERIFY(node != nullptr)) return nullptr;
        node->pPrev = prev;
        node->pNext = next;
        (prev ? prev->pNext : m_pNodeHead) = node;
        (next ? next->pPrev : m_pNodeTail) = node;
        ++m_nCount;
        return node;
    }
    void freeNode(CNode* node) {
        node->data.~TYPE();
        node->pNext = m_pNodeFree;
        m_pNodeFree = node;
        if (--m_nCount == 0 && m_bAutoFree) {
            m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
            releaseBlocks();
        }
    }
    void releaseBlocks() {
        if (m_pBlocks) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    CNode* m_pNodeFree = nullptr;
    TClibPlex* m_pBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
    BOOL m_bAutoFree = FALSE;
};

typedef TClibList<void*> TClibPtrList;
typedef TClibList<DWORD> TClibDWordList;
