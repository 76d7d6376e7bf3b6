/*
 * Checks the identity that a client carries, and the pools and folders of the engine behind it.
 * The first test works on a bare identity: defaults, length cuts and the stored password. The
 * fixture then builds an engine from a short XML text in a temporary folder, and its tests set
 * options through the client and read them back from the identity. Clones share that identity by
 * reference count, and the pools' used counts show when it and the peers are given back. The last
 * test starts engines one after another to see which paths and machine id they settle on.
 */
#include "taapi/TAIdentity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "clib/clibText.h"
#include "platform/sys/Settings.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using taapi_test::TempDir;
using taapi_test::TestClient;

TEST(TAIdentity, DefaultsCutsAndPassword) {
    // Made through the runtime class, as the object comes without an engine or client here, and
    // given back with Delete at the end.
    CTAIdentity* id = static_cast<CTAIdentity*>(RTCLASS(CTAIdentity)->create());
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->GetPersistentFlag(), 1);
    EXPECT_EQ(id->GetEncryptLv(), 2);
    EXPECT_EQ(id->GetWeakAlgoRirm(), 1);
    EXPECT_EQ(id->GetIdealPKIType(), 0);
    EXPECT_STREQ(id->GetDevice(), "");
    EXPECT_STREQ(id->GetLoginID(), "");

    id->SetDevice("ABCDEFGHIJKLMNOPQRST");
    // Twenty letters are cut to 15.
    EXPECT_STREQ(id->GetDevice(), "ABCDEFGHIJKLMNO");
    id->SetLoginID(std::string(70, 'l').c_str());
    EXPECT_EQ(std::strlen(id->GetLoginID()), 63u);
    // A null pointer clears the value that was set before.
    id->SetLoginID(nullptr);
    EXPECT_STREQ(id->GetLoginID(), "");

    id->SetLoginPass("first-secret");
    // The second password is shorter than the first, so a leftover tail of the first would show in
    // the size or the text.
    id->SetLoginPass("second");
    char buffer[64] = {};
    // Size goes in as the room in the buffer and comes back as the length of the password.
    int size = sizeof(buffer);
    id->GetLoginPass(buffer, &size);
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(buffer, "second");
    // "second" would fit into 8 bytes, but the room is measured against the stored unit. Size
    // keeps its 8, so a caller cannot take it for a password length without looking at the buffer.
    char small[8] = {};
    size = sizeof(small);  // shorter than the 24-byte stored unit: nothing written
    id->GetLoginPass(small, &size);
    EXPECT_EQ(size, 8);
    EXPECT_STREQ(small, "");
    id->Delete();
}

class TAIdentityEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        facade = CTAEngine::CreateInstance(kXml, static_cast<int>(std::strlen(kXml)), dir.path().c_str(), "");
        engine = facade->GetEngine();
        // Registered before CreateClient, so that the name "CT_INET" yields a TestClient.
        ASSERT_TRUE(engine->SetClientClass("CT_INET", RTCLASS(TestClient)));
        client = CTAClient::FromIClient(facade->CreateClient("CT_INET", 1));
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override {
        // The client goes before the engine whose pools it came from. It may be null when a test
        // has released it already.
        if (client) client->ToIClient()->Release();
        facade->Release();
    }
    int usedIdentities() { return engine->IdentityPools().Find(RTCLASS(CTAIdentity))->GetUsedCount(); }

    static constexpr const char* kXml =
        "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\"/></ClusterGroup></TAEngine></Config>";
    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    CTAClient* client = nullptr;
};

TEST_F(TAIdentityEngineTest, ClientOptionsReachTheIdentity) {
    qor::taapi::IClient* c = client->ToIClient();
    // 16- and 8-bit values travel promoted to int through the variable arguments.
    c->Set("IdentityInfo", "iPad7,3", "B2033", static_cast<uint16_t>(40), "3.1.7", static_cast<uint16_t>(513),
           static_cast<uint8_t>(0), static_cast<uint8_t>(3), 0, static_cast<uint8_t>(5), "qor", "user-9", "pw-9");
    // Fetched once and used to the end: the later Set calls change this same object and do not
    // replace it.
    CTAIdentity* id = client->GetIdentity();
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id->GetDevice(), "iPad7,3");
    EXPECT_STREQ(id->GetBuildName(), "B2033");
    EXPECT_EQ(id->GetClientType(), 40);
    // The version goes in as text and is kept as a packed number. Further down the same option is
    // given as a number directly.
    EXPECT_EQ(id->GetClientVer(), clibParseVersionDword("3.1.7"));
    EXPECT_EQ(id->GetEntryPointID(), 513);
    // The flags and levels sent all differ from the defaults 1, 2, 1 and 0, so a value that was
    // not passed on would be noticed.
    EXPECT_EQ(id->GetPersistentFlag(), 0);
    EXPECT_EQ(id->GetEncryptLv(), 3);
    EXPECT_EQ(id->GetWeakAlgoRirm(), 0);
    EXPECT_EQ(id->GetIdealPKIType(), 5);
    EXPECT_STREQ(id->GetOEMName(), "qor");

    c->Set("ClientType", static_cast<uint16_t>(120));
    c->Set("EncryptLv", static_cast<uint8_t>(1));
    c->Set("WeakAlgoRirm", 7);
    c->Set("ClientVer", 0x00090101u);
    c->Set("Device", "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(id->GetClientType(), 120);
    EXPECT_EQ(id->GetEncryptLv(), 1);
    // Any nonzero value is stored as 1.
    EXPECT_EQ(id->GetWeakAlgoRirm(), 1);
    EXPECT_EQ(id->GetClientVer(), 0x00090101u);

    const char* device = nullptr;
    // This form hands out a pointer to the text, while LoginID and LoginPass below copy into the
    // caller's buffer.
    c->Get("Device", &device);
    EXPECT_STREQ(device, "ABCDEFGHIJKLMNO");
    char text[32];
    // Filled with 'x' so that a missing terminator would be seen.
    std::memset(text, 'x', sizeof(text));
    int size = 4;
    c->Get("LoginID", text, &size);
    // Room for 4 gives three characters and the terminator. The login name is cut to fit, unlike
    // the password, which is not written at all when the room is short.
    EXPECT_EQ(size, 3);
    EXPECT_STREQ(text, "use");
    // Set again because the call before left 3 in it.
    size = sizeof(text);
    c->Get("LoginPass", text, &size);
    EXPECT_EQ(std::string(text, static_cast<size_t>(size)), "pw-9");
}

