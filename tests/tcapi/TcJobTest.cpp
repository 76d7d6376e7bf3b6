// The TC job engine on an unstarted model (completions finish on the completing thread): refusals
// by the client's state, the login walk with its hold points, stale connection serials, the end of
// a job, pushed answers and the heartbeat's timing.
#include <cstring>
#include <string>
#include <thread>

#include "tests/formats/IXTestUtil.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using tc_test::TcModelTest;

struct Callback {
    static void Fn(CTcCliModel*, void* object, int code, int) {
        auto* job = static_cast<CTcJob*>(object);
        current->codes.push_back(code);
        if (code == current->holdCode) job->Hold(), current->held = job;
        if (code == current->failCode) job->SetErrorInfo(7, 555, "%s", "refused by callback");
    }
    std::vector<int> codes;
    int holdCode = -1;
    int failCode = -1;
    CTcJob* held = nullptr;
    static Callback* current;
};
Callback* Callback::current = nullptr;

class TcJobTest : public TcModelTest {
protected:
    TcJobTest() {
        MakeClient();
        Callback::current = &callback;
        model->SetCallback(&Callback::Fn, 0);
    }
    CTcJob* Login(int type = TCJOB_LOGIN) { return new CTcJob(client, 0, type, 0, nullptr, nullptr, TCJOB_NO_EXECUTE); }
    // A login of the 5X road: made with its function number, bound later (the number decides
    // steps 11 to 13).
    CTcJob* LoginOfFunction(WORD funcNo) {
        auto* job = new CTcJob(static_cast<BYTE>(0), funcNo, 0, nullptr, TCJOB_NO_EXECUTE);
        job->Reinit(model, TCJOB_LOGIN, 0, nullptr);
        job->BindClient(client);
        return job;
    }
    Callback callback;
};

TEST_F(TcJobTest, LoginIsRefusedByTheClientsState) {
    struct Case {
        int state;
        const char* text;
    } cases[] = {
        {TCSTATE_LOGGED_IN, "尚未从服务器注销,当前请求提交失败。"},
        {TCSTATE_LOGGING_IN, "正在登录到服务器,当前请求提交失败。"},
        {TCSTATE_RELOGGING, "正在重连连接到服务器,当前请求提交失败。"},
        {TCSTATE_LOGGING_OUT, "正在从服务器注销,当前请求提交失败。"},
        {TCSTATE_RECONNECTING, "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(4)。"},
    };
    for (const Case& c : cases) {
        client->SetState(c.state);
        CTcJob* job = Login();
        job->Execute();
        EXPECT_TRUE(job->IsFinished()) << c.state;
        EXPECT_EQ(job->GetErrType(), 7) << c.state;
        EXPECT_EQ(job->GetErrCode(), 10014) << c.state;
        EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), c.text) << c.state;
        EXPECT_EQ(client->GetState(), c.state);  // a refusal leaves the state alone
        job->Release();
    }
    EXPECT_TRUE(steps.Calls().empty());

    // A connection test needs a client that never connected.
    client->SetState(TCSTATE_CLOSED);
    CTcJob* test = Login(TCJOB_TEST);
    test->Execute();
    EXPECT_EQ(taapi_test::FromGbk(test->GetErrInfo()), "连接必须为空连接。");
    test->Release();
}

