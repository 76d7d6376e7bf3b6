// The 5XH gateway's answers with their deciphering, over any bytes: the fake HTTP gateway on
// loopback answers one request of the 5XH client with the input after the first byte. The first
// byte chooses (bits 0-1): 0 the touch (its key type, size and key, on a fresh client that has
// opened), 1 the shake (its session key, on a fresh client that has opened and touched), 2 a call
// answered with the text as it is (for these three the head says enciphered when bit 2 is set,
// which a touch or shake answer may not), 3 a call answered
// with the text enciphered under the session key as the gateway does. Bit 3 leaves the gateway's
// head out of the first three (the answer is the text alone, as from a server that is no gateway);
// bit 4 has the cluster pin the gateway's own key for the touch; bits 5-7, when not all zero, are
// the first byte of the head of the first three (a binary answer of a server that is no gateway,
// which still names the request it answers). For the shake, bit 4 has the client touched with a
// gateway key of the type the second byte gives (modulo 5; the answer follows it), so the session
// key is read with a client key of that type. An answer that names no request of the client's (a
// text answer without the binary head, or a head with another id) comes as a push, and the call
// it was meant for is cancelled then rather than left to its time-out; an answer cut short times
// out as soon as the gateway has been quiet a moment. Each fresh client is closed as a session
// closes it, and its connection has ended before the next input; so has the steady client's
// connection when an answer broke it, which opens again between inputs. No gateway thread
// outlives an input: the steady connection rests without one between its requests. Nothing may
// crash or hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "crypto/HexText.h"
#include "crypto/THashRender.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/LiveJobs.h"
#include "platform/sys/Settings.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAOriginJob.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/TAClient5XH.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace xh_answers_fuzz {

// The setting with which cluster 1 pins its gateway's key (the SHA-256 of the key, in hex).
constexpr const char* kPinSetting = "Tokens.5xh_server_key_sha256.1";

std::mutex textMutex;
std::string callText = "0|ok";

// One engine and gateway for the whole run, and a client that has opened, touched and shaken for
// the calls. It is shut down at exit before the statics its first job made, hence by an exit
// handler registered after that job.
struct XhLink {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_xh_"};
    peers::FiveXHServer gateway{0};
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    // The default queue, where the closing notice of a fresh client's connection goes, and the
    // pushes of answers that matched no request.
    qor::taapi::IJobQueue* notices = nullptr;
    CTAClient5XH* client = nullptr;
    bool ready = false;
    // Whether a fresh client's closing notice was taken while its fuzzed answer was awaited.
    bool closingTaken = false;
    int steadyConnections = 0;
    std::string gatewayKeyDigest;

