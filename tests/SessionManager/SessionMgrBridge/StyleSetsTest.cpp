// The colour, size and font sets, the A+H share pairs and the JSON answer tables.
#include <gtest/gtest.h>

#include <fstream>

#include "SessionManager/SessionMgrBridge/AHBlockInfo.h"
#include "SessionManager/SessionMgrBridge/QorJsonDataRecv.h"
#include "SessionManager/SessionMgrBridge/QorStyleSets.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/FileManager.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

// Lets a test write its own XML files under the home path and then load the sets from them, so
// Write, and for colours SetSkinCfg and SetSkinScheme, come before initialize or initXML. The skin
// list, the current scheme and the screen are shared by the whole process and not held by the
// sets, so TearDown puts them back before the base fixture is taken down.
class StyleFixture : public ns::test::PlatformFixture {
protected:
    void TearDown() override {
        QorUtil::SetSkinCfg({});
        QorUtil::SetSkinScheme(1);
        ns::Environment::reset();
        PlatformFixture::TearDown();
    }
    // The temporary stream is closed at the end of its statement, so a load on the next line sees
    // the full text. The parent folder is made first because ofstream creates files but no
    // folders.
    static void Write(const std::string& relative, const std::string& text) {
        const std::string path = QorUtil::GetHomePath() + "/" + relative;
        ns::FileManager::defaultManager().createDirectory(path.substr(0, path.rfind('/')), true);
        std::ofstream(path) << text;
    }
    static std::shared_ptr<QorColorCfg> Skin(const std::string& folder) {
        auto skin = std::make_shared<QorColorCfg>();
        skin->folderName = folder;
        return skin;
    }
    // The size sets look the screen up when asked for a value, so a set that is already
    // initialized answers for the new screen without a reload.
    static void Screen(int idiom, double width, double height) {
        ns::Environment::current().idiom = idiom;
        ns::Environment::current().screenWidth = width;
        ns::Environment::current().screenHeight = height;
    }
};

}  // namespace

TEST_F(StyleFixture, ColoursPerSkinWithDefaultOnlyInsideAGroup) {
    Write("skin/white/color_set.xml", R"(<Nodes>
        <Quote><I name="up" R="255" G="0" B="0"/><I name="half" R="0" G="0" B="255" Opacity="0.5"/>
               <I name="broken" R="1" G="2"/></Quote>
        <Default><I name="text" R="0" G="255" B="0"/></Default></Nodes>)");
    Write("skin/black/color_set.xml", "not xml");
    Write("skin/blue/color_set.xml", R"(<Nodes><Quote><I name="up" R="0" G="0" B="255"/></Quote></Nodes>)");
    // The position in this list is the scheme number: white is 0, black 1, blue 2. GetColor
    // without a third argument uses the current scheme, so "up" is white's red here and not
    // blue's.
    QorUtil::SetSkinCfg({Skin("white"), Skin("black"), Skin("blue")});
    QorUtil::SetSkinScheme(0);
    QorColorSet set;
    set.initialize();
    // A skin that failed to load keeps its place: the third skin is still scheme 2.
    ASSERT_EQ(set.skinCount(), 3u);
    // Channels are divided by 255 and a missing Opacity counts as 1, so 255, 0, 0 becomes (1, 0,
    // 0, 1). "broken" has no B, and that one gap turns the whole colour into the white fallback.
    EXPECT_EQ(set.GetColor("Quote", "up"), ui::Color(1, 0, 0, 1));
    EXPECT_EQ(set.GetColor("Quote", "half"), ui::Color(0, 0, 1, 0.5));
    EXPECT_EQ(set.GetColor("Quote", "broken"), ui::Color::white());
    EXPECT_EQ(set.GetColor("Quote", "text"), ui::Color(0, 1, 0, 1));   // from "Default"
    EXPECT_EQ(set.GetColor("Trade", "text"), ui::Color::white());      // no such group
    // ColorExist looks only in the named group, so it denies a name that GetColor still answers
    // from "Default".
    EXPECT_FALSE(set.ColorExist("Quote", "text"));
    EXPECT_TRUE(set.ColorExist("Quote", "up"));
    // Scheme 1 did not load and scheme 3 is past the end of the list; both give white rather than
    // the colour of a neighbouring skin.
    EXPECT_EQ(set.GetColor("Quote", "up", 1), ui::Color::white());
    EXPECT_EQ(set.GetColor("Quote", "up", 2), ui::Color(0, 0, 1, 1));
    EXPECT_EQ(set.GetColor("Quote", "up", 3), ui::Color::white());
    // The JSON keeps the attributes as the text that was read, unscaled, and writes the absent
    // Opacity as an empty string.
    EXPECT_NE(set.getColorJsonString().find(R"("up":{"R":"255","G":"0","B":"0","Opacity":""})"), std::string::npos)
        << set.getColorJsonString();
    QorUtil::SetSkinScheme(5);
    EXPECT_EQ(set.getColorJsonString(), "");
}