TEST_F(TcJobTest, LoginWalksTheStepsAndHoldsAtTheHoldPoints) {
    model->m_settings.bHoldPointNotify = 1;
    callback.holdCode = TCNOTIFY_HOLD_KEYS;
    client->SetConnSerialForTesting(0xFFFFFFFF);
    auto* login = new CTcJob(client, 0, TCJOB_LOGIN, 0, nullptr, nullptr, TCJOB_NO_EXECUTE);
    login->Hold();  // one more hold needs one more Execute
    login->Execute();
    EXPECT_TRUE(steps.Calls().empty());
    login->Execute();
    EXPECT_EQ(steps.Calls(), std::vector<std::string>{"first 1"});
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGING_IN);
    EXPECT_EQ(login->GetConnSerial(), 1u);  // the serial skips 0
    EXPECT_EQ(callback.codes, std::vector<int>{TCNOTIFY_JOB_START});

    login->ResumeAfter(1);  // the server information answered
    EXPECT_EQ(steps.Steps(), std::vector<int>{2});
    login->ResumeAfter(2);  // keys: the callback holds at point 3
    EXPECT_EQ(callback.held, login);
    EXPECT_EQ(login->GetStep(), 3);
    EXPECT_EQ(steps.Steps(), std::vector<int>{2});
    login->Execute();  // the callback's own resume
    EXPECT_EQ(steps.Steps(), (std::vector<int>{2, 7}));
    login->SetDictDownload(TRUE);
    login->ResumeAfter(7);
    login->ResumeAfter(9);
    login->ResumeAfter(10);
    // Not function 100: no session, shareholder or bank steps; point 14 passes (no hold).
    EXPECT_EQ(steps.Steps(), (std::vector<int>{2, 7, 9, 10}));
    EXPECT_TRUE(login->IsFinished());
    EXPECT_EQ(login->GetErrType(), 0);
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
    EXPECT_EQ(callback.codes, (std::vector<int>{0, 2, 5, 2, 2, 2, 6, 1}));
    login->Release();
}

TEST_F(TcJobTest, FunctionHundredRunsTheQueriesOnlyWithInitQuery) {
    for (BYTE initQuery : {1, 0}) {
        client->SetState(TCSTATE_CREATED);
        model->m_settings.bInitQueryOn = initQuery;
        CTcJob* login = LoginOfFunction(100);
        login->Execute();
        for (int step : {1, 2, 7, 9}) login->ResumeAfter(step);
        for (int step : {11, 12, 13}) {
            if (!login->IsFinished() && login->GetStep() == step) login->ResumeAfter(step);
        }
        login->Release();
    }
    EXPECT_EQ(steps.Steps(), (std::vector<int>{2, 7, 9, 11, 12, 13, 2, 7, 9, 11}));
}

TEST_F(TcJobTest, CallbackErrorsAndStaleAnswersEndTheJob) {
    client->SetState(TCSTATE_CREATED);
    callback.failCode = TCNOTIFY_JOB_START;
    CTcJob* refused = Login();
    refused->Execute();
    EXPECT_EQ(refused->GetErrCode(), 555);
    EXPECT_TRUE(steps.Calls().empty());
    EXPECT_EQ(client->GetState(), TCSTATE_LOGIN_FAILED);  // failed (not a refusal): state 7
    refused->Release();

    callback.failCode = -1;
    client->SetState(TCSTATE_CREATED);
    CTcJob* login = Login();
    login->Execute();
    client->NextConnSerial();  // a newer connection started meanwhile
    SKEPTRANS trans{};
    trans.wReqNo = 3002;
    login->OnTransaction(nullptr, nullptr, &trans);
    EXPECT_EQ(login->GetErrCode(), 10014);
    EXPECT_EQ(taapi_test::FromGbk(login->GetErrInfo()), "客户机状态脏。");
    EXPECT_TRUE(login->IsStale());
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGING_IN);  // left to the newer connection
    EXPECT_EQ(steps.Calls(), std::vector<std::string>{"first 1"});
    login->Release();
}

TEST_F(TcJobTest, ReconnectionReportsItsOutcome) {
    std::vector<std::pair<int, uintptr_t>> events;
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t, uintptr_t, uintptr_t b) {
        if (code == TCEVENT_RECONNECTED || code == TCEVENT_RECONNECT_FAILED) events.emplace_back(code, b);
    });
    for (int i = 0; i < 3; ++i) {
        client->SetState(TCSTATE_CLOSED);
        client->SetState(TCSTATE_RETRY_PENDING);
    }
    CTcJob* job = Login(TCJOB_RECONNECT);
    job->Execute();
    EXPECT_EQ(client->GetState(), TCSTATE_RELOGGING);
    job->CompleteFailed(10001, "%s", "timeout");
    EXPECT_EQ(client->GetState(), TCSTATE_RETRY_PENDING);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, TCEVENT_RECONNECT_FAILED);
    EXPECT_EQ(events[0].second, 1u);  // the limit of 3 is reached
    job->Release();
}

