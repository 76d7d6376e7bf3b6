// Server pushes of the RPC family through the engine: each routing variant and push type read
// back through the push job's options, minimum lengths, the header rule for small client types,
// the relation module told about the right user, and a push kept unparsed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "clib/Files.h"
#include "clib/IPAddr.h"
#include "taapi/TAIdentity.h"
#include "taapi/TARpcUserInfo.h"
#include "tcapi/TAClientRPC.h"
#include "tcapi/TAJob_PushingX7.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::SkepPacket;
using qor::taapi::IJob;
using tcapi_test::Block;
using tcapi_test::FamilyTest;
using tcapi_test::Ip16;
using tcapi_test::U16;
using tcapi_test::U32;
using tcapi_test::WaitFor;

std::string Text(const std::string& text) { return text + std::string(1, '\0'); }
std::string U64(uint64_t v) { return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32)); }
// Route header for the user 42 of server 7, by org and user id.
std::string RouteHeader(const std::string& ap = "00070000002A") {
    return Block(Text(ap) + Block(std::string(1, '\x01') + U32(88) + Text("u1")) + Text("desc") + U32(3));
}

class PushTest : public FamilyTest {
protected:
    PushTest() {
        const char* old = getenv("QOR_HOME");
        if (old) oldHome = old;
        setenv("QOR_HOME", dir.path().c_str(), 1);
    }
    ~PushTest() override {
        if (!oldHome.empty()) setenv("QOR_HOME", oldHome.c_str(), 1);
        else unsetenv("QOR_HOME");
        if (module) FreeLibrary(module);
    }
    void StartPushes(uint16_t clientType = 120) {
        std::filesystem::create_directories(CTAEngine::RelationModuleFolder());
        std::filesystem::copy_file(TCAPI_RELATION_MODULE, CTAEngine::RelationModuleFolder() + "relation_recorder.so");
        inet.On(4561, [](const SkepPacket&) { return std::string(16, '\0'); });
        inet.On(4562, [](const SkepPacket&) { return std::string(16, '\0'); });
        inet.On(4563, [](const SkepPacket&) { return std::string("ok"); });
        Start("CT_RPC");
        ASSERT_TRUE(engine->LoadRelationModule("relation_recorder.so"));
        module = LoadLibrary((CTAEngine::RelationModuleFolder() + "relation_recorder.so").c_str());
        rpc = dynamic_cast<CTAClientRPC*>(client);
        rpc->GetIdentity()->SetClientType(clientType);
        rpc->ToIClient()->Set("ServerID", 7u);
        ASSERT_TRUE(rpc->Connect());
        ASSERT_TRUE(WaitFor([&] { return rpc->GetStepState() == CTAStepClient::kStepReady; }));
        // The connection counts as one whose server was verified and whose cipher is on.
        rpc->SetSessionKeyExchanged(true);
        user = engine->CreateRpcUser("", "d", "b", "", "", "", 36, nullptr, 0x0000002A00000000ull);
        user->Set("UOrgID", 88u);
        user->Set("UID", "u1");
    }
    // Sends a push of the command and takes its job from the default queue.
    IJob* Push(uint16_t command, const std::string& packet) {
        SkepPacket p;
        p.cmd = command;
        p.msgType = 2;
        p.body = packet;
        inet.Push(p);
        return NextDefault(3000);
    }
    std::string Events() {
        auto recorded = reinterpret_cast<const char* (*)()>(GetProcAddress(module, "RecordedUserEvents"));
        return recorded ? recorded() : "";
    }
    template <class T>
    T Value(IJob* job, const char* key) {
        T value{};
        job->Get(key, &value);
        return value;
    }
    std::string TextOf(IJob* job, const char* key) {
        const char* text = nullptr;
        job->Get(key, &text);
        return text ? text : "(null)";
    }

    std::string oldHome;
    HMODULE module = nullptr;
    CTAClientRPC* rpc = nullptr;
    CTARpcUserInfo* user = nullptr;
};

