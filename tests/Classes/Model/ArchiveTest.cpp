// Keyed archives of the models: round trips through a file, decoding without keys, bad files.
#include <sys/stat.h>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"
#include "ModelTestSupport.h"

namespace {

using modeltest::ModelTest;

// Gives each test a save and load through a real file below the test's home directory, so encoding
// and decoding are checked together by comparing the copy that comes back with the values that
// were set. Tests that need the raw bytes, another class or a damaged file call the archive
// functions themselves with a path and key of their own.
class ArchiveTest : public ModelTest {
protected:
    // The object is copied into a shared_ptr because the archiver takes its root that way, and the
    // same key must be used for writing and reading. The path is the same on each call, so a test
    // with several round trips reuses one file, one type after the other.
    template <class T>
    std::shared_ptr<T> roundTrip(const T& object) {
        const std::string path = home + "/object.arch";
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(model::archiveRootObject(std::make_shared<T>(object), "ClientTest", path));
        return model::unarchiveRootObject<T>(path, "ClientTest");
    }
};

TEST_F(ArchiveTest, FundContainerKeepsOnlyItsArchivedListsAndDate) {
    JjInfo info;
    auto code = std::make_shared<JjdmInfo>();
    code->jjdm = "000001";
    code->jjmc = "华夏成长";
    code->jjjz = 1.5f;
    code->zgshfe = 12345.678;
    code->njjjyzt = 1;
    info.jjdminfo = makeList<JjdmInfo>();
    info.jjdminfo->push_back(code);
    // The dictionary refers to the same object as the list. It is filled only so that its absence
    // after decoding shows that it is not archived.
    info.jjdmdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
    (*info.jjdmdict)["000001"] = code;
    info.jjgsinfo = makeList<JjgsInfo>();
    info.jjgsinfo->push_back(std::make_shared<JjgsInfo>());
    // An empty list is not an absent one: this must come back as a list with no rows, while
    // jjsgdminfo, never set here, must come back null.
    info.jjzhinfo = makeList<JjZhInfo>();
    info.lcdqdminfo = makeList<JjdmInfo>();
    // The same fund object stands in two archived lists, so the archive meets one reference twice.
    info.lcdqdminfo->push_back(code);
    // The two counts and the flag get values other than their defaults. Otherwise the 0 and false
    // expected after decoding would not show that they were left out of the archive.
    info.njjnum = 1;
    info.nkrgjjnum = 1;
    info.bqueryjjzhflag = true;
    info.savedate = 1772400000.25;

    auto back = roundTrip(info);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->jjdminfo);
    ASSERT_EQ(back->jjdminfo->size(), 1u);
    EXPECT_EQ(*back->jjdminfo->front()->jjmc, "华夏成长");
    EXPECT_FLOAT_EQ(back->jjdminfo->front()->jjjz, 1.5f);
    EXPECT_DOUBLE_EQ(back->jjdminfo->front()->zgshfe, 12345.678);
    EXPECT_EQ(back->jjdminfo->front()->njjjyzt, 1);
    EXPECT_EQ(back->jjgsinfo->size(), 1u);
    ASSERT_TRUE(back->jjzhinfo);
    EXPECT_TRUE(back->jjzhinfo->empty());
    EXPECT_EQ(back->lcdqdminfo->size(), 1u);
    // The quarter second has to survive, but the date need only agree to a millisecond, not to the
    // last bit of the double.
    EXPECT_NEAR(*back->savedate, 1772400000.25, 1e-3);
    EXPECT_FALSE(back->jjdmdict);
    EXPECT_FALSE(back->jjsgdminfo);
    EXPECT_FALSE(back->lcdqdict);
    EXPECT_EQ(back->njjnum, 0);
    EXPECT_EQ(back->nkrgjjnum, 0);
    EXPECT_FALSE(back->bqueryjjzhflag);
}

