// The core's own XML document: a tree of nodes and attributes in pooled heaps, a single-pass
// parser and a writer.
//
// One thread works on a document at a time; the heaps behind it lock themselves, so documents on
// different threads are independent. Node and attribute pointers stay valid until that node or
// attribute is removed or the document is cleared, reloaded or destroyed.
//
// Tree rules every operation keeps:
//  - the top level holds at most one element, the root element; adding another top-level element
//    reuses the root and renames it, and the document name always follows the root's name;
//  - after construction, and after a removal that empties the top level, a fresh root element
//    named after the document exists (a parse of a text without elements is the one exception);
//  - names are compared without regard to case in every lookup;
//  - comments and CDATA sections are skipped by lookups by name and by the root search.
#pragma once

#include <cstdint>
#include <string>

// A string slot: short texts live in 16-byte blocks of the document's small-string heap. A null
// pointer stands for the empty text.
struct XmlStr {
    char* m_pStr;
    uint8_t m_bSmall;
};

struct XMLATTRIB {
    XMLATTRIB* next;
    XmlStr name;
    XmlStr value;
};

struct XMLNODE {
    XMLNODE* parent;
    XMLNODE* next;
    XMLNODE* child;
    XmlStr text;
    XMLATTRIB* attributes;
    uint32_t type;
};

// Node types.
enum : int {
    XMLNODE_PI = 0,         // processing instruction; the declaration is the one named "xml"
    XMLNODE_EMPTY = 1,      // element without content
    XMLNODE_ELEMENT = 2,    // element with content, or read with a separate end tag
    XMLNODE_TEXT = 3,
    XMLNODE_OPENING = 4,    // element whose start tag is being read (only during a parse)
    XMLNODE_COMMENT = 5,
    XMLNODE_CDATA = 6,
};

// AddNode flags.
enum : int {
    XMLADD_FIRST = 4,       // link first among the siblings (else last)
    XMLADD_ALWAYS_NEW = 8,  // never return an existing node
    XMLADD_CLEAR = 16,      // an existing node returned is emptied of children and attributes
};

// RemoveNode of this handle empties the document without re-creating the root element.
#define XMLNODE_ALL (reinterpret_cast<XMLNODE*>(static_cast<uintptr_t>(0xFFFFFFFFu)))

class THeapList;

class CXMLCore {
public:
    explicit CXMLCore(const char* docName = nullptr);  // null gives "ROOT"
    CXMLCore(const CXMLCore&) = delete;
    CXMLCore& operator=(const CXMLCore&) = delete;
    virtual ~CXMLCore();

    // The 34 operations of the document. Truth values are 1 on success, 0 for a null argument.
    virtual int GetNodeType(XMLNODE* node);
    virtual const char* GetNodeName(XMLNODE* node);
    virtual const char* GetNodeText(XMLNODE* node);  // first child's text, or null
    virtual XMLNODE* GetParentNode(XMLNODE* node);
    virtual XMLNODE* GetFirstChildNode(XMLNODE* node);  // null: the first top-level node
    virtual XMLNODE* GetNextSiblingNode(XMLNODE* node);
    virtual XMLNODE* FindChildNode(XMLNODE* parent, const char* name);
    virtual XMLNODE* AddNode(XMLNODE* parent, const char* name, int type, int flags);
    virtual XMLNODE* InsertNode(XMLNODE* parent, XMLNODE* after, const char* text, int len, int type);
    virtual XMLNODE* AddNodeByPath(const char* path, int type, int flags);
    virtual XMLNODE* FindNodeByPath(const char* path);
    virtual int RemoveNode(XMLNODE* node);
    virtual int RemoveChildNodes(XMLNODE* parent, const char* name);
    virtual int RemoveChildNodesByAttrib(XMLNODE* parent, const char* name, const char* attrName,
                                         const char* attrValue);
    virtual int SetNodeText(XMLNODE* element, const char* text);
    virtual int SetNodeType(XMLNODE* node, int type);
    virtual const char* GetAttribName(XMLATTRIB* attrib);
    virtual const char* GetAttribValue(XMLATTRIB* attrib);
    virtual const char* GetAttribValueByName(XMLNODE* node, const char* name);
    virtual XMLATTRIB* GetFirstAttrib(XMLNODE* node);
    virtual XMLATTRIB* GetNextAttrib(XMLATTRIB* attrib);
    virtual XMLATTRIB* FindAttrib(XMLNODE* node, const char* name);
    virtual XMLATTRIB* AddAttrib(XMLNODE* node, const char* name);
    virtual XMLATTRIB* AppendAttrib(XMLNODE* node, XMLATTRIB* after);
    virtual int SetAttrib(XMLATTRIB* attrib, const char* name, const char* value);
    virtual int SetAttribValueByName(XMLNODE* node, const char* name, const char* value);
    virtual int RemoveAttrib(XMLNODE* node, const char* name);
    virtual int RemoveAllAttribs(XMLNODE* node);
    virtual int RemoveNodeKeepChildren(XMLNODE* node);
    virtual int SetNodeName(XMLNODE* node, const char* text);
    virtual int SetAttribName(XMLATTRIB* attrib, const char* text);
    virtual int SetAttribValue(XMLATTRIB* attrib, const char* text);

