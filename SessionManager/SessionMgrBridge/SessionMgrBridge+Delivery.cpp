// Result delivery: every session type's handler drains its session's queue on the main thread and
// turns each message into an answer or push dictionary for the callback record or subscriber that
// waits for it. The handlers differ only in what they take and where it goes; each is one row of
// kProfiles, and one drain serves them all.
#include <cstring>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "clib/XLog.h"
#include "formats/IXStdImplV2.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"

// The kinds a delivery profile is made of. Named, not file-local, because the bridge's own
// Profile (declared in its header) holds them.
namespace bridge_delivery {
// Selects how OnLink reports a link event. ConnectDict and TCMultiDict look up a stored callback
// record by the type number, and the rest go to a method of the bridge. QorMulti also changes
// OnCompleted: its TQL answers carry the session number and go through QorMultiSessionAuthCheck.
enum class Link { ConnectDict, TCMultiDict, TPSer, TPSer2, TPSerMulti, TPSer2Multi, TPMultiJY, QorMulti };
// Decides which "Local:" answers DeliverLocal consumes. Five covers the four upgrade names and
// "Local:SelfStockDS"; All adds "Local:ConnectOk" and the three names handed to ContentRoad. An
// answer that is not consumed goes on to the waiting job record.
enum class Locals { None, Five, All };
// None drops pushes in Drain. ByType passes types 111, 113 and 114 on as bytes and treats other
// types as text; Text decodes each push as text, whatever its type.
enum class Push { None, ByType, Text };
// Plain and Multi answer the same job classes. Multi also retries an error text without its last
// byte and can post MSG_TC_KICKOUT after the answer.
enum class TC50 { None, Plain, Multi };
// Names the member that OnPush reads its subscriber from. The rows that carry None here also carry
// Push::None, so OnPush is not reached for them.
enum class Subscriber { None, HQ, TQ, CTP, TPSer, TPSer2 };
}  // namespace bridge_delivery
using namespace bridge_delivery;

namespace {

// Values of msg.event that Drain acts on. A message with another number, such as 21, is released
// without delivery.
constexpr int kEvJob = 16, kEvKickout = 17, kEvConnected = 18, kEvReconnected = 19, kEvLinkFailed = 20, kEvPush = 23;
// Takes the place of an ERR_INFO text that cannot be decoded or decodes to nothing, so a receiver
// that finds the key finds words in it.
constexpr char kUnknownError[] = "未知错误";


bool IsIn(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// Gives nullopt for bytes that are not valid GB18030, which lets callers choose between leaving a
// key out, an empty text and kUnknownError.
std::optional<std::string> DecodeGB(std::string_view bytes) { return ns::decode(bytes, ns::Encoding::GB18030); }

// The bytes of a job option given as (pointer, length).
std::string_view BytesOf(qor::taapi::IJob* job, const char* option) {
    // Both start empty so that an option the job does not fill in yields an empty view.
    const BYTE* data = nullptr;
    int length = 0;
    job->Get(option, &data, &length);
    // The view borrows the job's bytes and copies nothing, so it has to be used up before Drain
    // releases the job. A null pointer or a length of zero or less gives an empty view.
    return data && length > 0 ? std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(length))
                              : std::string_view();
}

// Returns a copy, unlike BytesOf, so the text may outlive the job. A missing option becomes "",
// which callers cannot tell from an option that is present but empty.
std::string TextOf(qor::taapi::IJob* job, const char* option) {
    const char* text = nullptr;
    job->Get(option, &text);
    return text ? text : "";
}

}  // namespace

// The rows below fill these fields by position. Neighbouring flags are plain bools, so a field
// added or moved here without the same change in each row shifts values silently from one flag to
// the next.
struct SessionMgrBridge::Profile {
    const char* name;
    int fixedType;  // -1: the number the handler is called with
    Link link;
    bool kickout;         // event 17 reaches the link receiver as "E_PKickout"
    bool logLink;         // events 18/19 logged
    bool guestLogin;      // events 18/19 commit the guest login
    bool level2;          // events 18/19 make sure the level-2 adapter exists (with the cloud SDK delegate)
    bool commitFirst;     // events 18/19 commit the guest login before the connect callback
    // Job and push events count only with job type 5. One exception is made in Drain for a type 2
    // answer whose index is registered in m_hqGuestLogins.
    bool onlyJobType5;
    // A job of type 2 that comes back with a nonzero error type makes OnCompleted call
    // AbortLoginOperator on the session.
    bool abortFailedLogin;
    // Lets "CTAJob_InetTQL" answers through. Without it they are released undelivered, and the
    // locals setting has no effect because DeliverLocal is called from that branch alone.
    bool tql;
    bool dataForCallINet;  // TQL "KEY_DATA" as bytes for "CallINetDataJob" answers
    Locals locals;
    // "CTAJob_Redirect" and "CTAJob_RAW" answers are delivered with their body as undecoded bytes.
    bool redirectRaw;
    // File transfer answers are delivered, with the server path as KEY_DATA.
    bool files;
    TC50 tc50;
    Push push;
    Subscriber pushTo;
    // Adds the handler's number to the push dictionary as KEY_SESSIONID. For a row with a fixed
    // type this is still the number passed in, not the fixed type.
    bool pushSessionId;
};