TEST_F(PushTest, RouteHeaderAndEveryBodyType) {
    StartPushes();
    IJob* job = Push(200, U32(103) + U32(9) + RouteHeader() + Text("hello"));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(tcapi_test::ClassOf(job), "CTAJob_PushingX7ByRoute");
    EXPECT_EQ(Value<uint32_t>(job, "PushType"), 103u);
    EXPECT_EQ(Value<uint32_t>(job, "PushOption"), 9u);
    EXPECT_EQ(TextOf(job, "PushAP"), "00070000002A");
    EXPECT_EQ(Value<uint32_t>(job, "PushOrgID"), 88u);
    EXPECT_EQ(TextOf(job, "PushUID"), "u1");
    EXPECT_EQ(TextOf(job, "PushDesc"), "desc");
    EXPECT_EQ(TextOf(job, "PushMsg"), "hello");
    EXPECT_EQ(Value<uint32_t>(job, "ErrType"), 0u);  // the binary job answers what the parser does not
    job->Release();

    job = Push(200, U32(104) + U32(0) + RouteHeader() + "\x05" + U16(1040) + U32(66) + "ixdata");
    uint8_t funcType = 0;
    uint16_t funcId = 0;
    uint32_t org = 0, length = 0;
    const uint8_t* data = nullptr;
    job->Get("PushIX", &funcType, &funcId, &org, &data, &length);
    EXPECT_EQ(funcType, 5);
    EXPECT_EQ(funcId, 1040);
    EXPECT_EQ(org, 66u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "ixdata");
    job->Release();

    for (uint32_t type : {105u, 106u}) {
        job = Push(200, U32(type) + U32(0) + RouteHeader() + "{\"t\":1}");
        job->Get(type == 105 ? "PushTQL" : "PushTJS", &data, &length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "{\"t\":1}");
        job->Release();
    }

    job = Push(200, U32(107) + U32(0) + RouteHeader() + U32(12) + U16(3) + Text("hq-3"));
    uint32_t serverId = 0;
    uint16_t serverType = 0;
    const char* serverName = nullptr;
    job->Get("PushFallDown", &serverId, &serverType, &serverName);
    EXPECT_EQ(serverId, 12u);
    EXPECT_EQ(serverType, 3);
    EXPECT_STREQ(serverName, "hq-3");
    job->Release();

    // An unknown type still exposes the rest of the packet as its body.
    job = Push(200, U32(604) + U32(0) + RouteHeader() + "raw");
    job->Get("PushBody", &data, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "raw");
    job->Release();
}

TEST_F(PushTest, UserPushesTellTheRelationModuleAboutTheirUser) {
    StartPushes();
    // Kick-out of user 42 from this server; another server's user is not touched.
    IJob* job = Push(200, U32(102) + U32(0) + RouteHeader() + Text("00070000002A") + Ip16("9.8.7.6") + U64(77));
    const char *from = nullptr, *address = nullptr;
    uint64_t value = 0;
    job->Get("PushKickOut", &from, &address, &value);
    EXPECT_STREQ(from, "00070000002A");
    EXPECT_STREQ(address, "9.8.7.6");
    EXPECT_EQ(value, 77u);
    job->Release();
    Push(200, U32(102) + U32(0) + RouteHeader() + Text("00080000002A") + Ip16("9.8.7.6") + U64(77))->Release();

    // Session management by the route's address: flags := (flags & keep) | set.
    user->m_dwFlags = 0xF0;
    Push(200, U32(605) + U32(0) + RouteHeader() + U32(0x01) + U32(0x30) + U32(5) + U32(6))->Release();
    EXPECT_EQ(user->m_dwFlags, 0x31u);
    EXPECT_EQ(user->m_dwData1, 5u);

    // User management by org id and user id on a roam push: the section renames the user.
    std::string section = Text("d") + std::string(16, '\0') + std::string(6, '\0') + Text("b") + U16(36) + U32(0) +
                          U16(0) + std::string(1, '\0') + U32(88) + Text("org") + Text("u1") + U32(0) + Text("renamed");
    const std::string roam = Block(U32(1) + U32(2) + U32(88) + Text("u1") + Text("d") + U32(0));
    job = Push(201, U32(601) + U32(0) + roam + section);
    EXPECT_EQ(Value<uint32_t>(job, "VUserID"), 0x2Au);
    job->Release();
    EXPECT_STREQ(user->m_szUName, "renamed");
    EXPECT_EQ(Events(), "KickOut:42,SSManage:42:49,UserManage:42:renamed");
}

TEST_F(PushTest, UserPushesOverAnUnverifiedConnectionAreDropped) {
    StartPushes();
    rpc->SetSessionKeyExchanged(false);
    Push(200, U32(102) + U32(0) + RouteHeader() + Text("00070000002A") + Ip16("9.8.7.6") + U64(77))->Release();
    Push(200, U32(605) + U32(0) + RouteHeader() + U32(1) + U32(0) + U32(5) + U32(6))->Release();
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(user->m_dwFlags, 0u);
}

