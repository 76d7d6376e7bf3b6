/*
 * Puts a per-stock cache between the quote session's jobs and the two places that can answer them:
 * the server and the outside JSON source. OnSendBefore picks the jobs to take; quote requests go
 * to HoldQuote, which answers, parks or passes them on, and the other kinds go to HoldForSource,
 * which sends them out as JSON under a number. The server's results return through OnJobAnswer and
 * the source's through OnSourceAnswer, and the latest push is laid over the cached quote on both
 * ways. While pushAwaited is set for a stock, OnJobAnswer leaves the parked jobs to the source's
 * answer. Maps change under m_lock, and jobs are delivered after it is dropped.
 */
#include "SessionManager/QuoteServices/CProtocolSZSDK2QORSrc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/QuoteServices/Level2Records.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

using namespace hqbytes;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Ages in m_clock's units, compared in HoldQuote. An answer older than 10 is fetched again
// whatever the push; one aged exactly 10 is fetched again only without a fresh push; at 9 or less
// the job waits for the next push.
constexpr int64_t kFreshPush = 2, kStaleAnswer = 10, kRefreshAnswer = 9;

// Gives one "name":value pair without a comma, so callers place the separators themselves.
std::string DataMember(const char* name, int value) { return std::string("\"") + name + "\":" + std::to_string(value); }

// The source's "Data", which may come as an object or as the text of one.
JsonVariant* DataOf(JsonVariant* root) {
    // The caller owns the returned reference. Null comes back for a null root or a missing member.
    JsonVariant* data = root ? JsonVariantGetMember(root, "Data", 0) : nullptr;
    if (data && JsonVariantGetType(data) == JT_STRING) {
        // The text is copied out before the member is released, because the pointer may not
        // outlive it.
        const std::string text = JsonVariantAsStr(data, 1);
        JsonVariantRelease(data);
        return JsonVariantParse(text.c_str(), 936, 936);
    }
    return data;
}

}  // namespace

IDataService* CProtocolSZSDK2QORSrc::Create(IMBClient* client, IAppCore* core) {
    return new CProtocolSZSDK2QORSrc(client, core);
}

// The hook is registered only with the level-2 setting at exactly 1. m_bLevel2 can be true only
// when core is not null, so the call on core needs no check of its own.
CProtocolSZSDK2QORSrc::CProtocolSZSDK2QORSrc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "ProtocolSZSDK2QORSrc", 1), m_clock(std::move(clock)) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    m_bLevel2 = system && system->GetInt("Public", "UserSZYL2", 0, -1, 0) == 1;
    if (m_bLevel2) core->RegisterEventHook(this);
}

