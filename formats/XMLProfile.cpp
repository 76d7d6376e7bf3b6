/*
 * Reads and writes settings held as attributes in an XML tree. A profile borrows or owns a
 * document and hands out sections, each pairing a node there with an optional node in a defaults
 * document. While reading, sections are looked up; while writing, or with flag bit 1, they are
 * created on demand. Getters go through GetString, which tries the document, then the defaults,
 * then the caller's default; setters go through SetString and touch only the main document.
 * Sections and enumerators hold plain pointers, so they must not outlive the profile or the nodes
 * they refer to.
 */
#include "formats/XMLProfile.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/FormatsRuntime.h"

using fmtrt::IsBlank;

namespace {
// Includes the terminating zero: the numeric and bool getters and SetString work with at most 259
// bytes of a value.
constexpr int kValueBuffer = 260;
}  // namespace

// Works on the caller's document, which must outlive the profile and is not deleted by it. A null
// document leaves the root null.
CXMLProfile::CXMLProfile(CXMLCore* doc, bool reading, int options)
    : m_bReading(reading), m_nOptions(options), m_pDoc(doc), m_bAttached(true),
      m_hRoot(doc ? doc->GetRootElement() : nullptr) {}

// Creates a document that the profile owns. The root's initializer reads m_pDoc, so the class must
// declare m_pDoc before m_hRoot.
CXMLProfile::CXMLProfile(const char* docName, int docCodePage, bool reading, int options)
    : m_bReading(reading), m_nOptions(options), m_pDoc(new CXML(docName, docCodePage)), m_bAttached(false),
      m_hRoot(m_pDoc->GetRootElement()) {}

CXMLProfile::~CXMLProfile() {
    if (!m_bAttached && m_pDoc) {
        m_pDoc->Clear();
        delete m_pDoc;
    }
}

CXMLProfileSection CXMLProfile::GetRootSection() { return CXMLProfileSection(this, m_hRoot, m_hDefaultsRoot); }

CXMLProfileSection CXMLProfile::GetSection(const char* name, int flags) {
    FMT_VERIFY(m_hRoot != nullptr);
    return GetRootSection().GetSubSection(name, flags);
}

CXMLProfileSection CXMLProfile::GetSectionEx(const char* path, int flags) {
    FMT_VERIFY(m_hRoot != nullptr);
    // The defaults document is only searched, whatever the mode, so asking for a section does not
    // change it.
    XMLNODE* defaults = m_pDefaults ? m_pDefaults->FindNodeByRelativePath(m_hDefaultsRoot, path, false) : nullptr;
    XMLNODE* node = nullptr;
    if (m_hRoot) {
        node = (!m_bReading || (flags & 1)) ? m_pDoc->AddNodeByRelativePath(m_hRoot, path, XMLNODE_ELEMENT, flags)
                                            : m_pDoc->FindNodeByRelativePath(m_hRoot, path, false);
    }
    return CXMLProfileSection(this, node, defaults);
}

// A missing node does not make the call fail: the section returned may have a null node and still
// answer from its defaults node.
CXMLProfileSection CXMLProfileSection::GetSubSection(const char* name, int flags) {
    FMT_VERIFY(m_pPX != nullptr);
    if (!m_pPX) return {};
    CXMLProfile* px = m_pPX;
    XMLNODE* defaults = (px->m_pDefaults && m_hDefaults) ? px->m_pDefaults->FindChildNode(m_hDefaults, name) : nullptr;
    XMLNODE* node = nullptr;
    if (m_hNode) {
        node = (!px->m_bReading || (flags & 1)) ? px->m_pDoc->AddNode(m_hNode, name, XMLNODE_ELEMENT, flags)
                                                : px->m_pDoc->FindChildNode(m_hNode, name);
    }
    return CXMLProfileSection(px, node, defaults);
}

