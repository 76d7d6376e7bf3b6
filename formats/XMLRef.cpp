/*
 * Resolves keys to elements and names to attributes of a CXMLCore document, and reads or writes
 * attribute text through the result. A failed lookup leaves a null pointer and raises no error, so
 * a chain of GetItem, GetAttr and AsStr needs no checks between its steps and ends in an empty
 * string. Elements are created while an item reference is built, if the key asks for it; a missing
 * attribute is added only by the setters.
 */
#include "formats/XMLRef.h"

#include <cstdio>
#include <cstdlib>

#include "formats/FormatsRuntime.h"

CXMLItemKey::CXMLItemKey(const char* name, int index, bool create)
    : pszName(name ? name : ""), nIndex(index), bCreateIfNotExist(create) {
    FMT_VERIFY(!bCreateIfNotExist || !pszName.empty());
    FMT_VERIFY(nIndex >= 0);
}

CXMLItemKey::CXMLItemKey(const char* name, bool create)
    : pszName(name ? name : ""), nIndex(-1), bCreateIfNotExist(create) {
    FMT_VERIFY(!bCreateIfNotExist || !pszName.empty());
}

CXMLItemRef::CXMLItemRef(CXMLCore* doc, XMLNODE* parent, const CXMLItemKey& key) : m_pDoc(doc) {
    if (!doc || !parent) return;
    if (key.nIndex < 0)
        m_pNode = doc->FindNodeByRelativePath(parent, key.pszName.c_str(), key.bCreateIfNotExist);
    else
        m_pNode = doc->FindNthChildNode(parent, key.pszName.c_str(), key.nIndex, key.bCreateIfNotExist);
}

CXMLItemRef CXMLItemRef::GetItem(const CXMLItemKey& key) const { return CXMLItemRef(m_pDoc, m_pNode, key); }

CXMLAttrRef CXMLItemRef::GetAttr(const char* attrName) const { return CXMLAttrRef(m_pDoc, m_pNode, attrName); }

int CXMLItemRef::GetChildCount(const char* name) const {
    if (!m_pDoc || !m_pNode) return 0;
    int count = 0;
    for (XMLNODE* c = m_pDoc->GetFirstChildNode(m_pNode); c; c = c->next) {
        // With a null name, text and processing-instruction children still count.
        if (c->type == XMLNODE_COMMENT || c->type == XMLNODE_CDATA) continue;
        if (!name || XmlNameEquals(m_pDoc->GetNodeName(c), name)) ++count;
    }
    return count;
}

CXMLItemRef CXMLPro::GetItem(const CXMLItemKey& key) { return CXMLItemRef(this, GetRootElement(), key); }

CXMLAttrRef::CXMLAttrRef(CXMLCore* doc, XMLNODE* node, const char* name)
    : m_pDoc(doc), m_pNode(node), m_strName(name ? name : "") {
    if (doc && node && !m_strName.empty()) m_pAttrib = doc->FindAttrib(node, m_strName.c_str());
}

const char* CXMLAttrRef::AsStr() const {
    if (!m_pAttrib) return "";
    const char* v = m_pDoc->GetAttribValueByName(m_pNode, m_strName.c_str());
    return v ? v : "";
}

long CXMLAttrRef::AsInteger() const { return m_pAttrib ? std::strtol(AsStr(), nullptr, 10) : 0; }
double CXMLAttrRef::AsFloat() const { return m_pAttrib ? std::atof(AsStr()) : 0.0; }

CXMLAttrRef& CXMLAttrRef::SetStr(const char* text) {
    if (!m_pDoc || !m_pNode || m_strName.empty()) return *this;
    // Another reference may have added the attribute since this one was built, so it is looked up
    // again before a new one is requested.
    if (!m_pAttrib) m_pAttrib = m_pDoc->FindAttrib(m_pNode, m_strName.c_str());
    if (!m_pAttrib) m_pAttrib = m_pDoc->AddAttrib(m_pNode, m_strName.c_str());
    if (m_pAttrib) m_pDoc->SetAttribValue(m_pAttrib, text ? text : "");
    return *this;
}

CXMLAttrRef& CXMLAttrRef::SetInteger(int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    return SetStr(buf);
}

CXMLAttrRef& CXMLAttrRef::SetFloat(double value) {
    // The largest double prints 309 digits before the point; with sign, point, six decimals and
    // terminator that is 318 bytes.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", value);
    return SetStr(buf);
}
