// INI-style access over an XML document: a section is an element; a key is an attribute of the
// section element or, for the item forms, an attribute (by default "Val") of a child element.
//
// In reading mode sections are looked up and never created; in writing mode (or with flag bit 0)
// a missing section is made. Sections and enumerators are small values that point into the
// profile and its document and must not outlive them. One thread uses a profile at a time.
#pragma once

#include <cstdint>
#include <ctime>

#include "formats/XMLCore.h"

class CXMLProfileSection;
class CXMLProfileEnumerator;

class CXMLProfile {
public:
    // Attaches to the caller's document; its root element is taken now.
    CXMLProfile(CXMLCore* doc, bool reading, int options);
    // Makes and owns a document of that name and code page.
    CXMLProfile(const char* docName, int docCodePage, bool reading, int options);
    virtual ~CXMLProfile();
    CXMLProfile(const CXMLProfile&) = delete;
    CXMLProfile& operator=(const CXMLProfile&) = delete;

    bool IsLoading() const { return m_bReading; }
    CXMLCore* GetDocument() const { return m_pDoc; }
    CXMLProfileSection GetRootSection();
    CXMLProfileSection GetSection(const char* name, int flags = 0);
    CXMLProfileSection GetSectionEx(const char* path, int flags = 0);

private:
    friend class CXMLProfileSection;
    friend class CXMLProfileEnumerator;

    bool m_bReading;
    int m_nOptions;  // bits 0 and 1: a stored "[default]" counts as missing
    CXMLCore* m_pDoc;
    bool m_bAttached;
    XMLNODE* m_hRoot;
    CXMLCore* m_pDefaults = nullptr;
    XMLNODE* m_hDefaultsRoot = nullptr;
};

class CXMLProfileSection {
public:
    CXMLProfileSection() = default;
    CXMLProfileSection(CXMLProfile* px, XMLNODE* node, XMLNODE* defaults)
        : m_pPX(px), m_hNode(node), m_hDefaults(defaults) {}
    virtual ~CXMLProfileSection() = default;
    CXMLProfileSection(const CXMLProfileSection&) = default;
    CXMLProfileSection& operator=(const CXMLProfileSection&) = default;

    XMLNODE* GetNode() const { return m_hNode; }
    bool Exists() const { return m_hNode != nullptr; }

    CXMLProfileSection GetSubSection(const char* name, int flags = 0);
    CXMLProfileEnumerator EnumSections(const char* pattern, int count = -1);

    // 1 when a value was found, 0 when the default was used.
    int GetString(const char* key, char* buffer, int size, const char* def);
    int GetInt(const char* key, int* out, int def);

    int GetItemShort(const char* item, const char* attr, int16_t* out, int16_t def);
    int GetItemLong(const char* item, const char* attr, int32_t* out, int32_t def);
    int GetItemInt(const char* item, const char* attr, int* out, int def);
    int GetItemUInt(const char* item, const char* attr, uint32_t* out, uint32_t def);
    int GetItemBool(const char* item, const char* attr, bool* out, bool def);
    int GetItemString(const char* item, const char* attr, char* buffer, int size, const char* def);

    void SetString(const char* key, const char* value);
    void SetInt(const char* key, int value);
    void SetInt(const char* key, short value) { SetInt(key, int(value)); }
    void SetInt(const char* key, long value) { SetInt(key, int(value)); }
    void SetInt(const char* key, long long value) { SetInt(key, int(value)); }
    void SetUInt(const char* key, unsigned value);
    void SetBool(const char* key, bool value);
    void SetTime(const char* key, time_t value);

    int ImportIniText(const char* text, int len, int codePage);

private:
    // Reads the item's attribute into a 260-byte buffer; false when missing.
    bool ReadItem(const char* item, const char* attr, char* buffer);

    CXMLProfile* m_pPX = nullptr;
    XMLNODE* m_hNode = nullptr;
    XMLNODE* m_hDefaults = nullptr;
};

class CXMLProfileEnumerator {
public:
    CXMLProfileEnumerator(CXMLProfile* px, XMLNODE* parent, const char* pattern, int count);
    virtual ~CXMLProfileEnumerator() = default;

    int GetCount() const { return m_nCount; }
    XMLNODE* GetFirst() const;
    CXMLProfileSection GetNext(XMLNODE*& pos) const;

private:
    bool Matches(XMLNODE* node, bool emptyMatchesAll) const;

    CXMLProfile* m_pPX;
    XMLNODE* m_hParent;
    char m_szPattern[260] = {};
    bool m_bLikeCompare = false;
    int m_nCount = 0;
};
