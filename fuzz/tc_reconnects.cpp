// The TC link's reconnect round over any order of the link's events: connection events with the
// kinds and codes a broken link reports, clients signalled, the round run (for every client or
// one), reconnect jobs ending in success or failure, client states moved and request checks, on
// a model with the reconnect setting on. The model's event hook may drop a client from a round.
// Nothing may crash, no client may run two reconnect jobs at once, and every job the round made
// ends before the input returns.
//
// Input: byte 0 the reconnection limit (bits 0-2) and which clients the hook drops when due (bits
// 3-4); then up to 64 steps of 3 bytes: the step (its value modulo 8), and two arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "fuzz/FuzzInputs.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"

// Named, as the replay program compiles several targets into one file.
namespace tc_reconnects_fuzz {

// Steps that run nothing: a reconnect job's login is not what this target reads.
class QuietSteps : public CTcSteps {
public:
    void StartFirstStep(CTcJob*) override {}
    void RunLoginStep(CTcJob*, int) override {}
    void OnAnswer(CTcJob*, CTcPeer*, SKEPTRANS*) override {}
};

void Run(const uint8_t* data, size_t size) {
    static fuzz_inputs::ScratchFolder folder("qor_fuzz_tc_reconnects_");
    static QuietSteps steps;
    auto* model = new CTcCliModel((folder.dir / "home/").c_str(), nullptr, nullptr, nullptr, 1, 14, 1);
    model->SetSteps(&steps);
    model->m_settings.bReconnect = 1;
    model->m_settings.nReconnLimit = data[0] & 7;
    CTcClient* clients[2] = {model->CreateClient(0), model->CreateClient(0)};
    const uint8_t drops = (data[0] >> 3) & 3;
    std::vector<CTcJob*> started;
    model->SetEventHook([&](CTcCliModel*, CTcClient* c, int code, int64_t, uintptr_t a, uintptr_t b) {
        if (code == TCEVENT_RECONN_DUE && (drops & (c == clients[0] ? 1 : 2))) *reinterpret_cast<int*>(b) = 0;
        if (code == TCEVENT_RECONN_STARTED) {
            auto* job = reinterpret_cast<CTcJob*>(a);
            for (CTcJob* other : started)
                if (!other->IsFinished() && other->GetTcClient() == job->GetTcClient()) std::abort();
            job->AddRef();  // the model lets go of a job once the round has taken its end
            started.push_back(job);
        }
    });
    model->StartReconnects(TRUE);
    time_t now = 1767605400;
    auto oldestRunning = [&]() -> CTcJob* {
        for (CTcJob* job : started)
            if (!job->IsFinished()) return job;
        return nullptr;
    };
    for (size_t at = 1; at + 3 <= size && at < 1 + 64 * 3; at += 3) {
        const uint8_t a = data[at + 1], b = data[at + 2];
        CTcClient* client = clients[a & 1];
        switch (data[at] % 8) {
            case 0: model->OnConnectionEvent(client, (a >> 1) % 11, (a >> 5) & 1, b % 8, b >> 3); break;
            case 1: client->SignalEvent(); break;
            case 2:
                now += a;
                model->ProcessReconnects(nullptr, now);
                break;
            case 3: model->ProcessReconnects(client, now); break;
            case 4:
                if (CTcJob* job = oldestRunning()) job->CompleteFailed(10001 + b, "%s", "timeout");
                break;
            case 5:
                if (CTcJob* job = oldestRunning()) job->CompleteOK("%s", "");
                break;
            case 6: client->SetState((a >> 1) % 11); break;
            default: model->PreRequestCheck(client, b % 8, now); break;
        }
    }
    // Every job the round made ends, and the round takes their ends.
    for (int round = 0; round < 8; ++round) {
        while (CTcJob* job = oldestRunning()) job->CompleteFailed(10001, "%s", "end of input");
        model->ProcessReconnects(nullptr, now);
        if (!oldestRunning() && model->RunningReconnects() == 0) break;
    }
    model->SetEventHook(nullptr);
    for (CTcJob* job : started) job->Release();
    for (CTcClient* client : clients) model->ReleaseClient(client);
    model->Release();
}

}  // namespace tc_reconnects_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 + 64 * 3) return 0;
    tc_reconnects_fuzz::Run(data, size);
    return 0;
}