// With the reconnect setting on and the queue started, closes and signals wait in the queue until
// the model's own thread processes them: one connect job per client at a time, the hook may drop a
// client, and each ended job tells whether the reconnection limit is reached.
TEST_F(TcJobTest, ReconnectionQueueStartsOneJobPerClientOnTheModelsThread) {
    model->m_settings.bReconnect = 1;
    model->m_settings.nReconnLimit = 2;
    CTcClient* other = model->CreateClient(0);
    bool dropOther = true;
    std::vector<std::string> seen;
    std::vector<CTcJob*> started;
    model->SetEventHook([&](CTcCliModel*, CTcClient* c, int code, int64_t value, uintptr_t a, uintptr_t b) {
        if (code < TCEVENT_RECONN_QUEUED || code > TCEVENT_RECONN_ENDED) return;
        seen.push_back(std::string(c == client ? "A " : "B ") + std::to_string(code) + " " + std::to_string(value));
        if (code == TCEVENT_RECONN_DUE && c == other && dropOther) *reinterpret_cast<int*>(b) = 0;
        if (code == TCEVENT_RECONN_STARTED) started.push_back(reinterpret_cast<CTcJob*>(a));
    });
    const time_t now = 1767605400;
    client->SetState(TCSTATE_CLOSED);
    other->SetState(TCSTATE_CLOSED);

    model->OnConnectionEvent(client, TCSTATE_LOGGED_IN, FALSE, 2, 21);  // not started yet
    EXPECT_EQ(model->QueuedReconnects(), 0u);
    model->StartReconnects(TRUE);
    model->OnConnectionEvent(client, TCSTATE_LOGGED_IN, FALSE, 2, 21);
    model->OnConnectionEvent(client, TCSTATE_LOGGED_IN, FALSE, 4, 0);  // type 4 is never queued
    model->OnConnectionEvent(client, TCSTATE_LOGGED_IN, FALSE, 2, 21);
    other->SignalEvent();
    EXPECT_EQ(model->QueuedReconnects(), 2u);

    std::thread([&] { model->ProcessReconnects(nullptr, now); }).join();  // not the model's thread
    EXPECT_EQ(model->QueuedReconnects(), 2u);
    EXPECT_TRUE(seen.empty());

    model->ProcessReconnects(nullptr, now);
    EXPECT_EQ(seen, (std::vector<std::string>{"A 12 2", "A 12 2", "B 13 4", "A 14 0"}));
    EXPECT_EQ(model->QueuedReconnects(), 0u);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(model->RunningReconnects(), 1u);
    EXPECT_EQ(client->GetState(), TCSTATE_RELOGGING);

    // The job fails (first attempt of two); the next pass reports it and, with B signalled again
    // and no longer dropped, starts B.
    seen.clear();
    started[0]->CompleteFailed(10001, "%s", "timeout");
    dropOther = false;
    other->SignalEvent();
    model->ProcessReconnects(nullptr, now);
    EXPECT_EQ(seen, (std::vector<std::string>{"A 15 0", "B 13 4", "B 14 0"}));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(model->RunningReconnects(), 1u);
    started[1]->CompleteOK("%s", "");
    EXPECT_EQ(other->GetState(), TCSTATE_LOGGED_IN);

    // A's second failure reaches the limit of 2. A request check of A alone signals and runs it.
    seen.clear();
    model->PreRequestCheck(client, 3, now);
    ASSERT_EQ(started.size(), 3u);
    started[2]->CompleteFailed(10001, "%s", "timeout");
    model->ProcessReconnects(client, now);
    EXPECT_EQ(seen, (std::vector<std::string>{"B 15 0", "A 13 4", "A 14 1", "A 15 1"}));
    EXPECT_EQ(model->RunningReconnects(), 0u);
    model->ReleaseClient(other);
}

