// A MOBIX call body, over any bytes, read against the live dictionaries of a logged-in 5X client:
// the fake trade centre on loopback carried the whole login (with its dictionaries), and each
// input is the body of a MOBIX call whose function the first byte picks (bits 0-2; function type 0
// but, with bit 3, a type past the dictionaries); the call reads the body into its parameters,
// sends the request and writes the answer back as MIX. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInputs.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcLoginFixture.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace tc50_mobix_fuzz {

// The key the engine's trade-centre peer speaks under, which the fake trade centre must share.
constexpr const char* kEngineKey = "wuxa417^862=#";

bool Succeeded(qor::taapi::IJob* job) {
    job->Execute();
    const bool ok = taapi_test::ResultOf(job).type == 0;
    job->Release();
    return ok;
}

// One engine, trade centre and logged-in 5X client for the whole run. It is shut down at exit
// before the statics its first job made, hence by an exit handler registered after that job.
struct Tc50Link {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_tc50_"};
    peers::TcServer server{kEngineKey};
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    CTAClient5X* client = nullptr;
    bool ready = false;

    Tc50Link() {
        if (!TcapiBindFamilies()) return;
        server.keepRequests = false;
        {
            std::lock_guard lock(server.infoMutex);
            tc_test::ScriptLogin(server.script);
            server.script.pages[1100] = {"0|ok|2||Pnext|\r\na1|x|\r\n", "0|ok|2||P|\r\nb1|y|\r\n"};
            server.script.simpAnswers[1000] = "7|done|1|||\r\nv5|v6|\r\n";
        }
        server.On(3000, [](peers::TcServer::Conn& conn, const peers::SkepPacket& request) {
            conn.Answer(request, peers::TcU32(3) + peers::TcU32(50) + peers::TcU32(2));
        });
        if (!server.Start()) return;
        const std::string xml = "<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" "
                                "Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" + std::to_string(server.Port()) +
                                "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), (scratch.dir.string() + "/").c_str(), "");
        char message[128] = {};
        if (!facade->StartupEx(message, sizeof message)) return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = dynamic_cast<CTAClient5X*>(CTAClient::FromIClient(facade->CreateClient("CT_5X", 1)));
        if (!client) return;
        client->ToIClient()->Set("OEMName", "sandbox");
        // The fake trade centre's key is its own; the certificate check has its own tests.
        if (client->GetTcModel()) client->GetTcModel()->m_settings.bPeerOption = 0;
        if (!Succeeded(NewJob("CTAJob_Open"))) return;
        qor::taapi::IJob* login = NewJob("CTAJob_TC50_Login");
        login->Set("FuncID", 100);
        login->Set("ParamString", 120, "U1001", 0);
        login->Set("ParamString", 134, "secret-one", 1);
        login->Set("ParamString", 138, "secret-zero", 1);
        login->Set("ParamInt", 125, 8);
        ready = Succeeded(login) && client->GetTcClient() && client->GetTcClient()->GetState() == TCSTATE_LOGGED_IN;
    }
    ~Tc50Link() {
        taapi_test::ReleaseEngine(facade, client, {sync});
        server.Stop();
        TAPrintLogClose();
    }
    bool Usable() {
        CTcClient* tc = client->GetTcClient();
        return client->GetConnState() == static_cast<uint32_t>(TACLIENT_ESTABLISHED) && tc &&
               tc->GetState() == TCSTATE_LOGGED_IN;
    }
    qor::taapi::IJob* NewJob(const char* cls) { return facade->CreateJob(client->ToIClient(), cls, 0, 0, nullptr, sync); }
};

Tc50Link* tc50Link = nullptr;

}  // namespace tc50_mobix_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tc50_mobix_fuzz;
    // A link an answer broke (connection or login) is made anew.
    if (tc50Link && !tc50Link->Usable()) {
        delete tc50Link;
        tc50Link = nullptr;
    }
    if (!tc50Link) tc50Link = new Tc50Link();
    Tc50Link* link = tc50Link;
    if (!link->ready) __builtin_trap();
    static const bool dropAtExit = std::atexit([] {
        delete tc50Link;
        tc50Link = nullptr;
    }) == 0;
    (void)dropAtExit;
    if (size == 0 || size > (1u << 16)) return 0;
    // The calls of the function dictionary, the simple call of the entry dictionary, and unknown ones.
    static const int kFunctions[] = {1100, 908, 112, 1122, 116, 1000, 4321, 0};
    static const char* const kClasses[] = {"CTAJob_TC50_MOBIX", "CTAJob_TC50_MOBIX", "CTAJob_TC50_MOBIX",
                                           "CTAJob_TC50_MultiPageMOBIX", "CTAJob_TC50_MOBIX",
                                           "CTAJob_TC50_SimpCall_MOBIX", "CTAJob_TC50_MOBIX", "CTAJob_TC50_MOBIX"};
    const int which = data[0] & 7;
    qor::taapi::IJob* job = link->NewJob(kClasses[which]);
    if (!job) __builtin_trap();
    if (data[0] & 8) job->Set("FuncType", 6 + (data[0] >> 4));
    job->Set("FuncID", kFunctions[which]);
    job->Set("Body", data + 1, static_cast<int>(size - 1));
    job->Execute();
    taapi_test::ReleaseAndWaitGone(link->facade->GetEngine(), job);
    fuzz_inputs::WaitServerIdle(link->server);
    // A simple call puts the client back to logging in, as the server's answer says.
    if (CTcClient* tc = link->client->GetTcClient(); tc && tc->GetState() == TCSTATE_LOGGING_IN)
        tc->SetState(TCSTATE_LOGGED_IN);
    return 0;
}