TEST_F(ArchiveTest, SettingsAndSiteRecordsRoundTrip) {
    TradeSiteInfo sites;
    sites.bfindbest = true;
    // The index is kept as it stands: 2 comes back although the list holds a single site.
    sites.nlastindex = 2;
    sites.tradesites = makeList<TradeSite>();
    auto site = std::make_shared<TradeSite>();
    site->ip = "127.0.0.1";
    site->nport = 27111;
    site->sname = "Vesk交易主站";
    site->ntime = 0.25;
    site->hosttype = 2;
    sites.tradesites->push_back(site);
    auto s = roundTrip(sites);
    ASSERT_TRUE(s && s->tradesites && s->tradesites->size() == 1);
    EXPECT_TRUE(s->bfindbest);
    EXPECT_EQ(s->nlastindex, 2);
    EXPECT_EQ(*s->tradesites->front()->ip, "127.0.0.1");
    EXPECT_EQ(s->tradesites->front()->nport, 27111);
    EXPECT_EQ(*s->tradesites->front()->sname, "Vesk交易主站");
    EXPECT_DOUBLE_EQ(s->tradesites->front()->ntime, 0.25);

    HqParamInfo hq;
    // Two fields are changed and two are left alone. The untouched bautorefreshhq and nfontsize
    // must come back with their initial values, true and 16, and the false must not turn back into
    // a default.
    hq.bautocheckfast = false;
    hq.nhqrefreshspan = 7;
    auto h = roundTrip(hq);
    EXPECT_FALSE(h->bautocheckfast);
    EXPECT_TRUE(h->bautorefreshhq);
    EXPECT_EQ(h->nhqrefreshspan, 7);
    EXPECT_EQ(h->nfontsize, 16);

    VersionParam v;
    v.versionID = 44;
    // A negative value checks that the sign survives the integer encoding.
    v.blzdtwo = -3;
    auto vb = roundTrip(v);
    EXPECT_EQ(vb->versionID, 44);
    EXPECT_EQ(vb->blzdtwo, -3);

    ZxLinkInfo links;
    links.mainlink = std::make_shared<ZxLinks>();
    links.mainlink->url = "http://127.0.0.1:27180/veskzx/";
    links.linkItems = makeList<ZxLinks>();
    // A link with no text set at all still counts as a list element. In the same way the main
    // link's unset zxname comes back absent, not as an empty string.
    links.linkItems->push_back(std::make_shared<ZxLinks>());
    auto lb = roundTrip(links);
    EXPECT_EQ(*lb->mainlink->url, "http://127.0.0.1:27180/veskzx/");
    EXPECT_FALSE(lb->mainlink->zxname);
    EXPECT_EQ(lb->linkItems->size(), 1u);
}

TEST_F(ArchiveTest, AccountListsRoundTrip) {
    GdInfo gd;
    gd.gddms = makeList<GdmxInfo>();
    auto row = std::make_shared<GdmxInfo>();
    row->wttype = 1;
    row->gddm = "A123456789";
    row->bxyjygd = true;
    gd.gddms->push_back(row);
    gd.m_gdcount = 1;
    auto g = roundTrip(gd);
    ASSERT_EQ(g->gddms->size(), 1u);
    EXPECT_EQ(*g->gddms->front()->gddm, "A123456789");
    EXPECT_TRUE(g->gddms->front()->bxyjygd);
    EXPECT_EQ(g->m_gdcount, 1);

    QhxxInfo qh;
    qh.qhmxs = makeList<Qhxxmx>();
    auto contract = std::make_shared<Qhxxmx>();
    contract->hycode = "IF2603";
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a signed 32-bit step on
    // the way would bring it back negative.
    contract->lDeliveryDate = 4000000000u;
    contract->fminChangeUnit = 0.2f;
    qh.qhmxs->push_back(contract);
    auto q = roundTrip(qh);
    EXPECT_EQ(q->qhmxs->front()->lDeliveryDate, 4000000000u);
    EXPECT_FLOAT_EQ(q->qhmxs->front()->fminChangeUnit, 0.2f);

    timecfgInfo t;
    t.timecfgs = makeList<Timecfgmx>();
    auto entry = std::make_shared<Timecfgmx>();
    entry->theSetcode = 31;
    // A list of strings inside an object that is itself a list element: the nesting must keep both
    // the texts and their order.
    entry->timeArray = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"570", "720"});
    t.timecfgs->push_back(entry);
    auto tb = roundTrip(t);
    EXPECT_EQ(tb->timecfgs->front()->theSetcode, 31);
    EXPECT_EQ(*tb->timecfgs->front()->timeArray, (std::vector<std::string>{"570", "720"}));

    YhxxInfo yh;
    yh.yhmxs = makeList<Yhxxmx>();
    yh.yhmxs->push_back(std::make_shared<Yhxxmx>());
    yh.yhmxs->front()->yhmc = "工商银行";
    yh.yhmxs->front()->nzzhbz = 1;
    auto yb = roundTrip(yh);
    EXPECT_EQ(*yb->yhmxs->front()->yhmc, "工商银行");
    EXPECT_EQ(yb->yhmxs->front()->nzzhbz, 1);
}

