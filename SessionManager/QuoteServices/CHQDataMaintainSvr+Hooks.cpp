// CHQDataMaintainSvr: the send hook (local answers and noted requests), the answer hook (answers,
// pushes and their hand-over to views, the clock), the new-login reset and the timer that sends
// the changes of the multi-stock subscription.
#include <algorithm>
#include <cstring>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/FastHQSubscribe.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

using namespace hqbytes;
using Guard = std::lock_guard<std::recursive_mutex>;
using Slot = CMaintainData::Slot;

namespace {

constexpr int kPushEvent = 23;
constexpr int kUtc8 = 8 * 3600;

std::string TextOption(qor::taapi::IJob* job, const char* name) {
    const char* text = nullptr;
    job->Get(name, &text);
    return text ? text : "";
}

// Gate for both hooks: a request number outside this list is neither answered from held data nor
// used to update a stock.
bool IsMaintainedNumber(int reqNo) {
    switch (reqNo) {
    case hqrec::kReqHQInfo:
    case hqrec::kReqCombHQ:
    case hqrec::kReqZST:
    case hqrec::kReqFXT:
    case hqrec::kReqTick:
    case hqrec::kReqQueue:
    case hqrec::kReq4680: return true;
    default: return false;
    }
}

// A JSON value read as "1": a number or a text.
bool IsOne(JsonVariant* object, const char* key) {
    JsonVariantPtr value = JsonVariantGetMember(object, key, 0);
    return value && JsonVariantAsInteger(value) == 1;
}

int SecondsOfDay(const std::tm& t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; }

// The stock of an answer: where its market and code lie by request number.
std::string AnswerStockKey(int reqNo, const uint8_t* a, size_t length) {
    // The market sits in the two bytes just before the code in each layout, so checking the end of
    // the code field covers both reads. An answer too short for that gives an empty key.
    size_t market = 0, code = 2;
    if (reqNo == hqrec::kReqHQInfo) market = 8, code = 10;
    if (reqNo == hqrec::kReqCombHQ) market = 26, code = 28;
    if (length < code + hqrec::kCodeField) return {};
    return hqrec::StockKey(hqrec::FieldText(a + code, hqrec::kCodeField), S16(a + market));
}

}  // namespace

// Returns 1 when the length fits the request number, else logs the answer and returns 0. The
// request serves the log line alone and may be null, as OnAnswer passes it; the log then shows an
// empty code and market 0.
int CHQDataMaintainSvr::CheckMaintainAnswer(qor::taapi::IJob* job, int reqNo, const uint8_t* request,
                                            size_t requestLength, const uint8_t* answer, size_t length) {
    if (hqrec::AnswerLengthFits(reqNo, answer, length)) return 1;
    std::string code;
    int market = 0;
    if (request) hqrec::GetReqStockKey(reqNo, request, requestLength, &code, &market);
    // The dump is bounded: a hostile answer must not make a megabyte log line.
    const size_t shown = answer ? std::min<size_t>(length, 2048) : 0;
    std::string hex;
    hex.reserve(shown * 2);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Each byte becomes two digits, high half first, so 0x1F is written "1F" and the dump stops at
    // 4096 characters. The logged AnsLen still gives the full length.
    for (size_t i = 0; i < shown; ++i) hex += kDigits[answer[i] >> 4], hex += kDigits[answer[i] & 15];
    XLOG(XLOG_ERR, 0, "数据错误 FuncID=%d,Code=%s,SetCode=%d,pIJob=%p, AnsLen=%d,Data=%s", reqNo, code.c_str(), market,
         static_cast<void*>(job), static_cast<int>(length), hex.c_str());
    return 0;
}

void CHQDataMaintainSvr::BindSession(ISession* session) {
    if (!session) return;
    // The client is found before the service's lock is taken: the core holds its own lock while
    // it makes and ends its services, which take the service's.
    IMBClient* client = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(session) : nullptr;
    Guard guard(m_lock);
    // The first session bound stays: a later call with another session changes nothing, and the
    // client found for it is dropped.
    if (m_pISession) return;
    SetSessionRef(session);
    if (client) SetClientRef(client);
}

