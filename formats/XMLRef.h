// References into an XML document by path, index and attribute name. They are plain values that
// own only their strings, never the nodes; a reference stays valid as long as the element and
// attribute it points to.
#pragma once

#include <string>

#include "formats/XMLCore.h"

// A key into the children of an element: one name or a '/'-separated relative path (index -1),
// or the index-th child of a name.
struct CXMLItemKey {
    CXMLItemKey(const char* name, int index, bool create);
    CXMLItemKey(const char* name, bool create);

    std::string pszName;
    int nIndex;
    bool bCreateIfNotExist;
};

class CXMLAttrRef;

class CXMLItemRef {
public:
    CXMLItemRef() = default;
    CXMLItemRef(CXMLCore* doc, XMLNODE* parent, const CXMLItemKey& key);
    virtual ~CXMLItemRef() = default;
    CXMLItemRef(const CXMLItemRef&) = default;
    CXMLItemRef& operator=(const CXMLItemRef&) = default;

    CXMLItemRef GetItem(const CXMLItemKey& key) const;
    CXMLAttrRef GetAttr(const char* attrName) const;
    int GetChildCount(const char* name = nullptr) const;
    XMLNODE* GetNode() const { return m_pNode; }
    CXMLCore* GetDocument() const { return m_pDoc; }

private:
    CXMLCore* m_pDoc = nullptr;
    XMLNODE* m_pNode = nullptr;
    std::string m_strAttrName;
};

class CXMLAttrRef {
public:
    CXMLAttrRef() = default;
    CXMLAttrRef(CXMLCore* doc, XMLNODE* node, const char* name);
    virtual ~CXMLAttrRef() = default;
    CXMLAttrRef(const CXMLAttrRef&) = default;
    CXMLAttrRef& operator=(const CXMLAttrRef&) = default;

    bool Exists() const { return m_pAttrib != nullptr; }
    const char* AsStr() const;
    long AsInteger() const;
    double AsFloat() const;
    CXMLAttrRef& SetStr(const char* text);
    CXMLAttrRef& SetInteger(int value);
    CXMLAttrRef& SetFloat(double value);

private:
    CXMLCore* m_pDoc = nullptr;
    XMLNODE* m_pNode = nullptr;
    std::string m_strName;
    XMLATTRIB* m_pAttrib = nullptr;
};