    void Clear();
    XMLNODE* GetRootElement() const;
    const char* GetDocName() const { return m_szDocName; }

    void ClearRootElement();
    int ClearNode(XMLNODE* node);
    XMLNODE* AddNodeByRelativePath(XMLNODE* node, const char* path, int type, int flags);
    XMLNODE* FindNodeByRelativePath(XMLNODE* node, const char* path, bool create);
    XMLNODE* FindNthChildNode(XMLNODE* parent, const char* name, int index, bool create);

    // Loading: 1 on success, 0 on failure. A failed load leaves only a fresh root element, except a
    // LoadFile that fails before it has the text, which leaves the document as it was.
    int LoadFile(const char* path, const char* key, int memCodePage);
    int LoadFromBuffer(const char* text, int len, int memCodePage);
    static int ParseDeclaration(const char* text, float& version);
    int Parse(char* text, int memCodePage, int declCodePage, float version);
    void ConvertChineseScript(char* text, int size, int textCodePage, int direction);

    // Writing. Without an output (or with size 0) the size needed goes to outLen and the result
    // is 1. An output too small gives 0 with the size needed in outLen.
    int Save(char* out, int size, int* outLen, int memCodePage, int fileCodePage);
    int SaveWithDeclaration(XMLNODE* node, char* out, int size, int* outLen, int memCodePage,
                            int fileCodePage);
    // One node and its subtree at a depth; the position advances by the text's full length and
    // bytes go to the output only where they fit.
    void WriteNode(XMLNODE* node, char* out, int size, int& pos, int depth);

    // Imports INI text under a section element (see CXMLProfileSection::ImportIniText).
    int ImportIniText(XMLNODE* section, const char* text, int len, int codePage);

protected:
    virtual int DocumentCodePage() const { return 936; }
    virtual float DocumentVersion() const { return 1.0f; }
    virtual void OnParsed(int /*memCodePage*/, int /*declCodePage*/, float /*version*/) {}

private:
    XMLNODE* NewNode(const char* text, int len, int type);
    XMLATTRIB* NewAttrib();
    void FreeSubtree(XMLNODE* node);
    void FreeAttribs(XMLATTRIB* attrib);
    void SetStr(XmlStr& slot, const char* text, int len);
    void FreeStr(XmlStr& slot);
    XMLNODE** ListHead(XMLNODE* parent) { return parent ? &parent->child : &m_pFirst; }
    void LinkAfter(XMLNODE* parent, XMLNODE* after, XMLNODE* node);
    void LinkLast(XMLNODE* parent, XMLNODE* node);
    XMLNODE* ReuseRoot(const char* name, int len);
    void SetDocName(const char* name, int len);
    void EnsureRoot();
    void UnlinkAndFree(XMLNODE* node);
    XMLNODE* PathWalk(const char* path, int type, int flags, bool create);

    THeapList* m_pheapXmlNodes = nullptr;
    THeapList* m_pheapXmlAttribs = nullptr;
    THeapList* m_pheapXmlSmallStrs = nullptr;
    bool m_bOwnHeaps = false;
    XMLNODE* m_pFirst = nullptr;
    char m_szDocName[256] = {};
};

// The document with its code pages and version.
class CXML : public CXMLCore {
public:
    CXML(const char* docName, int docCodePage);
    ~CXML() override = default;

    int m_nDocCodePage;         // 936 (simplified) or 950 (traditional)
    int m_nMemCodePage = 936;   // code page of the text in the tree; set by every parse
    int m_nFileCodePage = 65001;
    float m_fVersion = 1.0f;

protected:
    int DocumentCodePage() const override { return m_nDocCodePage; }
    float DocumentVersion() const override { return m_fVersion; }
    void OnParsed(int memCodePage, int declCodePage, float version) override;
};

class CXMLItemRef;
struct CXMLItemKey;

// The document that configuration and settings code works with; adds item references.
class CXMLPro : public CXML {
public:
    explicit CXMLPro(const char* docName = "XMLPro") : CXML(docName, 936) {}
    ~CXMLPro() override = default;

    CXMLItemRef GetItem(const CXMLItemKey& key);
};

// Case-insensitive comparison of two texts (null counts as empty).
bool XmlNameEquals(const char* a, const char* b);