// What Drain reads from a job once, before it chooses a receiver. errInfo is the job's own pointer
// and not a copy, so an outcome must not be kept beyond job->Release().
struct SessionMgrBridge::JobOutcome {
    int jobType = 0;
    std::string cls;
    uint32_t index = 0;
    int errType = 0;
    int errCode = 0;
    const char* errInfo = nullptr;
};

namespace {

using B = SessionMgrBridge;
// name, fixed type, link, 17, log, guest, level-2, commit first, type 5 only, abort, TQL, bytes, locals,
// redirect/raw, files, TC50, pushes, push subscriber, push session id
const B::Profile kHQ{"OnHQNotify", 0, Link::ConnectDict, true, true, true, true, false, true, false, true, true,
                     Locals::All, true, true, TC50::None, Push::ByType, Subscriber::HQ, true};
// Works on type 0 as kHQ does, so both use the connect record stored under "0". With Locals::None
// a "Local:" answer is treated like another TQL answer and goes to the job record.
const B::Profile kHQ2{"OnHQ2Notify", 0, Link::ConnectDict, true, false, true, false, false, true, false, true, false,
                      Locals::None, true, false, TC50::None, Push::None, Subscriber::None, false};
const B::Profile kZX{"OnZXNotify", 9, Link::ConnectDict, true, true, true, false, false, false, false, true, false,
                     Locals::Five, true, true, TC50::None, Push::None, Subscriber::None, false};
const B::Profile kTQ{"OnTQNotify", 2, Link::ConnectDict, false, false, false, false, false, false, true, true, false,
                     Locals::None, false, true, TC50::None, Push::Text, Subscriber::TQ, false};
// With a fixed type of -1 the handler's number plays two parts: it selects the queue to drain and
// it is the KEY_SESSIONID that receivers see.
const B::Profile kQorMulti{"OnQorMultiSessionNotify", -1, Link::QorMulti, true, false, false, true, false, false,
                           false, true, true, Locals::All, true, true, TC50::None, Push::ByType, Subscriber::HQ, true};
// Delivers link events, TC50 answers and the two SSL job classes. With TQL, redirects, files and
// pushes off, jobs of those kinds end in Drain's release.
const B::Profile kJY5xH{"OnJY5xHNotify", 3, Link::ConnectDict, false, false, false, false, false, false, true, false,
                        false, Locals::None, false, false, TC50::Plain, Push::None, Subscriber::None, false};
const B::Profile kXY5xH{"OnXY5xHNotify", 4, Link::ConnectDict, false, false, false, false, false, false, true, false,
                        false, Locals::None, false, false, TC50::Plain, Push::None, Subscriber::None, false};
// Differs from the two single-session rows above in its link route, which adds the session number
// to the connect callback, and in TC50::Multi.
const B::Profile kTCMulti{"OnTCMultiJYNotify", -1, Link::TCMultiDict, false, false, false, false, false, false, true,
                          false, false, Locals::None, false, false, TC50::Multi, Push::None, Subscriber::None, false};
const B::Profile kTPSer{"OnTPSerNotify", 6, Link::TPSer, false, false, false, false, false, false, true, true, false,
                        Locals::Five, false, true, TC50::None, Push::Text, Subscriber::TPSer, true};
const B::Profile kTPSer2{"OnTPSer2Notify", 7, Link::TPSer2, false, false, false, false, false, false, true, true,
                         false, Locals::Five, false, true, TC50::None, Push::Text, Subscriber::TPSer2, true};
const B::Profile kTPSerMulti{"OnTPSerMultiNotify", -1, Link::TPSerMulti, false, false, false, false, false, false,
                             true, true, false, Locals::Five, false, true, TC50::None, Push::Text, Subscriber::TPSer, true};
const B::Profile kTPSer2Multi{"OnTPSer2MultiNotify", -1, Link::TPSer2Multi, false, false, false, false, false, false,
                              true, true, false, Locals::Five, false, true, TC50::None, Push::Text, Subscriber::TPSer2,
                              true};
const B::Profile kTPJY{"OnTPJYNotify", 5, Link::ConnectDict, false, false, false, false, false, false, false, true,
                       false, Locals::Five, false, false, TC50::None, Push::None, Subscriber::None, false};
const B::Profile kTPMultiJY{"OnTPMultiJYNotify", -1, Link::TPMultiJY, false, false, false, false, false, false, false,
                            true, false, Locals::Five, false, false, TC50::None, Push::None, Subscriber::None, false};
// The type comes from the caller although the link is ConnectDict, so the connect record is looked
// up under the number passed in. The guest login is requested by commitFirst here, not by
// guestLogin.
const B::Profile kCTP{"OnCTPNotify", -1, Link::ConnectDict, false, false, false, false, true, false, false, true,
                      false, Locals::Five, true, false, TC50::None, Push::Text, Subscriber::CTP, false};

}  // namespace

