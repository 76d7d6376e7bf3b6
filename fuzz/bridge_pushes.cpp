// What the core hands the bridge for the screens, over any bytes, on every session type: a push
// (of the fuzzed type, with the bytes as its text and body), a completed job whose error text and
// body are the bytes (text answers, the core's local notices, TC answers), and a lost link with
// the bytes as its reason. Every subscriber is registered, and a caller waits for each answer
// where the session takes requests. A push's text reaches a subscriber as valid UTF-8, its bytes
// never longer than what came, under the type it came with; an answer's error text is UTF-8 too.
//
// Input: 4 bytes of push type (little-endian), a 2-byte length and the push's body, then the
// bytes of the push text (and of the error texts, up to their first zero byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "qor_test_paths.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Strings.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeFakes.h"

namespace {

using bridge_test::BridgeCore;
using bridge_test::BridgeJob;
using bridge_test::RecordingSession;

class PushCheck : public ns::Object,
                  public PushNotifyProtocol,
                  public SelfStockNotifyProtocol,
                  public HQCacheNotifyProtocol,
                  public UpdateNotifyProtocol {
public:
    size_t limit = 0;
    uint32_t type = 0;
    bool OnPushNotify(const ns::Value& push, const ns::Value&) override {
        const ns::DictRef dict = push.dictionary();
        if (!dict) abort();
        const ns::Value data = dict->objectForKey("PUSH_DATA");
        if (data.isData()) {
            if (data.data()->length() > limit) abort();
        } else if (!ns::str::isValidUtf8(data.stringValue()) || data.stringValue().size() > 4 * limit) {
            abort();
        }
        if (static_cast<uint32_t>(dict->objectForKey("PUSH_TYPE").intValue()) != type) abort();
        return true;
    }
    void OnAnswer(const ns::Value& answer, const ns::Value&) {
        const ns::DictRef dict = answer.dictionary();
        if (dict && dict->contains("ERR_INFO") && !ns::str::isValidUtf8(dict->objectForKey("ERR_INFO").stringValue()))
            abort();
    }
};

constexpr int kTypes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 2000, 3000, 4000, 5000};

// The core with a session of every type, made once: closing a session waits for its last
// messages, far longer than an input takes. The bridge is made for each input.
struct Sessions {
    BridgeCore core;
    std::unique_ptr<qor::mobile::SessionMgr> mgr = std::make_unique<qor::mobile::SessionMgr>(&core, nullptr);
    Sessions() {
        for (int type : kTypes)
            if (!mgr->ConnectSession([](int) {}, type, "1")) abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1u << 17)) return 0;
    const uint32_t pushType = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const size_t bodyLength = std::min<size_t>(data[4] | (data[5] << 8), size - 6);
    const std::string body(reinterpret_cast<const char*>(data + 6), bodyLength);
    const std::string text(reinterpret_cast<const char*>(data + 6 + bodyLength), size - 6 - bodyLength);

    static Sessions* world = new Sessions;
    auto bridge = std::make_shared<SessionMgrBridge>(*world->mgr);
    auto check = std::make_shared<PushCheck>();
    check->limit = std::max(body.size(), text.size());
    check->type = pushType;
    bridge->SetHQNotify(PushNotifyParam(check, ns::Value()));
    bridge->SetHQStreamNotify(PushNotifyParam(check, ns::Value()));
    bridge->SetTQNotify(PushNotifyParam(check, ns::Value()));
    bridge->SetCTPNotify(PushNotifyParam(check, ns::Value()));
    bridge->SetTPSerNotify(PushNotifyParam(check, ns::Value()));
    bridge->SetTPSer2Notify(PushNotifyParam(check, ns::Value()));
    bridge->SetSelfStockNotify(SelfStockNotifyParam(check, ns::Value()));
    bridge->SetUpdateNotify(UpdateNotifyParam(check, ns::Value()));
    bridge->RegHQCacheNotify(HQCacheNotifyParam(check, ns::Value(), 7));
    for (int type : kTypes) {
        RecordingSession* session = world->core.Session(session_types::SessionName(type));
        const SessionMgrBridge::Handler handler = SessionMgrBridge::HandlerNamed(session_types::Find(type)->handler);
        if (!session || !handler) abort();
        auto queue = [&](int event, BridgeJob* job) { session->queue.emplace_back(event, job); };
        for (int jobType : {5, 0}) {
            auto* push = new BridgeJob("CTAJob_Push");
            push->jobType = jobType;
            push->pushType = pushType;
            push->pushTQL = text;
            push->body = body;
            push->jobDataString = "view";
            queue(23, push);
        }
        for (const char* cls : {"CTAJob_InetTQL", "CTAJob_TC50_MOBIX", "CTAJob_Redirect", "CTAJob_5xhSSLShake",
                                "CTAJob_TFSDownLoadEx"}) {
            for (const char* name : {"", "Local:SelfStockDS", "Local:CacheNotify", "Local:UPDS_Start"}) {
                if (name[0] && std::string(cls) != "CTAJob_InetTQL") continue;
                auto* job = new BridgeJob(cls);
                job->errType = 4;
                job->errCode = -5;
                job->errInfo = text;
                job->body = text;
                job->name = name;
                job->serverPath = text;
                // A caller waits for the answer where the session takes redirects.
                bridge->CallRedirectJob(4650, 1, 0, "", type,
                                        SessionCallParam::make(check, "OnAnswer:Option:", &PushCheck::OnAnswer));
                job->jobData = bridge->jobIndex();
                queue(16, job);
            }
        }
        auto* failed = new BridgeJob("CTAJob_Connect");
        failed->errInfo = text;
        queue(20, failed);
        (bridge.get()->*handler)(type);
        // What the redirects sent is not answered here.
        for (BridgeJob* sent : session->executed) sent->Release();
        session->executed.clear();
    }
    return 0;
}