TEST_F(StyleFixture, SizesByScreenClass) {
    // Swapping the sides does not change the class: 568x320 is B although it lies on its side.
    // Height separates C from E, both 375 wide, and idiom 1 gives F even at 320x480, which is A
    // for idiom 0.
    const struct {
        int idiom;
        double w, h;
        QorSizeSet::ScreenClass c;
    } screens[] = {{0, 320, 480, QorSizeSet::ScreenClass::A}, {0, 568, 320, QorSizeSet::ScreenClass::B},
                   {0, 375, 667, QorSizeSet::ScreenClass::C}, {0, 414, 736, QorSizeSet::ScreenClass::D},
                   {0, 375, 812, QorSizeSet::ScreenClass::E}, {0, 414, 896, QorSizeSet::ScreenClass::F},
                   {1, 320, 480, QorSizeSet::ScreenClass::F}};
    for (const auto& s : screens) {
        Screen(s.idiom, s.w, s.h);
        EXPECT_EQ(QorSizeSet::CurrentClass(), s.c) << s.w << "x" << s.h;
    }

    // An item has either one Ivalue, which is multiplied by a factor for the screen, or Ivalue0 to
    // Ivalue5, which are final values picked by class. On a class C screen "title" is 14 * 1.1 =
    // 15.4, while "row" is Ivalue2 = 13 and takes no factor.
    Write("syscfg/size_set.xml", R"(<Root><Nodes>
        <List><I name="title" Ivalue="14" Bold="YES"/><I name="row" Ivalue0="10" Ivalue1="11" Ivalue2="13"
              Ivalue3="15" Ivalue4="17" Ivalue5="19"/></List>
        <Default><I name="foot" Ivalue="10"/></Default></Nodes>
        <Rate><IOS><Font em0="0.9" em1="1.0" em2="1.1" em3="1.2" em4="1.3"/><Size em0="1" em1="1" em2="2" em3="3"/></IOS></Rate></Root>)");
    Write("syscfg/size_set_big.xml", R"(<Root><Nodes><List><I name="title" Ivalue="20"/></List></Nodes></Root>)");
    // The key joins group and item with an underscore. "row" names a face that does not exist, so
    // the check on GetFont2 below also proves the fall back to the system font.
    Write("syscfg/fontfamily.xml", R"(<Root><Node name="List_row" family="NoSuchFace"/><Node name="" family="x"/></Root>)");
    QorSizeSet set;
    set.initialize();
    Screen(0, 375, 667);
    EXPECT_NEAR(set.GetFValue("List", "title", 0.9, 1.0, 1.1, 1.2), 15.4, 1e-5);
    EXPECT_NEAR(set.GetFont("List", "title"), 15.4, 1e-5);
    EXPECT_DOUBLE_EQ(set.GetFValue("List", "row", 0.9, 1.0, 1.1, 1.2), 13);
    // GetSize scales with the Size factors and not the Font ones: 10 * em2, which is 2, gives 20.
    EXPECT_NEAR(set.GetSize("List", "foot"), 20, 1e-5);   // "Default" inside an existing group
    EXPECT_DOUBLE_EQ(set.GetSize("Other", "foot"), 0);    // no group, no fallback
    EXPECT_NEAR(set.GetFontScale(), 1.1, 1e-6);
    // Idiom 1 takes the last of the four factors: 14 * 1.2 = 16.8.
    Screen(1, 1024, 768);
    EXPECT_NEAR(set.GetFValue("List", "title", 0.9, 1.0, 1.1, 1.2), 16.8, 1e-5);
    Screen(0, 375, 812);
    // The same item gives two values on one screen. GetSizeByHeight sees class E and takes Ivalue4
    // = 17, while GetFValue takes Ivalue2 = 13, the entry of class C, which has the same width.
    EXPECT_DOUBLE_EQ(set.GetSizeByHeight("List", "row"), 17);
    EXPECT_DOUBLE_EQ(set.GetFValue("List", "row", 1, 1, 1, 1), 13);

    // Fonts: no family gives the system font of the size, bold when the item says so.
    EXPECT_TRUE(set.isFontBold("List", "title"));
    EXPECT_FALSE(set.isFontBold("List", "foot"));
    EXPECT_EQ(set.GetFont2("List", "title"), ui::Font::boldSystemFont(set.GetFont("List", "title")));
    EXPECT_EQ(set.GetFont2("List", "row"), ui::Font::systemFont(set.GetFont("List", "row")));
    // A size given by the caller is used as it is, without the item's value or a factor.
    EXPECT_EQ(set.GetFontWithSize("List", "row", 9), ui::Font::systemFont(9));

    // The big set has no rate node: the font factors stay.
    set.ReLoad(true);
    Screen(0, 375, 667);
    // The new items still meet the old factor: 20 * 1.1 = 22. "row" is only in the normal file, so
    // it is gone and not kept from the first load.
    EXPECT_NEAR(set.GetFont("List", "title"), 22.0, 1e-5);
    EXPECT_DOUBLE_EQ(set.GetFont("List", "row"), 0);
    EXPECT_EQ(set.getSizeJsonString(), R"({"List":{"title":{"Ivalue":"20"}}})");
}