CXMLProfileEnumerator CXMLProfileSection::EnumSections(const char* pattern, int count) {
    FMT_VERIFY(m_pPX != nullptr);
    return CXMLProfileEnumerator(m_pPX, m_hNode, pattern, count);
}

// Returns 1 when the document or the defaults supplied the value and 0 when def, or an empty text,
// was copied. An attribute that exists but is empty counts as found. The copy is cut to fit and
// terminated: with size 4, abcdef arrives as abc.
int CXMLProfileSection::GetString(const char* key, char* buffer, int size, const char* def) {
    FMT_VERIFY(m_pPX != nullptr);
    const char* value = nullptr;
    if (m_pPX) {
        const bool defaultIsMissing = (m_pPX->m_nOptions & 3) != 0;
        // With either of the two low option bits set, the literal [default] means the same as a
        // missing attribute. The test applies to both documents, so such an entry in the defaults
        // leads on to def.
        auto usable = [&](const char* v) { return v && !(defaultIsMissing && strcasecmp(v, "[default]") == 0); };
        value = m_pPX->m_pDoc->GetAttribValueByName(m_hNode, key);
        if (!usable(value)) {
            value = (m_pPX->m_pDefaults && m_hDefaults) ? m_pPX->m_pDefaults->GetAttribValueByName(m_hDefaults, key) : nullptr;
            if (!usable(value)) value = nullptr;
        }
    }
    const char* copy = value ? value : (def ? def : "");
    if (buffer && size >= 1) {
        std::strncpy(buffer, copy, size_t(size) - 1);
        buffer[size - 1] = 0;
    }
    return value ? 1 : 0;
}

// The default is used only for a missing value. Text that is not a number is found all the same
// and gives 0 with a result of 1.
int CXMLProfileSection::GetInt(const char* key, int* out, int def) {
    char buf[kValueBuffer];
    if (!GetString(key, buf, sizeof buf, nullptr)) {
        if (out) *out = def;
        return 0;
    }
    if (out) *out = std::atoi(buf);
    return 1;
}

// The buffer must hold kValueBuffer bytes, as its size is not passed. On a profile that is not
// reading, GetSubSection goes through AddNode, so even asking for a missing item can add an
// element.
bool CXMLProfileSection::ReadItem(const char* item, const char* attr, char* buffer) {
    CXMLProfileSection section = GetSubSection(item, 2);
    return section.GetString(attr ? attr : "Val", buffer, kValueBuffer, nullptr) != 0;
}

int CXMLProfileSection::GetItemShort(const char* item, const char* attr, int16_t* out, int16_t def) {
    char buf[kValueBuffer];
    bool found = ReadItem(item, attr, buf);
    // The cast keeps the low 16 bits, so a parsed 70000 is stored as 4464.
    if (out) *out = found ? int16_t(fmtrt::StrToLong(buf)) : def;
    return found;
}

int CXMLProfileSection::GetItemLong(const char* item, const char* attr, int32_t* out, int32_t def) {
    char buf[kValueBuffer];
    bool found = ReadItem(item, attr, buf);
    if (out) *out = found ? int32_t(std::atol(buf)) : def;
    return found;
}

int CXMLProfileSection::GetItemInt(const char* item, const char* attr, int* out, int def) {
    char buf[kValueBuffer];
    bool found = ReadItem(item, attr, buf);
    if (out) *out = found ? int(fmtrt::StrToLong(buf)) : def;
    return found;
}

int CXMLProfileSection::GetItemUInt(const char* item, const char* attr, uint32_t* out, uint32_t def) {
    char buf[kValueBuffer];
    bool found = ReadItem(item, attr, buf);
    // A negative number wraps around: a parsed -1 becomes 4294967295.
    if (out) *out = found ? uint32_t(fmtrt::StrToLong(buf)) : def;
    return found;
}

int CXMLProfileSection::GetItemBool(const char* item, const char* attr, bool* out, bool def) {
    char buf[kValueBuffer];
    bool found = ReadItem(item, attr, buf);
    if (out) *out = found ? fmtrt::StrToBool(buf) : def;
    return found;
}

// Copies straight into the caller's buffer, so longer values than the other item getters can
// handle come through if size allows.
int CXMLProfileSection::GetItemString(const char* item, const char* attr, char* buffer, int size, const char* def) {
    CXMLProfileSection section = GetSubSection(item, 2);
    return section.GetString(attr ? attr : "Val", buffer, size, def);
}

// Does nothing on a section without a node, which is what a failed lookup on a reading profile
// returns. A null value is stored as an empty text. The reading mode itself is not checked here.
void CXMLProfileSection::SetString(const char* key, const char* value) {
    FMT_VERIFY(m_pPX != nullptr);
    if (!m_pPX || !m_hNode) return;
    char buf[kValueBuffer];
    std::snprintf(buf, sizeof buf, "%s", value ? value : "");
    m_pPX->m_pDoc->SetAttribValueByName(m_hNode, key, buf);
}

void CXMLProfileSection::SetInt(const char* key, int value) {
    char buf[kValueBuffer];
    std::snprintf(buf, sizeof buf, "%d", value);
    SetString(key, buf);
}

void CXMLProfileSection::SetUInt(const char* key, unsigned value) {
    char buf[kValueBuffer];
    std::snprintf(buf, sizeof buf, "%u", value);
    SetString(key, buf);
}

// GetItemBool reads these words back through StrToBool, so the two must agree on them.
void CXMLProfileSection::SetBool(const char* key, bool value) { SetString(key, value ? "YES" : "NO"); }

void CXMLProfileSection::SetTime(const char* key, time_t value) {
    struct tm t {};
    // Stored as local time without a zone, so the text depends on the machine's time zone setting.
    // The fields of tm count years from 1900 and months from 0, hence the additions below.
    localtime_r(&value, &t);
    char buf[kValueBuffer];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    SetString(key, buf);
}

int CXMLProfileSection::ImportIniText(const char* text, int len, int codePage) {
    FMT_VERIFY(m_pPX != nullptr);
    if (!m_pPX) return 0;
    return m_pPX->m_pDoc->ImportIniText(m_hNode, text, len, codePage);
}

// Turns each INI section into a child element and each key into an empty element with a Val
// attribute. A section Video with Width=800 becomes Video, Width, Val 800, the layout the item
// getters read when attr is null. The result is 1 even if no line was usable.
int CXMLCore::ImportIniText(XMLNODE* sectionNode, const char* text, int len, int /*codePage*/) {
    if (!sectionNode || !text || len < 1) return 0;
    // The runtime's simplified/traditional conversion leaves texts unchanged, so the copy is used
    // as it stands.
    std::string copy(text, size_t(len));
    const char* p = copy.c_str();
    XMLNODE* current = nullptr;
    // Stops on the line break, not behind it. The blank skipping at the top of the loop has to
    // pass it, so IsBlank must accept both CR and LF or the loop would not advance.
    auto lineEnd = [](const char* s) {
        while (*s && *s != '\r' && *s != '\n') ++s;
        return s;
    };
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        const char* end = lineEnd(p);
        if (*p == ';' || *p == '/' || *p == '\\') {
            p = end;
            continue;
        }
        if (*p == '[') {
            const char* q = p + 1;
            while (*q == ' ' || *q == '\t') ++q;
            const char* name = q;
            while (q < end && !IsBlank(*q) && *q != ']') ++q;
            // Blanks around the name are dropped, but one inside it ends the name; the closing
            // bracket is then not found, the line is ignored and the current section stays as it
            // was.
            std::string sectionName(name, q);
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            if (q < end && *q == ']') current = AddNode(sectionNode, sectionName.c_str(), XMLNODE_ELEMENT, 2);
            p = end;
            continue;
        }
        const char* q = p;
        while (q < end && !IsBlank(*q) && *q != '=') ++q;
        std::string key(p, q);
        while (q < end && (*q == ' ' || *q == '\t')) ++q;
        // Keys before the first section have no element to go to and are dropped, as are lines
        // without an equals sign right after the key.
        if (q < end && *q == '=' && current) {
            ++q;
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            // The value runs to the end of the line, including trailing blanks and anything after
            // a semicolon.
            std::string value(q, end);
            for (char& c : value)
                if (c == '"') c = '\'';
            // Without XMLADD_ALWAYS_NEW an existing element can be returned, in which case a
            // repeated key overwrites the earlier value.
            XMLNODE* item = AddNode(current, key.c_str(), XMLNODE_EMPTY, 2);
            if (item) SetAttribValueByName(item, "Val", value.c_str());
        }
        p = end;
    }
    return 1;
}

