// A TC trade centre on loopback with a started model and a client connected to it and logged
// in, as the TC fuzz target and the seed writer drive the TC job's steps.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/FuzzInputs.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"
#include "tcapi/TcJobSteps.h"
#include "tcapi/TcPeer.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcLoginFixture.h"

namespace fuzz_tc {

inline bool waitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A trade centre, a started model and a client connected to it.
struct TcLink {
    std::unique_ptr<fuzz_inputs::ScratchFolder> scratch;
    peers::TcServer server;
    CTcCliModel* model = nullptr;
    CTcClient* client = nullptr;
    CTcPeer* peer = nullptr;

    explicit TcLink(int serial) {
        scratch = std::make_unique<fuzz_inputs::ScratchFolder>(("qor_fuzz_tc_" + std::to_string(serial) + "_").c_str());
        ixtest::UseFormatValueKey();   // the application's key for the secret fields
        tc_test::ScriptLogin(server.script);
        server.script.configs = "[Trade]\r\nLimit=5\r\n";
        server.script.branchNotice = "branch notice";
        server.script.pages[1100] = {"0|ok|1|||\r\nv5|v6|\r\n"};
        server.script.simpAnswers[1000] = "0|ok|1|||\r\nv5|v6|\r\n";
    }
    ~TcLink() {
        if (peer) {
            client->AttachPeer(nullptr);
            peer->Close(2, 6, nullptr, TRUE);
            peer->Release();
        }
        if (client) model->ReleaseClient(client);
        // The model's threads end here, so the last reference goes on this thread and the model
        // with it, before the input's run is over.
        if (model) {
            model->Cleanup();
            model->Release();
        }
    }
    // The login downloads the function dictionary in pieces (3014) instead of taking it in the
    // dictionary information.
    void DownloadDictionaries() {
        server.script.funcDicts.clear();
        server.script.downloads[0] = tc_test::FunctionDictionary();
        server.script.piece = 256;
    }
    bool Connect() {
        if (!server.Start()) return false;
        const std::string home = (scratch->dir / "home").string() + "/", work = (scratch->dir / "work").string() + "/";
        model = new CTcCliModel(home.c_str(), work.c_str(), nullptr, nullptr, 1, 14, 1);
        model->SetSteps(&CTcJobSteps::Instance());
        char text[256] = {};
        if (!model->Startup(text, sizeof text)) return false;
        client = model->CreateClient(0);
        client->SetQsid(77, "");
        client->SetLoginIdentity(8, "U1001", "secret-one", "secret-zero");
        peer = model->CreatePeer(0);
        client->AttachPeer(peer);
        if (!peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer)) return false;
        if (!waitUntil([&] { return peer->GetState() == SKEP_PEER_CONNECTED; }, 5000)) return false;
        if (!server.WaitOpen(1)) return false;
        return model->AddCertificate("77", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data()));
    }
    bool Login() {
        auto* job = new CTcJob(static_cast<BYTE>(0), 100, SKEPJOB_WAITABLE, nullptr, TCJOB_NO_EXECUTE);
        job->Reinit(model, TCJOB_LOGIN, SKEPJOB_WAITABLE, nullptr);
        job->BindClient(client);
        job->Execute();
        const bool done = job->WaitFinished(15000);
        job->Release();
        return done && client->GetState() == TCSTATE_LOGGED_IN;
    }
    bool Usable() { return peer && peer->GetState() == SKEP_PEER_CONNECTED && client->GetState() == TCSTATE_LOGGED_IN; }
};

// The requests whose answers the fuzz target replaces: those of a logged-in client (by the call()
// kind below), then the login's steps.
inline const uint16_t kCallRequests[] = {3018, 3013, 3001, 3008, 3009, 3023};
inline const uint16_t kLoginRequests[] = {3002, 3005, 3017, 3007, 3014};

inline // Answers every request `cmd` with the body.
void answerWith(peers::TcServer& server, uint16_t cmd, const std::string& body) {
    server.On(cmd, [body](peers::SkepFamilyServer::Conn& conn, const peers::SkepPacket& request) {
        conn.Answer(request, body);
    });
}

// Runs the request of kind `which` (kCallRequests) of a logged-in client to its end.
inline void call(fuzz_tc::TcLink& link, int which) {
    CTcClient* client = link.client;
    CTcJob* job = nullptr;
    switch (which) {
        case 0: job = new CTcJob(client, 0, 0, 1100, SKEPJOB_WAITABLE, nullptr, nullptr, TCJOB_SKIP_PRECHECK); break;
        case 1:
            job = new CTcJob(client, 0, 0, 1000, SKEPJOB_WAITABLE, nullptr, nullptr, TCJOB_SIMP | TCJOB_SKIP_PRECHECK);
            break;
        case 2: job = new CTcJob(client, 0, TCJOB_HEARTBEAT, SKEPJOB_WAITABLE, nullptr, nullptr, 0); break;
        case 3:
        case 4:
            // Notices are asked for while a login is in progress.
            client->SetState(TCSTATE_LOGGING_IN);
            job = new CTcJob(client, 0, which == 3 ? TCJOB_SYS_NOTICE : TCJOB_BRANCH_NOTICE, SKEPJOB_WAITABLE, nullptr,
                             nullptr, 0);
            break;
        default: job = new CTcJob(client, 0, TCJOB_RAWDATA, SKEPJOB_WAITABLE, nullptr, nullptr, 0); break;
    }
    job->WaitFinished(15000);
    job->Release();
    if (which == 3 || which == 4) client->SetState(TCSTATE_LOGGED_IN);
}

}  // namespace fuzz_tc