TEST_F(StyleFixture, MissingFilesGiveEmptySets) {
    QorSizeSet sizes;
    sizes.initialize();
    EXPECT_DOUBLE_EQ(sizes.GetFont("List", "title"), 0);
    EXPECT_EQ(sizes.getSizeJsonString(), "{}");
    QorColorSet colours;
    colours.initialize();
    EXPECT_EQ(colours.GetColor("Quote", "up"), ui::Color::white());
    AHBlockInfo pairs;
    pairs.initXML();
    EXPECT_FALSE(pairs.GetHStock("601398", 1));
}

TEST_F(StyleFixture, AHPairsBothWays) {
    // Two H shares point to one A share, and the third item lacks ABsetcode. An incomplete item is
    // dropped, which leaves two pairs of three.
    Write("config/ahblock.xml", R"(<profileOfsystem><Classification>
        <ITEM HKcode="01398" HKsetcode="31" ABcode="601398" ABsetcode="1"/>
        <ITEM HKcode="00939" HKsetcode="31" ABcode="601398" ABsetcode="1"/>
        <ITEM HKcode="02628" HKsetcode="31" ABcode="601628"/>
    </Classification></profileOfsystem>)");
    AHBlockInfo pairs;
    pairs.initXML();
    ASSERT_EQ(pairs.ahInfo().size(), 2u);
    // The first pair in file order wins, so 601398 gives 01398 and not 00939. The set code goes in
    // as a number but comes back as text.
    EXPECT_EQ(pairs.GetHStock("601398", 1), (AHBlockInfo::Other{"01398", "31"}));
    EXPECT_EQ(pairs.GetABStock("00939", 31), (AHBlockInfo::Other{"601398", "1"}));
    // Each lookup searches its own side only: an A share code is not found among the H shares.
    EXPECT_FALSE(pairs.GetABStock("601398", 1));
    EXPECT_FALSE(pairs.GetHStock("601628", 1));
}