// Unregisters under the same flag that registered, and does so before the references go back, so
// the hook adds no more jobs meanwhile. Held and parked jobs are released without an answer.
// m_sent needs no release, since its job pointers are keys without a reference.
CProtocolSZSDK2QORSrc::~CProtocolSZSDK2QORSrc() {
    if (m_bLevel2 && m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
    for (auto& [job, held] : m_held) {
        held.session->Release();
        job->Release();
    }
    for (auto& [key, cache] : m_stocks)
        for (Slot* slot : {&cache.hq, &cache.comb})
            for (qor::taapi::IJob* job : slot->waiters) job->Release();
}

const DataServiceInfo* CProtocolSZSDK2QORSrc::GetServiceInfo() { return FindServiceInfo("ProtocolSZSDK2QORSrc"); }

// Counts only the jobs waiting for the outside source; those parked in a slot's waiters are not
// included.
size_t CProtocolSZSDK2QORSrc::HeldCount() {
    Guard guard(m_lock);
    return m_held.size();
}

bool CProtocolSZSDK2QORSrc::IsL2Stock(int target, int market, const char* code) const {
    if (!m_bLevel2 || target != 4 || market != 1 || !code) return false;
    // One unsigned compare checks both ends of the range 1000 to 989999. "600000" gives 599000 and
    // passes, "999999" gives 998999 and fails, and "000500" gives -500, which wraps to a huge
    // value and fails too.
    if (static_cast<uint32_t>(std::atol(code) - 1000) >= 989000u) return false;
    // A code without a breed text still counts as a level-2 stock; only the two named breeds are
    // shut out.
    const char* breed = GetBreedTypeStr(1, code);
    return !breed || (std::strcmp(breed, "BKZS") != 0 && std::strcmp(breed, "HYBKZS") != 0);
}

int CProtocolSZSDK2QORSrc::GetValue(const char* key, ...) {
    // The known key and an unknown one both give 0; the difference is that an unknown one is
    // logged.
    if (key && std::strcmp(key, "IFTransL2Data") == 0) return 0;
    XLOG(XLOG_NOTICE, 0, "不支持Key-->%s", key ? key : "");
    return 0;
}

// The key decides how many arguments are read and of what type, so callers must pass exactly
// these: one text for "SetAnsData"; text, code and int market, in that order, for "SetPushData".
// Another key goes to the base class with args still unread.
int CProtocolSZSDK2QORSrc::SetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    if (k == "SetAnsData") {
        OnSourceAnswer(va_arg(args, const char*));
        return 0;
    }
    if (k == "SetPushData") {
        const char* json = va_arg(args, const char*);
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        // A push without a code cannot be assigned to a stock, so it is refused with 1.
        if (!code || !*code) return 1;
        OnSourcePush(json, code, market);
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

// ---- requests -----------------------------------------------------------------------------------------

int CProtocolSZSDK2QORSrc::OnSendBefore(ISession* session, EventRecord* event) {
    qor::taapi::IJob* job = event ? event->job : nullptr;
    if (!job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    if (!m_bLevel2 || quotejobs::Text(job, "ObjClsName") != "CTAJob_Redirect") return 0;
    const int reqNo = quotejobs::Int(job, "ReqNo");
    const int target = quotejobs::Int(job, "Target");
    const quotejobs::BodyView view = quotejobs::Body(job);
    std::string code;
    int market = 0;
    // A request that yields no stock key goes on unheld. For the others, code and market are the
    // key to the cache record from here on.
    if (!hqrec::GetReqStockKey(reqNo, view.data, view.length, &code, &market)) return 0;
    if (!IsL2Stock(target, market, code.c_str())) return 0;
    {
        Guard guard(m_lock);
        // The shared adapter posts its notices through the quote session's client.
        if (!m_pIMBClient && session && m_pIAppCore)
            if (IMBClient* client = m_pIAppCore->FindMBClientBySession(session)) {
                SetClientRef(client);
                SetSessionRef(session);
            }
    }
    // A copy is taken because HoldQuote changes the bytes and sets them back as the job's Body,
    // while view still describes the old one.
    std::vector<uint8_t> body(view.data, view.data + view.length);
    switch (reqNo) {
    case hqrec::kReqHQInfo:
    case hqrec::kReqCombHQ: return HoldQuote(session, job, reqNo, std::move(body), code, market);
    case hqrec::kReqTick:
    case hqrec::kReqQueue:
    case hqrec::kReq4680: return HoldForSource(session, job, reqNo, body, code, market);
    default: return 0;
    }
}

// Decides between three outcomes for a quote request: answer from the cache now, park the job in
// the slot's waiters, or let it go to the server and remember it in m_sent. The decision is made
// under the lock and carried out after it.
int CProtocolSZSDK2QORSrc::HoldQuote(ISession* session, qor::taapi::IJob* job, int reqNo, std::vector<uint8_t> body,
                                     const std::string& code, int market) {
    if (reqNo == hqrec::kReqHQInfo && body.size() >= hqrec::kHQInfoReqSize) {
        namespace r = hqrec::hqinforeq;
        // Each quote request is widened to the same sections and 10 levels, so one cached answer
        // can serve jobs that asked for different parts.
        body[r::kHasHQinfo] = body[r::kHasExtinfo] = body[r::kHasCwinfo] = 1;
        body[r::kBspnum] = 10;
        job->Set("Body", body.data(), static_cast<int>(body.size()));
    }
    bool held = false, requestPush = false;
    std::vector<uint8_t> direct;
    {
        Guard guard(m_lock);
        // The first request for a stock creates its record and claims the push request at once.
        // The slot's time is then 0, so its age is the whole clock value and the job goes to the
        // server.
        auto [entry, created] = m_stocks.try_emplace(hqrec::StockKey(code, market));
        StockCache& cache = entry->second;
        if (created) cache.pushAwaited = requestPush = true;
        Slot& slot = reqNo == hqrec::kReqHQInfo ? cache.hq : cache.comb;
        const int64_t now = m_clock->Now();
        // One server request per slot at a time: while it is out, later jobs for the same stock
        // and kind join the waiters.
        if (slot.inFlight) {
            held = true;
        } else {
            const int64_t age = now - slot.time;
            // Example with the last answer at 100. At 111 the age is 11 and the job is sent. At
            // 110 a push from 109 gives a direct answer, but one from 107 is too old and the job
            // is sent. At 105 with a push from 101 the job is parked until the next push.
            if (age > kStaleAnswer) {
                slot.inFlight = true;
            } else if (now - cache.pushTime <= kFreshPush && !slot.answer.empty()) {
                if (reqNo == hqrec::kReqCombHQ) {
                    // The push is written into the cached answer itself, so the slot keeps the
                    // updated quote for the next job. The 4651 form also gets the cached 4650
                    // answer as input.
                    l2::ApplyPushToCombHQ(slot.answer, cache.push, cache.hq.answer);
                } else {
                    JsonVariantPtr none = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
                    l2::ApplyPushToHQInfoAns(slot.answer, cache.push, none);
                }
                XLOG(XLOG_INFO, 0, "在超时时间内,直接应答");
                direct = slot.answer;
            } else if (age > kRefreshAnswer) {
                slot.inFlight = true;
            } else {
                held = true;
            }
            // A job that was not answered directly needs a newer push. The flag lets only one push
            // request per stock be under way, however many jobs wait for it.
            if (direct.empty() && !cache.pushAwaited) cache.pushAwaited = requestPush = true;
        }
        if (held) {
            // The waiters list owns one reference per job, which AnswerWaiters or the destructor
            // gives back.
            job->Set("AddRef");
            slot.waiters.push_back(job);
        } else if (direct.empty()) {
            // Marks the job as one whose server answer OnJobAnswer has to handle. The widened body
            // is kept because the stock key is read from it again there.
            m_sent[job] = {reqNo, body};
        }
    }
    if (!direct.empty()) {
        XLOG(XLOG_INFO, 0, "数据为最新有效数据,直接应答");
        // The job now carries the answer in place of its request. Returning 1 keeps it from being
        // sent as well.
        job->Set("Body", direct.data(), static_cast<int>(direct.size()));
        quotejobs::Deliver(session, job);
        return 1;
    }
    if (requestPush) {
        XLOG(XLOG_INFO, 0, "触发发送PushHQ");
        RequestPushHQ(session, code, market);
    }
    // The job that set inFlight returns 0 and travels to the server, even when a push was
    // requested along with it.
    return held ? 1 : 0;
}

// Asks for a fresh push by running an ordinary 4680 job on the quote session. That job passes
// OnSendBefore like a client's own and so ends in HoldForSource, whose answer then refreshes the
// cache.
void CProtocolSZSDK2QORSrc::RequestPushHQ(ISession* session, const std::string& code, int market) {
    std::vector<uint8_t> body(hqrec::kRefresh4680Size, 0);
    PutU16(body.data(), hqrec::kReq4680);
    PutU16(body.data() + 2, static_cast<uint16_t>(market));
    std::memcpy(body.data() + 4, code.data(), std::min(code.size(), hqrec::kCodeField));
    // HoldForSource reads this byte back and sends it as "has_bspnum".
    body[26] = 10;
    if (qor::taapi::IJob* job = quotejobs::CreateRedirect(session, hqrec::kReq4680, body.data(), body.size(), 4)) {
        session->Execute(job);
        // Gives back the creator's reference; HoldForSource has taken its own if it held the job.
        job->Release();
    }
}

// Turns a binary request into a JSON notice and holds the job until OnSourceAnswer sees its number
// again. A 4680 for 600000 held as number 7 becomes
// {"FuncID":4680,"Data":{"setcode":1,"code":"600000","has_bspnum":10},"JobID":7}. A tick or 4680
// body that is too short returns 0 before anything is stored, and the job goes to the server.
int CProtocolSZSDK2QORSrc::HoldForSource(ISession* session, qor::taapi::IJob* job, int reqNo,
                                         const std::vector<uint8_t>& body, const std::string& code, int market) {
    std::string data = "{" + DataMember("setcode", market) + ",\"code\":";
    JsonVariantAppendQuoted(data, code.data(), code.size());
    if (reqNo == hqrec::kReqTick) {
        if (body.size() < hqrec::kTickReqSize) return 0;
        namespace t = hqrec::tickreq;
        data += ",\"ldate\":" + std::to_string(U32(body.data() + t::kDate)) + "," +
                DataMember("startxh", S32(body.data() + t::kStartxh)) + "," +
                DataMember("wantnum", S16(body.data() + t::kWantNum)) + "," +
                DataMember("has_attachinfo", body[t::kAttachinfo]);
    } else if (reqNo == hqrec::kReq4680) {
        if (body.size() < hqrec::kRefresh4680Size) return 0;
        data += "," + DataMember("has_bspnum", body[26]);
    }
    data += "}";
    uint64_t id;
    {
        Guard guard(m_lock);
        auto old = m_held.find(job);
        // A job held a second time gives up its first hold. Its old number is erased, so a late
        // answer to the first notice finds nothing and is dropped.
        if (old != m_held.end()) {
            old->second.session->Release();
            m_heldById.erase(old->second.id);
            job->Release();
        }
        id = m_nextId++;
        if (session) session->AddRef();
        // m_held and m_heldById must change together: one finds the hold by job, the other by the
        // number the answer brings.
        m_held[job] = {session, body, id, reqNo};
        m_heldById[id] = job;
        job->Set("AddRef");
    }
    const std::string request = "{" + DataMember("FuncID", reqNo) + ",\"Data\":" + data +
                                ",\"JobID\":" + std::to_string(id) + "}";
    // The hold is registered before the notice goes out, so an answer that comes back at once
    // already finds it.
    NotifyLocal(request.c_str(), "ProtocolSZSDK2QORSrc", "0", 0, "", false);
    return 1;
}

// ---- the server's answers --------------------------------------------------------------------------------

int CProtocolSZSDK2QORSrc::OnJobAnswer(ISession* session, EventRecord* event) {
    qor::taapi::IJob* job = event ? event->job : nullptr;
    if (!job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    Sent sent;
    {
        Guard guard(m_lock);
        auto found = m_sent.find(job);
        // Jobs that HoldQuote did not record pass through untouched.
        if (found == m_sent.end()) return 0;
        // The record is taken out under the lock, so one answer is handled once.
        sent = std::move(found->second);
        m_sent.erase(found);
    }
    if (sent.request.empty() || quotejobs::Text(job, "ObjClsName") != "CTAJob_Redirect") return 0;
    const int errType = quotejobs::Int(job, "ErrType");
    const quotejobs::BodyView body = quotejobs::Body(job);
    std::string code;
    int market = 0;
    hqrec::GetReqStockKey(sent.reqNo, sent.request.data(), sent.request.size(), &code, &market);
    std::vector<qor::taapi::IJob*> waiters;
    std::vector<uint8_t> result;
    {
        Guard guard(m_lock);
        auto found = m_stocks.find(hqrec::StockKey(code, market));
        if (found == m_stocks.end()) return 0;
        StockCache& cache = found->second;
        Slot& slot = sent.reqNo == hqrec::kReqHQInfo ? cache.hq : cache.comb;
        // An answer without a body leaves the slot's last good bytes in place. The time and
        // inFlight are updated either way, so the slot does not stay blocked after a failure.
        if (body.length) slot.answer.assign(body.data, body.data + body.length);
        slot.time = m_clock->Now();
        slot.inFlight = false;
        if (cache.pushAwaited) {
            // Answered with the push that is on its way.
            job->Set("AddRef");
            // The job joins the waiters with a reference of its own, and returning 1 holds back
            // its delivery. OnSourceAnswer delivers it once the push is in.
            slot.waiters.push_back(job);
            return 1;
        }
        // Here the push goes onto a copy, and the slot keeps the server's bytes as they came.
        result = slot.answer;
        if (sent.reqNo == hqrec::kReqCombHQ) {
            l2::ApplyPushToCombHQ(result, cache.push, cache.hq.answer);
        } else {
            JsonVariantPtr none = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
            l2::ApplyPushToHQInfoAns(result, cache.push, none);
        }
        // Moving the list out under the lock gives each waiter to exactly one caller, so it is
        // answered and released once.
        waiters = std::exchange(slot.waiters, {});
    }
    if (!result.empty()) job->Set("Body", result.data(), static_cast<int>(result.size()));
    AnswerWaiters(session, waiters, result, errType);
    return 0;
}

void CProtocolSZSDK2QORSrc::AnswerWaiters(ISession* session, const std::vector<qor::taapi::IJob*>& waiters,
                                          const std::vector<uint8_t>& body, int errType) {
    for (qor::taapi::IJob* waiter : waiters) {
        // An error replaces the body: a waiter gets either ErrType or the bytes, not both.
        if (errType != 0) waiter->Set("ErrType", errType);
        else waiter->Set("Body", body.data(), static_cast<int>(body.size()));
        quotejobs::Deliver(session, waiter);
        waiter->Release();
    }
}

// ---- the outside source's answers and pushes ---------------------------------------------------------------

void CProtocolSZSDK2QORSrc::OnSourceAnswer(const char* text) {
    JsonVariantPtr root = text ? JsonVariantParse(text, 936, 936) : nullptr;
    if (!root) {
        XLOG(XLOG_WARN, 0, "上证云应答不是JSON(%s)", text ? text : "");
        return;
    }
    JsonVariantPtr jobId = JsonVariantGetMember(root, "JobID", 0);
    JsonVariantPtr funcId = JsonVariantGetMember(root, "FuncID", 0);
    // Numbers start at 1, so the 0 used for a missing JobID matches no hold and the answer is
    // ignored.
    const uint64_t id = jobId ? std::strtoull(JsonVariantAsStr(jobId, 1), nullptr, 10) : 0;
    const int answered = funcId ? JsonVariantAsInteger(funcId) : 0;
    qor::taapi::IJob* job = nullptr;
    Held held{};
    {
        Guard guard(m_lock);
        auto byId = m_heldById.find(id);
        // A repeated answer ends here too, because the first one removed the number.
        if (byId == m_heldById.end()) return;
        job = byId->second;
        m_heldById.erase(byId);
        held = std::move(m_held[job]);
        m_held.erase(job);
    }
    // An answer of another kind than the held request asked is unreadable for it: read as a push,
    // a tick request's bytes would become the stock's latest push and the ticks a quote record.
    const int reqNo = answered == held.reqNo ? answered : 0;
    if (answered != held.reqNo)
        XLOG(XLOG_WARN, 0, "上证云应答功能号(%d)与请求(%d)不符", answered, held.reqNo);
    XLOG(XLOG_INFO, 0, "获取上证云 MP_ZST_NREQ(nFuncID=%d;pIJob=%p)", reqNo, static_cast<void*>(job));
    const std::vector<uint8_t>& request = held.request;
    // The stock is taken from the held request, not from the JSON, so the answer cannot be filed
    // under another stock.
    const std::string code = hqrec::FieldText(request.data() + 4, hqrec::kCodeField);
    const int market = S16(request.data() + 2);
    JsonVariantPtr data = DataOf(root);
    // Stays empty when the kind does not match. The job is still delivered with an empty body, so
    // its requester is not left waiting.
    std::vector<uint8_t> answer;
    if (reqNo == hqrec::kReqTick) {
        answer = l2::BuildTickAnsFromJson(data, request.data(), request.size());
    } else if (reqNo == hqrec::kReqQueue) {
        answer = l2::BuildQueueFromJson(data, nullptr, code, market);
        JsonVariantPtr buy = data ? JsonVariantGetMember(data, "buy1Num", 0) : nullptr;
        JsonVariantPtr sell = data ? JsonVariantGetMember(data, "sell1Num", 0) : nullptr;
        // The two counts are written over the built record from the members of "Data"; a missing
        // member gives 0.
        PutU16(answer.data() + hqrec::queue::kBuy1Num, static_cast<uint16_t>(buy ? JsonVariantAsInteger(buy) : 0));
        PutU16(answer.data() + hqrec::queue::kSell1Num, static_cast<uint16_t>(sell ? JsonVariantAsInteger(sell) : 0));
    } else if (reqNo == hqrec::kReq4680 && request.size() > 26) {
        answer = l2::BuildPushHQFromJson(data, code, market, request[26], true);
    }
    job->Set("Body", answer.data(), static_cast<int>(answer.size()));
    quotejobs::Deliver(held.session, job);
    // Ends the hold's reference to the job. The session's reference is kept to the end, as the
    // waiters below are delivered on it.
    job->Release();
    if (reqNo == hqrec::kReq4680 && !answer.empty()) {
        std::vector<qor::taapi::IJob*> hqWaiters, combWaiters;
        std::vector<uint8_t> hq, comb;
        {
            Guard guard(m_lock);
            // Creates the record if a client's own 4680 comes before any quote request for the
            // stock.
            StockCache& cache = m_stocks[hqrec::StockKey(code, market)];
            cache.push = answer;
            // A slot with a server request out is left alone: its bytes are about to be replaced,
            // and OnJobAnswer lays the stored push over the new ones.
            if (!cache.comb.inFlight) l2::ApplyPushToCombHQ(cache.comb.answer, cache.push, cache.hq.answer);
            if (!cache.hq.inFlight) l2::ApplyPushToHQInfoAns(cache.hq.answer, cache.push, data);
            hqWaiters = std::exchange(cache.hq.waiters, {});
            combWaiters = std::exchange(cache.comb.waiters, {});
            // Clearing the flag lets the next job ask for a new push, and the time opens the
            // window for direct answers. With a push at 200, a job at 202 can be answered directly
            // and one at 203 cannot.
            cache.pushAwaited = false;
            cache.pushTime = m_clock->Now();
            hq = cache.hq.answer;
            comb = cache.comb.answer;
        }
        for (qor::taapi::IJob* waiter : hqWaiters)
            XLOG(XLOG_INFO, 0, "pushHQ回来后更新应答(Job=%p)", static_cast<void*>(waiter));
        for (qor::taapi::IJob* waiter : combWaiters)
            XLOG(XLOG_INFO, 0, "pushHQ回来后更新应答(Job=%p)", static_cast<void*>(waiter));
        AnswerWaiters(held.session, hqWaiters, hq, 0);
        AnswerWaiters(held.session, combWaiters, comb, 0);
    }
    if (held.session) held.session->Release();
}

// Converts a pushed JSON message to a binary record and hands it to the maintenance service. The
// stock cache is not touched, so m_lock is not needed. Text that does not parse leaves reqNo at 0
// and matches neither branch, so root is not used when null.
void CProtocolSZSDK2QORSrc::OnSourcePush(const char* text, const char* code, int market) {
    JsonVariantPtr root = text ? JsonVariantParse(text, 936, 936) : nullptr;
    JsonVariantPtr funcId = root ? JsonVariantGetMember(root, "FuncID", 0) : nullptr;
    const int reqNo = funcId ? JsonVariantAsInteger(funcId) : 0;
    IDataService* maintain = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "HQDataMaintainSvr") : nullptr;
    if (!maintain) return;
    if (reqNo == hqrec::kReqQueue) {
        JsonVariantPtr data = JsonVariantGetMember(root, "Data", 0);
        JsonVariantPtr quote = JsonVariantGetMember(root, "HQInfo", 0);
        const std::vector<uint8_t> record = l2::BuildQueueFromJson(data, quote, code, market);
        maintain->SetValue("SetQueue", record.data(), static_cast<int>(record.size()), hqrec::kPushQueue);
    } else if (reqNo == hqrec::kReq4680) {
        JsonVariantPtr data = DataOf(root);
        // Uses 10 levels, as RequestPushHQ asks for. The last argument is false for a push and
        // true for the answer to a request.
        const std::vector<uint8_t> record = l2::BuildPushHQFromJson(data, code, market, 10, false);
        maintain->SetValue("SetPushHQ", record.data(), static_cast<int>(record.size()), hqrec::kPushHQ);
    }
}

}  // namespace qor::mobile