// The argument picks the queue only in rows whose fixed type is -1. In the others it still travels
// along as the session number for KEY_SESSIONID and the link methods.
void SessionMgrBridge::OnHQNotify(int type) { Drain(kHQ, type); }
void SessionMgrBridge::OnHQ2Notify(int type) { Drain(kHQ2, type); }
void SessionMgrBridge::OnZXNotify(int type) { Drain(kZX, type); }
void SessionMgrBridge::OnTQNotify(int type) { Drain(kTQ, type); }
void SessionMgrBridge::OnQorMultiSessionNotify(int type) { Drain(kQorMulti, type); }
void SessionMgrBridge::OnJY5xHNotify(int type) { Drain(kJY5xH, type); }
void SessionMgrBridge::OnXY5xHNotify(int type) { Drain(kXY5xH, type); }
void SessionMgrBridge::OnTCMultiJYNotify(int type) { Drain(kTCMulti, type); }
void SessionMgrBridge::OnTPSerNotify(int type) { Drain(kTPSer, type); }
void SessionMgrBridge::OnTPSer2Notify(int type) { Drain(kTPSer2, type); }
void SessionMgrBridge::OnTPSerMultiNotify(int type) { Drain(kTPSerMulti, type); }
void SessionMgrBridge::OnTPSer2MultiNotify(int type) { Drain(kTPSer2Multi, type); }
void SessionMgrBridge::OnTPJYNotify(int type) { Drain(kTPJY, type); }
void SessionMgrBridge::OnTPMultiJYNotify(int type) { Drain(kTPMultiJY, type); }
void SessionMgrBridge::OnCTPNotify(int type) { Drain(kCTP, type); }

// Turns a selector text into a handler. The match is exact and includes the final colon:
// "OnTQNotify:" is found, "OnTQNotify" is not.
SessionMgrBridge::Handler SessionMgrBridge::HandlerNamed(std::string_view selector) {
    static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
        {"OnHQNotify:", &SessionMgrBridge::OnHQNotify},
        {"OnTQNotify:", &SessionMgrBridge::OnTQNotify},
        {"OnJY5xHNotify:", &SessionMgrBridge::OnJY5xHNotify},
        {"OnXY5xHNotify:", &SessionMgrBridge::OnXY5xHNotify},
        {"OnTPJYNotify:", &SessionMgrBridge::OnTPJYNotify},
        {"OnTPSerNotify:", &SessionMgrBridge::OnTPSerNotify},
        {"OnTPSer2Notify:", &SessionMgrBridge::OnTPSer2Notify},
        {"OnCTPNotify:", &SessionMgrBridge::OnCTPNotify},
        {"OnZXNotify:", &SessionMgrBridge::OnZXNotify},
        {"OnTPMultiJYNotify:", &SessionMgrBridge::OnTPMultiJYNotify},
        {"OnTCMultiJYNotify:", &SessionMgrBridge::OnTCMultiJYNotify},
        {"OnTPSer2MultiNotify:", &SessionMgrBridge::OnTPSer2MultiNotify},
        {"OnTPSerMultiNotify:", &SessionMgrBridge::OnTPSerMultiNotify},
        {"OnQorMultiSessionNotify:", &SessionMgrBridge::OnQorMultiSessionNotify},
    };
    for (const auto& [name, handler] : kHandlers)
        if (name == selector) return handler;
    // An unknown selector gives a null member pointer, which the caller has to test before it
    // calls through it.
    return nullptr;
}