TEST(JsonAnswerTables, ReadBothLayoutsAndWriteBack) {
    // The parts are head, column names, a part left empty here, and the rows. This reader wants
    // all rows inside the fourth part; the Array reader below takes each part from the fourth on
    // as a row. A cell is found by the column's position, so row 1, "b" is 4.
    auto table = QorJsonDataRecv::unpackJsonDataRecv(R"([[0,"ok",2,"c",7],["a","b"],[],[[1,2],[3,4]]])");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->headInfo->errorCode, 0);
    EXPECT_EQ(table->headInfo->errorInfo.value_or(""), "ok");
    EXPECT_EQ(table->headInfo->Num, 2);
    EXPECT_EQ(table->headInfo->cookies.value_or(""), "c");
    EXPECT_EQ(table->headInfo->pos, 7);
    EXPECT_EQ(table->getValue(1, "b").intValue(), 4);
    EXPECT_TRUE(table->getValue(2, "b").isNil());
    EXPECT_TRUE(table->getValue(1, "x").isNil());
    EXPECT_TRUE(table->getValue(-1, "a").isNil());

    auto rows = QorJsonDataRecv::unpackJsonDataRecvArray(R"([[0,"ok",2,"c",7],["a","b"],[],[1,2],[3,4]])");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->getValue(1, "b").intValue(), 4);
    auto one = QorJsonDataRecv::unpackJsonDataRecvArray(R"([[0,"",1,"",0],["a"],[],[5]])");
    ASSERT_EQ(one->data->count(), 1u);
    EXPECT_EQ(one->getValue(0, "a").intValue(), 5);
    // A lone empty array in the row place means no rows, not one empty row.
    EXPECT_EQ(QorJsonDataRecv::unpackJsonDataRecvArray(R"([[0,"",0,"",0],["a"],[],[]])")->data->count(), 0u);

    // A head with four of its five entries is ignored as a whole: the code stays 0 and not 5, yet
    // the rows are still read.
    auto shortHead = QorJsonDataRecv::unpackJsonDataRecv(R"([[5,"x",1,"c"],["a"],[],[[9]]])");
    EXPECT_EQ(shortHead->headInfo->errorCode, 0);
    EXPECT_FALSE(shortHead->headInfo->errorInfo);
    EXPECT_EQ(shortHead->getValue(0, "a").intValue(), 9);

    for (const char* bad : {"", "[]", "{\"a\":1}", "[1,", "7"}) EXPECT_FALSE(QorJsonDataRecv::unpackJsonDataRecv(std::string(bad))) << bad;
    EXPECT_FALSE(QorJsonDataRecv::unpackJsonDataRecv(std::nullopt));
    // A row that is no array does not spoil the table; only its cells are nil.
    EXPECT_TRUE(QorJsonDataRecv::unpackJsonDataRecv(R"([[0,"",0,"",0],["a"],[],[7]])")->getValue(0, "a").isNil());

    QorJsonDataRecv built;
    built.AddColumn("a");
    built.AddColumn("b");
    built.AddColumn("");
    built.AddColumn(std::nullopt);
    // Values that are not arrays are no rows: after the round trip two of the four added remain,
    // and Num says 2 as well.
    built.AddRowData(ns::Value(ns::Array::make({ns::Value(1), ns::Value(2)})));
    built.AddRowData(ns::Value("text after a row"));
    built.AddRowData(ns::Value(ns::Array::make({ns::Value(3), ns::Value(4)})));
    built.AddRowData(ns::Value(5));
    auto back = QorJsonDataRecv::unpackJsonDataRecvArray(built.toString());
    ASSERT_TRUE(back) << built.toString();
    EXPECT_EQ(back->data->count(), 2u);
    EXPECT_EQ(back->getValue(1, "b").intValue(), 4);
    EXPECT_EQ(back->headInfo->Num, 2);
    EXPECT_EQ(built.toString().find('\n'), std::string::npos);

    QorJsonDataRecv single;
    single.AddColumn("a");
    single.AddRowData(ns::Value(ns::Array::make({ns::Value(1)})));
    // One row has to survive the nested reader too. Written flat, its 1 would stand where a row is
    // expected, like the 7 above, and read as nil.
    auto singleBack = QorJsonDataRecv::unpackJsonDataRecv(single.toString());
    ASSERT_TRUE(singleBack);
    EXPECT_EQ(singleBack->getValue(0, "a").intValue(), 1);

    QorJsonDataRecv empty;
    // A table with nothing added still writes an answer that can be read back, with the position
    // as "0".
    auto emptyBack = QorJsonDataRecv::unpackJsonDataRecv(empty.toString());
    ASSERT_TRUE(emptyBack) << empty.toString();
    EXPECT_EQ(emptyBack->headInfo->Num, 0);
    EXPECT_EQ(emptyBack->data->count(), 0u);
    EXPECT_EQ(emptyBack->headInfo->posStr.value_or(""), "0");
}
