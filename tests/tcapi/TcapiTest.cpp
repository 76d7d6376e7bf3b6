/*
 * Builds byte strings for fake server answers and runs a real engine against a loopback server for
 * the family tests. The constructor opens the log and sets the load answer, then Start brings up
 * server, engine, queues and client in that order. Tests create jobs through NewJob and read back
 * what the server received through Commands and RequestsOf. Destruction runs the other way: engine
 * first, then server, then log.
 */
#include "tests/tcapi/TcapiTest.h"

#include "clib/IPAddr.h"

namespace tcapi_test {

// Braces matter: they list two chars, where parentheses would mean a count and a fill char. 0x1234
// gives the bytes 34 12, and higher bits are dropped.
std::string U16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// The prefix holds only 16 bits, so bytes must stay below 65536 long.
std::string Block(const std::string& bytes) { return U16(static_cast<uint32_t>(bytes.size())) + bytes; }

std::string Ip16(const char* text) {
    IPADDR16 a = clibParseIPAddr(text);
    return std::string(reinterpret_cast<const char*>(a.bytes), 16);
}

// The fields fill 1 + 4 + 4 = 9 bytes and zeros pad the rest; a size below 9 would cut into them.
std::string LoadAnswer(uint32_t capacity, uint32_t current, size_t size) {
    std::string body = std::string(1, '\x01') + U32(capacity) + U32(current);
    body.resize(size, '\0');
    return body;
}

std::string ClassOf(qor::taapi::IJob* job) {
    const char* name = nullptr;
    job->Get("ObjClsName", &name);
    return name ? name : "";
}

// The condition is tested before the clock, so even ms = 0 checks it once.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

FamilyTest::FamilyTest() {
    TAPrintLogClose();
    TAPrintLogOpen((dir / "taapi.log").c_str(), 5, FALSE, 1 << 24);
    EXPECT_TRUE(TcapiBindFamilies());
    inet.On(9900, [](const peers::SkepPacket&) { return LoadAnswer(50, 5); });
}

FamilyTest::~FamilyTest() {
    TearDownEngine();
    inet.Stop();
    TAPrintLogClose();
}

// The pointers are cleared so that the destructor's call, after a test's own, does not pass on
// released objects.
void FamilyTest::TearDownEngine() {
    taapi_test::ReleaseEngine(facade, client, {sync, defaultQueue});
    sync = nullptr;
    defaultQueue = nullptr;
    facade = nullptr;
    engine = nullptr;
    client = nullptr;
}

// A failed ASSERT leaves only this method, not the calling test, and client may then still be
// null.
void FamilyTest::Start(const char* type, const std::string& extra, uint16_t port) {
    if (!port) {
        ASSERT_TRUE(inet.Start());
        port = inet.Port();
    }
    std::string xml = "<Config><TAEngine>" + extra +
                      "<ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" "
                      "Port=\"" + std::to_string(port) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
    facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), dir.path().c_str(), "");
    engine = facade->GetEngine();
    char message[128] = {};
    ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    // The key is filed under the same name that NewClient sets as OEMName.
    ASSERT_TRUE(engine->AddCertificate("sandbox", 0, 7, reinterpret_cast<const BYTE*>(inet.PublicKey().data())));
    defaultQueue = facade->QueryJobQueue(nullptr);
    sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
    client = NewClient(type);
    ASSERT_NE(client, nullptr);
}

CTAClient* FamilyTest::NewClient(const char* type) {
    CTAClient* made = CTAClient::FromIClient(facade->CreateClient(type, 1));
    if (made) made->ToIClient()->Set("OEMName", "sandbox");
    return made;
}

std::string FamilyTest::Diagnose(const char* pattern) {
    std::string out = "commands:";
    for (uint16_t c : Commands()) out += " " + std::to_string(c);
    std::string log = taapi_test::ReadFile(dir / "taapi.log");
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline still counts; at then passes the end and the loop stops.
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (line.find(pattern) != std::string::npos) out += "\n" + line;
        at = end + 1;
    }
    return out;
}

std::vector<uint16_t> FamilyTest::Commands() {
    std::vector<uint16_t> cmds;
    for (auto& r : inet.Requests()) cmds.push_back(r.packet.cmd);
    return cmds;
}

std::vector<peers::SkepPacket> FamilyTest::RequestsOf(uint16_t cmd) {
    std::vector<peers::SkepPacket> out;
    for (auto& r : inet.Requests()) {
        if (r.packet.cmd == cmd) out.push_back(r.packet);
    }
    return out;
}

qor::taapi::IJob* FamilyTest::NewJob(const char* cls, CTAClient* c, bool withSync) {
    return facade->CreateJob((c ? c : client)->ToIClient(), cls, 0, 0, nullptr, withSync ? sync : nullptr);
}

// The error code is dropped, so callers see only the returned pointer.
qor::taapi::IJob* FamilyTest::NextDefault(int ms) {
    int error = 0;
    return defaultQueue->GetCompletedJob(ms, &error);
}

}  // namespace tcapi_test