namespace {

// "ERR_INFO" by the common rule; with `retry`, a text that does not decode loses its last byte
// (half a double-byte character) and is decoded again.
std::string ErrorText(const char* info, bool retry) {
    // The pointer must not be null, because a string_view built from a null C string is undefined.
    // AnswerDict tests it first.
    std::string_view bytes(info);
    std::optional<std::string> text = DecodeGB(bytes);
    // Five bytes holding two double-byte characters and half of a third fail at first; the four
    // bytes left after the cut decode. The cut is made once, so damage further forward still ends
    // as kUnknownError.
    if ((!text || text->empty()) && retry && !bytes.empty()) text = DecodeGB(bytes.substr(0, bytes.size() - 1));
    return text && !text->empty() ? *text : std::string(kUnknownError);
}

// Builds the part that job answers share. ERR_TYPE and ERR_CODE are set in each answer, while
// ERR_INFO is missing when the job gave no text. Callers add KEY_DATA themselves.
ns::DictRef AnswerDict(int errType, int errCode, const char* errInfo, bool retry) {
    auto dict = ns::Dictionary::make();
    dict->setObject(ns::Value(errType), "ERR_TYPE");
    dict->setObject(ns::Value(errCode), "ERR_CODE");
    if (errInfo) dict->setObject(ErrorText(errInfo, retry), "ERR_INFO");
    return dict;
}

}  // namespace

// Reads messages until GetMsg reports none left, so one call may deliver several. Per message it
// gathers the outcome, hands it to OnLink, OnCompleted or OnPush, and then releases the job once.
// The callbacks run inside this loop and can call back into the bridge.
void SessionMgrBridge::Drain(const Profile& profile, int number) {
    if (m_core.Terminating()) return;
    // The queue type and the number are kept apart from here on: the type finds queues and connect
    // records, and the number tells receivers which session spoke.
    const int type = profile.fixedType >= 0 ? profile.fixedType : number;
    // The handler may be the last thing holding the bridge's callers alive; keep the bridge too.
    std::shared_ptr<SessionMgrBridge> hold = self();
    qor::mobile::SessionMgr::Msg msg;
    while (m_core.GetMsg(type, msg)) {
        qor::taapi::IJob* job = msg.job;
        // Link events arrive with a job too. A message without one has nothing to deliver and
        // nothing to release, so it is the one case that skips Release.
        if (!job) continue;
        JobOutcome outcome;
        job->Get("JobType", &outcome.jobType);
        outcome.cls = TextOf(job, "ObjClsName");
        void* data = nullptr;
        job->Get("JobData", &data);
        // The request's index travels inside the pointer value itself, which is not dereferenced.
        // A JobData of 0x2A is index 42; on a 64-bit platform the upper half is dropped.
        outcome.index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
        // The codes are read as unsigned and then turned into signed ones. 0xFFFFFFFB becomes -5,
        // the value that the kickout test in OnCompleted compares with.
        uint32_t errType = 0, errCode = 0;
        job->Get("ErrType", &errType);
        job->Get("ErrCode", &errCode);
        outcome.errType = static_cast<int>(errType);
        outcome.errCode = static_cast<int>(errCode);
        job->Get("ErrInfo", &outcome.errInfo);
        switch (msg.event) {
        case kEvKickout:
        case kEvConnected:
        case kEvReconnected:
        case kEvLinkFailed:
            OnLink(profile, number, msg.event, msg.session, outcome);
            break;
        // erase both tests for the index and removes it, so a guest check gets one answer. The
        // order of the conditions matters: the set is touched only for job type 2.
        case kEvJob:
            // The quote session's other job types are the core's own, except the guest check the
            // bridge sent there itself, whose caller waits for its answer.
            if (!profile.onlyJobType5 || outcome.jobType == 5 ||
                (outcome.jobType == 2 && m_hqGuestLogins.erase(outcome.index)))
                OnCompleted(profile, number, msg.session, job, outcome);
            break;
        case kEvPush:
            if (profile.push != Push::None && (!profile.onlyJobType5 || outcome.jobType == 5)) OnPush(profile, number, job);
            break;
        default:
            break;
        }
        // Released only after the handlers return, because the outcome's errInfo and the views
        // made by BytesOf point into the job.
        job->Release();
        // A callback may have started the shutdown. The test stands after Release so that the
        // current job is still given back, and before the next GetMsg so that the queue is not
        // read again.
        if (m_core.Terminating()) return;
    }
}

