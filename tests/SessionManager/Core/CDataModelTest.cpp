/*
 * Checks that a data model hands out one shared object per key: per path for local configurations,
 * per client and asked name for services. The configuration test writes real files in a scratch
 * folder that the fixture makes and deletes around each test. The service test registers info rows
 * whose factory builds a counting probe, so object identity and the count together show when
 * something was built and when it was reused. A separate test compares the compiled service
 * registry with a table fixture, row by row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/SessionManager/SessionDoubles.h"
#include "SessionManager/Core/CDataModel.h"
#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "TableFixture.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// Counts ProbeService constructions. It lives at namespace level because the factory is a plain
// function pointer and cannot reach the fixture; SetUp sets it back to zero so counts do not carry
// over between tests.
int g_made = 0;

class ProbeService : public CDataServiceBase {
public:
    ProbeService(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "ProbeSvc", 1) { ++g_made; }
    const DataServiceInfo* GetServiceInfo() override { return nullptr; }
};

IDataService* MakeProbe(IMBClient* client, IAppCore* core) { return new ProbeService(client, core); }
constexpr DataServiceInfo kProbe{"CProbeService", "ProbeSvc", MakeProbe};
constexpr DataServiceInfo kNoFactory{"CNothing", "NothingSvc", nullptr};

class DataModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name becomes part of the folder name, so tests of this fixture do not
        // see each other's files.
        dir_ = qorTestScratch("dm_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        g_made = 0;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

}  // namespace

TEST_F(DataModel, OneObjectPerPathOfTheFirstType) {
    CDataModel model(nullptr);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the model opens it.
    std::ofstream(Path("a.json")) << R"({"k":"v"})";
    ILocalCfg* first = model.GetLocalCfg(Path("a.json").c_str(), CfgType_Json, 0);
    // The path alone is the key: asking for XML here still returns the object made as JSON.
    ILocalCfg* again = model.GetLocalCfg(Path("a.json").c_str(), CfgType_XML, 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->GetCfgType(), static_cast<uint32_t>(CfgType_Json));
    // Finding does not create, so a path not asked for before gives null.
    EXPECT_EQ(model.FindLocalCfg(Path("b.json").c_str()), nullptr);
    // A type without a class gets the refusing object, reported as CfgType_Other.
    EXPECT_EQ(model.GetLocalCfg(Path("c.x").c_str(), 9, 0)->GetCfgType(), static_cast<uint32_t>(CfgType_Other));

    // Released: the same object, now empty, and the file untouched.
    char value[16] = {};
    EXPECT_STREQ(first->GetString("/", "k", value, sizeof(value), -1, 0), "v");
    model.ReleaseLocalCfg(Path("a.json").c_str());
    EXPECT_EQ(model.GetLocalCfg(Path("a.json").c_str(), CfgType_Json, 0), first);
    value[0] = 0;
    // This form takes a default. The released object no longer holds "k", so "none" lands in the
    // buffer.
    first->GetString("/", "k", "none", value, sizeof(value), -1, 0);
    EXPECT_STREQ(value, "none");
    // Reading the raw bytes back shows that emptying the object was not written through to the
    // file.
    std::ifstream in(Path("a.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"k":"v"})");
}

// The match is case-sensitive and looks at the last extension only: "a.b.dax" counts, while "dax"
// without a dot and "a.daxx" do not.
TEST(DataModelNames, EncipheredOnlyForExactlyDax) {
    const struct {
        const char* path;
        bool enciphered;
    } cases[] = {{"syscfg/taapi.dax", true}, {"syscfg/taapi.DAX", false}, {"taapi.xml", false},
                 {"dax", false},             {"a.b.dax", true},          {"a.daxx", false}};
    for (const auto& c : cases) EXPECT_EQ(CDataModel::IsEncipheredName(c.path), c.enciphered) << c.path;
}

TEST_F(DataModel, OneServicePerClientAndAskedName) {
    session_test::FakeSession session;
    session_test::FakeClient client(&session);
    session_test::FakeClient other(&session);
    CDataModel model(nullptr);
    model.RegisterServiceClass(&kProbe);
    model.RegisterServiceClass(&kNoFactory);

    IDataService* shared = model.GetDataService(nullptr, "ProbeSvc");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(model.GetDataService(nullptr, "ProbeSvc"), shared);
    IDataService* mine = model.GetDataService(&client, "ProbeSvc");
    EXPECT_NE(mine, shared);
    // The class name makes a second instance of the same class: kept under the text asked for.
    IDataService* byClass = model.GetDataService(nullptr, "CProbeService");
    EXPECT_NE(byClass, shared);
    // Three builds: the shared one, the client's and the one under the class name. The repeated
    // "ProbeSvc" request added none.
    EXPECT_EQ(g_made, 3);
    // The client's service holds the client and its session.
    EXPECT_EQ(client.refs, 1);
    EXPECT_EQ(session.refs, 1);

    EXPECT_EQ(model.GetDataService(&other, "NoSuchSvc"), nullptr);
    EXPECT_EQ(model.GetDataService(&other, "NothingSvc"), nullptr);
    // Both lookups failed, one for an unknown name and one for a row without a factory, yet asking
    // was enough to leave an entry for this client.
    EXPECT_TRUE(model.HasClientEntry(&other));
    EXPECT_EQ(g_made, 3);
}

TEST(ServiceRegistry, TableMatchesItsSourceLines) {
    const auto rows = core_test::ReadTableFixture("service_registry.md");
    const auto table = ServiceRegistryTable();
    // These sizes are asserted, not just expected, because the loop below indexes both tables with
    // the same i.
    ASSERT_EQ(rows.size(), 21u);
    ASSERT_EQ(table.size(), rows.size());
    // Indexed by the registrar's numeric value, so the order here must follow that enumeration.
    const char* const registrars[] = {"RegisterServiceClasses", "RegisterFrameworkServices", "RegisterQuoteServices"};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][0]);
        EXPECT_EQ(table[i].info.serviceName, rows[i][0]);
        EXPECT_EQ(table[i].info.className, rows[i][1]);
        EXPECT_EQ(registrars[static_cast<int>(table[i].registrar)], rows[i][2]);
        EXPECT_EQ(std::to_string(table[i].hookType), rows[i][3]);
    }
    // Comparing addresses shows that the lookup returns the table's own row and not a copy.
    EXPECT_EQ(FindServiceInfo("DataCache"), &table[6].info);
    EXPECT_EQ(FindServiceInfo("Nope"), nullptr);
}