TEST_F(TAIdentityEngineTest, ClonesShareTheIdentityAndItGoesWithTheLastClient) {
    EXPECT_EQ(usedIdentities(), 1);
    CTAClient* clone = engine->CloneClient(client);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetIdentity(), client->GetIdentity());
    // One reference for each of the two clients, while the pool still counts a single identity.
    EXPECT_EQ(client->GetIdentity()->GetRefCount(), 2u);
    EXPECT_EQ(clone->GetNumber(), client->GetNumber() + 1);
    EXPECT_EQ(usedIdentities(), 1);

    client->ToIClient()->Release();
    // Cleared so that TearDown does not release the client a second time.
    client = nullptr;
    EXPECT_EQ(usedIdentities(), 1);
    // The clone keeps the identity alive after the client it was made from is gone.
    EXPECT_EQ(clone->GetIdentity()->GetRefCount(), 1u);
    clone->ToIClient()->Release();
    EXPECT_EQ(usedIdentities(), 0);
    EXPECT_EQ(engine->ClientPools().Find(RTCLASS(TestClient))->GetUsedCount(), 0);
}

TEST_F(TAIdentityEngineTest, PeersComeFromThePeerPool) {
    THeapList* pool = engine->PeerPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetName(), "skep-peers");
    EXPECT_EQ(pool->GetObjectsPerBlock(), 16);
    CTAPeer* a = engine->CreatePeer(client);
    CTAPeer* b = engine->CreatePeer(client);
    ASSERT_TRUE(a && b);
    // Used counts objects handed out, not blocks: two peers out of a block of 16 give 2, and their
    // release brings it back to 0.
    EXPECT_EQ(pool->GetUsedCount(), 2);
    a->Release();
    b->Release();
    EXPECT_EQ(pool->GetUsedCount(), 0);
}

TEST(TAEngineHome, KeyPathLivesUnderTheApplicationHome) {
    TempDir dir;
    // Taken first, to show below that the key path is not created relative to the working
    // directory.
    std::filesystem::path cwd = std::filesystem::current_path();
    // 18 is the length of the XML text without its terminator.
    qor::taapi::Engine* facade = CTAEngine::CreateInstance("<C><TAEngine/></C>", 18, dir.path().c_str(), "");
    // A reference into the engine, so it may be used only until the Release below.
    const std::string& path = facade->GetEngine()->LocalKeyPath();
    EXPECT_EQ(path, sys::homeFolder() + "/Pelorand/TAApi-10100010");
    EXPECT_FALSE(std::filesystem::exists(cwd / "Pelorand"));
    // Device identifiers are kept in the engine's home folder and stay the same from run to run.
    EXPECT_TRUE(std::filesystem::exists(dir / ".taapi-mid"));
    // Copied into a string, because the record belongs to the engine that is about to be released.
    std::string machineId = facade->GetEngine()->MachineRecord().szMachineId;
    EXPECT_FALSE(machineId.empty());
    facade->Release();
    // Starts without any configuration but in the same folder, so the id has to come from the file
    // kept there.
    facade = CTAEngine::CreateInstance(nullptr, 0, dir.path().c_str(), "");
    EXPECT_EQ(facade->GetEngine()->MachineRecord().szMachineId, machineId);
    facade->Release();

    // A relative GUID path is taken from the engine's folder, and the id file moves there.
    const char* guid = "<C><TAEngine><GUID Path=\"ids\"/></TAEngine></C>";
    facade = CTAEngine::CreateInstance(guid, static_cast<int>(std::strlen(guid)), dir.path().c_str(), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "ids/.taapi-mid"));
    facade->Release();

    // A path that climbs out with ".." is not followed; the default path stays in force.
    const char* escaping = "<C><TAEngine><LocalKey Path=\"../../elsewhere\"/></TAEngine></C>";
    facade = CTAEngine::CreateInstance(escaping, static_cast<int>(std::strlen(escaping)), dir.path().c_str(), "");
    EXPECT_EQ(facade->GetEngine()->LocalKeyPath(), sys::homeFolder() + "/Pelorand/TAApi-10100010");
    facade->Release();
}

}  // namespace