TEST_F(TcJobTest, CallsNeedAPeerAndPasswordChangesKeepTheNewSecret) {
    CTcParameterSet params;
    params.SetString(136, "new-secret");
    CTcJob* call = new CTcJob(client, 0, static_cast<BYTE>(0), static_cast<WORD>(106), 0, &params, nullptr,
                              TCJOB_SKIP_PRECHECK);
    EXPECT_EQ(call->GetJobType(), TCJOB_FUNCCALL);
    EXPECT_EQ(taapi_test::FromGbk(call->GetErrInfo()), "和服务器的连接已断开,请检查网络状态重新登录。");
    call->Release();

    CTcPeer* peer = model->CreatePeer(0);
    client->AttachPeer(peer);
    peer->Release();
    client->SetLoginIdentity(8, "u", "old", "comm");
    for (DWORD flags : {0u, TCCLIENT_KEEP_PASSWORD}) {
        client->SetFlags(flags);
        client->SetSecret1("old");
        call = new CTcJob(client, 0, static_cast<BYTE>(0), static_cast<WORD>(106), 0, &params, nullptr,
                          TCJOB_SKIP_PRECHECK);
        ASSERT_FALSE(call->IsFinished());
        EXPECT_EQ(steps.Calls().back(), "first 9");
        call->CompleteOK("%s", "");
        char secret[32];
        client->GetSecret(1, secret, sizeof(secret));
        EXPECT_STREQ(secret, flags ? "old" : "new-secret");
        call->Release();
    }
    client->AttachPeer(nullptr);
}

TEST_F(TcJobTest, PushedAnswersCheckTheirLength) {
    const BYTE head[3] = {0, 0x11, 0x00};  // function type 0, structure 17
    for (uint32_t length : {0u, 65536u}) {
        std::string block(reinterpret_cast<const char*>(&length), 4);
        block += "x";
        auto* job = new CTcJob(client, head, reinterpret_cast<const BYTE*>(block.data()), static_cast<DWORD>(block.size()));
        EXPECT_EQ(job->GetErrCode(), 10010) << length;
        EXPECT_EQ(job->GetHoldCount(), -1);
        job->Release();
    }
    // A length that passes the block is refused too.
    std::string lying = std::string("\x10\x00\x00\x00", 4) + "short";
    auto* job = new CTcJob(client, head, reinterpret_cast<const BYTE*>(lying.data()), static_cast<DWORD>(lying.size()));
    EXPECT_EQ(job->GetErrCode(), 10010);
    job->Release();

    // Without a dictionary for the function type the answer cannot be read.
    std::string text = "0|ok|1|||\r\na|\r\n";
    std::string block = std::string(1, static_cast<char>(text.size())) + std::string(3, '\0') + text;
    job = new CTcJob(client, head, reinterpret_cast<const BYTE*>(block.data()), static_cast<DWORD>(block.size()));
    EXPECT_EQ(job->GetErrCode(), 10009);
    EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), "创建数据字典实例(0-17)失败，当前功能不被支持。");
    job->Release();

    // With one, the rows land in the result set.
    ixtest::DictBuilder b;
    b.U16(4).Infos({ixtest::Info(1, "a")}).U16(1).Structure(17, {1}, true);
    client->SetFuncDict(0, b.bytes.data(), static_cast<DWORD>(b.bytes.size()));
    job = new CTcJob(client, head, reinterpret_cast<const BYTE*>(block.data()), static_cast<DWORD>(block.size()));
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    EXPECT_EQ(job->GetResult().GetRows(), 1);
    EXPECT_EQ(job->GetFuncNo(), 16);
    job->Release();
}

TEST_F(TcJobTest, HeartbeatAfterTheIntervalOncePerFlight) {
    steps.onFirst = [](CTcJob* job) { job->CompleteOK("%s", ""); };
    CTcPeer* peer = model->CreatePeer(0);
    client->AttachPeer(peer);
    client->SetState(TCSTATE_LOGGED_IN);
    const time_t now = std::time(nullptr);
    const INT64 t0 = 5000000;
    peer->m_llLastSend = peer->m_llLastRecv = t0;
    client->Heartbeat(now, t0 + 19999);
    EXPECT_TRUE(steps.Calls().empty());
    client->Heartbeat(now, t0 + 20000);
    EXPECT_EQ(steps.Calls(), std::vector<std::string>{"first 6"});
    EXPECT_EQ(peer->m_nHeartbeatInFlight, 1);
    client->Heartbeat(now, t0 + 40000);  // one still in flight: none more
    EXPECT_EQ(steps.Calls().size(), 1u);
    EXPECT_EQ(peer->m_nHeartbeatInFlight, 1);

    client->SetState(TCSTATE_CLOSED);  // only logged in, logging in or out
    peer->m_nHeartbeatInFlight = 0;
    client->Heartbeat(now, t0 + 60000);
    EXPECT_EQ(steps.Calls().size(), 1u);
    client->AttachPeer(nullptr);
    peer->Release();
}

}  // namespace