// Creating an enumerator can change the tree. When not loading and with a count of 0 or more,
// children of that name are removed and count empty ones are added for the caller to fill in.
// While loading, count is ignored.
CXMLProfileEnumerator::CXMLProfileEnumerator(CXMLProfile* px, XMLNODE* parent, const char* pattern, int count)
    : m_pPX(px), m_hParent(parent) {
    if (pattern) std::snprintf(m_szPattern, sizeof m_szPattern, "%s", pattern);
    m_bLikeCompare = std::strpbrk(m_szPattern, "*?") != nullptr;
    if (!px) return;
    CXMLCore* doc = px->m_pDoc;
    if (!px->IsLoading()) {
        // When writing, the pattern is itself used as the element name, so wildcards make no sense
        // there.
        FMT_VERIFY(m_pPX->IsLoading() || !m_bLikeCompare);
        if (count >= 0 && parent) {
            doc->RemoveChildNodes(parent, m_szPattern);
            // The flags 10 include XMLADD_ALWAYS_NEW; without it AddNode could return the first
            // element again instead of making count separate ones.
            for (int i = 0; i < count; ++i) doc->AddNode(parent, m_szPattern, XMLNODE_ELEMENT, 10);
        }
    }
    if (!parent) return;
    for (XMLNODE* c = doc->GetFirstChildNode(parent); c; c = c->next)
        if (Matches(c, true)) ++m_nCount;
}

// With emptyMatchesAll set, an empty pattern accepts comments and CDATA too, because that test
// comes before the type check. Otherwise names are compared whole first, and wildcards are tried
// only if the pattern has any.
bool CXMLProfileEnumerator::Matches(XMLNODE* node, bool emptyMatchesAll) const {
    if (!m_szPattern[0] && emptyMatchesAll) return true;
    if (node->type == XMLNODE_COMMENT || node->type == XMLNODE_CDATA) return false;
    const char* name = m_pPX->m_pDoc->GetNodeName(node);
    if (XmlNameEquals(name, m_szPattern)) return true;
    return m_bLikeCompare && fmtrt::WildcardMatch(name, m_szPattern);
}

XMLNODE* CXMLProfileEnumerator::GetFirst() const {
    if (!m_pPX || !m_hParent) return nullptr;
    for (XMLNODE* c = m_pPX->m_pDoc->GetFirstChildNode(m_hParent); c; c = c->next)
        if (Matches(c, false)) return c;
    return nullptr;
}

// Returns the section at pos and moves pos to the next match, or to null after the last one.
// Because pos has already moved on, the caller may remove the returned node, but not the one pos
// now points to. These sections carry no defaults node, so a missing key gives the caller's
// default.
CXMLProfileSection CXMLProfileEnumerator::GetNext(XMLNODE*& pos) const {
    if (!pos) return CXMLProfileSection(m_pPX, nullptr, nullptr);
    CXMLProfileSection section(m_pPX, pos, nullptr);
    XMLNODE* n = pos->next;
    while (n && !Matches(n, false)) n = n->next;
    pos = n;
    return section;
}