TEST_F(ArchiveTest, DecodingWithoutKeysGivesZeroNotTheInitDefaults) {
    const std::string path = home + "/empty.arch";
    auto nothing = std::make_shared<MainInfo>();  // an object whose keys are none of LoginInfo's
    ASSERT_TRUE(model::archiveRootObject(nothing, "ClientLoginInfo", path));
    // A MainInfo root is not a LoginInfo: the class is checked.
    EXPECT_FALSE(model::unarchiveRootObject<LoginInfo>(path, "ClientLoginInfo"));

    // A login written without the type and flag keys: decoding gives 0 and NO, not 8 and YES.
    struct Partial : LoginInfo {
        // Writes a single key in place of the full set. Only the encoding is overridden, and the
        // file still passes the class check for LoginInfo, so what follows tests missing keys and
        // not a wrong class.
        void encodeFields(ArchiveCoder& c) const override { c.encodeText(m_rawzjzh, "LoginInfom_rawzjzh"); }
    };
    auto partial = std::make_shared<Partial>();
    partial->m_rawzjzh = "12345";
    ASSERT_TRUE(model::archiveRootObject(partial, "ClientLoginInfo", path));
    auto back = model::unarchiveRootObject<LoginInfo>(path, "ClientLoginInfo");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_loginWtType, 0);
    EXPECT_FALSE(back->bsavezh);
    EXPECT_EQ(*back->m_rawzjzh, "12345");
    // A missing text key leaves the text absent, where a missing number or flag key gives 0 or
    // false.
    EXPECT_FALSE(back->m_rawbranchid);
}

TEST_F(ArchiveTest, BadFilesDecodeAsNothingWithoutCrashing) {
    auto login = std::make_shared<LoginInfo>();
    login->m_rawzjzh = "998877";
    const std::string good = home + "/good.arch";
    ASSERT_TRUE(model::archiveRootObject(login, "ClientLoginInfo", good));
    // The bytes of a file that is known to be well formed are the source for the cut and altered
    // versions below.
    const std::string bytes = modeltest::readAll(good);

    const std::string bad = home + "/bad.arch";
    // In order: an empty file, a bare header, plain text, the first half of a good file, a good
    // file without its last byte, and a file of the right length with every byte 0xff. None may
    // give an object, not even the one that lacks a single byte.
    const std::vector<std::string> cases = {
        "", "bplist00", "not an archive at all, just text", bytes.substr(0, bytes.size() / 2),
        bytes.substr(0, bytes.size() - 1), std::string(bytes.size(), '\xff'),
    };
    // The content's length is printed on failure to tell which case it was.
    for (const auto& content : cases) {
        modeltest::writeFile(bad, content);
        EXPECT_FALSE(model::unarchiveRootObject<LoginInfo>(bad, "ClientLoginInfo")) << content.size();
    }
    // Flipping single bytes never crashes (the result may or may not decode).
    for (std::size_t i = 8; i < bytes.size(); i += 3) {
        // Each pass starts again from the good bytes, so exactly one byte differs. The loop begins
        // at 8, just past a header as long as "bplist00", and takes every third byte. XOR with a
        // value other than zero always changes the byte.
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
        modeltest::writeFile(bad, flipped);
        (void)model::unarchiveRootObject<LoginInfo>(bad, "ClientLoginInfo");
    }
    // A file that does not exist gives null, just as a damaged one does.
    EXPECT_FALSE(model::unarchiveRootObject<LoginInfo>(home + "/missing.arch", "ClientLoginInfo"));
}

// DECISIONS C9: the password reaches the disk only when saving is on, and then enciphered.
TEST_F(ArchiveTest, HongKongQuotePasswordIsEncipheredAndOnlyKeptWhenAsked) {
    const std::string path = home + "/realgg.arch";
    auto info = std::make_shared<RealGgInfo>();
    info->username = "hkuser";
    info->userpass = "hk-secret-1";
    ASSERT_TRUE(model::archiveRootObject(info, "ClientRealGgInfo", path));
    // Searches the raw file, because decoding would hide whether the password was written in plain
    // text.
    EXPECT_EQ(modeltest::readAll(path).find("hk-secret-1"), std::string::npos);
    auto back = model::unarchiveRootObject<RealGgInfo>(path, "ClientRealGgInfo");
    EXPECT_EQ(*back->userpass, "hk-secret-1");
    // The flag was not set above, so this also shows that saving is on by default.
    EXPECT_TRUE(back->bsavepass);
    struct stat st {};
    // The key file lies apart from the archive and must exist once a password has been saved.
    ASSERT_EQ(::stat((home + "/Library/Preferences/model-secret.key").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. 0600 lets only the owner read and write the
    // key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The object still holds the password in memory; only the flag changes. The next save must
    // therefore drop the password by itself, giving an empty text, and still keep the user name.
    info->bsavepass = false;
    ASSERT_TRUE(model::archiveRootObject(info, "ClientRealGgInfo", path));
    back = model::unarchiveRootObject<RealGgInfo>(path, "ClientRealGgInfo");
    EXPECT_EQ(*back->userpass, "");
    EXPECT_FALSE(back->bsavepass);
    EXPECT_EQ(*back->username, "hkuser");
}

}  // namespace
