// The trade platform's multi-account login as the session bridge reads it: the login text a screen
// hands over (read again for the password, machine texts and field 1210 of the fetch), the login
// answer (its account and relogin token), the fetch of the cache data and its answer, and the
// relogin a reconnect sends from both texts; the session's addresses as the core reports them.
// Beside it, the TC parameter texts the calls split into fields, and the MOBIX texts the bridge
// reads into a record set.
//
// Input: byte 0 chooses the road (bits 0-1 the login's prefix: "JY" with its fetch, "JY:100",
// "JY:200" without one, "xx:login"; bit 2 the engine's machine-information flag 2; bit 3 the fetch
// answered with an error code; bit 4 a reconnect after the login, answered by the login answer);
// then three parts, each a 2-byte length (little-endian) and its bytes: the login text, the
// session's internet address, the login answer; the rest is the fetch's answer. Each part is cut
// to what is left of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qor_test_paths.h"
#include "SessionManager/SessionMgrBridge/Families/Tc50Params.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeFakes.h"

// Named, as the replay program compiles several targets into one file.
namespace bridge_trade_logins_fuzz {

using bridge_test::BridgeCore;
using bridge_test::BridgeJob;
using bridge_test::RecordingSession;

class Caller : public ns::Object {
public:
    void OnAnswer(const ns::Value&, const ns::Value&) {}
};

struct Parts {
    uint8_t road = 0;
    std::string login, address, loginAnswer, fetchAnswer;
};

bool Split(const uint8_t* data, size_t size, Parts& parts) {
    if (size < 1) return false;
    parts.road = data[0];
    size_t at = 1;
    for (std::string* part : {&parts.login, &parts.address, &parts.loginAnswer}) {
        if (at + 2 > size) return true;
        const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        part->assign(reinterpret_cast<const char*>(data) + at + 2, length);
        at += 2 + length;
    }
    parts.fetchAnswer.assign(reinterpret_cast<const char*>(data) + at, size - at);
    return true;
}

constexpr const char* kPrefixes[] = {"JY", "JY:100", "JY:200", "xx:login"};

// Answers the session's last request with the body (or an error code), as the core hands the
// bridge a completed job. The target calls the session's handler itself, as its notifier would
// have the main loop do (the loop does not run here).
void Answer(SessionMgrBridge& bridge, RecordingSession& session, int type, const std::string& body, int code) {
    if (session.executed.empty()) return;
    auto* job = new BridgeJob("CTAJob_InetTQL");
    job->jobData = session.executed.back()->jobData;
    job->body = body;
    job->errCode = code;
    session.queue.emplace_back(16, job);
    bridge.OnTPMultiJYNotify(type);
}

void Connected(SessionMgrBridge& bridge, RecordingSession& session, int type) {
    auto* job = new BridgeJob("CTAJob_OpenEx");
    session.queue.emplace_back(18, job);
    bridge.OnTPMultiJYNotify(type);
}

}  // namespace bridge_trade_logins_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace bridge_trade_logins_fuzz;
    if (size > (1u << 17)) return 0;
    Parts parts;
    if (!Split(data, size, parts)) return 0;

    BridgeCore core;
    core.machInfoFlag = parts.road & 4 ? 2 : 0;
    {
        qor::mobile::SessionMgr mgr(&core, nullptr);
        auto bridge = std::make_shared<SessionMgrBridge>(mgr);
        auto caller = std::make_shared<Caller>();
        const int64_t type =
            bridge->TPJYLogin_M(kPrefixes[parts.road & 3], parts.login,
                                SessionCallParam::make(caller, "OnAnswer:Option:", &Caller::OnAnswer), "202", "a");
        RecordingSession* session = type > 0 ? core.Session("TPMultiJYSession" + std::to_string(type - 1000)) : nullptr;
        if (session) {
            const int t = static_cast<int>(type);
            session->internetIp = parts.address;
            session->ethernetIp = parts.address;
            Connected(*bridge, *session, t);
            Answer(*bridge, *session, t, parts.loginAnswer, 0);
            if (session->executed.size() == 2)
                Answer(*bridge, *session, t, parts.fetchAnswer, parts.road & 8 ? 7 : 0);
            bridge->GetZJZH_M("a");
            if (parts.road & 16 && bridge->GetSessionID_M("a") == type) {
                session->loggedIn = true;
                Connected(*bridge, *session, t);
                Answer(*bridge, *session, t, parts.loginAnswer, 0);
            }
            bridge->GetInterNetIp();
            bridge->GetEthernetIp(t);
            for (BridgeJob* sent : session->executed) sent->Release();
            session->executed.clear();
        }
        bridge->TPJYQuit_M("a");
    }

    for (uint64_t function : {100u, 106u}) Tc50Params::Parse(function, parts.login);
    IXCommon::GetJsonStrHttp5XStr(parts.fetchAnswer);
    IXCommon mobix;
    if (mobix.ReadInitHttp5X("100", parts.loginAnswer))
        for (int row = 0; row < 8 && mobix.MoveNext(); ++row) mobix.GetItemValue2(120, false, ns::Encoding::GB18030, 256);
    return 0;
}
