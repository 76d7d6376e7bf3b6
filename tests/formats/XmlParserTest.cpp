/*
 * Checks the XML document class: which texts it accepts, the tree it builds, how it handles
 * encodings and enciphered files, and whether libxml2 agrees with it. Input goes through
 * LoadFromBuffer or LoadFile into a CXML whose text is held in code page 936, and the tree is then
 * written out as one compact string for comparison. The last test generates random documents,
 * dumps them from both parsers in a shared form, then saves ours and lets libxml2 read the result
 * back.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/CDes3.h"
#include "formats/XMLCore.h"
#include "tests/formats/XmlTestUtil.h"
#include "qor_test_scratch.h"

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    // In a dump, a name is followed by its type number, attributes in braces and children in
    // parentheses: a self-closed element shows as e:1, one with an end tag as r:2. Texts stand in
    // single quotes, comments between exclamation marks, CDATA in square brackets.
    const char* tree;  // expected dump when ok
};

class XmlParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParseTable, BuildsTheTreeOrFailsToAFreshRoot) {
    const ParseCase& c = GetParam();
    CXML doc("DOC", 936);
    int ok = doc.LoadFromBuffer(c.text, int(std::strlen(c.text)), 936);
    EXPECT_EQ(ok, c.ok ? 1 : 0) << c.text;
    if (c.ok) {
        EXPECT_EQ(DumpDoc(doc), c.tree) << c.text;
    } else {
        // A failed load leaves only a fresh root element named after the document.
        EXPECT_EQ(DumpDoc(doc), std::string(doc.GetDocName()) + ":2") << c.text;
    }
}

// The cases fix where this parser is more lenient than standard XML: end tags match without regard
// to case, repeated attributes are kept, and a second top-level element is accepted. Blanks at the
// edges of a text are cut. An unknown entity such as &foo; vanishes, while an ampersand without a
// semicolon drops the rest of that text, so a&b gives a. Unclosed constructs, unquoted attribute
// values, DOCTYPE and text after the root fail the load.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, XmlParseTable,
    ::testing::Values(
        ParseCase{"<r><e/></r>", true, "r:2(e:1)"},
        ParseCase{"<r></r>", true, "r:2"},
        ParseCase{"<Root></rOOT>", true, "Root:2"},
        ParseCase{"<r a='1' b=\"2\"/>", true, "r:1{a=1,b=2}"},
        ParseCase{"<r a='1' a='2'/>", true, "r:1{a=1,a=2}"},
        ParseCase{"<r a='x<y>\"z'/>", true, "r:1{a=x<y>\"z}"},
        ParseCase{"<r>  hi there  </r>", true, "r:2('hi there')"},
        ParseCase{"<r>&lt;&GT;&amp;&quot;&apos;&#65;&#x4E2D;&foo;x</r>", true, "r:2('<>&\"'A\xE4\xB8\xADx')"},
        ParseCase{"<r>a&b</r>", true, "r:2('a')"},
        ParseCase{"<r>a<!-- c -->b<![CDATA[<raw>]]>c</r>", true, "r:2('a',! c !,'b',[<raw>],'c')"},
        ParseCase{"<?xml version=\"1.0\"?><!-- only -->", true, "?xml{version=1.0} ! only !"},
        ParseCase{"<a><x/></a><b/>", true, "b:1"},
        ParseCase{"<?pi x=\"1\"?><r/>", true, "?pi{x=1} r:1"},
        ParseCase{"<r></x>", false, ""},
        ParseCase{"<r>", false, ""},
        ParseCase{"<r/>text", false, ""},
        ParseCase{"<r><!-- open </r>", false, ""},
        ParseCase{"<r><![CDATA[ open </r>", false, ""},
        ParseCase{"<r a></r>", false, ""},
        ParseCase{"<r a=1/>", false, ""},
        ParseCase{"<!DOCTYPE r><r/>", false, ""},
        ParseCase{"</r>", false, ""},
        ParseCase{"<>", false, ""},
        ParseCase{"<r a='1", false, ""}));

TEST(XmlParser, SecondTopLevelElementReusesTheRoot) {
    CXML doc("DOC", 936);
    const char* text = "<first a=\"1\"><x/></first><second/>";
    ASSERT_EQ(doc.LoadFromBuffer(text, int(std::strlen(text)), 936), 1);
    EXPECT_STREQ(doc.GetDocName(), "second");
    // The second element takes over the root's name and type and the children are dropped, but the
    // attribute a of the first element remains.
    EXPECT_EQ(DumpDoc(doc), "second:1{a=1}");
}

TEST(XmlParser, CommentsAndCDataStayInDocumentOrder) {  // B53
    CXML doc("DOC", 936);
    const char* text = "<r>one<!--c1-->two<![CDATA[d]]>three<e/></r>";
    ASSERT_EQ(doc.LoadFromBuffer(text, int(std::strlen(text)), 936), 1);
    // The comment and the CDATA section split the text into separate nodes, which must not be
    // joined or moved.
    EXPECT_EQ(DumpDoc(doc), "r:2('one',!c1!,'two',[d],'three',e:1)");
}

TEST(XmlParser, LongTextsStayWholeAndLongNamesAreCut) {
    std::string text(5000, 'x');
    std::string longName(5000, 'n');
    // Name, value and body are 5000 bytes each: the body must come back whole, while the
    // attribute's name and value are each cut to 4095.
    std::string xml = "<r " + longName + "='" + std::string(5000, 'v') + "'>" + text + "</r>";
    CXML doc("DOC", 936);
    ASSERT_EQ(doc.LoadFromBuffer(xml.data(), int(xml.size()), 936), 1);
    XMLNODE* root = doc.GetRootElement();
    EXPECT_EQ(std::strlen(doc.GetNodeText(root)), 5000u);
    XMLATTRIB* a = doc.GetFirstAttrib(root);
    EXPECT_EQ(std::strlen(doc.GetAttribName(a)), 4095u);
    EXPECT_EQ(std::strlen(doc.GetAttribValue(a)), 4095u);
}

TEST(XmlParser, DeepNestingNeitherRecursesNorLeaks) {
    std::string xml;
    // With 200000 levels, code using one stack frame per level would risk overflowing the stack.
    // Loading, saving and the destruction of doc at the end of the test all meet this depth.
    for (int i = 0; i < 200000; ++i) xml += "<a>";
    for (int i = 0; i < 200000; ++i) xml += "</a>";
    CXML doc("DOC", 936);
    EXPECT_EQ(doc.LoadFromBuffer(xml.data(), int(xml.size()), 936), 1);
    int size = 0;
    // A null buffer makes Save report the size needed without writing.
    EXPECT_EQ(doc.Save(nullptr, 0, &size, 936, 936), 1);
    // Each level takes at least the 7 characters of its start and end tags.
    EXPECT_GT(size, 200000 * 7);
}

// ---- encodings ------------------------------------------------------------------------------

const std::string kGbkBody = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
// The same two characters as kGbkBody, here with three bytes each instead of two.
const std::string kUtf8Body = "\xE4\xB8\xAD\xE6\x96\x87";

std::string Decl(const char* encoding) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

// Turns UTF-16 units into bytes behind a byte order mark. U+4E2D becomes 2D 4E in little-endian
// order and 4E 2D in big-endian order.
std::string Utf16(const std::u16string& all, bool bigEndian) {
    std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (char16_t u : all) {
        char lo = char(u & 0xFF), hi = char(u >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

// Loads the bytes and expects the same GBK text in attribute and body whatever the file's encoding
// was; only m_nFileCodePage tells the encodings apart. A failed ASSERT leaves just this helper, so
// the caller goes on with its next case.
void ExpectGbkText(const std::string& bytes, int expectedFileCp) {
    CXML doc("DOC", 936);
    ASSERT_EQ(doc.LoadFromBuffer(bytes.data(), int(bytes.size()), 936), 1);
    XMLNODE* root = doc.GetRootElement();
    EXPECT_EQ(std::string(doc.GetAttribValueByName(root, "a")), kGbkBody);
    EXPECT_EQ(std::string(doc.GetNodeText(root)), kGbkBody);
    EXPECT_EQ(doc.m_nFileCodePage, expectedFileCp);
    EXPECT_EQ(doc.m_nMemCodePage, 936);
}

TEST(XmlEncodings, GbkAndUtf8WithAndWithoutMarkAndUtf16BothOrders) {
    ExpectGbkText(Decl("GBK") + "<r a=\"" + kGbkBody + "\">" + kGbkBody + "</r>", 936);
    ExpectGbkText(Decl("UTF-8") + "<r a=\"" + kUtf8Body + "\">" + kUtf8Body + "</r>", 65001);
    ExpectGbkText("\xEF\xBB\xBF" + Decl("UTF-8") + "<r a=\"" + kUtf8Body + "\">" + kUtf8Body + "</r>", 65001);
    const std::u16string doc = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u4E2D\u6587\">\u4E2D\u6587</r>";
    // Both byte orders report 1200, so the file code page does not tell which order was read.
    ExpectGbkText(Utf16(doc, false), 1200);
    ExpectGbkText(Utf16(doc, true), 1200);
}

TEST(XmlEncodings, DeclarationAndMarkMustAgree) {
    CXML doc("DOC", 936);
    // The mark says UTF-8 and the declaration says GBK, and such a contradiction fails the load.
    std::string marked = "\xEF\xBB\xBF" + Decl("GBK") + "<r/>";
    EXPECT_EQ(doc.LoadFromBuffer(marked.data(), int(marked.size()), 936), 0);
    // The same bytes without the mark load as GBK, unconverted.
    std::string plain = Decl("GBK") + "<r>" + kUtf8Body + "</r>";
    ASSERT_EQ(doc.LoadFromBuffer(plain.data(), int(plain.size()), 936), 1);
    // File and memory code page are both 936 here, so the six bytes pass through unchanged
    // although they were written as UTF-8.
    EXPECT_EQ(std::string(doc.GetNodeText(doc.GetRootElement())), kUtf8Body);
    EXPECT_EQ(doc.m_nMemCodePage, 936);
    std::string utf7 = Decl("UTF-7") + "<r/>";
    EXPECT_EQ(doc.LoadFromBuffer(utf7.data(), int(utf7.size()), 936), 0);
    // The reverse case: UTF-16 is declared, but neither a mark nor two-byte units are there.
    std::string utf16NoMark = Decl("UTF-16") + "<r/>";
    EXPECT_EQ(doc.LoadFromBuffer(utf16NoMark.data(), int(utf16NoMark.size()), 936), 0);
}

TEST(XmlEncodings, DeclarationCountsOnlyInDoubleQuotes) {
    float version = 0;
    // A result of 0 means that no encoding was found, as for the missing declaration at the end of
    // this test.
    EXPECT_EQ(CXMLCore::ParseDeclaration("<?xml version='2.0' encoding='UTF-8'?>", version), 0);
    // Leading blanks and the case of the letters do not matter, neither in the tag nor in the
    // encoding name.
    EXPECT_EQ(CXMLCore::ParseDeclaration("  <?XML version=\"1.5\" encoding=\"big5\"?>", version), 950);
    EXPECT_FLOAT_EQ(version, 1.5f);
    // The name unicode maps to 1201, unlike the 1200 reported for the UTF-16 files above.
    EXPECT_EQ(CXMLCore::ParseDeclaration("<?xml encoding=\"unicode\"?>", version), 1201);
    EXPECT_EQ(CXMLCore::ParseDeclaration("<r/>", version), 0);
}

TEST(XmlEncodings, EncipheredFileLoadsItsPlainLength) {
    const std::string xml = "<r a=\"1\"><b/></r>   ";  // 20 bytes: 24 enciphered, 28 on disk
    ASSERT_EQ(xml.size(), 20u);
    // DES works in blocks of 8 bytes, so the 20 bytes are filled up to 24. The padding is not XML:
    // if the loader parsed past the plain length, the load would fail as text after the root.
    std::string payload = xml + std::string(4, 'P');  // padding bytes are ignored
    CDes3 cipher("file key", 3);
    ASSERT_TRUE(cipher.Encrypt(reinterpret_cast<uint8_t*>(payload.data()), payload.size()));
    // The file starts with the plain length as four little-endian bytes, 0x14 being 20, and the
    // enciphered blocks follow.
    std::string bytes = std::string("\x14\0\0\0", 4) + payload;
    std::string path = qorTestScratch("enciphered_ok") + ".xml";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CXML doc("DOC", 936);
    ASSERT_EQ(doc.LoadFile(path.c_str(), "file key", 936), 1);
    EXPECT_EQ(DumpDoc(doc), "r:2{a=1}(b:1)");
    // A wrong key is not detected as such by this test; it only requires that the load fails.
    EXPECT_EQ(doc.LoadFile(path.c_str(), "other key", 936), 0);
}

TEST(XmlEncodings, EncipheredFileOfTheWrongLengthFails) {
    std::string path = qorTestScratch("enciphered") + ".xml";
    // A plain length of 20 calls for exactly 28 bytes on disk. 52 and 29 are too long, and 3
    // cannot even hold the length field.
    for (size_t size : {52u, 3u, 29u}) {
        std::string bytes(size, '\0');
        bytes[0] = 20;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        CXML doc("DOC", 936);
        EXPECT_EQ(doc.LoadFile(path.c_str(), "key", 936), 0) << size;
    }
    CXML doc("DOC", 936);
    EXPECT_EQ(doc.LoadFile((path + ".missing").c_str(), nullptr, 936), 0);
}

// ---- differential corpus against libxml2 ---------------------------------------------------

// Documents inside the common subset: lower-case names, attribute values and texts of plain
// characters and the named entities, no edge blanks in texts.
std::string RandomDocument(std::mt19937& rng, int depth) {
    static const char* kWords[] = {"alpha", "b", "c1", "delta", "e-x", "f.g", "h_i"};
    static const char* kTexts[] = {"hello", "a &lt; b", "x &amp; y", "q &quot;z&quot;", "1 2 3", "t&gt;s"};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string name = kWords[pick(7)];
    std::string out = "<" + name;
    int attrs = pick(3);
    // Numbered names keep the attributes of an element distinct, because libxml2 rejects
    // duplicates.
    for (int i = 0; i < attrs; ++i) out += " k" + std::to_string(i) + "=\"" + kTexts[pick(6)] + "\"";
    int children = depth > 3 ? 0 : pick(4);
    // A childless element is written in either form, self-closed or with an end tag, so both get
    // parsed.
    if (children == 0 && pick(2)) return out + "/>";
    out += ">";
    for (int i = 0; i < children; ++i) {
        // Two texts in a row have no markup between them and form one text: "hello" and "1 2 3"
        // become "hello1 2 3".
        if (pick(3) == 0) out += kTexts[pick(6)];
        else out += RandomDocument(rng, depth + 1);
    }
    return out + "</" + name + ">";
}

// With trim, texts lose their edge blanks and blank-only texts vanish: the indentation that our
// writer adds around texts is layout, not content.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string DumpLibxml(xmlNode* n, bool trim) {
    std::string out;
    if (n->type == XML_TEXT_NODE) {
        std::string text = reinterpret_cast<const char*>(n->content);
        return "'" + (trim ? Trim(text) : text) + "'";
    }
    out = std::string(reinterpret_cast<const char*>(n->name)) + ":";
    // libxml2 does not record whether an empty element was self-closed, so the dump marks only
    // whether there are children: 2 with, -1 without.
    out += std::to_string(n->children ? 2 : -1);
    if (n->properties) {
        out += '{';
        for (xmlAttr* a = n->properties; a; a = a->next) {
            if (a != n->properties) out += ',';
            // Returns the value with its entities resolved, in a new string that the caller must
            // free with xmlFree.
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            out += std::string(reinterpret_cast<const char*>(a->name)) + "=" + reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
        out += '}';
    }
    if (n->children) {
        out += '(';
        // A flag is needed for the commas because blank texts may be skipped, so the first child
        // printed need not be the first in the list.
        bool first = true;
        for (xmlNode* c = n->children; c; c = c->next) {
            if (trim && c->type == XML_TEXT_NODE && Trim(reinterpret_cast<const char*>(c->content)).empty()) continue;
            if (!first) out += ',';
            out += DumpLibxml(c, trim);
            first = false;
        }
        out += ')';
    }
    return out;
}

// Our tree in the same form: element names, attributes, texts; elements with children marked 2.
std::string DumpOursLikeLibxml(CXMLCore& doc, XMLNODE* n) {
    // For a text node, GetNodeName returns the text itself.
    if (doc.GetNodeType(n) == XMLNODE_TEXT) return "'" + std::string(doc.GetNodeName(n)) + "'";
    // Our own type number would differ between the two forms of an empty element, so it is
    // replaced by the marks that DumpLibxml uses.
    std::string out = std::string(doc.GetNodeName(n)) + ":" + std::to_string(doc.GetFirstChildNode(n) ? 2 : -1);
    if (doc.GetFirstAttrib(n)) {
        out += '{';
        for (XMLATTRIB* a = doc.GetFirstAttrib(n); a; a = doc.GetNextAttrib(a)) {
            if (a != doc.GetFirstAttrib(n)) out += ',';
            out += std::string(doc.GetAttribName(a)) + "=" + doc.GetAttribValue(a);
        }
        out += '}';
    }
    if (XMLNODE* c = doc.GetFirstChildNode(n)) {
        out += '(';
        for (; c; c = doc.GetNextSiblingNode(c)) {
            out += DumpOursLikeLibxml(doc, c);
            if (doc.GetNextSiblingNode(c)) out += ',';
        }
        out += ')';
    }
    return out;
}

std::string Libxml2Dump(const std::string& text, bool trim = false) {
    xmlDoc* doc = xmlReadMemory(text.data(), int(text.size()), "x.xml", "UTF-8", XML_PARSE_NONET);
    // The marker cannot equal a dump of our tree, so a document that libxml2 rejects fails the
    // comparison.
    if (!doc) return "<libxml2 failed>";
    std::string out = DumpLibxml(xmlDocGetRootElement(doc), trim);
    // The nodes belong to the document, so it is freed only after the dump has been copied out.
    xmlFreeDoc(doc);
    return out;
}

TEST(XmlDifferential, RandomCorpusAgreesWithLibxml2AndSurvivesOurWriter) {
    // The fixed seed makes a failing document come up again on the next run. The corpus is plain
    // ASCII, so dumps from code page 936 and from UTF-8 can be compared byte by byte.
    std::mt19937 rng(20240607);
    for (int i = 0; i < 300; ++i) {
        std::string text = RandomDocument(rng, 0);
        CXML ours("DOC", 936);
        ASSERT_EQ(ours.LoadFromBuffer(text.data(), int(text.size()), 936), 1) << text;
        std::string reference = Libxml2Dump(text);
        EXPECT_EQ(DumpOursLikeLibxml(ours, ours.GetRootElement()), reference) << text;

        // What we write reads back in libxml2 as the same tree.
        int needed = 0;
        // The first call measures and the second writes. Code page 65001 is UTF-8, the encoding
        // Libxml2Dump announces to the parser.
        ASSERT_EQ(ours.Save(nullptr, 0, &needed, 936, 65001), 1);
        std::string out(size_t(needed), '\0');
        int len = 0;
        ASSERT_EQ(ours.Save(out.data(), needed, &len, 936, 65001), 1);
        // Cuts the buffer to the length actually written, so that no unused bytes reach the
        // parser.
        out.resize(size_t(len));
        // Our writer's indentation arrives in libxml2 as text, hence the trim. The reference needs
        // none, as the generated texts have no blanks at their edges.
        EXPECT_EQ(Libxml2Dump(out, true), reference) << out;
    }
}

}  // namespace