TEST_F(PushTest, RoamAndChainHeaders) {
    StartPushes();
    IJob* job = Push(201, U32(103) + U32(1) + Block(U32(11) + U32(12) + U32(88) + Text("u1") + Text("rd") + U32(31)) +
                              Text("roamed"));
    EXPECT_EQ(Value<uint32_t>(job, "APNode"), 11u);
    EXPECT_EQ(Value<uint32_t>(job, "APSession"), 12u);
    EXPECT_EQ(TextOf(job, "PushDesc"), "rd");
    EXPECT_EQ(TextOf(job, "PushMsg"), "roamed");
    job->Release();
    // Push level 32: the header is read, the body is not.
    job = Push(201, U32(103) + U32(1) + Block(U32(11) + U32(12) + U32(88) + Text("u1") + Text("rd") + U32(32)) +
                        Text("roamed"));
    EXPECT_EQ(Value<uint32_t>(job, "APNode"), 11u);
    EXPECT_EQ(TextOf(job, "PushMsg"), "");
    job->Release();

    job = Push(202, U32(555) + U32(103) + U32(0) + Block(Block(std::string(1, '\0')) + Text("cd") + U32(1)) +
                        Text("chained"));
    EXPECT_EQ(tcapi_test::ClassOf(job), "CTAJob_PushingX7ByChain");
    EXPECT_EQ(Value<uint32_t>(job, "PushLinkAsyncID"), 555u);
    EXPECT_EQ(TextOf(job, "PushCmdDesc"), "cd");
    EXPECT_EQ(TextOf(job, "PushMsg"), "chained");
    job->Release();
    // A flag names a user: org id and user id, no body.
    job = Push(202, U32(555) + U32(103) + U32(0) + Block(Block(std::string(1, '\x01')) + U32(88) + Text("u1")) +
                        Text("chained"));
    EXPECT_EQ(Value<uint32_t>(job, "PushOrgID"), 88u);
    EXPECT_EQ(TextOf(job, "PushUID"), "u1");
    EXPECT_EQ(TextOf(job, "PushMsg"), "");
    job->Release();
}

TEST_F(PushTest, MinimumLengthsAndClientsWithoutHeader) {
    StartPushes(98);
    struct Case {
        uint16_t command;
        std::string packet;
        uint32_t type;
    } cases[] = {
        {200, U32(103) + U32(1), 0},                        // 8 bytes: ignored
        {200, U32(103) + U32(1) + "h", 103},                 // 9 bytes: type read, no header needed
        {202, U32(5) + U32(103) + U32(1), 0},                // chain of 12 bytes
        {202, U32(5) + U32(103) + U32(1) + std::string(1, 'h'), 103},
    };
    for (const Case& c : cases) {
        IJob* job = Push(c.command, c.packet);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(Value<uint32_t>(job, "PushType"), c.type) << c.packet.size();
        job->Release();
    }
    // Client type 98: the body starts right after the prefix.
    IJob* job = Push(200, U32(103) + U32(0) + Text("direct"));
    EXPECT_EQ(TextOf(job, "PushMsg"), "direct");
    job->Release();
}

// A push type set before delivery keeps the packet unparsed; an empty body is never parsed.
TEST_F(PushTest, PushKeptUnparsed) {
    StartPushes();
    for (uint32_t preset : {41205u, 0u}) {
        CRTObject* object = engine->CreateObject(rpc, RTCLASS(CTAJob_PushingX7ByRoute), 0, 0, nullptr);
        auto* job = dynamic_cast<CTAJob_PushingX7*>(object);
        ASSERT_NE(job, nullptr);
        const std::string packet = U32(103) + U32(4) + RouteHeader() + Text("m");
        if (preset) {
            job->SetBody(packet.data(), static_cast<uint32_t>(packet.size()));
            job->ToIJob()->Set("PushType", preset);
        }
        job->OnComplete();
        EXPECT_EQ(Value<uint32_t>(job->ToIJob(), "PushType"), preset);
        EXPECT_EQ(Value<uint32_t>(job->ToIJob(), "PushOption"), 0u);
        job->ToIJob()->Release();
    }
}

}  // namespace