// The receiver learns the event from arg alone: nil for connected or reconnected, "E_PKickout" for
// a kickout, and a text, possibly empty, for a failed link.
void SessionMgrBridge::OnLink(const Profile& profile, int number, int event, qor::mobile::ISession* session,
                              const JobOutcome& job) {
    const int type = profile.fixedType >= 0 ? profile.fixedType : number;
    ns::Value arg;
    if (event == kEvKickout) {
        // Without the flag a kickout is dropped entirely, and the connect record is not called.
        if (!profile.kickout) return;
        arg = "E_PKickout";
    } else if (event == kEvLinkFailed) {
        // A failure without a text passes an empty one.
        arg = job.errInfo ? DecodeGB(job.errInfo).value_or("") : std::string();
    } else {
        if (profile.logLink) XLOG(XLOG_INFO, 0, "%s Event=%d", profile.name, event);
        // Either flag commits the login at this point, ahead of the routing below, so the commit
        // precedes the connect callback in both cases.
        if (profile.guestLogin || profile.commitFirst) m_core.CommitSessionLogin(session, "guest", "guest", "Branch", 0);
        if (profile.level2 && m_szcloudesdkNotify) m_core.GetProtocolSZSDK2QORSrc();
    }
    switch (profile.link) {
    case Link::ConnectDict: {
        // A row with fixed type 3 looks under "3". The record stays in the map after the call, so
        // it also hears later reconnects and failures, unlike a job record.
        auto it = m_dictConnectCB.find(std::to_string(type));
        if (it != m_dictConnectCB.end() && it->second) it->second->performWith(arg, ns::Value());
        break;
    }
    case Link::TCMultiDict: {
        auto it = m_dictTCMultiConnectCB.find(std::to_string(type));
        // The second argument lets one target that serves several sessions tell them apart.
        if (it != m_dictTCMultiConnectCB.end() && it->second) it->second->performWith(arg, ns::Value(number));
        break;
    }
    case Link::TPSer: OnTPSerConnected(arg); break;
    case Link::TPSer2: OnTPSer2Connected(arg); break;
    case Link::TPSerMulti: OnTPSerMultiConnected(arg, number); break;
    case Link::TPSer2Multi: OnTPSer2MultiConnected(arg, number); break;
    case Link::TPMultiJY: OnTPMultiJYConnected(arg, number); break;
    case Link::QorMulti: OnQorMultiSessionConnected(arg, number); break;
    }
}

// Looks up the record waiting for this job and hands it the answer. With no record under the index
// the answer is dropped silently.
void SessionMgrBridge::CallJob(const JobOutcome& outcome, const ns::DictRef& answer) {
    // The key is the signed form of the index, so 0xFFFFFFFF is looked up as "-1". Code that
    // stores or counts records must convert the same way or the answer finds nobody.
    auto it = m_dictJobCB.find(std::to_string(static_cast<int32_t>(outcome.index)));
    if (it == m_dictJobCB.end()) return;
    // Removed before the call: a record answers once, even when its target calls the bridge again.
    SessionCallParamRef record = std::move(it->second);
    m_dictJobCB.erase(it);
    if (record) record->perform(ns::Value(answer));
}

