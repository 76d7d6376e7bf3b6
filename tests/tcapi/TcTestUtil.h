// What the TC library's tests share: a model on temporary folders (started with its IO threads
// only where a test needs the network), and steps that record what the job engine asks of them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clib/Files.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"
#include "tcapi/TcPeer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace tc_test {

// Polls the condition every few milliseconds for up to ms (network round trips, not timers).
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Records every call; a test may answer through the hooks.
class RecordingSteps : public CTcSteps {
public:
    void StartFirstStep(CTcJob* job) override {
        Record("first", job->GetJobType());
        if (onFirst) onFirst(job);
    }
    void RunLoginStep(CTcJob* job, int step) override {
        Record("step", step);
        if (onStep) onStep(job, step);
    }
    void OnAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) override {
        Record("answer", trans ? trans->wReqNo : 0);
        if (onAnswer) onAnswer(job, peer, trans);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::vector<int> Steps() {
        std::vector<int> out;
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind("step ", 0) == 0) out.push_back(std::stoi(calls[i].substr(5)));
        return out;
    }
    std::function<void(CTcJob*)> onFirst;
    std::function<void(CTcJob*, int)> onStep;
    std::function<void(CTcJob*, CTcPeer*, SKEPTRANS*)> onAnswer;

private:
    void Record(const char* what, int value) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::string(what) + " " + std::to_string(value));
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

class TcModelTest : public ::testing::Test {
protected:
    TcModelTest() {
        oldWork_ = clibGetWorkDir();
        clibSetWorkDir((dir / "work/").c_str());
    }
    ~TcModelTest() override {
        if (client) model->ReleaseClient(client);
        if (model) model->Release();
        clibSetWorkDir(oldWork_.c_str());
    }
    // A model on the test's folders (NULL work path: caches in memory only).
    void MakeModel(bool withWorkPath = true, bool start = false) {
        model = new CTcCliModel((dir / "home/").c_str(), withWorkPath ? (dir / "work/").c_str() : nullptr, nullptr,
                                nullptr, 1, 14, 1);
        model->SetSteps(&steps);
        if (start) {
            char text[256] = {};
            ASSERT_TRUE(model->Startup(text, sizeof(text))) << text;
        }
    }
    CTcClient* MakeClient() {
        if (!model) MakeModel();
        client = model->CreateClient(0);
        return client;
    }

    taapi_test::TempDir dir;
    RecordingSteps steps;
    CTcCliModel* model = nullptr;
    CTcClient* client = nullptr;

private:
    std::string oldWork_;
};

}  // namespace tc_test