    XhLink() {
        if (!TcapiBindFamilies()) return;
        gateway.KeepRecords(false);
        // No gateway thread is left when an input ends, so none is alive at a leak check: a
        // thread the run made late may bear the system id of an earlier thread of the process,
        // and the check then cannot see what it holds.
        gateway.EndThreadsWhenIdle(true);
        gateway.onCall = [](const std::string&) {
            std::lock_guard<std::mutex> lock(textMutex);
            return callText;
        };
        if (!gateway.Start()) return;
        // An answer cut short leaves its call waiting for the rest until the job's time-out: a
        // second, not the default quarter of a minute, keeps the run at many inputs a second.
        const std::string xml = "<Config><TAEngine><CoreTimeout JobTimeout=\"1000\"/><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" "
                                "Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" + std::to_string(gateway.Port()) +
                                "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), (scratch.dir.string() + "/").c_str(), "");
        char message[128] = {};
        if (!facade->StartupEx(message, sizeof message)) return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        notices = facade->QueryJobQueue(nullptr);
        client = NewClient();
        ready = client && Open(client, 2);
        steadyConnections = gateway.OpenConnections();
        uint8_t digest[32];
        const std::string& key = gateway.PublicKey();
        THashRender::Digest(5, reinterpret_cast<const uint8_t*>(key.data()), key.size(), digest);
        gatewayKeyDigest = crypto_detail::ToHex(digest, sizeof digest, false);
    }
    ~XhLink() {
        taapi_test::ReleaseEngine(facade, client, {sync, notices});
        gateway.Stop();
        TAPrintLogClose();
    }
    CTAClient5XH* NewClient() {
        auto* made = dynamic_cast<CTAClient5XH*>(CTAClient::FromIClient(facade->CreateClient("CT_5XH", 1)));
        if (made) made->ToIClient()->Set("OEMName", "sandbox");
        return made;
    }
    qor::taapi::IJob* NewJob(CTAClient5XH* on, const char* cls) {
        return facade->CreateJob(on->ToIClient(), cls, 0, 0, nullptr, sync);
    }
    // Runs the job and lets go of it; the engine has destroyed it, and the gateway has let go of
    // what it made for the answer, before this returns. With the fuzzed answer, a push meanwhile is
    // that answer, which no request took: the call is cancelled, as a caller's cancel does.
    // An answer cut short times out once the gateway has been quiet a moment
    // (fuzz_jobs::ExecuteTimedOutWhenQuiet), not at the engine's time-out.
    bool Run(qor::taapi::IJob* job, bool fuzzedAnswer = false) {
        if (!job) return false;
        if (fuzzedAnswer) {
            fuzz_jobs::ExecuteTimedOutWhenQuiet(job, gateway, [&] {
                int error = 0;
                qor::taapi::IJob* came = notices->GetCompletedJob(1, &error);
                if (!came) return;
                const char* cls = nullptr;
                came->Get("ObjClsName", &cls);
                const bool pushed = cls && std::strcmp(cls, "CTAJob_Pushing") == 0;
                if (cls && std::strcmp(cls, "CTAJob_Closed") == 0) closingTaken = true;
                came->Release();
                if (pushed) job->Cancel();
            });
        } else {
            job->Execute();
        }
        const taapi_test::JobResult result = taapi_test::ResultOf(job);
        taapi_test::ReleaseAndWaitGone(facade->GetEngine(), job);
        fuzz_inputs::WaitServerIdle(gateway);
        return result.type == 0;
    }
    // Closes a fresh client as a session closes it; the client, its peer and its connection have
    // gone before this returns.
    void Close(CTAClient5XH* fresh) {
        Run(NewJob(fresh, "CTAJob_CloseEx"));
        if (!closingTaken) fuzz_inputs::TakeClosingNotice(notices);
        closingTaken = false;
        // A push of an answer that came after its call had ended holds the client too.
        fuzz_inputs::TakeWaitingJobs(notices);
        taapi_test::ReleaseClientAndWaitGone(facade->GetEngine(), fresh);
        WaitClosed();
    }
    // Waits until the gateway serves no connection but the steady client's (or, given, this many)
    // and every thread it served them on has ended and been joined.
    void WaitClosed(int open = -1) {
        if (open < 0) open = steadyConnections;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((gateway.OpenConnections() > open || gateway.ServingThreads() > 0) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(fuzz_jobs::kLook);
        gateway.JoinEndedConnections();
    }
    // Opens the steady client again after an answer broke its connection. The engine and its
    // threads stay: a thread that starts or ends while libFuzzer checks an input for leaks hides
    // what it holds from the check.
    bool Reopen() {
        fuzz_inputs::TakeWaitingJobs(notices);
        WaitClosed(0);
        const bool opened = Open(client, 2) && gateway.OpenConnections() == steadyConnections;
        WaitClosed();
        return opened;
    }
    // Opens the client and runs its first steps (0: none, 1: the touch, 2: the touch and the shake).
    bool Open(CTAClient5XH* on, int steps) {
        if (!Run(NewJob(on, "CTAJob_Open"))) return false;
        if (steps >= 1 && !Run(NewJob(on, "CTAJob_5xhSSLTouch"))) return false;
        return steps < 2 || Run(NewJob(on, "CTAJob_5xhSSLShake"));
    }
};

XhLink* xhLink = nullptr;

// Whether the last input broke the steady connection. It is opened again between inputs, where
// libFuzzer counts no mallocs: the gateway thread of a connection opened within an input was
// still what the input's leak check met, and reported.
bool steadyBroken = false;

// Opens the steady connection again, or makes the whole link anew.
void MendLink() {
    if (xhLink && xhLink->client->GetConnState() != static_cast<uint32_t>(TACLIENT_ESTABLISHED) &&
        !xhLink->Reopen()) {
        delete xhLink;
        xhLink = nullptr;
    }
    steadyBroken = false;
}

// The touch answers of gateways of each key type, made once: making keys is slow.
const std::vector<std::string>& GatewayTouchTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        for (int type = 0; type < 5; ++type) made.push_back(peers::FiveXHServer(type).TouchText());
        return made;
    }();
    return texts;
}

}  // namespace xh_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace xh_answers_fuzz;
    // Where no mutation came between (a replay, the first corpus, the rerun of a leak check), the
    // connection the last input broke is opened here.
    MendLink();
    if (!xhLink) xhLink = new XhLink();
    XhLink* link = xhLink;
    if (!link->ready) __builtin_trap();
    static const bool dropAtExit = std::atexit([] {
        delete xhLink;
        xhLink = nullptr;
    }) == 0;
    (void)dropAtExit;
    if (size == 0 || size > (1u << 16)) return 0;
    const int kind = data[0] & 3;
    const bool otherKey = kind == 1 && (data[0] & 16) != 0;
    if (otherKey && size < 2) return 0;
    const size_t skip = otherKey ? 2 : 1;
    const std::string text(reinterpret_cast<const char*>(data) + skip, size - skip);
    const bool withHead = (data[0] & 8) == 0;
    const auto headFirst = static_cast<uint8_t>(data[0] >> 5);
    if (kind <= 1) {
        // Keys the answer may have set stay with a client of their own.
        CTAClient5XH* fresh = link->NewClient();
        if (!fresh) __builtin_trap();
        const bool pinned = kind == 0 && (data[0] & 16) != 0;
        if (pinned) sys::Settings::shared().set(kPinSetting, link->gatewayKeyDigest);
        bool opened = link->Open(fresh, otherKey ? 0 : kind);
        if (opened && otherKey) {
            link->gateway.SetRawAnswers(std::make_pair(false, GatewayTouchTexts()[data[1] % 5]));
            opened = link->Run(link->NewJob(fresh, "CTAJob_5xhSSLTouch"));
        }
        if (opened) {
            link->gateway.SetRawAnswers(std::make_pair((data[0] & 4) != 0, text), withHead, headFirst);
            link->Run(link->NewJob(fresh, kind == 0 ? "CTAJob_5xhSSLTouch" : "CTAJob_5xhSSLShake"), true);
            link->gateway.SetRawAnswers(std::nullopt);
        }
        if (pinned) sys::Settings::shared().set(kPinSetting, "");
        // Closed as a session closes it; the input's work ends with its connection.
        link->Close(fresh);
        return 0;
    }
    if (kind == 2) {
        link->gateway.SetRawAnswers(std::make_pair((data[0] & 4) != 0, text), withHead, headFirst);
    } else {
        std::lock_guard<std::mutex> lock(textMutex);
        callText = text;
    }
    qor::taapi::IJob* job = link->NewJob(link->client, "CTAJob_5xHttp");
    job->Set("FuncType", 1);
    job->Set("FuncID", 2);
    job->Set("Body", "ACCOUNT=7", 9);
    link->Run(job, true);
    link->gateway.SetRawAnswers(std::nullopt);
    // An answer that named no request of the client's came as a push.
    fuzz_inputs::TakeWaitingJobs(link->notices);
    // A connection the answer broke has ended, and its gateway thread with it, before the input
    // does: a thread that ends while the input is checked for leaks hides what it still holds.
    // The steady connection's thread has ended too: the connection rests without one.
    if (link->client->GetConnState() != static_cast<uint32_t>(TACLIENT_ESTABLISHED)) {
        fuzz_inputs::TakeWaitingJobs(link->notices);
        link->WaitClosed(0);
        steadyBroken = true;
    } else {
        link->WaitClosed();
    }
    return 0;
}

#ifdef QOR_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// libFuzzer's own mutations, with the steady connection mended first, outside any input.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    if (xh_answers_fuzz::steadyBroken) xh_answers_fuzz::MendLink();
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif
