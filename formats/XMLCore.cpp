// Tree operations of the XML document.
#include "formats/XMLCore.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/FormatsRuntime.h"

namespace {

// Keeps an XML document as nodes linked by parent, first child and next sibling, with attributes
// in a list per node. Public calls find, add or remove through pointers to these lists, and a null
// parent stands for the top level. Nodes and attributes come from fixed-size heaps and their text
// goes through SetStr and FreeStr, so whatever is unlinked must go back by FreeSubtree or
// FreeAttribs. Top-level additions pass through ReuseRoot to keep a single root element, and
// removals of single nodes or children end in EnsureRoot, which rebuilds a root when the top level
// is empty.
constexpr size_t kSmallStr = 16;
constexpr size_t kPerBlock = 128;
constexpr int kHeapsReady = 123;

// The heaps every document shares, made once per process and destroyed at exit.
struct SharedHeaps {
    THeapList* nodes;
    THeapList* attribs;
    THeapList* smallStrs;
    int ready;
    SharedHeaps()
        : nodes(fmtrt::HeapCreate("XMLNODE", sizeof(XMLNODE), kPerBlock)),
          attribs(fmtrt::HeapCreate("XMLATTRIB", sizeof(XMLATTRIB), kPerBlock)),
          smallStrs(fmtrt::HeapCreate("XMLSMALLSTR", kSmallStr, kPerBlock)),
          ready(kHeapsReady) {}
    ~SharedHeaps() {
        ready = 0;
        fmtrt::HeapDestroy(nodes);
        fmtrt::HeapDestroy(attribs);
        fmtrt::HeapDestroy(smallStrs);
    }
};

SharedHeaps& Shared() {
    // Built inside the first document's constructor, so even a document with static lifetime is
    // destroyed before these heaps and can still return its nodes to them.
    static SharedHeaps heaps;
    return heaps;
}

bool IsSkippedByLookup(const XMLNODE* n) { return n->type == XMLNODE_COMMENT || n->type == XMLNODE_CDATA; }
// SetStr stores empty text as a null pointer; here it reads back as "", which lets the getters
// keep null for "no such node or attribute".
const char* Str(const XmlStr& s) { return s.m_pStr ? s.m_pStr : ""; }

// Path segments: '/' separates them and blanks around a segment are cut.
const char* SkipPathSeparators(const char* p) {
    while (*p == '/' || *p == ' ' || *p == '\t') ++p;
    return p;
}

// The next segment from p into `segment`, and where the rest of the path starts; null when no
// segment is left.
const char* NextPathSegment(const char* p, std::string& segment) {
    // Blanks and slashes are skipped together, so empty segments vanish: " a // b " yields "a",
    // then "b", and a returned segment is never empty.
    p = SkipPathSeparators(p);
    if (!*p) return nullptr;
    const char* start = p;
    while (*p && *p != '/') ++p;
    const char* end = p;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
    segment.assign(start, end);
    return p;
}

}  // namespace

// Null and "" count as equal and case is ignored. Lookups of nodes and attributes use this, as
// does the attribute value filter in RemoveChildNodesByAttrib.
bool XmlNameEquals(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

CXMLCore::CXMLCore(const char* docName) {
    SharedHeaps& shared = Shared();
    // If one of the shared heaps could not be made, the document creates its own three, and
    // m_bOwnHeaps tells the destructor to destroy them.
    if (shared.ready == kHeapsReady && shared.nodes && shared.attribs && shared.smallStrs) {
        m_pheapXmlNodes = shared.nodes;
        m_pheapXmlAttribs = shared.attribs;
        m_pheapXmlSmallStrs = shared.smallStrs;
    } else {
        m_pheapXmlNodes = fmtrt::HeapCreate("XMLNODE", sizeof(XMLNODE), kPerBlock);
        m_pheapXmlAttribs = fmtrt::HeapCreate("XMLATTRIB", sizeof(XMLATTRIB), kPerBlock);
        m_pheapXmlSmallStrs = fmtrt::HeapCreate("XMLSMALLSTR", kSmallStr, kPerBlock);
        m_bOwnHeaps = true;
    }
    const char* name = docName ? docName : "ROOT";
    SetDocName(name, int(std::strlen(name)));
    // A new document already has its root element, named after the document. ReuseRoot finds
    // nothing to rename at this point, so AddNode goes on to create the node.
    AddNode(nullptr, m_szDocName, XMLNODE_ELEMENT, 2);
}

CXMLCore::~CXMLCore() {
    // Nodes are freed one by one even when the document owns its heaps, since strings of 16 bytes
    // or more come from calloc and would not go with a heap. The next pointer is saved first
    // because FreeSubtree cuts it.
    while (m_pFirst) {
        XMLNODE* next = m_pFirst->next;
        FreeSubtree(m_pFirst);
        m_pFirst = next;
    }
    if (m_bOwnHeaps) {
        fmtrt::HeapDestroy(m_pheapXmlNodes);
        fmtrt::HeapDestroy(m_pheapXmlAttribs);
        fmtrt::HeapDestroy(m_pheapXmlSmallStrs);
    }
}

void CXMLCore::SetDocName(const char* name, int len) {
    // A name too long for the buffer is cut, leaving room for the terminator. Callers that need to
    // match the root afterwards must compare with m_szDocName, not with the name they passed.
    len = std::min(len, int(sizeof m_szDocName) - 1);
    std::memcpy(m_szDocName, name, size_t(len));
    m_szDocName[len] = 0;
}

// Replaces the slot's string with a copy of len bytes. The old string is freed before the copy, so
// text must not point into it, and pointers handed out earlier by the getters become invalid. Null
// or empty text leaves the slot null.
void CXMLCore::SetStr(XmlStr& slot, const char* text, int len) {
    FreeStr(slot);
    if (!text || len <= 0) return;
    char* block;
    // The terminator has to fit as well: 15 characters fill a 16-byte heap block exactly, while 16
    // characters take 17 bytes from calloc. m_bSmall records the choice, and FreeStr relies on it
    // to return the block to the right allocator.
    if (size_t(len) < kSmallStr) {
        block = static_cast<char*>(fmtrt::HeapAlloc(m_pheapXmlSmallStrs));
        slot.m_bSmall = 1;
    } else {
        block = static_cast<char*>(std::calloc(size_t(len) + 1, 1));
        slot.m_bSmall = 0;
    }
    FMT_VERIFY(block != nullptr);
    if (!block) return;
    std::memcpy(block, text, size_t(len));
    block[len] = 0;
    slot.m_pStr = block;
}

void CXMLCore::FreeStr(XmlStr& slot) {
    if (slot.m_pStr) {
        if (slot.m_bSmall) fmtrt::HeapFree(m_pheapXmlSmallStrs, slot.m_pStr);
        else std::free(slot.m_pStr);
    }
    slot.m_pStr = nullptr;
    slot.m_bSmall = 0;
}

XMLNODE* CXMLCore::NewNode(const char* text, int len, int type) {
    auto* node = static_cast<XMLNODE*>(fmtrt::HeapAlloc(m_pheapXmlNodes));
    FMT_VERIFY(node != nullptr);
    if (!node) return nullptr;
    // Only the type and text are set here, so the block must arrive zeroed: SetStr first frees
    // whatever the text slot holds, and the list code trusts the child, attribute and next
    // pointers.
    node->type = uint32_t(type);
    SetStr(node->text, text, len);
    return node;
}

XMLATTRIB* CXMLCore::NewAttrib() {
    auto* attrib = static_cast<XMLATTRIB*>(fmtrt::HeapAlloc(m_pheapXmlAttribs));
    FMT_VERIFY(attrib != nullptr);
    return attrib;
}

// Frees the whole chain from attrib onwards; to drop a single attribute, unlink it and clear its
// next pointer first, as RemoveAttrib does.
void CXMLCore::FreeAttribs(XMLATTRIB* attrib) {
    while (attrib) {
        XMLATTRIB* next = attrib->next;
        FreeStr(attrib->name);
        FreeStr(attrib->value);
        fmtrt::HeapFree(m_pheapXmlAttribs, attrib);
        attrib = next;
    }
}

// Frees a node with its subtree without recursion, so deep documents cannot exhaust the stack.
void CXMLCore::FreeSubtree(XMLNODE* node) {
    if (!node) return;
    // Cuts off the siblings, which would otherwise be taken as pending and freed too. The caller
    // must have unlinked the node or saved its next pointer.
    node->next = nullptr;
    XMLNODE* pending = node;  // a chain linked through `next`
    while (pending) {
        XMLNODE* n = pending;
        pending = n->next;
        // The child list is spliced in front of the pending chain before its parent is freed. For
        // a with children b and c, where b holds d: freeing a leaves b, c; freeing b leaves d, c.
        // Each child list is walked once to find its end.
        if (n->child) {
            XMLNODE* last = n->child;
            while (last->next) last = last->next;
            last->next = pending;
            pending = n->child;
        }
        FreeAttribs(n->attributes);
        FreeStr(n->text);
        fmtrt::HeapFree(m_pheapXmlNodes, n);
    }
}

// Links node behind `after`, or at the head of the parent's list when `after` is null. Nothing
// checks that `after` is a child of parent, so callers must ensure it.
void CXMLCore::LinkAfter(XMLNODE* parent, XMLNODE* after, XMLNODE* node) {
    node->parent = parent;
    if (after) {
        node->next = after->next;
        after->next = node;
    } else {
        XMLNODE** head = ListHead(parent);
        node->next = *head;
        *head = node;
    }
}

// Walks the sibling list to its end, so each append costs time in proportion to the children
// already there.
void CXMLCore::LinkLast(XMLNODE* parent, XMLNODE* node) {
    XMLNODE** head = ListHead(parent);
    XMLNODE* last = *head;
    if (!last) {
        LinkAfter(parent, nullptr, node);
        return;
    }
    while (last->next) last = last->next;
    LinkAfter(parent, last, node);
}

XMLNODE* CXMLCore::GetRootElement() const {
    for (XMLNODE* n = m_pFirst; n; n = n->next)
        if (n->type != XMLNODE_PI && !IsSkippedByLookup(n)) return n;
    return nullptr;
}

// Invariant 1: a second top-level element renames and returns the existing root.
XMLNODE* CXMLCore::ReuseRoot(const char* name, int len) {
    XMLNODE* root = GetRootElement();
    // The document name changes even when there is no root yet, so a root created next can take
    // it. The name is copied before the root's text is replaced, which keeps a name taken from
    // that text valid.
    SetDocName(name ? name : "", name ? len : 0);
    // Names differing only in case leave the node alone: with a root "ROOT" and a new name "root",
    // the document name becomes "root" while the node keeps its spelling. Lookups ignore case, so
    // they still match.
    if (root && !XmlNameEquals(Str(root->text), m_szDocName)) SetStr(root->text, m_szDocName, int(std::strlen(m_szDocName)));
    return root;
}

void CXMLCore::EnsureRoot() {
    if (!m_pFirst) AddNode(nullptr, m_szDocName, XMLNODE_ELEMENT, 2);
}

void CXMLCore::Clear() { RemoveChildNodes(nullptr, nullptr); }

int CXMLCore::GetNodeType(XMLNODE* node) { return node ? int(node->type) : 0; }
const char* CXMLCore::GetNodeName(XMLNODE* node) { return node ? Str(node->text) : nullptr; }
const char* CXMLCore::GetNodeText(XMLNODE* node) {
    // Only the first child counts: an element whose text follows another child node gives null.
    if (!node || !node->child || node->child->type != XMLNODE_TEXT) return nullptr;
    return Str(node->child->text);
}
XMLNODE* CXMLCore::GetParentNode(XMLNODE* node) { return node ? node->parent : nullptr; }
XMLNODE* CXMLCore::GetFirstChildNode(XMLNODE* node) { return node ? node->child : m_pFirst; }
XMLNODE* CXMLCore::GetNextSiblingNode(XMLNODE* node) { return node ? node->next : nullptr; }

XMLNODE* CXMLCore::FindChildNode(XMLNODE* parent, const char* name) {
    // A null or empty name takes the first child that is neither a comment nor CDATA, which can be
    // a text node or a processing instruction.
    bool any = !name || !*name;
    for (XMLNODE* n = parent ? parent->child : m_pFirst; n; n = n->next) {
        if (IsSkippedByLookup(n)) continue;
        if (any || XmlNameEquals(Str(n->text), name)) return n;
    }
    return nullptr;
}

XMLNODE* CXMLCore::AddNode(XMLNODE* parent, const char* name, int type, int flags) {
    if (parent && (parent->type == XMLNODE_PI || parent->type == XMLNODE_TEXT)) return nullptr;
    if (!name) name = "";
    // The top level holds one root, so the request turns into a lookup by the possibly cut
    // document name, and dropping XMLADD_ALWAYS_NEW lets that lookup return the root just renamed.
    if (!parent && type != XMLNODE_PI) {
        ReuseRoot(name, int(std::strlen(name)));
        name = m_szDocName;
        flags &= ~XMLADD_ALWAYS_NEW;
    }
    if (!(flags & XMLADD_ALWAYS_NEW)) {
        for (XMLNODE* n = parent ? parent->child : m_pFirst; n; n = n->next) {
            // The type plays no part in the match, so an existing node of this name is returned
            // whatever type was asked for.
            if (IsSkippedByLookup(n) || !XmlNameEquals(Str(n->text), name)) continue;
            if (flags & XMLADD_CLEAR) ClearNode(n);
            return n;
        }
    }
    XMLNODE* node = NewNode(name, int(std::strlen(name)), type);
    if (!node) return nullptr;
    if (flags & XMLADD_FIRST) LinkAfter(parent, nullptr, node);
    else LinkLast(parent, node);
    // A node that has gained a child is no longer an empty element.
    if (parent && parent->type == XMLNODE_EMPTY) parent->type = XMLNODE_ELEMENT;
    return node;
}

XMLNODE* CXMLCore::InsertNode(XMLNODE* parent, XMLNODE* after, const char* text, int len, int type) {
    if (!text || len < 1) {
        text = "";
        len = 0;
    }
    if (!parent && type != XMLNODE_PI && type != XMLNODE_COMMENT && type != XMLNODE_CDATA) {
        // With a root present, nothing is inserted: the root is renamed and returned, and `after`
        // is ignored. Its children and attributes stay.
        if (XMLNODE* root = ReuseRoot(text, len)) return root;
    }
    XMLNODE* node = NewNode(text, len, type);
    if (!node) return nullptr;
    LinkAfter(parent, after, node);
    return node;
}

XMLNODE* CXMLCore::PathWalk(const char* path, int type, int flags, bool create) {
    if (!path) return nullptr;
    while (*path == ' ' || *path == '\t') ++path;
    XMLNODE* parent = nullptr;
    // A leading "//" starts below the root: "//a" looks for a under the root element, while "a" is
    // matched against the top level. "//" alone returns the root itself.
    if (path[0] == '/' && path[1] == '/') {
        parent = FindChildNode(nullptr, m_szDocName);
        if (!parent) return nullptr;
        path += 2;
    }
    XMLNODE* node = parent;
    bool creating = false;
    std::string segment;
    for (const char* p = path; (p = NextPathSegment(p, segment));) {
        const bool last = *SkipPathSeparators(p) == 0;
        // After the first missing segment, the remaining ones are created without a lookup.
        XMLNODE* found = creating ? nullptr : FindChildNode(parent, segment.c_str());
        if (!found) {
            if (!create) return nullptr;
            creating = true;
            // The requested type applies to the last segment only; segments on the way are created
            // as elements so they can hold the next one.
            int t = last ? type : XMLNODE_ELEMENT;
            if (parent && parent->type != XMLNODE_ELEMENT) return nullptr;
            if (!parent && t != XMLNODE_PI) {
                found = AddNode(nullptr, segment.c_str(), t, 0);
            } else {
                found = NewNode(segment.c_str(), int(segment.size()), t);
                if (!found) return nullptr;
                if (flags & XMLADD_FIRST) {
                    LinkAfter(parent, nullptr, found);
                } else if (t != XMLNODE_PI) {
                    LinkLast(parent, found);
                } else {
                    XMLNODE* lead = nullptr;
                    // Without XMLADD_FIRST, a processing instruction goes behind the run of them
                    // that opens the list, and so ahead of the other nodes; with no such run, lead
                    // stays null and it becomes the first.
                    for (XMLNODE* n = *ListHead(parent); n && n->type == XMLNODE_PI; n = n->next) lead = n;
                    LinkAfter(parent, lead, found);
                }
            }
            if (!found) return nullptr;
        }
        parent = node = found;
    }
    return node;
}

XMLNODE* CXMLCore::AddNodeByPath(const char* path, int type, int flags) { return PathWalk(path, type, flags, true); }
XMLNODE* CXMLCore::FindNodeByPath(const char* path) { return PathWalk(path, 0, 0, false); }

void CXMLCore::UnlinkAndFree(XMLNODE* node) {
    // Searches for the link that points at the node, so removing the first child needs no special
    // case.
    XMLNODE** link = ListHead(node->parent);
    while (*link && *link != node) link = &(*link)->next;
    if (*link) *link = node->next;
    FreeSubtree(node);
}

int CXMLCore::RemoveNode(XMLNODE* node) {
    if (!node) return 0;
    // This special value empties the top level and, unlike the removal of a single node, does not
    // build a new root.
    if (node == XMLNODE_ALL) {
        while (m_pFirst) {
            XMLNODE* next = m_pFirst->next;
            FreeSubtree(m_pFirst);
            m_pFirst = next;
        }
        return 1;
    }
    UnlinkAndFree(node);
    EnsureRoot();
    return 1;
}

int CXMLCore::RemoveChildNodes(XMLNODE* parent, const char* name) {
    return RemoveChildNodesByAttrib(parent, name, nullptr, nullptr);
}

int CXMLCore::RemoveChildNodesByAttrib(XMLNODE* parent, const char* name, const char* attrName,
                                       const char* attrValue) {
    XMLNODE** link = ListHead(parent);
    while (*link) {
        XMLNODE* n = *link;
        // Only a null name matches everything; "" matches nodes with empty text, unlike in
        // FindChildNode. Comments and CDATA are not skipped here, so a null name removes them too.
        bool match = !name || XmlNameEquals(Str(n->text), name);
        if (match && attrName) {
            XMLATTRIB* a = FindAttrib(n, attrName);
            match = a && (!attrValue || XmlNameEquals(Str(a->value), attrValue));
        }
        // After a removal the link already points at the next node, so it advances only past nodes
        // that are kept.
        if (match) {
            *link = n->next;
            FreeSubtree(n);
        } else {
            link = &n->next;
        }
    }
    EnsureRoot();
    return 1;
}

int CXMLCore::SetNodeText(XMLNODE* element, const char* text) {
    if (!element || !text) return 0;
    if (element->type == XMLNODE_EMPTY) element->type = XMLNODE_ELEMENT;
    if (!element->child) {
        XMLNODE* t = NewNode(text, int(std::strlen(text)), XMLNODE_TEXT);
        if (!t) return 0;
        LinkAfter(element, nullptr, t);
        return 1;
    }
    // Existing child nodes are not replaced: if the first child is anything but text, the call
    // fails and changes nothing.
    if (element->child->type != XMLNODE_TEXT) return 0;
    SetStr(element->child->text, text, int(std::strlen(text)));
    return 1;
}

int CXMLCore::SetNodeType(XMLNODE* node, int type) {
    if (!node) return 0;
    node->type = uint32_t(type);
    return 1;
}

const char* CXMLCore::GetAttribName(XMLATTRIB* a) { return a ? Str(a->name) : nullptr; }
const char* CXMLCore::GetAttribValue(XMLATTRIB* a) { return a ? Str(a->value) : nullptr; }
const char* CXMLCore::GetAttribValueByName(XMLNODE* node, const char* name) {
    XMLATTRIB* a = FindAttrib(node, name);
    // Null means the attribute is absent; an attribute without a value gives "".
    return a ? Str(a->value) : nullptr;
}
XMLATTRIB* CXMLCore::GetFirstAttrib(XMLNODE* node) { return node ? node->attributes : nullptr; }
XMLATTRIB* CXMLCore::GetNextAttrib(XMLATTRIB* a) { return a ? a->next : nullptr; }

XMLATTRIB* CXMLCore::FindAttrib(XMLNODE* node, const char* name) {
    if (!node || !name) return nullptr;
    for (XMLATTRIB* a = node->attributes; a; a = a->next)
        if (XmlNameEquals(Str(a->name), name)) return a;
    return nullptr;
}

XMLATTRIB* CXMLCore::AddAttrib(XMLNODE* node, const char* name) {
    if (!node || !name) return nullptr;
    XMLATTRIB* a = FindAttrib(node, name);
    if (!a) {
        a = NewAttrib();
        if (!a) return nullptr;
        SetStr(a->name, name, int(std::strlen(name)));
        XMLATTRIB** link = &node->attributes;
        while (*link) link = &(*link)->next;
        *link = a;
    }
    // The returned attribute has no value, whether new or found, so a caller reusing an existing
    // name must set the value again.
    FreeStr(a->value);
    return a;
}

// Adds a blank attribute without checking for duplicates; the caller fills it, for example with
// SetAttrib. `after` must belong to this node.
XMLATTRIB* CXMLCore::AppendAttrib(XMLNODE* node, XMLATTRIB* after) {
    if (!node) return nullptr;
    XMLATTRIB* a = NewAttrib();
    if (!a) return nullptr;
    if (!after && node->attributes) {
        // A reused root keeps its attributes; new ones go behind them.
        after = node->attributes;
        while (after->next) after = after->next;
    }
    if (after) {
        a->next = after->next;
        after->next = a;
    } else {
        node->attributes = a;
    }
    return a;
}

int CXMLCore::SetAttrib(XMLATTRIB* a, const char* name, const char* value) {
    if (!a) return 0;
    // A null name or value leaves that part as it is.
    if (name) SetStr(a->name, name, int(std::strlen(name)));
    if (value) SetStr(a->value, value, int(std::strlen(value)));
    return 1;
}

int CXMLCore::SetAttribValueByName(XMLNODE* node, const char* name, const char* value) {
    if (!node || !name || !value) return 0;
    XMLATTRIB* a = FindAttrib(node, name);
    if (!a) a = AddAttrib(node, name);
    if (!a) return 0;
    SetStr(a->value, value, int(std::strlen(value)));
    return 1;
}

int CXMLCore::RemoveAttrib(XMLNODE* node, const char* name) {
    if (!node || !name) return 0;
    XMLATTRIB** link = &node->attributes;
    while (*link) {
        XMLATTRIB* a = *link;
        // Goes on after a match, so repeated attributes of the same name are removed as well. The
        // result is 1 even when none matched.
        if (XmlNameEquals(Str(a->name), name)) {
            *link = a->next;
            a->next = nullptr;
            FreeAttribs(a);
        } else {
            link = &a->next;
        }
    }
    return 1;
}

int CXMLCore::RemoveAllAttribs(XMLNODE* node) {
    if (!node) return 0;
    FreeAttribs(node->attributes);
    node->attributes = nullptr;
    return 1;
}

int CXMLCore::RemoveNodeKeepChildren(XMLNODE* node) {
    // Top-level nodes are refused, since their children would become additional top-level nodes.
    if (!node || !node->parent) return 0;
    if (node->child) {
        XMLNODE* last = node->child;
        for (XMLNODE* c = node->child; c; c = c->next) {
            c->parent = node->parent;
            last = c;
        }
        // The children are spliced in behind the node before it is removed: A, N(x, y), B becomes
        // A, N, x, y, B and then A, x, y, B. The last child must take over node->next before that
        // is overwritten, and child is cleared so that RemoveNode does not free the children.
        last->next = node->next;
        node->next = node->child;
        node->child = nullptr;
    }
    return RemoveNode(node);
}

int CXMLCore::SetNodeName(XMLNODE* node, const char* text) {
    if (!node || !text) return 0;
    SetStr(node->text, text, int(std::strlen(text)));
    return 1;
}

int CXMLCore::SetAttribName(XMLATTRIB* a, const char* text) {
    if (!a || !text) return 0;
    SetStr(a->name, text, int(std::strlen(text)));
    return 1;
}

int CXMLCore::SetAttribValue(XMLATTRIB* a, const char* text) {
    if (!a || !text) return 0;
    SetStr(a->value, text, int(std::strlen(text)));
    return 1;
}

void CXMLCore::ClearRootElement() {
    // The root keeps its name and attributes and loses only its children. Without a root, the top
    // level is emptied and a new root is made from the document name.
    if (XMLNODE* root = GetRootElement()) RemoveChildNodes(root, nullptr);
    else RemoveChildNodes(nullptr, nullptr);
}

// Removes children and attributes but keeps the node, its name and its type, so pointers to the
// node itself remain valid.
int CXMLCore::ClearNode(XMLNODE* node) {
    if (!node) return 0;
    XMLNODE* c = node->child;
    node->child = nullptr;
    while (c) {
        XMLNODE* next = c->next;
        FreeSubtree(c);
        c = next;
    }
    RemoveAllAttribs(node);
    return 1;
}

namespace {
// Splits a relative path into its segments.
std::vector<std::string> PathSegments(const char* path) {
    std::vector<std::string> out;
    if (!path) return out;
    std::string segment;
    for (const char* p = path; (p = NextPathSegment(p, segment));) out.push_back(segment);
    return out;
}
}  // namespace

XMLNODE* CXMLCore::AddNodeByRelativePath(XMLNODE* node, const char* path, int type, int flags) {
    // The type and flags apply to every segment, not just the last: XMLADD_ALWAYS_NEW creates a
    // new chain below the top level, and XMLADD_CLEAR empties each existing node on the way. A
    // path without segments returns the starting node.
    for (const std::string& seg : PathSegments(path)) {
        node = AddNode(node, seg.c_str(), type, flags);
        if (!node) return nullptr;
    }
    return node;
}

XMLNODE* CXMLCore::FindNodeByRelativePath(XMLNODE* node, const char* path, bool create) {
    for (const std::string& seg : PathSegments(path)) {
        XMLNODE* next = FindChildNode(node, seg.c_str());
        // Missing segments are created as elements one at a time, so a failure further down leaves
        // those already added in place.
        if (!next && create) next = AddNode(node, seg.c_str(), XMLNODE_ELEMENT, 2);
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

XMLNODE* CXMLCore::FindNthChildNode(XMLNODE* parent, const char* name, int index, bool create) {
    if (index < 0) return nullptr;
    bool any = !name || !*name;
    int count = 0;
    XMLNODE* lastMatch = nullptr;
    for (XMLNODE* n = parent ? parent->child : m_pFirst; n; n = n->next) {
        if (IsSkippedByLookup(n) || !(any || XmlNameEquals(Str(n->text), name))) continue;
        if (count == index) return n;
        ++count;
        lastMatch = n;
    }
    if (!create) return nullptr;
    const char* text = name ? name : "";
    XMLNODE* made = nullptr;
    // Fills the gap up to the index: under a parent with two matches, index 4 adds three nodes
    // behind the last match and returns the third. Without a match, the first new node goes to the
    // head of the list.
    for (; count <= index; ++count) {
        made = InsertNode(parent, lastMatch, text, int(std::strlen(text)), XMLNODE_ELEMENT);
        if (!made) return nullptr;
        lastMatch = made;
    }
    return made;
}

CXML::CXML(const char* docName, int docCodePage) : CXMLCore(docName), m_nDocCodePage(docCodePage) {}

// Records what was found for the parsed text; the code page given to the constructor is not
// changed.
void CXML::OnParsed(int memCodePage, int declCodePage, float version) {
    m_nMemCodePage = memCodePage;
    m_nFileCodePage = declCodePage;
    m_fVersion = version;
}