// Chooses the delivery by job class and profile. The branches are tried in order and a matching
// one ends the call, so a class is delivered at most once. The job stays owned by Drain; nothing
// here releases it.
void SessionMgrBridge::OnCompleted(const Profile& profile, int number, qor::mobile::ISession* session,
                                   qor::taapi::IJob* job, const JobOutcome& outcome) {
    // Done before the answer is delivered, so the session has been told to abort by the time the
    // waiting record hears of the failure.
    if (profile.abortFailedLogin && outcome.jobType == 2 && outcome.errType != 0 && session)
        session->AbortLoginOperator();
    const std::string& cls = outcome.cls;
    // The two groups differ in where the result lies: these classes carry GB18030 text in "Body",
    // the tcSet classes a result set that GetIXString turns into text.
    const bool tcBody = IsIn(cls, {"CTAJob_TC50_MOBIX", "CTAJob_TC50_Login_MOBIX", "CTAJob_TC50_SimpCall_MOBIX"});
    const bool tcSet =
        IsIn(cls, {"CTAJob_TC50_FuncCall", "CTAJob_TC50_Login", "CTAJob_TC50_SimpCall", "CTAJob_TC50_MultiPageCall"});
    if (profile.tc50 != TC50::None && (tcBody || tcSet)) {
        const bool retry = profile.tc50 == TC50::Multi;
        // Stays unset when there is no result set, no body or no valid text. KEY_DATA is then left
        // out of the answer instead of being set to an empty string.
        std::optional<std::string> data;
        if (tcSet) {
            CIXCommon* set = nullptr;
            job->Get("ResultSet", &set);
            if (set) data = GetIXString(set);
        } else if (std::string_view body = BytesOf(job, "Body"); !body.empty()) {
            data = DecodeGB(body);
        }
        // An answer that nobody waits for ends here, before the dictionary is built, so the
        // kickout notice below goes out only for a job that had a record.
        if (!m_dictJobCB.count(std::to_string(static_cast<int32_t>(outcome.index)))) return;
        ns::DictRef answer = AnswerDict(outcome.errType, outcome.errCode, outcome.errInfo, retry);
        if (data) answer->setObject(*data, "KEY_DATA");
        CallJob(outcome, answer);
        // Needs TC50::Multi, the bridge's flag, error type 4 and error code -5 together. The
        // notice follows CallJob, so the waiting record hears of the error before the observers
        // do.
        if (retry && m_bCheckAnsIXErrorType && outcome.errCode == -5 && outcome.errType == 4) {
            auto info = ns::Dictionary::make();
            info->setObject(ns::Value(number), "TC_KICKOUT_KEY_SESSIONID");
            // Unlike in the answer, a text that fails to decode is left out here and not replaced
            // by kUnknownError.
            const std::string text = outcome.errInfo ? DecodeGB(outcome.errInfo).value_or("") : "";
            if (!text.empty()) info->setObject(text, "ERR_INFO");
            ns::NotificationCenter::defaultCenter().post("MSG_TC_KICKOUT", ns::Value(), ns::Value(info));
        }
        return;
    }
    // These jobs report success or failure without data. The retry for a cut error text is on for
    // both Plain and Multi.
    if (profile.tc50 != TC50::None && (cls == "CTAJob_5xhSSLShake" || cls == "CTAJob_5xhSSLTouch")) {
        CallJob(outcome, AnswerDict(outcome.errType, outcome.errCode, outcome.errInfo, true));
        return;
    }
    if (profile.tql && cls == "CTAJob_InetTQL") {
        const std::string name = TextOf(job, "Name");
        const std::string_view body = BytesOf(job, "Body");
        ns::DictRef answer = AnswerDict(outcome.errType, outcome.errCode, outcome.errInfo, false);
        if (!body.empty()) {
            // The job names its kind in "JobDataString". For this one the body is kept as bytes;
            // otherwise it must decode to a text that is not empty, or KEY_DATA stays out.
            if (profile.dataForCallINet && TextOf(job, "JobDataString") == "CallINetDataJob") {
                answer->setObject(ns::Value(ns::Data::withString(body)), "KEY_DATA");
            } else if (std::optional<std::string> text = DecodeGB(body); text && !text->empty()) {
                answer->setObject(*text, "KEY_DATA");
            }
        }
        // Local notices are tried first. Once one is consumed, the job records are not consulted,
        // even if one is waiting under the same index.
        if (DeliverLocal(profile, number, name, answer)) return;
        // Has to be set before CallJob, which hands this same dictionary to the target.
        if (profile.link == Link::QorMulti) answer->setObject(ns::Value(number), "KEY_SESSIONID");
        CallJob(outcome, answer);
        // Every answer of a multi session is also checked for a right the user lost.
        if (profile.link == Link::QorMulti) QorMultiSessionAuthCheck(number, answer);
        return;
    }
    if (profile.redirectRaw && (cls == "CTAJob_Redirect" || cls == "CTAJob_RAW")) {
        // Tested before the body is copied, so an answer without a waiting record costs no copy.
        if (!m_dictJobCB.count(std::to_string(static_cast<int32_t>(outcome.index)))) return;
        ns::DictRef answer = AnswerDict(outcome.errType, outcome.errCode, outcome.errInfo, false);
        if (std::string_view body = BytesOf(job, "Body"); !body.empty())
            answer->setObject(ns::Value(ns::Data::withString(body)), "KEY_DATA");
        CallJob(outcome, answer);
        return;
    }
    if (profile.files && (cls == "CTAJob_TFSDownLoadEx" || cls == "CTAJob_TFSUpLoadEx")) {
        ns::DictRef answer = AnswerDict(outcome.errType, outcome.errCode, outcome.errInfo, false);
        // length goes in as the capacity of 512. The last byte is then forced to zero, so at most
        // 511 bytes are taken, up to the first zero byte.
        char path[512] = {};
        uint32_t length = sizeof path;
        job->Get("TFSServerPath", path, &length);
        path[sizeof path - 1] = 0;
        if (std::optional<std::string> text = DecodeGB(std::string_view(path, strnlen(path, sizeof path)));
            text && !text->empty())
            answer->setObject(*text, "KEY_DATA");
        CallJob(outcome, answer);
    }
    // Any other class: released without delivery.
}