// ---- before a job is sent -------------------------------------------------------------------------

int CHQDataMaintainSvr::OnSendBefore(ISession* session, EventRecord* event) {
    // Decides whether a request can be answered from what a stock already holds. It returns 1 only
    // after the job has been given its answer and the session told; every other path returns 0.
    // Requests that go on to the server are passed to NoteRequest, so that OnAnswer can later
    // match the answer with the request.
    if (!event || !event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    qor::taapi::IJob* job = event->job;
    const BYTE* data = nullptr;
    int length = 0;
    job->Get("Body", &data, &length);
    if (!data || length <= 0) return 0;
    std::string current;
    {
        Guard guard(m_lock);
        // The test is on the stock currently shown, not the one requested: while its market is
        // above 1, nothing is answered locally or noted. The code is copied so that the lock is
        // not held during the calls below.
        if (m_nCurMarket > 1) return 0;
        current = m_strCurCode;
    }
    int reqNo = 0;
    if (TextOption(job, "ObjClsName") == "CTAJob_Redirect") job->Get("ReqNo", &reqNo);
    const std::string jobData = TextOption(job, "JobDataString");
    bool getWanted = false, selfSend = false;
    if (!jobData.empty()) {
        XLOG(XLOG_INFO, 0, "HQJobDataString=%s", jobData.c_str());
        JsonVariantPtr json = JsonVariantParse(jobData.c_str(), 936, 936);
        if (json && JsonVariantGetType(json) == JT_OBJECT) {
            // Either flag takes the job out of both halves of this hook: it gets no local answer,
            // and its server answer will not update the stock because the request is not noted.
            if (IsOne(json, "CacheReq") || IsOne(json, "NoUpdate")) return 0;
            JsonVariantPtr oper = JsonVariantGetMember(json, "OperType", 0);
            const std::string op = oper ? JsonVariantAsStr(oper, 1) : "";
            // These operations ask for held data outright, so the checks on what the stock holds
            // are skipped, and they win over SelfSend. SelfSend alone sends the request to the
            // server but still lets it be noted.
            getWanted = op == "GetZST" || op == "GetFXT" || op == "GetTICK" || op == "GetHQInfo" || op == "GetCombHQ" ||
                        op == "GetQueue";
            selfSend = IsOne(json, "SelfSend");
        }
    }
    if (!IsMaintainedNumber(reqNo)) return 0;
    const std::vector<uint8_t> body(data, data + length);
    std::string code;
    int market = 0;
    const bool hasStock = hqrec::GetReqStockKey(reqNo, body.data(), body.size(), &code, &market);
    const std::shared_ptr<CMaintainData> stock = hasStock ? FindMaintainData(hqrec::StockKey(code, market)) : nullptr;

    bool local = getWanted;
    if (!getWanted && !selfSend && stock) {
        // The date is the four bytes from 26 to 29. A shorter body counts as date 1, which fails
        // the tests for 0 below, so it is not answered locally.
        const uint32_t date = body.size() >= 30 ? U32(body.data() + 26) : 1;
        // Without an explicit operation, FXT and queue requests fall to the default and go to the
        // server. Ticks are the strictest case: fewer than 100 wanted, date 0, and a stock that
        // IsSHLevel2Stock does not report.
        switch (reqNo) {
        case hqrec::kReqHQInfo: local = stock->HasHQInfo(); break;
        case hqrec::kReqCombHQ: local = stock->HasCombHQ(); break;
        case hqrec::kReqZST: local = stock->HasZST() && date == 0; break;
        case hqrec::kReqTick:
            local = stock->HasTick() && body.size() >= hqrec::kTickReqSize &&
                    S16(body.data() + hqrec::tickreq::kWantNum) < 100 && date == 0 &&
                    !IsSHLevel2Stock(GetHQJobTarget(m_nServerType, market), market, code.c_str());
            break;
        default: break;
        }
    }
    BindSession(session);

    // Request 4680 has no answer builder, so it is passed on to be noted even when held data was
    // asked for.
    if (local && reqNo != hqrec::kReq4680) {
        std::vector<uint8_t> answer;
        if (stock) {
            switch (reqNo) {
            case hqrec::kReqHQInfo: stock->BuildHQInfoAns(answer); break;
            case hqrec::kReqCombHQ:
                XLOG(XLOG_INFO, 0, "获取维护数据 CombHQ(Stock=%s;DataStr=%s,Func=%d)", code.c_str(), jobData.c_str(), reqNo);
                stock->BuildCombHQAns(answer);
                break;
            case hqrec::kReqZST: stock->BuildZSTAns(answer); break;
            case hqrec::kReqFXT:
                // NoteRequest keeps FXT requests of line type 4 alone, so another type leaves the
                // answer empty here.
                if (body.size() >= 28 && U16(body.data() + hqrec::fxtreq::kLineType) == 4) stock->BuildFXTAns(answer);
                break;
            case hqrec::kReqTick: stock->BuildTickAns(body.data(), body.size(), answer); break;
            case hqrec::kReqQueue: stock->BuildQueueAns(answer); break;
            default: break;
            }
        }
        // With nothing to give, the job goes on unchanged and is not noted either, so OnAnswer
        // will find no entry for it and the stock will not take its answer.
        if (answer.empty()) return 0;
        XLOG(XLOG_INFO, 0, "获取维护数据(Stock=%s;DataStr=%s,Func=%d)", current.c_str(), jobData.c_str(), reqNo);
        if (!CheckMaintainAnswer(job, reqNo, body.data(), body.size(), answer.data(), answer.size())) return 0;
        // The answer replaces the request inside the same job, and the session is told at once, on
        // the calling thread and with no service lock held here.
        job->Set("Body", answer.data(), static_cast<int>(answer.size()));
        EventRecord received{kEventJobReceived, session, job};
        session->OnJobEvent(&received);
        return 1;
    }

    XLOG(XLOG_INFO, 0, "设置维护请求初始数据(Func=%d,CurRegStock=%s,ReqCode=%s,pIJob=%p)", reqNo, current.c_str(),
         code.c_str(), static_cast<void*>(job));
    // An empty code tells NoteRequest that the stock is not maintained: it may still adjust the
    // body, but saves and records nothing.
    NoteRequest(job, reqNo, body.data(), body.size(), stock ? code : std::string());
    return 0;
}

// Prepares a request that is going to the server. It saves the body in the stock's slot for that
// kind of request, then records the job with its request number and time. OnAnswer needs both: it
// learns the number from m_inFlight and passes the saved body on with the answer.
void CHQDataMaintainSvr::NoteRequest(qor::taapi::IJob* job, int reqNo, const uint8_t* data, size_t length,
                                     const std::string& code) {
    std::vector<uint8_t> body(data, data + length);
    if (reqNo == hqrec::kReqHQInfo && body.size() > hqrec::hqinforeq::kHasHQinfo &&
        body[hqrec::hqinforeq::kHasHQinfo] == 0) {
        // Changes the request that is really sent, by writing the body back to the job, and does
        // so even for a stock that is not maintained. The size test above keeps the index inside a
        // short body.
        body[hqrec::hqinforeq::kHasHQinfo] = 1;
        job->Set("Body", body.data(), static_cast<int>(body.size()));
    }
    if (code.empty()) return;
    std::string stockCode;
    int market = 0;
    hqrec::GetReqStockKey(reqNo, body.data(), body.size(), &stockCode, &market);
    const auto stock = FindMaintainData(hqrec::StockKey(stockCode, market));
    if (!stock) return;
    bool noted = true;
    switch (reqNo) {
    case hqrec::kReqHQInfo: stock->SaveRequest(Slot::HQInfoReq, body.data(), body.size()); break;
    case hqrec::kReqCombHQ:
        // Only a request with all 32 mask bits set is kept. OnAnswer repeats the test on the saved
        // body, so the two conditions have to change together.
        noted = body.size() >= 6 && U32(body.data() + hqrec::combhqreq::kMask1) == 0xFFFFFFFFu;
        if (noted) stock->SaveRequest(Slot::CombHQReq, body.data(), body.size());
        break;
    case hqrec::kReqZST: stock->SaveRequest(Slot::ZSTReq, body.data(), body.size()); break;
    case hqrec::kReqFXT:
        noted = body.size() >= 28 && U16(body.data() + hqrec::fxtreq::kLineType) == 4;
        if (noted) stock->SaveRequest(Slot::FXTReq, body.data(), body.size());
        break;
    case hqrec::kReqTick:
        noted = body.size() >= hqrec::kTickReqSize && S16(body.data() + hqrec::tickreq::kWantNum) < 100;
        if (noted) stock->SaveRequest(Slot::TickReq, body.data(), body.size());
        break;
    // Has no body worth saving but stays noted, because without an entry in m_inFlight its answer
    // would not be recognised.
    case hqrec::kReq4680: break;
    default: noted = false; break;
    }
    if (!noted) return;
    Guard guard(m_lock);
    // The job pointer serves as a key and no reference is taken. A new job at the same address
    // overwrites the old entry, and ExpireInFlight drops entries whose answer does not come.
    m_inFlight[job] = {reqNo, Now()};
}

// ---- answers and pushes ------------------------------------------------------------------------------

int CHQDataMaintainSvr::OnJobAnswer(ISession* session, EventRecord* event) {
    if (!event || !event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    qor::taapi::IJob* job = event->job;
    const std::string jobData = TextOption(job, "JobDataString");
    uint32_t errType = 0;
    job->Get("ErrType", &errType);
    // The copies OnPush makes for views carry a ViewID in JobDataString, so one that reaches this
    // hook is not handled as a fresh push and copied again.
    if (event->type == kPushEvent && jobData.empty()) return OnPush(session, job, errType);

    std::string subscription;
    bool isSubscription = false;
    {
        Guard guard(m_lock);
        auto found = m_subscribeJobs.find(job);
        if (found != m_subscribeJobs.end()) {
            subscription = found->second;
            isSubscription = true;
            // Removed before it is handled, so the entry serves one answer. The stock is called
            // after the lock is released, and the event counts as handled even if the stock is
            // gone by then.
            m_subscribeJobs.erase(found);
        }
    }
    if (isSubscription) {
        if (auto stock = FindMaintainData(subscription)) {
            const BYTE* body = nullptr;
            int length = 0;
            job->Get("Body", &body, &length);
            stock->OnSubscribeAns(errType, body, length);
        }
        return 1;
    }
    return OnAnswer(session, job, jobData.c_str(), errType);
}

// Gives a pushed record to its stock, then hands the push to each view subscribed to that stock.
// It returns 0 for push types it does not handle and 1 otherwise, including for failed or
// malformed pushes.
int CHQDataMaintainSvr::OnPush(ISession* session, qor::taapi::IJob* job, uint32_t errType) {
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    uint32_t pushType = 0;
    job->Get("PushBody", &body, &length);
    job->Get("PushType", &pushType);
    if (pushType != hqrec::kPushHQ && pushType != hqrec::kPushQueue) return 0;
    if (errType != 0) return 1;
    // The record is the first block of the body: a 2-byte length and its bytes.
    if (!body || length < 2 || U16(body) == 0 || size_t(U16(body)) + 2 > length) {
        XLOG(XLOG_WARN, 0, "Recv %u PushData without a whole record (len=%u)", pushType, length);
        return 1;
    }
    const uint8_t* record = body + 2;
    const size_t size = U16(body);
    // The record starts with a two-byte market and then the code field, so this size covers both
    // reads of the key below.
    if (size < 2 + hqrec::kCodeField) {
        XLOG(XLOG_WARN, 0, "Recv %u PushData too short (len=%u)", pushType, static_cast<unsigned>(size));
        return 1;
    }
    const std::string stockKey = hqrec::StockKey(hqrec::FieldText(record + 2, hqrec::kCodeField), S16(record));
    const auto stock = FindMaintainData(stockKey);
    if (pushType == hqrec::kPushHQ) {
        XLOG(XLOG_INFO, 0, "Recv 111 PushData ItemNum=%d ", size > 24 ? record[24] : 0);
        if (stock) stock->OnPushHQ(record, size, hqrec::kPushHQ);
    } else if (size >= hqrec::queue::kSell1Num + 2) {
        XLOG(XLOG_INFO, 0, "Recv 112 PushData buy1num=%d  sell1num=%d", U16(record + hqrec::queue::kBuy1Num),
             U16(record + hqrec::queue::kSell1Num));
        if (stock) stock->OnPushQueue(record, size);
    }
    std::vector<std::string> views;
    {
        Guard guard(m_lock);
        auto found = m_views.find(stockKey);
        // The names are copied so that jobs can be created and events raised without the lock,
        // while OnTimer may be changing m_views.
        if (found != m_views.end()) views.assign(found->second.begin(), found->second.end());
    }
    const std::string cls = TextOption(job, "ObjClsName");
    void* jobData = nullptr;
    job->Get("JobData", &jobData);
    for (const std::string& view : views) {
        if (view.empty() || !session) break;
        qor::taapi::IJob* copy = session->CreateJob(cls.c_str(), 5, jobData);
        if (!copy) break;
        std::string viewData = "{\"ViewID\":";
        JsonVariantAppendQuoted(viewData, view.data(), view.size());
        viewData += "}";
        // Each view gets its own job with the whole push body, length prefix included, so it reads
        // the copy just like the original.
        copy->Set("Body", body, static_cast<int>(length));
        copy->Set("PushType", pushType);
        copy->Set("JobDataString", viewData.c_str());
        XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock 多股订阅推送(DataStr=%s;SetCode=%s)", viewData.c_str(),
             stockKey.c_str());
        EventRecord pushed{kPushEvent, session, copy};
        session->OnJobEvent(&pushed);
        copy->Release();
    }
    return 1;
}

// Updates a stock from a server answer to a noted request. It returns 1 for an answer of the wrong
// length and for request 4680, else 0.
int CHQDataMaintainSvr::OnAnswer(ISession* session, qor::taapi::IJob* job, const char* jobData, uint32_t errType) {
    const BYTE* data = nullptr;
    int length = 0;
    job->Get("Body", &data, &length);
    int reqNo = 0;
    {
        Guard guard(m_lock);
        auto found = m_inFlight.find(job);
        if (found != m_inFlight.end()) {
            reqNo = found->second.reqNo;
            // Taken out before the error check below, so a failed job leaves no entry behind.
            m_inFlight.erase(found);
        }
    }
    if (errType != 0) return 0;
    if (jobData && *jobData) {
        JsonVariantPtr json = JsonVariantParse(jobData, 936, 936);
        if (json && JsonVariantGetType(json) == JT_OBJECT && IsOne(json, "CacheFlag")) return 0;
    }
    if (!IsMaintainedNumber(reqNo)) return 0;
    std::string currentCode;
    int currentMarket;
    {
        Guard guard(m_lock);
        currentCode = m_strCurCode;
        currentMarket = m_nCurMarket;
    }
    XLOG(XLOG_INFO, 0, "行情数据应答数据(ErrType=%d;Stock=%s,doMain=%d;Func=%d)", errType, currentCode.c_str(),
         currentMarket, reqNo);
    if (!CheckMaintainAnswer(job, reqNo, nullptr, 0, data, length > 0 ? size_t(length) : 0)) return 1;
    {
        Guard guard(m_lock);
        if (!m_pIMBClient && session && m_pIAppCore) {
            if (IMBClient* client = m_pIAppCore->FindMBClientBySession(session)) {
                SetClientRef(client);
                SetSessionRef(client->GetSession());
            }
        }
    }
    if (!data || length <= 0) return 0;
    XLOG(XLOG_INFO, 0, "设置维护应答初始数据(ErrType=%d;Stock=%s;Func=%d)", errType, currentCode.c_str(), reqNo);
    const size_t size = size_t(length);
    const auto stock = FindMaintainData(AnswerStockKey(reqNo, data, size));
    if (!stock) return 0;
    // Filled from the request that NoteRequest saved. If the slot is empty, the answer is dropped,
    // because the setters work on request and answer together.
    std::vector<uint8_t> kept;
    switch (reqNo) {
    case hqrec::kReqHQInfo: {
        const bool current = AnswerStockKey(reqNo, data, size) == hqrec::StockKey(currentCode, currentMarket);
        // The quote is taken only for the stock currently shown, and only when at least one of
        // these two bytes is non-zero.
        if (!current || (data[hqrec::hqinfoans::kCountLevels] == 0 && data[hqrec::hqinfoans::kAmountVol] == 0)) break;
        if (data[0] != 1 || size < hqrec::hqinfoans::kHead + hqrec::hqinfoans::kHQInfoSize) break;
        const uint8_t* hq = data + hqrec::hqinfoans::kHead;
        stock->CopyBuffer(Slot::HQInfoReq, kept);
        bool sync;
        {
            Guard guard(m_lock);
            sync = m_bTimeSync;
        }
        // SyncClock clears m_bTimeSync when it ends, so the clock is set from one quote and left
        // alone until the flag is raised again.
        if (sync) SyncClock(session, hq);
        if (!kept.empty())
            stock->GetNewHq(kept, data + hqrec::hqinfoans::kStockHead, hq, data, size, hqrec::kReqHQInfo);
        break;
    }
    case hqrec::kReqCombHQ:
        stock->CopyBuffer(Slot::CombHQReq, kept);
        if (kept.size() >= 6 && U32(kept.data() + hqrec::combhqreq::kMask1) == 0xFFFFFFFFu)
            stock->SetCombHQ(kept, data, size);
        break;
    case hqrec::kReqZST:
        stock->CopyBuffer(Slot::ZSTReq, kept);
        if (!kept.empty()) stock->SetZST(kept, data, size);
        break;
    case hqrec::kReqFXT:
        stock->CopyBuffer(Slot::FXTReq, kept);
        if (!kept.empty()) stock->SetFXT(kept, data, size);
        break;
    case hqrec::kReqTick: {
        const uint32_t date = U32(data + hqrec::tickans::kDate);
        // Accepts date 0 or today's local date; ticks of another day must not replace the ones
        // held for today.
        if (date != 0 && int64_t(date) != m_clock->LocalDate(Now())) break;
        stock->CopyBuffer(Slot::TickReq, kept);
        if (!kept.empty()) stock->SetTick(kept, data, size);
        break;
    }
    case hqrec::kReq4680:
        // This answer is handled like a push, with no saved request needed.
        stock->OnPushHQ(data, size, hqrec::kReq4680);
        return 1;
    default: break;
    }
    return 0;
}

// Works out how far the server's clock is from the local one, first from the session's "ServerNow"
// option and then, if the quote agrees closely enough, from the quote's own time. The results are
// written under one lock, so a reader holding it sees start times and offset that belong together.
void CHQDataMaintainSvr::SyncClock(ISession* session, const uint8_t* hq) {
    if (!m_pIMBClient) XLOG(XLOG_ERR, 0, "%s %s", "m_pIMBClient != NULL", "Must be True");
    const int64_t now = Now();
    char text[33] = {};
    // The buffer has 33 zeroed bytes and 32 are offered, which leaves a terminator. No number in
    // the text converts to 0, and the local time then stands in, giving an offset of 0.
    if (session) session->GetOpt("ServerNow", text, 32);
    int64_t server = std::atoll(text);
    if (server == 0) server = now;
    const uint32_t hqTime = U32(hq + hqrec::hqinfo::kHQTime), hqDate = U32(hq + hqrec::hqinfo::kHQDate);
    Guard guard(m_lock);
    m_tServerStart = server;
    m_tLocalStart = now;
    m_nClockOffset = static_cast<int>(server - now);
    XLOG(XLOG_INFO, 0, "StartTimeServer=%d,TimeLocal=%d,OffSet=%d,LTime=%d,HQTime=%d,HQDate=%d,STime=%d",
         static_cast<int>(m_tServerStart), static_cast<int>(m_tLocalStart), m_nClockOffset, static_cast<int>(now),
         hqTime, hqDate, static_cast<int>(server));
    // The quote time is written as HHMMSS digits: 93015 splits into 9, 30 and 15 and gives 32400 +
    // 1800 + 15 = 34215 seconds.
    const int hqSeconds = int(hqTime / 10000) * 3600 + int(hqTime / 100 % 100) * 60 + int(hqTime % 100);
    const int serverSeconds = SecondsOfDay(UtcTime(server)) + kUtc8;
    // With the server at 34240 and the quote at 34215 the gap is 25, so on the same date the
    // quote's time wins. A local clock at 34210 then gets an offset of 5, replacing the one from
    // "ServerNow". A gap of 60 or more, as with an old quote, keeps the first offset.
    if (serverSeconds - hqSeconds < 60 && int64_t(m_clock->LocalDate(server)) == int64_t(hqDate)) {
        m_nClockOffset = hqSeconds - (SecondsOfDay(UtcTime(m_tLocalStart)) + kUtc8);
        m_tServerStart = m_tLocalStart + m_nClockOffset;
        XLOG(XLOG_INFO, 0, "StartTimeServer=%d,TimeLocal=%d,OffSet=%d,LTime=%d,HQTime=%d,HQDate=%d,Gap=%d,STime=%d",
             static_cast<int>(m_tServerStart), static_cast<int>(m_tLocalStart), m_nClockOffset, static_cast<int>(now),
             hqTime, hqDate, serverSeconds - hqSeconds, static_cast<int>(server));
    }
    m_bTimeSync = false;
}

// ---- a new login and the timer -------------------------------------------------------------------------

int CHQDataMaintainSvr::OnSessionLoginSuccess(ISession* session) {
    std::vector<std::shared_ptr<CMaintainData>> stocks;
    bool resend;
    {
        Guard guard(m_lock);
        // Logins of sessions other than the bound one are ignored. The stocks are collected as
        // shared pointers, so they stay alive while they are cleared outside the lock.
        if (!session || session != m_pISession) return 0;
        for (const auto& [key, stock] : m_stocks) stocks.push_back(stock);
        resend = !m_sent.empty();
    }
    // The next requests go to the server again: what the stocks held may predate the new login.
    for (const auto& stock : stocks) stock->ClearHeld();
    if (resend) SendMoreSubscribe(1);
    return 0;
}

void CHQDataMaintainSvr::ExpireInFlight() {
    ILocalCfg* system = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    const int timeout = system ? system->GetInt("Public", "HQJobTimeOut", -1, 0) : 0;
    // The setting is rounded up to whole units of 1000 with one added: 2500 gives 3 + 1 = 4.
    // Without a positive setting the limit is 61.
    const int64_t limit = timeout > 0 ? (timeout + 999) / 1000 + 1 : 61;
    const int64_t now = Now();
    Guard guard(m_lock);
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
        it = now - it->second.since > limit ? m_inFlight.erase(it) : std::next(it);
}

// Compares what the views want with what was last sent, brings m_sent and m_views up to date under
// the lock, and sends the difference as one request after releasing it.
void CHQDataMaintainSvr::OnTimer(unsigned timerId) {
    if (timerId != m_nTimerId) return;
    ExpireInFlight();
    FastHQSubscribe request;
    std::string jobName = "MoreSubscribeStock";
    std::string text;
    {
        Guard guard(m_lock);
        // Waits for a pause so that a burst of changes goes out together: after a change at 100,
        // the earliest send is at 102. Each new change is expected to move m_tLastChange on.
        if (Now() - m_tLastChange <= 1 || !m_bChangePending || !m_pISession) return;
        m_bChangePending = false;
        // Both lists are built first because the loops below change the maps they come from.
        std::vector<std::string> removals, additions;
        for (const auto& [key, entry] : m_sent)
            if (!m_wanted.count(key)) removals.push_back(key);
        for (const auto& [key, entry] : m_wanted)
            if (!m_sent.count(key)) additions.push_back(key);
        const std::string current = hqrec::StockKey(m_strCurCode, m_nCurMarket);
        std::set<std::string> written;
        // Additions go before removals so that a stock passing from one view to another stays
        // subscribed: the new view joins the set first, and removing the old one then leaves it
        // non-empty.
        for (const std::string& key : additions) {
            const auto [view, stock] = SplitEntryKey(key);
            // The current stock is skipped before anything is recorded, so its entry stays out of
            // m_sent and turns up as a difference again in a later pass.
            if (stock == current) continue;
            XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock Add strKey=%s", key.c_str());
            std::set<std::string>& views = m_views[stock];
            // A stock another view already subscribed is not subscribed again; its entry is kept
            // so that the last view's removal cancels it.
            const bool subscribed = !views.empty();
            views.insert(view);
            const SubEntry& entry = m_wanted[key];
            m_sent[key] = entry;
            if (subscribed || !written.insert(stock).second) continue;
            // Recorded in m_sent and m_views like the others, but a push flag of 0 means no row is
            // written for it.
            if (entry.hasPushFlag && entry.pushFlag == 0) continue;
            WriteEntryRow(request, entry, 1, 0, &jobName);
        }
        for (const std::string& key : removals) {
            const auto [view, stock] = SplitEntryKey(key);
            if (stock == current) continue;
            // Copied, because the erase below destroys the original while the cancelling row still
            // needs its fields.
            const SubEntry entry = m_sent[key];
            m_sent.erase(key);
            m_wanted.erase(key);
            XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock UnAdd strKey=%s", key.c_str());
            auto views = m_views.find(stock);
            if (views != m_views.end()) {
                views->second.erase(view);
                if (!views->second.empty()) continue;
                m_views.erase(views);
            }
            // One request holds at most one row per stock, shared between additions and removals.
            if (!written.insert(stock).second) continue;
            if (entry.hasPushFlag) {
                XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock UnAdd strKey=%s jsonValue=%s", key.c_str(),
                     entry.json.c_str());
                if (entry.pushFlag == 0) continue;
            }
            request.AddRow(entry.code, entry.sc, entry.lx, 0, 1);
        }
    }
    // Having no rows is normal when the changes only added or removed further views of stocks
    // already subscribed.
    if (request.Rows() < 1) return;
    text = request.Finish();
    if (text.empty()) return;
    // Executed outside the service lock: the other services' send hooks take their own locks.
    if (ISession* session = AcquireSession()) {
        if (qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr)) {
            job->Set("Name", FastHQSubscribe::kFunction);
            job->Set("Body", text.data(), static_cast<int>(text.size()));
            // Recorded before it is executed, since the answer may arrive before Execute returns
            // and must then be recognised as a subscription's.
            RecordSubscribeJob(job, jobName);
            session->Execute(job);
            job->Release();
        }
        session->Release();
    }
    XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock 发送数据 ViewID=%s,SubData=%s", jobName.c_str(),
         text.c_str());
}

}  // namespace qor::mobile
