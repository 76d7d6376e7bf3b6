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

// The requests whose answers the fuzz target replaces, by kind: 0 to 5 and 11 to 12 requests of a
// logged-in client (call() below), 6 to 10 the login's steps (kLoginRequests).
inline constexpr int kKinds = 13;
inline constexpr uint16_t kRawCallRequest = 0x2345;  // a raw call's request number is its function's
inline const uint16_t kLoginRequests[] = {3002, 3005, 3017, 3007, 3014};
inline bool IsLoginStep(int kind) { return kind >= 6 && kind <= 10; }
inline uint16_t RequestOf(int kind) {
    static constexpr uint16_t kCalls[] = {3018, 3013, 3001, 3008, 3009, 3023};
    if (IsLoginStep(kind)) return kLoginRequests[kind - 6];
    if (kind == 11) return kRawCallRequest;
    if (kind == 12) return 3018;  // the logout is function 116's call
    return kCalls[kind];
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
        // A raw call's answer: return code, length, content.
        server.On(kRawCallRequest, [](peers::SkepFamilyServer::Conn& conn, const peers::SkepPacket& request) {
            conn.Answer(request, peers::TcU32(0) + peers::TcU32(3) + "abc");
        });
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
        model->m_settings.bStepOptionA = 1;  // a logout sends its call and waits for the answer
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

// How the trade centre answers: with the body as the answer; with the server's error notice
// (4200) whose body is the body; under another request number (the body's first two bytes, the
// rest the answer); by closing the connection; or with the body's first byte as the head's packing
// flags and the next two as the unpacked length, the rest as the packed answer.
enum class AnswerForm { Plain, ServerError, OtherRequest, Closed, Packed };
inline constexpr int kAnswerForms = 5;

// Answers every request `cmd` with the body in the form.
inline void answerWith(peers::TcServer& server, uint16_t cmd, const std::string& body, AnswerForm form = AnswerForm::Plain) {
    server.On(cmd, [body, form](peers::SkepFamilyServer::Conn& conn, const peers::SkepPacket& request) {
        peers::SkepPacket answer;
        answer.id = request.id;
        answer.cmd = request.cmd;
        answer.body = body;
        switch (form) {
        case AnswerForm::Plain: return conn.Answer(request, body);
        case AnswerForm::ServerError: answer.cmd = 4200; return conn.Send(answer);
        case AnswerForm::OtherRequest:
            if (body.size() >= 2) {
                answer.cmd = static_cast<uint16_t>(static_cast<uint8_t>(body[0]) | static_cast<uint8_t>(body[1]) << 8);
                answer.body = body.substr(2);
            } else {
                answer.cmd = static_cast<uint16_t>(request.cmd + 1);
            }
            return conn.Send(answer);
        case AnswerForm::Closed: return conn.Close();
        case AnswerForm::Packed: {
            answer.body = body.size() > 3 ? body.substr(3) : std::string();
            std::string bytes = peers::EncodeSkepAnswer(peers::SkepFamily::F14, answer, {});
            if (bytes.size() < 16) return conn.Close();
            for (size_t i = 0; i < 3 && i < body.size(); ++i) bytes[i == 0 ? 4 : 13 + i] = body[i];
            return conn.Raw(bytes);
        }
        }
    });
}

// Runs the request of kind `kind` of a logged-in client to its end.
inline void call(fuzz_tc::TcLink& link, int kind) {
    CTcClient* client = link.client;
    CTcJob* job = nullptr;
    // The simple call and the notices are asked for while a login is in progress.
    const bool inLogin = kind == 1 || kind == 3 || kind == 4;
    if (inLogin) client->SetState(TCSTATE_LOGGING_IN);
    switch (kind) {
        case 0: job = new CTcJob(client, 0, 0, 1100, SKEPJOB_WAITABLE, nullptr, nullptr, TCJOB_SKIP_PRECHECK); break;
        case 1:
            job = new CTcJob(client, 0, 0, 1000, SKEPJOB_WAITABLE, nullptr, nullptr, TCJOB_SIMP | TCJOB_SKIP_PRECHECK);
            break;
        case 2: job = new CTcJob(client, 0, TCJOB_HEARTBEAT, SKEPJOB_WAITABLE, nullptr, nullptr, 0); break;
        case 3:
        case 4:
            job = new CTcJob(client, 0, kind == 3 ? TCJOB_SYS_NOTICE : TCJOB_BRANCH_NOTICE, SKEPJOB_WAITABLE, nullptr,
                             nullptr, 0);
            break;
        case 11:
            job = new CTcJob(client, 0, 255, kRawCallRequest, SKEPJOB_WAITABLE, nullptr, nullptr,
                             TCJOB_RAW | TCJOB_SKIP_PRECHECK);
            break;
        case 12: job = new CTcJob(client, 0, TCJOB_LOGOUT, SKEPJOB_WAITABLE, nullptr, nullptr, 0); break;
        default: job = new CTcJob(client, 0, TCJOB_RAWDATA, SKEPJOB_WAITABLE, nullptr, nullptr, 0); break;
    }
    job->WaitFinished(15000);
    job->Release();
    if (inLogin && client->GetState() == TCSTATE_LOGGING_IN) client->SetState(TCSTATE_LOGGED_IN);
}

}  // namespace fuzz_tc