// Returns true when the notice is consumed, which also holds when no subscriber is there to hear
// it. False sends the answer on to its job record.
bool SessionMgrBridge::DeliverLocal(const Profile& profile, int number, const std::string& name,
                                    const ns::DictRef& answer) {
    if (profile.locals == Locals::None || !name.starts_with("Local:")) return false;
    // The fourth name, "Local:UpgradeService", has no test of its own below and reaches
    // OnUpdateDone through the last else, like "Local:UPDS_Done".
    const bool upgrade = IsIn(name, {"Local:UPDS_Start", "Local:UPDS_progress", "Local:UPDS_Done",
                                     "Local:UpgradeService"});
    const bool all = profile.locals == Locals::All;
    if (upgrade) {
        answer->setObject(ns::Value(number), "KEY_SESSIONID");
        if (auto notify = m_updateCB ? m_updateCB->subscriber() : nullptr) {
            const ns::Value dict(answer), param = m_updateCB->Param;
            if (name == "Local:UPDS_Start") notify->OnStart(dict, param);
            else if (name == "Local:UPDS_progress") notify->OnProcess(dict, param);
            else notify->OnUpdateDone(dict, param);
        }
        return true;
    }
    if (name == "Local:SelfStockDS") {
        answer->setObject(ns::Value(number), "KEY_SESSIONID");
        if (auto notify = m_selfstockCB ? m_selfstockCB->subscriber() : nullptr)
            notify->OnSelfStockDone(ns::Value(answer), m_selfstockCB->Param);
        // Posted whether or not a subscriber took the result, so observers do not depend on
        // m_selfstockCB.
        ns::NotificationCenter::defaultCenter().post("MSG_VAD_SYNC_RESULT", ns::Value(), ns::Value(answer));
        return true;
    }
    // Locals::Five ends here. The names below then count as ordinary answers and reach the job
    // record.
    if (!all) return false;
    if (name == "Local:ConnectOk") {
        // The subscriber gets a new empty dictionary, not the answer.
        if (auto notify = m_msgNotifyCB ? m_msgNotifyCB->subscriber() : nullptr)
            notify->OnSessionMsgLevel2ConnectOK(ns::Value(ns::Dictionary::make()), m_msgNotifyCB->Param);
        return true;
    }
    if (IsIn(name, {"Local:CacheNotify", "Local:HQDataNotify", "Local:ProtocolSZSDK2QORSrc"})) {
        ContentRoad(name, answer);
        return true;
    }
    return false;
}

// Unwraps a notice in three steps: KEY_DATA holds an IX table, its first line holds a "Content"
// item, and that item is JSON. A failure at one of these steps drops the notice without a report.
void SessionMgrBridge::ContentRoad(const std::string& name, const ns::DictRef& answer) {
    const ns::Value keyData = answer->objectForKey("KEY_DATA");
    // KEY_DATA is bytes for "CallINetDataJob" answers and text otherwise, so both forms are read.
    const std::string text = keyData.isData() ? keyData.data()->toString() : keyData.stringValue();
    IXCommon ix;
    if (!ix.ReadInit("", text) || ix.GetReturnNo() != 0) return;
    ix.MoveToLine(1);
    const std::optional<std::string> content = ix.GetItemValue("Content", false, ns::Encoding::UTF8, 1024);
    const std::optional<ns::Value> parsed = content ? ns::JSON::parse(*content) : std::nullopt;
    if (!parsed) return;
    // The delegate takes the parsed value as it is. This stands before the dictionary test below
    // because that value need not be an object.
    if (name == "Local:ProtocolSZSDK2QORSrc") {
        if (m_szcloudesdkNotify) m_szcloudesdkNotify->DelegateCall(*parsed);
        return;
    }
    ns::DictRef values = parsed->dictionary();
    auto notify = m_hqcacheCB ? m_hqcacheCB->subscriber() : nullptr;
    // A notify that is not null also proves that m_hqcacheCB holds a value, which the lines below
    // rely on.
    if (!values || !notify) return;
    const std::string oper = values->objectForKey("OperType").stringValue();
    const ns::Value& param = m_hqcacheCB->Param;
    if (oper == "ViewRefresh" || oper == "UpdateTime") {
        // With page 7 registered, a notice for page 8 ends here. The per-security notices further
        // down are not filtered by page.
        const int64_t page = values->objectForKey("PageID").integerValue();
        // Page notices reach only the page that registered.
        if (static_cast<int64_t>(m_hqcacheCB->pageID) != page) return;
        if (oper == "UpdateTime") {
            notify->OnHQUpdateTime(values->objectForKey("UpdateTime"), static_cast<int>(page), param);
            return;
        }
        auto req = std::make_shared<HQCacheReqParam>();
        req->pageID = static_cast<uint64_t>(page);
        req->viewID = static_cast<uint64_t>(values->objectForKey("ViewID").integerValue());
        req->batchID = static_cast<uint64_t>(values->objectForKey("BatchID").integerValue());
        notify->OnHQViewRefresh(req, param);
        return;
    }
    // What is left concerns one security, named by code and set code. An OperType outside the five
    // below is ignored.
    const ns::Value code = values->objectForKey("Code");
    const int setcode = values->objectForKey("SetCode").intValue();
    if (oper == "TickUpdate") notify->OnTickUpdate(code, setcode, param);
    else if (oper == "ZSTUpdate") notify->OnZSTUpdate(code, setcode, param);
    else if (oper == "CombHQUpdate") notify->OnCombHQUpdate(code, setcode, param);
    else if (oper == "HQINFOUpdate") notify->OnHQInfoUpdate(code, setcode, param);
    else if (oper == "QueueUpdate") notify->OnQueueUpdate(code, setcode, param);
}

