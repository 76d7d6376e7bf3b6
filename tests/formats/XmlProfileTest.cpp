/*
 * Checks a settings layer over an XML document, in which sections are elements and values are
 * attributes. Tests build a profile from a root name or over an existing document, reach values
 * through its sections, and compare results or a text dump of the tree. A constructor flag selects
 * reading mode, where a lookup does not create what is missing unless its own flags ask for it;
 * the last constructor argument carries options.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/XMLProfile.h"
#include "tests/formats/XmlTestUtil.h"

namespace {

TEST(XmlProfile, ReadingModeNeverCreatesWritingModeDoes) {
    CXMLProfile reading("Cfg", 936, true, 0);
    CXMLProfileSection missing = reading.GetSection("Net");
    EXPECT_FALSE(missing.Exists());
    char buf[16];
    // A read through a missing section still fills the buffer: the default is copied and 0 tells
    // that nothing was found.
    EXPECT_EQ(missing.GetString("Host", buf, sizeof buf, "dflt"), 0);
    EXPECT_STREQ(buf, "dflt");
    missing.SetString("Host", "x");
    // The write above had no element to land in, so the tree is still the bare root.
    EXPECT_EQ(DumpDoc(*reading.GetDocument()), "Cfg:2");
    EXPECT_TRUE(reading.GetSection("Forced", 1).Exists());  // flag bit 0 creates even when reading

    CXMLProfile writing("Cfg", 936, false, 0);
    CXMLProfileSection net = writing.GetSection("Net");
    ASSERT_TRUE(net.Exists());
    net.SetString("Host", "h");
    net.SetInt("Port", 8080);
    net.SetUInt("Big", 4000000000u);
    net.SetBool("On", true);
    EXPECT_EQ(DumpDoc(*writing.GetDocument()), "Cfg:2(Net:2{Host=h,Port=8080,Big=4000000000,On=YES})");
    int port = 0;
    EXPECT_EQ(net.GetInt("port", &port, -1), 1);
    EXPECT_EQ(port, 8080);
    // Whichever side runs first creates the missing levels, and the other must then reach the same
    // C node, so the pointers match.
    EXPECT_EQ(writing.GetSectionEx("A/B/C").GetNode(), writing.GetSection("A").GetSubSection("B").GetSubSection("C").GetNode());
}

TEST(XmlProfile, ItemsReadTheirValAttribute) {
    CXMLProfile profile("Cfg", 936, false, 0);
    CXMLProfileSection core = profile.GetSection("TAEngine");
    core.GetSubSection("Hex").SetString("Val", "0x10");
    core.GetSubSection("Flag").SetString("On", "true");
    int asInt = 0;
    int32_t asLong = -1;
    int16_t asShort = 0;
    uint32_t asUInt = 0;
    bool flag = false;
    // A null attribute name stands for Val, the attribute set above.
    EXPECT_EQ(core.GetItemInt("Hex", nullptr, &asInt, 0), 1);
    EXPECT_EQ(asInt, 16);
    EXPECT_EQ(core.GetItemLong("Hex", nullptr, &asLong, 0), 1);
    // The long reader takes 0x10 as decimal and stops at the x, giving 0 where the int, short and
    // unsigned readers give 16. The result is still 1 because the item was found.
    EXPECT_EQ(asLong, 0);
    EXPECT_EQ(core.GetItemShort("Hex", nullptr, &asShort, 0), 1);
    EXPECT_EQ(asShort, 16);
    EXPECT_EQ(core.GetItemUInt("Hex", nullptr, &asUInt, 0), 1);
    EXPECT_EQ(asUInt, 16u);
    EXPECT_EQ(core.GetItemBool("Flag", "On", &flag, false), 1);
    EXPECT_TRUE(flag);
    // In writing mode reading a missing item creates its empty element.
    EXPECT_EQ(core.GetItemInt("Missing", nullptr, &asInt, 7), 0);
    EXPECT_EQ(asInt, 7);
    EXPECT_NE(profile.GetDocument()->FindChildNode(core.GetNode(), "Missing"), nullptr);
    char buf[8];
    EXPECT_EQ(core.GetItemString("Hex", nullptr, buf, sizeof buf, "d"), 1);
    EXPECT_STREQ(buf, "0x10");
}

TEST(XmlProfile, DefaultMarkerCountsAsMissingOnlyWithTheOption) {
    CXMLPro doc;
    doc.SetAttribValueByName(doc.GetRootElement(), "k", "[Default]");
    char buf[32];
    CXMLProfile plain(&doc, true, 0);
    EXPECT_EQ(plain.GetRootSection().GetString("k", buf, sizeof buf, "mine"), 1);
    EXPECT_STREQ(buf, "[Default]");
    // Same document, but option 1 makes the stored marker count as absent, so the caller's default
    // comes back with 0.
    CXMLProfile marked(&doc, true, 1);
    EXPECT_EQ(marked.GetRootSection().GetString("k", buf, sizeof buf, "mine"), 0);
    EXPECT_STREQ(buf, "mine");
}

TEST(XmlProfile, EnumerationByNameAndWildcard) {
    CXMLPro doc;
    const char* text = "<P><ITEM a='1'/><item a='2'/><!--c--><Item a='3'/><other/></P>";
    ASSERT_EQ(doc.LoadFromBuffer(text, int(std::strlen(text)), 936), 1);
    CXMLProfile profile(&doc, true, 0);
    CXMLProfileEnumerator byName = profile.GetRootSection().EnumSections("ITEM");
    EXPECT_EQ(byName.GetCount(), 3);
    std::string seen;
    for (XMLNODE* pos = byName.GetFirst(); pos;) {
        char buf[8];
        // GetNext returns the section at pos and moves pos on; it becomes null after the last
        // match, which ends the loop.
        byName.GetNext(pos).GetString("a", buf, sizeof buf, "");
        seen += buf;
    }
    EXPECT_EQ(seen, "123");
    CXMLProfileEnumerator wild = profile.GetRootSection().EnumSections("IT*");
    EXPECT_EQ(wild.GetCount(), 1);  // wildcards compare with case
    // An empty name matches every child, the comment included: three items, the comment and other.
    EXPECT_EQ(profile.GetRootSection().EnumSections("").GetCount(), 5);

    CXMLProfile writing(&doc, false, 0);
    // With these flags the old matches are removed in any case of letters, and three bare ITEM
    // elements are added at the end.
    CXMLProfileEnumerator made = writing.GetRootSection().EnumSections("ITEM", 3);
    EXPECT_EQ(made.GetCount(), 3);
    EXPECT_EQ(DumpDoc(doc), "P:2(!c!,other:1,ITEM:2,ITEM:2,ITEM:2)");
}

TEST(XmlProfile, ImportsIniText) {
    CXMLProfile profile("ClientConfig", 936, true, 0);
    // 19 has bit 0 set (16 + 2 + 1), so the section is created although the profile is in reading
    // mode.
    CXMLProfileSection configs = profile.GetSection("Configs", 19);
    ASSERT_TRUE(configs.Exists());
    const char* ini =
        "orphan=ignored\r\n"
        "; comment\r\n"
        "[Net]\r\n"
        "Host = a b \r\n"
        "/ also comment\n"
        "\\ and this\n"
        "Quote=say \"hi\"\n"
        "[ Net ]\n"
        "Host=x\n"
        "[Broken\n"
        "Other=1\n"
        "[Empty]\n";
    // Lines before the first section are dropped. "[ Net ]" is trimmed and continues Net, so Host
    // ends as x. "[Broken" has no closing bracket and opens no section, so Other stays in Net.
    // Double quotes become single ones.
    ASSERT_EQ(configs.ImportIniText(ini, int(std::strlen(ini)), 936), 1);
    EXPECT_EQ(DumpNode(*profile.GetDocument(), configs.GetNode()),
              "Configs:2(Net:2(Host:1{Val=x},Quote:1{Val=say 'hi'},Other:1{Val=1}),Empty:2)");
    const char* again = "[Net]\nHost = a b \n";
    configs.ImportIniText(again, int(std::strlen(again)), 936);
    char buf[16];
    configs.GetSubSection("Net").GetItemString("Host", nullptr, buf, sizeof buf, "");
    // The space after the equals sign is dropped, but the trailing one is kept.
    EXPECT_STREQ(buf, "a b ");
}

}  // namespace
