/*
 * Checks saving a document in several encodings, editing its tree, and the reference objects that
 * read and write through item keys. Writer tests build a small tree, save it to memory, and
 * compare the bytes or load them back; tree and reference tests compare node pointers and text
 * dumps. Saving has a two-step protocol: a call with a null buffer reports the room needed, and a
 * second call fills a buffer of that size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/XMLCore.h"
#include "formats/XMLRef.h"
#include "tests/formats/XmlTestUtil.h"

namespace {

// Asks for the size first, then saves into a buffer of that size and cuts it to the length really
// written, since the size also counts the terminator. It uses EXPECT because ASSERT works only in
// functions that return void.
std::string SaveText(CXMLCore& doc, int fileCp) {
    int needed = 0;
    EXPECT_EQ(doc.Save(nullptr, 0, &needed, 936, fileCp), 1);
    std::string out(size_t(needed), '\0');
    int len = 0;
    EXPECT_EQ(doc.Save(out.data(), needed, &len, 936, fileCp), 1);
    out.resize(size_t(len));
    return out;
}

TEST(XmlWriter, FreshDocumentSavesByteExact) {
    CXMLPro doc;
    EXPECT_EQ(SaveText(doc, 936), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<XMLPro/>\r\n");
    // The declaration is made once and updated afterwards.
    EXPECT_EQ(SaveText(doc, 65001), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XMLPro/>\r\n");
    // One declaration after two saves: the second call changed its encoding in place. The root has
    // type 2 yet was written as <XMLPro/>, because it holds nothing.
    EXPECT_EQ(DumpDoc(doc), "?xml{version=1.0,encoding=UTF-8} XMLPro:2");
}

TEST(XmlWriter, SizeQueriesAndUtf16Output) {
    CXMLPro doc;
    int gbNeeded = 0, utf8Needed = 0, utf16Needed = 0;
    ASSERT_EQ(doc.Save(nullptr, 0, &gbNeeded, 936, 936), 1);
    // The size for a single-byte page counts one terminating byte, so the text itself is one less:
    // 53 becomes 52.
    const int L = gbNeeded - 1;
    ASSERT_EQ(doc.Save(nullptr, 0, &utf8Needed, 936, 65001), 1);
    // A UTF-8 size query gives an upper bound rather than the exact length: 51 characters give 2 *
    // 51 + 2 = 104. Callers must go by the length that the real save returns.
    EXPECT_EQ(utf8Needed, 2 * int(std::strlen("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XMLPro/>\r\n")) + 2);
    ASSERT_EQ(doc.Save(nullptr, 0, &utf16Needed, 936, 1200), 1);
    std::string out(size_t(utf16Needed), '\0');
    int len = 0;
    ASSERT_EQ(doc.Save(out.data(), utf16Needed, &len, 936, 1200), 1);
    // The length 4 is spelled out because the text holds a zero byte: the mark FF FE, then < as a
    // little-endian unit.
    EXPECT_EQ(out.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<XMLPro/>\r\n";
    // The returned length counts the two-byte mark but not the terminator: 2 * 52 + 2 = 106, while
    // the size asked for is 108.
    EXPECT_EQ(len, 2 * int(text.size()) + 2);
    EXPECT_EQ(L, int(std::strlen("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<XMLPro/>\r\n")));
    // The size asked for is exact: the mark, the units and a terminating unit must fit, so one
    // byte less fails and names the size.
    for (int cp : {1200, 1201}) {
        int needed = 0, shortLen = 0;
        ASSERT_EQ(doc.Save(nullptr, 0, &needed, 936, cp), 1);
        std::string exact(size_t(needed), '\0');
        EXPECT_EQ(doc.Save(exact.data(), needed - 1, &shortLen, 936, cp), 0) << cp;
        EXPECT_EQ(shortLen, needed) << cp;
        ASSERT_EQ(doc.Save(exact.data(), needed, &len, 936, cp), 1) << cp;
        EXPECT_EQ(len, needed - 2) << cp;
        if (cp == 1201) {
            EXPECT_EQ(exact.substr(0, 4), std::string("\xFE\xFF\0<", 4));
        }
        // A UTF-16 result reads back.
        CXMLPro again;
        // The call passes only 936 and nothing that names UTF-16, so the loader has to recognise
        // the encoding from the bytes.
        EXPECT_EQ(again.LoadFromBuffer(exact.data(), len, 936), 1) << cp;
    }
}

TEST(XmlWriter, ShortOutputFailsAndTellsTheSizeNeeded) {  // D82
    CXMLPro doc;
    char small[10] = {};
    int len = 0;
    EXPECT_EQ(doc.Save(small, sizeof small, &len, 936, 936), 0);
    int needed = 0;
    doc.Save(nullptr, 0, &needed, 936, 936);
    // On failure the length holds the room needed, the same number a size query gives, so a caller
    // can allocate and try again.
    EXPECT_EQ(len, needed);
    EXPECT_EQ(doc.Save(small, sizeof small, &len, 936, 65001), 0);
}

TEST(XmlWriter, EscapesValuesAndKeepsCommentsRaw) {
    CXMLPro doc;
    XMLNODE* root = doc.GetRootElement();
    // The value covers each escaping case: double quote, ampersand, angle brackets and a control
    // character become decimal references, while the single quote stays, since values are written
    // between double quotes.
    doc.SetAttribValueByName(root, "v", "a\"b&c<d>e'f\x01");
    XMLNODE* c = doc.InsertNode(root, nullptr, "raw & <x>", 9, XMLNODE_COMMENT);
    doc.InsertNode(root, c, "cd<&>", 5, XMLNODE_CDATA);
    // InsertNode leaves the parent's type alone, and an element marked empty is saved without its
    // children, so the type is set by hand here.
    doc.SetNodeType(root, XMLNODE_ELEMENT);
    std::string text = SaveText(doc, 936);
    EXPECT_NE(text.find("v=\"a&#34;b&#38;c&#60;d&#62;e'f&#1;\""), std::string::npos) << text;
    EXPECT_NE(text.find("\t<!--raw & <x>-->\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t<![CDATA[cd<&>]]>\r\n"), std::string::npos) << text;
}

TEST(XmlWriter, LayoutOfTextsAndNestedElementsReloadsUnchanged) {
    CXMLPro doc;
    XMLNODE* root = doc.GetRootElement();
    XMLNODE* one = doc.AddNode(root, "one", XMLNODE_ELEMENT, 2);
    doc.SetNodeText(one, "just text");
    XMLNODE* mixed = doc.AddNode(root, "mixed", XMLNODE_ELEMENT, 2);
    doc.SetNodeText(mixed, "lead");
    doc.AddNode(mixed, "child", XMLNODE_EMPTY, 2);
    std::string text = SaveText(doc, 936);
    // An element with only text stays on one line. As soon as it also has a child element, the
    // text gets an indented line of its own.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
              "<XMLPro>\r\n"
              "\t<one>just text</one>\r\n"
              "\t<mixed>\r\n"
              "\t\tlead\r\n"
              "\t\t<child/>\r\n"
              "\t</mixed>\r\n"
              "</XMLPro>\r\n");
    CXMLPro again;
    ASSERT_EQ(again.LoadFromBuffer(text.data(), int(text.size()), 936), 1);
    // Saving the reloaded tree must give the same bytes, so the loader has to drop the tabs and
    // line breaks around "lead"; otherwise they would pile up with each round.
    EXPECT_EQ(SaveText(again, 936), text);
}

TEST(XmlWriter, LongTextsAreWrittenWhole) {  // lines are not cut at 4095 bytes
    CXMLPro doc;
    std::string big(6000, 'z');
    doc.SetNodeText(doc.GetRootElement(), big.c_str());
    std::string text = SaveText(doc, 936);
    CXMLPro again;
    ASSERT_EQ(again.LoadFromBuffer(text.data(), int(text.size()), 936), 1);
    EXPECT_EQ(std::string(again.GetNodeText(again.GetRootElement())), big);
}

TEST(XmlWriter, EmptyElementWithInsertedChildrenStaysEmpty) {
    CXMLPro doc;
    XMLNODE* root = doc.GetRootElement();
    XMLNODE* e = doc.AddNode(root, "e", XMLNODE_EMPTY, 2);
    // Inserting does not change the type of e, so the new child is in the tree but is not written.
    doc.InsertNode(e, nullptr, "hidden", 6, XMLNODE_ELEMENT);
    EXPECT_EQ(doc.GetNodeType(e), XMLNODE_EMPTY);
    EXPECT_NE(SaveText(doc, 936).find("\t<e/>\r\n"), std::string::npos);
    // AddNode, unlike InsertNode, turns an empty parent into a normal element, and its children
    // are written from then on.
    doc.AddNode(e, "shown", XMLNODE_EMPTY, 2);
    EXPECT_EQ(doc.GetNodeType(e), XMLNODE_ELEMENT);
    EXPECT_NE(SaveText(doc, 936).find("\t\t<shown/>\r\n"), std::string::npos);
}

TEST(XmlTree, AddNodeFlagsAndRootInvariant) {
    CXMLPro doc;
    XMLNODE* root = doc.GetRootElement();
    XMLNODE* a = doc.AddNode(root, "a", XMLNODE_ELEMENT, 2);
    EXPECT_EQ(doc.AddNode(root, "A", XMLNODE_ELEMENT, 2), a);  // found without regard to case
    // XMLADD_ALWAYS_NEW skips the search for an existing a, and XMLADD_FIRST puts the new node
    // ahead of it.
    XMLNODE* a2 = doc.AddNode(root, "a", XMLNODE_ELEMENT, XMLADD_ALWAYS_NEW | XMLADD_FIRST);
    EXPECT_NE(a2, a);
    EXPECT_EQ(doc.GetFirstChildNode(root), a2);
    doc.SetAttribValueByName(a2, "k", "v");
    doc.AddNode(a2, "sub", XMLNODE_EMPTY, 2);
    // The search now meets a2 first. XMLADD_CLEAR strips its attributes and children but keeps the
    // node, so pointers to it stay good.
    EXPECT_EQ(doc.AddNode(root, "a", XMLNODE_ELEMENT, XMLADD_CLEAR), a2);
    EXPECT_EQ(DumpNode(doc, a2), "a:2");
    // A second top-level element renames the root instead.
    EXPECT_EQ(doc.AddNode(nullptr, "Other", XMLNODE_ELEMENT, XMLADD_ALWAYS_NEW), root);
    EXPECT_STREQ(doc.GetDocName(), "Other");
    EXPECT_STREQ(doc.GetNodeName(root), "Other");
    // Removing the root leaves a fresh one.
    doc.RemoveNode(root);
    ASSERT_NE(doc.GetRootElement(), nullptr);
    // The fresh root takes the document's current name, not the initial XMLPro. The old root
    // pointer must not be used after the removal.
    EXPECT_EQ(DumpDoc(doc), "Other:2");
}

TEST(XmlTree, PathsAndNthChild) {
    CXMLPro doc;
    // Paths start below the root element, and spaces around each name are dropped. Missing levels
    // are made as normal elements; only the last one gets the type asked for.
    XMLNODE* made = doc.AddNodeByPath("// a / b /c", XMLNODE_EMPTY, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(doc.FindNodeByPath("//A/B/C"), made);
    EXPECT_EQ(doc.FindNodeByPath("//a/x"), nullptr);
    // A relative path may start with a slash or double one; the extra slashes are skipped. The
    // last argument false means find only.
    EXPECT_EQ(doc.FindNodeByRelativePath(doc.GetRootElement(), "/a//b/ c ", false), made);
    EXPECT_EQ(DumpDoc(doc), "XMLPro:2(a:2(b:2(c:1)))");

    XMLNODE* b = doc.FindNodeByPath("//a/b");
    doc.AddNode(b, "note", XMLNODE_EMPTY, 2);
    // The index counts from zero, so asking for 2 with creation on makes three rows. They go in
    // front of the existing children, as the dump below shows.
    XMLNODE* third = doc.FindNthChildNode(b, "row", 2, true);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(DumpNode(doc, b), "b:2(row:2,row:2,row:2,c:1,note:1)");
    EXPECT_EQ(doc.FindNthChildNode(b, "row", 2, false), third);
    EXPECT_EQ(doc.FindNthChildNode(b, "row", 3, false), nullptr);
}

TEST(XmlTree, RemoveNodeKeepChildrenAndAttributes) {
    CXMLPro doc;
    XMLNODE* root = doc.GetRootElement();
    XMLNODE* wrap = doc.AddNode(root, "wrap", XMLNODE_ELEMENT, 2);
    doc.AddNode(wrap, "x", XMLNODE_EMPTY, 2);
    doc.AddNode(wrap, "y", XMLNODE_EMPTY, 2);
    doc.AddNode(root, "after", XMLNODE_EMPTY, 2);
    EXPECT_EQ(doc.RemoveNodeKeepChildren(wrap), 1);
    // The children take the place of wrap in their old order, ahead of after, and not at the end.
    EXPECT_EQ(DumpDoc(doc), "XMLPro:2(x:1,y:1,after:1)");
    // The root cannot be dissolved, since its children would become top-level elements; 0 reports
    // the refusal and the tree is unchanged.
    EXPECT_EQ(doc.RemoveNodeKeepChildren(root), 0);
    XMLNODE* lone = doc.AddNode(root, "lone", XMLNODE_EMPTY, 2);
    doc.RemoveNodeKeepChildren(lone);
    EXPECT_EQ(DumpDoc(doc), "XMLPro:2(x:1,y:1,after:1)");

    doc.SetAttribValueByName(root, "k", "1");
    doc.AddAttrib(root, "k2");
    doc.SetAttribValueByName(root, "K", "2");
    EXPECT_STREQ(doc.GetAttribValueByName(root, "k"), "2");
    // An attribute without a value reads as an empty string, while an absent one reads as null, as
    // checked below.
    EXPECT_STREQ(doc.GetAttribValueByName(root, "k2"), "");
    doc.RemoveAttrib(root, "K");
    EXPECT_EQ(doc.GetAttribValueByName(root, "k"), nullptr);
    // With every filter null all children match and go; the attributes of the root are left.
    doc.RemoveChildNodesByAttrib(root, nullptr, nullptr, nullptr);
    EXPECT_EQ(DumpDoc(doc), "XMLPro:2{k2=}");
}

TEST(XmlRefs, ItemAndAttributeReferences) {
    CXMLPro doc;
    CXMLItemRef rows = doc.GetItem(CXMLItemKey("Rows", true));
    // Index 2 with creation on makes the two rows before it as well, so three are counted below.
    CXMLItemRef third = rows.GetItem(CXMLItemKey("Row", 2, true));
    ASSERT_NE(third.GetNode(), nullptr);
    EXPECT_EQ(rows.GetChildCount("row"), 3);
    EXPECT_EQ(rows.GetChildCount(nullptr), 3);
    third.GetAttr("n").SetInteger(42);
    third.GetAttr("f").SetFloat(1.5);
    EXPECT_EQ(third.GetAttr("N").AsInteger(), 42);
    EXPECT_STREQ(third.GetAttr("f").AsStr(), "1.500000");
    EXPECT_DOUBLE_EQ(third.GetAttr("f").AsFloat(), 1.5);
    EXPECT_STREQ(third.GetAttr("missing").AsStr(), "");
    EXPECT_EQ(DumpDoc(doc), "XMLPro:2(Rows:2(Row:2,Row:2,Row:2{n=42,f=1.500000}))");

    CXMLItemRef missing = doc.GetItem(CXMLItemKey("Nope/Deeper", false));
    EXPECT_EQ(missing.GetNode(), nullptr);
    // A reference to nothing swallows writes and reads as empty, so callers can chain lookups
    // without testing each step.
    missing.GetAttr("x").SetStr("ignored");
    EXPECT_STREQ(missing.GetAttr("x").AsStr(), "");
    EXPECT_EQ(missing.GetChildCount(nullptr), 0);
}

}  // namespace