// Picks the payload by push type, then the subscriber, then builds the dictionary. A binary push
// that is too short, or a push without a subscriber, is dropped.
void SessionMgrBridge::OnPush(const Profile& profile, int number, qor::taapi::IJob* job) {
    uint32_t pushType = 0;
    job->Get("PushType", &pushType);
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    job->Get("PushTQL", &bytes, &length);
    const std::string_view pushTQL =
        bytes && length ? std::string_view(reinterpret_cast<const char*>(bytes), length) : std::string_view();
    // Held as a pointer so that the stream types below can switch to another subscriber before it
    // is asked for.
    std::optional<PushNotifyParam>* target = profile.pushTo == Subscriber::TQ       ? &m_tqCB
                                             : profile.pushTo == Subscriber::CTP    ? &m_ctpCB
                                             : profile.pushTo == Subscriber::TPSer  ? &m_tpserCB
                                             : profile.pushTo == Subscriber::TPSer2 ? &m_tpser2CB
                                                                                    : &m_hqCB;
    ns::Value data;
    if (profile.push == Push::ByType && (pushType == 113 || pushType == 114)) {
        // The first two bytes are cut off, so at least three are needed: a push of 10 bytes
        // delivers 8, and one of 2 bytes is dropped.
        if (pushTQL.size() < 3) return;
        data = ns::Value(ns::Data::withString(pushTQL.substr(2)));
        // These two types leave the quote subscriber and go to the one set by SetHQStreamNotify.
        target = &m_HQStreamCB;
    } else if (profile.push == Push::ByType && pushType == 111) {
        // Type 111 has its payload in "Body", not in "PushTQL", and loses its first two bytes as
        // well.
        const std::string_view body = BytesOf(job, "Body");
        if (body.size() < 3) return;
        data = ns::Value(ns::Data::withString(body.substr(2)));
    } else {
        // A text push of 1 to 65,535 bytes, up to its first zero byte; anything else is "".
        std::string text;
        if (!pushTQL.empty() && pushTQL.size() <= 65535)
            text = DecodeGB(pushTQL.substr(0, strnlen(pushTQL.data(), pushTQL.size()))).value_or("");
        data = ns::Value(text);
    }
    auto notify = *target ? (*target)->subscriber() : nullptr;
    if (!notify) return;
    auto dict = ns::Dictionary::make();
    dict->setObject(data, "PUSH_DATA");
    dict->setObject(ns::Value(static_cast<int>(pushType)), "PUSH_TYPE");
    if (profile.pushSessionId) dict->setObject(ns::Value(number), "KEY_SESSIONID");
    if (profile.push == Push::ByType && pushType == 111) {
        // The view id belongs to type 111 alone, and the key stays out when the job names no view.
        const std::string view = TextOf(job, "JobDataString");
        if (!view.empty()) dict->setObject(view, "PUSH_VIEWID");
    }
    notify->OnPushNotify(ns::Value(dict), (*target)->Param);
}

// Expects an array of the code and its data. A value that is no array or has fewer than two
// elements is ignored, as is a code other than 100 and 101.
void SessionMgrBridge::OnIOCtrlNotify(const ns::Value& codeAndData) {
    if (m_core.Terminating()) return;
    ns::ArrayRef pair = codeAndData.array();
    if (!pair || pair->count() < 2) return;
    const int code = pair->objectAtIndex(0).intValue();
    const ns::Value data = pair->objectAtIndex(1);
    if (code == 100) {
        // Cleared before the listener is called, and also without a listener, so an ExistVAD
        // question asked from the callback reads the groups anew.
        ResetVADCache();
        if (m_ioctrlNotify) m_ioctrlNotify->OnIOCtrlNotify(100, data, ns::Value());
    } else if (code == 101) {
        if (m_ioctrlNotify) m_ioctrlNotify->OnShowToast(data, ns::Value());
    }
}
