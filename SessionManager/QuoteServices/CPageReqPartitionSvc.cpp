/*
 * Opens a stock page with one combined request and cuts the answer into the replies its single
 * requests wait for. StartPage stores the page and calls SendPageAll, which records the job in
 * m_sent; meanwhile OnSendBefore parks matching requests in m_held. OnJobAnswer finds the job
 * through m_sent, keeps its body in m_full and hands over to AnswerHeldJobs or FailHeldJobs, while
 * OnTimer re-enters SendPageAll on a weak network. Once a PageAll is out or answered, EndPage has
 * to come before another StartPage will send. Page state changes under m_lock; jobs are delivered
 * after it is released.
 */
#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/PageAllSplit.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

using namespace hqbytes;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr int kQuotePage = 0, kMinutePage = 1, kKLinePage = 2;
// The head plus at least one byte. OnJobAnswer turns a shorter body that came without an error
// into a failure.
constexpr size_t kFullDataMinimum = PageAllView::kHeadSize + 1;

// Gives the bit to test against PageAllRequestField::pages: type 0 gives 1, type 1 gives 2, type 2
// gives 4. An unknown type such as 7 also gives 1, so its request is filled like a quote page's,
// although IsPageRequest then holds nothing for it.
int PageBit(int pageType) { return pageType == kMinutePage ? 2 : pageType == kKLinePage ? 4 : 1; }

// A null object and an absent member both read as 0, so a caller cannot tell "missing" from "0".
// The MemberOr and ZeroIs kinds rely on this to put in their default.
int Member(JsonVariant* param, const char* name) {
    JsonVariantPtr value = param ? JsonVariantGetMember(param, name, 0) : nullptr;
    return value ? JsonVariantAsInteger(value) : 0;
}

// The request numbers a page holds back.
bool IsPageRequest(int pageType, int reqNo) {
    // Keep this in step with PageAnswers: a number held here but refused there would end as
    // 101/20003 in AnswerHeldJobs. The PageAll number itself is not listed, so the service's own
    // request passes its own send hook.
    switch (reqNo) {
    case hqrec::kReqHQInfo:
    case hqrec::kReqCombHQ:
    case 4668: return pageType == kQuotePage || pageType == kMinutePage || pageType == kKLinePage;
    case hqrec::kReqZST:
    case hqrec::kReqTick:
    case 4669: return pageType == kQuotePage;
    case 4670: return pageType == kMinutePage;
    case hqrec::kReqFXT: return pageType == kKLinePage;
    default: return false;
    }
}

// The request numbers a page's full data answers.
bool PageAnswers(int pageType, int reqNo) {
    // Covers the numbers IsPageRequest holds for the same page type and is slightly wider: 4669 is
    // accepted for minute and K-line pages too, where it is not held.
    switch (reqNo) {
    case hqrec::kReqHQInfo:
    case hqrec::kReqCombHQ:
    case 4668:
    case 4669: return true;
    case hqrec::kReqZST:
    case hqrec::kReqTick: return pageType != kMinutePage && pageType != kKLinePage;
    case hqrec::kReqFXT: return pageType == kKLinePage;
    case 4670: return pageType == kMinutePage;
    default: return false;
    }
}

}  // namespace

IDataService* CPageReqPartitionSvc::Create(IMBClient* client, IAppCore* core) {
    return new CPageReqPartitionSvc(client, core);
}

CPageReqPartitionSvc::CPageReqPartitionSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "PageReqPartitionSvc", 2), m_clock(std::move(clock)) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    m_bOn = system && system->GetInt("HQ", "UsePageAllHQ", 0, -1, 0) == 1;
    // When switched off, which is the default, no hook or timer is registered, and the destructor
    // tests the same flag before removing them. A null core also leaves here, so the lines below
    // can use it unchecked.
    if (!m_bOn) return;
    core->RegisterEventHook(this);
    if (ILocalCfg* memory = core->GetMemCacheCfg()) memory->AddHook(this);
    m_nTimerId = core->SetTimer(3, this, true);
}

CPageReqPartitionSvc::~CPageReqPartitionSvc() {
    if (m_bOn && m_pIAppCore) {
        m_pIAppCore->UnRegisterEventHook(this);
        if (ILocalCfg* memory = m_pIAppCore->GetMemCacheCfg()) memory->RemoveHook(this);
        if (m_nTimerId) m_pIAppCore->KillTimer(m_nTimerId);
    }
    // Both containers own one reference to each job, so these are dropped once the hooks and the
    // timer are gone.
    for (qor::taapi::IJob* job : m_held) job->Release();
    for (auto& [job, page] : m_sent) job->Release();
}

const DataServiceInfo* CPageReqPartitionSvc::GetServiceInfo() { return FindServiceInfo("PageReqPartitionSvc"); }

size_t CPageReqPartitionSvc::Held() {
    Guard guard(m_lock);
    return m_held.size();
}

uint32_t CPageReqPartitionSvc::SendCount() {
    Guard guard(m_lock);
    return m_dwSendPageAllCount;
}

// The page's identity as text, for example "600000,1". SendPageAll stores it with the job, and
// OnJobAnswer compares it with the current page. After EndPage it reads ",0", so a late answer
// stored under "600000,1" no longer matches.
std::string CPageReqPartitionSvc::PageText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%s,%d", m_code.c_str(), m_nMarket);
    return text;
}

std::array<uint8_t, CPageReqPartitionSvc::kRequestSize> CPageReqPartitionSvc::BuildRequest(const std::string& code,
                                                                                            int market, int serverType,
                                                                                            JsonVariant* param,
                                                                                            int pageType) {
    // Starts from zeros, so fields that the page type does not write, and the bytes after a short
    // code, go out as 0.
    std::array<uint8_t, kRequestSize> body{};
    PutU16(body.data(), hqrec::kReqPageAll);
    PutU16(body.data() + 2, static_cast<uint16_t>(market));
    // At most 21 bytes of the code are copied, to offsets 4 to 24; a longer code is cut.
    std::memcpy(body.data() + 4, code.data(), std::min<size_t>(code.size(), 21));
    body[31] = serverType == 1 ? 10 : 5;
    const int page = PageBit(pageType);
    for (const PageAllRequestField& f : PageAllRequestTable) {
        if (!(f.pages & page)) continue;
        const int member = f.member ? Member(param, f.member) : 0;
        int value = 0;
        // MemberOr and ZeroIs differ for negative members: with -1, MemberOr writes the table's
        // value, while ZeroIs passes -1 on, which becomes 0xFFFF in a two-byte field. Both write
        // the table's value for 0.
        switch (f.kind) {
        case PageAllRequestField::Kind::Fixed: value = f.value; break;
        case PageAllRequestField::Kind::IsOne: value = member == 1; break;
        case PageAllRequestField::Kind::Member: value = member; break;
        case PageAllRequestField::Kind::MemberOr: value = member >= 1 ? member : f.value; break;
        case PageAllRequestField::Kind::ZeroIs: value = member == 0 ? f.value : member; break;
        }
        if (f.width == 2) PutU16(body.data() + f.offset, static_cast<uint16_t>(value));
        else body[f.offset] = static_cast<uint8_t>(value);
    }
    return body;
}

// ---- page start and end ------------------------------------------------------------------------------

int CPageReqPartitionSvc::SetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    if (k == "OneStockStart") {
        // The arguments have to be read in exactly this order and with these types, since a
        // va_list carries neither.
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        const int serverType = va_arg(args, int);
        const char* param = va_arg(args, const char*);
        return StartPage(code, market, serverType, param);
    }
    if (k == "OneStockEnd") {
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        if (!m_bOn) return 1;
        // Code and market are only logged: EndPage ends whatever page is current without comparing
        // them.
        XLOG(XLOG_INFO, 0, "PageReqPartitionSvc OneStockEnd Code=%s,SetCode=%d", code ? code : "", market);
        return EndPage();
    }
    return 0;
}

int CPageReqPartitionSvc::StartPage(const char* code, int market, int serverType, const char* param) {
    if (!m_bOn) return 1;
    bool busy;
    {
        Guard guard(m_lock);
        m_code = code ? code : "";
        m_nMarket = market;
        m_nServerType = serverType;
        // A null or empty parameter means a quote page, so SendPageAll gets JSON it can parse.
        m_param = param && *param ? param : "{\"PageType\":0}";
        // m_bOutstanding stays set after the answer has come, and m_bReceived is set for a failed
        // answer too, so either way the page counts as busy until EndPage clears both.
        busy = m_bReceived || m_bOutstanding;
        if (!busy) {
            m_tStartMs = m_clock->NowMs();
            m_bStarted = true;
            m_bReceived = m_bFailed = m_bResending = false;
            m_dwSendPageAllCount = 0;
        }
    }
    if (busy) {
        // The previous page never ended: what it holds would wait for a full data that is no
        // longer this page's.
        if (ISession* session = MainSession()) FailHeldJobs(session, 101, 20001, "请求撤销!(PageAll)");
        return 1;
    }
    XLOG(XLOG_INFO, 0, "PageReqPartitionSvc OneStockStart Code=%s,SetCode=%d,Param=%s", m_code.c_str(), market,
         m_param.c_str());
    return SendPageAll();
}

ISession* CPageReqPartitionSvc::MainSession() {
    ISessionManager* manager = m_pIAppCore ? m_pIAppCore->GetSessionManager() : nullptr;
    return manager ? manager->GetSession("HQSession") : nullptr;
}

int CPageReqPartitionSvc::EndPage() {
    ISession* session = MainSession();
    if (!session) return 1;
    // The held jobs are taken out first and delivered without the lock; only then is the page
    // state cleared.
    for (qor::taapi::IJob* job : TakeHeld()) {
        quotejobs::DeliverError(session, job, 101, 20001, "请求撤销!(PageAll)");
        job->Release();
    }
    Guard guard(m_lock);
    m_full.clear();
    m_bOutstanding = m_bReceived = m_bStarted = m_bFailed = false;
    m_tStartMs = 0;
    m_nServerType = 0;
    m_code.clear();
    m_nMarket = 0;
    m_dwSendPageAllCount = 0;
    m_param.clear();
    // The sent map stays, so a late full data of this page is swallowed.
    return 0;
}

int CPageReqPartitionSvc::SendPageAll() {
    std::string param, code, page;
    int market, serverType;
    {
        // The page is copied in one step under the lock, so the request and the text stored in
        // m_sent describe the same page even if it changes meanwhile.
        Guard guard(m_lock);
        param = m_param;
        code = m_code;
        market = m_nMarket;
        serverType = m_nServerType;
        page = PageText();
    }
    JsonVariantPtr json = JsonVariantParse(param.c_str(), 936, 936);
    if (!json || JsonVariantGetType(json) == JT_NULL) return 1;
    const int pageType = Member(json, "PageType");
    ISession* session = MainSession();
    if (!session) return 1;
    // MainSession returns a borrowed pointer; this reference keeps the session alive through
    // Execute and the delivery of errors below.
    session->AddRef();
    const auto body = BuildRequest(code, market, serverType, json, pageType);
    qor::taapi::IJob* job = quotejobs::CreateRedirect(session, hqrec::kReqPageAll, body.data(), body.size(),
                                                     GetHQJobTarget(serverType, market));
    if (!job) {
        session->Release();
        return 1;
    }
    {
        Guard guard(m_lock);
        m_nPageType = pageType;
        if (pageType == kKLinePage) m_nKLineType = static_cast<uint16_t>(Member(json, "fxt_linetype"));
        // A second reference, owned by m_sent. The entry and m_bOutstanding are set before Execute
        // because the answer may arrive on another thread before Execute returns, and OnJobAnswer
        // ignores jobs it cannot find in the map.
        job->Set("AddRef");
        m_sent[job] = page;
        m_sentPage = page;
        m_bOutstanding = true;
    }
    const int result = session->Execute(job);
    uint32_t count;
    {
        Guard guard(m_lock);
        count = ++m_dwSendPageAllCount;
        m_tLastSendMs = m_clock->NowMs();
        if (result != 0) {
            // Releases the map's reference only if the entry is still there; if OnJobAnswer has
            // already taken it out, it has also released it.
            if (m_sent.erase(job)) job->Release();
            m_bOutstanding = false;
        }
    }
    XLOG(XLOG_INFO, 0, "PageReqPartitionSvc OneStockStart 发送全量数据请求 pJob=%p,SendPageAllCount=%d",
         static_cast<void*>(job), count);
    job->Release();
    // Requests held for a PageAll that never left would wait for nothing.
    if (result != 0) FailHeldJobs(session, 101, 20001, "请求撤销!(PageAll)");
    session->Release();
    return 0;
}

// ---- holding requests ---------------------------------------------------------------------------------

int CPageReqPartitionSvc::OnSendBefore(ISession* session, EventRecord* event) {
    // Returns 1 when the service has taken the job over and 0 to let it go out normally. Only
    // redirect jobs whose body yields a stock key are considered.
    qor::taapi::IJob* job = event ? event->job : nullptr;
    if (!job || !m_bOn) return 0;
    const std::string cls = quotejobs::Text(job, "ObjClsName");
    if (cls != "CTAJob_Redirect") return 0;
    const int target = quotejobs::Int(job, "Target");
    if (target == 1 || target == 3) return 0;
    const int reqNo = quotejobs::Int(job, "ReqNo");
    const quotejobs::BodyView body = quotejobs::Body(job);
    std::string code;
    int market = 0;
    if (!hqrec::GetReqStockKey(reqNo, body.data, body.length, &code, &market)) return 0;
    bool answerNow;
    size_t count;
    {
        Guard guard(m_lock);
        // After a failed full data the page's requests go to the server themselves.
        if (!m_bStarted || m_bFailed) return 0;
        const bool waiting = m_bOutstanding && !m_bReceived;
        // There is no time limit while the full data is awaited. Once it is here, only requests
        // within 3000 ms of the page start are answered from it: for a page started at 10000, one
        // at 12999 is taken and one at 13000 goes to the server.
        if (!waiting && m_clock->NowMs() - m_tStartMs >= kHoldWindowMs) return 0;
        // Held only while this page's full data is on its way or here.
        if (!m_bReceived && !(m_bOutstanding && m_sentPage == PageText())) return 0;
        if (code != m_code || market != m_nMarket || !IsPageRequest(m_nPageType, reqNo)) return 0;
        // The full data holds the one line type the page asked for, so a K-line request for
        // another type, or one too short to contain the field, goes to the server.
        if (reqNo == hqrec::kReqFXT &&
            (body.length < hqrec::fxtreq::kLineType + 2 || U16(body.data + hqrec::fxtreq::kLineType) != m_nKLineType))
            return 0;
        count = m_held.size();
        job->Set("AddRef");
        m_held.push_back(job);
        // Read under the same lock as the push, so no job is left behind: either the data was
        // already here and this thread answers, or OnJobAnswer sets m_bReceived later and finds
        // the job in the list.
        answerNow = m_bReceived;
    }
    XLOG(XLOG_INFO, 0, "PageReqPartitionSvc  拦截个股首屏请求 pJob=%p,Count=%d", static_cast<void*>(job), int(count));
    if (answerNow) AnswerHeldJobs(session);
    return 1;
}

std::deque<qor::taapi::IJob*> CPageReqPartitionSvc::TakeHeld() {
    Guard guard(m_lock);
    // Swapping the list out under the lock gives each job to one caller only, so two threads
    // failing jobs at once cannot answer the same one twice.
    return std::exchange(m_held, {});
}

// ---- the full data ---------------------------------------------------------------------------------------

int CPageReqPartitionSvc::OnJobAnswer(ISession* session, EventRecord* event) {
    qor::taapi::IJob* job = event ? event->job : nullptr;
    if (!job) return 0;
    {
        Guard guard(m_lock);
        auto found = m_sent.find(job);
        if (found == m_sent.end()) return 0;
        const std::string page = std::move(found->second);
        m_sent.erase(found);
        job->Release();
        // A late full data of a page that has ended is swallowed.
        if (page != PageText()) return 1;
        if (!m_pISession && session) {
            // The shared instance has no client of its own: the quote session's client posts its
            // notices.
            SetSessionRef(session);
            if (IMBClient* client = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(session) : nullptr)
                SetClientRef(client);
        }
    }
    const quotejobs::BodyView body = quotejobs::Body(job);
    const std::string errInfo = quotejobs::Text(job, "ErrInfo");
    const int errCode = quotejobs::Int(job, "ErrCode");
    const int errType = quotejobs::Int(job, "ErrType");
    std::string text = errInfo;
    int type = errType, code = errCode;
    {
        Guard guard(m_lock);
        // With a resend under way, one error is dropped because another copy of the request may
        // still succeed. Clearing the flag makes the next error count: if the first send and its
        // resend both fail, the first error is swallowed and the second fails the page.
        if (m_bResending && !m_bReceived && (errType != 0 || errCode != 0)) {
            m_bResending = false;
            XLOG(XLOG_NOTICE, 0, "PageReqPartitionSvc 数据重发是,丢掉错误应答 pJob=%p,DataLen=%d,nErrorType=%d,ErrInfo=%s",
                 static_cast<void*>(job), int(body.length), errType, errInfo.c_str());
            return 1;
        }
        m_full.assign(body.data, body.data + body.length);
        // Set for error answers as well; together with m_bFailed this stops the resend timer and
        // lets later requests through.
        m_bReceived = true;
        XLOG(XLOG_INFO, 0, "PageReqPartitionSvc 全量数据应答 pJob=%p,DataLen=%d,nErrorType=%d,ErrInfo=%s",
             static_cast<void*>(job), int(body.length), errType, errInfo.c_str());
        // A full data whose counts run past its end is refused when it is cut: the held requests
        // then get 101/20003.
        if (type == 0 && code == 0 && body.length < kFullDataMinimum) {
            XLOG(XLOG_INFO, 0, "PageReqPartitionSvc 全量数据应答cuowu pJob=%p,DataLen=%d,nErrorType=%d,ErrInfo=%s",
                 static_cast<void*>(job), int(body.length), errType, errInfo.c_str());
            text = "行情主站应答异常";
            type = code = -1;
        }
        if (type != 0 || code != 0) m_bFailed = true;
    }
    if (type != 0 || code != 0) {
        FailHeldJobs(session, type, code, text.c_str());
        NotifyViewRefresh();
    } else {
        AnswerHeldJobs(session);
    }
    return 1;
}

void CPageReqPartitionSvc::AnswerHeldJobs(ISession* session) {
    if (!session) return;
    std::vector<uint8_t> full;
    int pageType;
    uint16_t klineType;
    {
        Guard guard(m_lock);
        if (!m_bReceived) return;
        SetSessionRef(session);
        if (IMBClient* client = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(session) : nullptr) SetClientRef(client);
        // The split works on a copy, so EndPage can clear m_full on another thread while the jobs
        // are being answered.
        full = m_full;
        pageType = m_nPageType;
        klineType = m_nKLineType;
    }
    PageAllView view;
    const bool located = LocatePageAll(full.data(), full.size(), &view);
    // Takes one job per turn so that the lock is free during delivery. Requests parked meanwhile
    // are picked up by the same loop, and a second thread running it gets different jobs.
    for (;;) {
        qor::taapi::IJob* job;
        {
            Guard guard(m_lock);
            if (m_held.empty()) break;
            job = m_held.front();
            m_held.pop_front();
        }
        const int reqNo = quotejobs::Int(job, "ReqNo");
        std::vector<uint8_t> answer;
        // If the full data could not be located, or does not serve this number, the answer stays
        // empty and the job gets the error below.
        if (located && PageAnswers(pageType, reqNo)) SplitPageAll(reqNo, view, answer);
        // Writes the page's line type into the K-line answer; OnSendBefore has already checked
        // that the request asked for that type. The size test keeps the write inside a short
        // answer.
        if (reqNo == hqrec::kReqFXT && answer.size() >= hqrec::fxtans::kLineType + 2)
            PutU16(answer.data() + hqrec::fxtans::kLineType, klineType);
        XLOG(XLOG_INFO, 0, "PageReqPartitionSvc 拆分全量数据应答 pJob=%p,nFuncID=%d,DataLen=%d", static_cast<void*>(job),
             reqNo, int(answer.size()));
        if (answer.empty()) {
            quotejobs::DeliverError(session, job, 101, 20003, "错误请求!");
        } else {
            job->Set("Body", answer.data(), static_cast<int>(answer.size()));
            quotejobs::Deliver(session, job);
        }
        job->Release();
    }
    NotifyViewRefresh();
}

void CPageReqPartitionSvc::FailHeldJobs(ISession* session, int errType, int errCode, const char* errInfo) {
    for (qor::taapi::IJob* job : TakeHeld()) {
        quotejobs::DeliverError(session, job, errType, errCode, errInfo);
        XLOG(XLOG_INFO, 0, "PageReqPartitionSvc 拆分全量数cuowu据应答 pJob=%p", static_cast<void*>(job));
        job->Release();
    }
}

void CPageReqPartitionSvc::NotifyViewRefresh() {
    NotifyLocal("{\"OperType\":\"ViewRefresh\"}", "CacheNotify", "0", 0, "模块数据更新", false);
}

// ---- weak network and the resend timer -------------------------------------------------------------------

void CPageReqPartitionSvc::OnCfgValue(ILocalCfg*, const char* path, const char* key, const char* value) {
    if (!path || !key || std::strcmp(path, "Network") != 0 || std::strcmp(key, "WeakNetwork") != 0) return;
    XLOG(XLOG_NOTICE, 0, "通知更改网络模式(WeakNetwork=%s)", value ? value : "");
    Guard guard(m_lock);
    // A null value or text that does not start with a number counts as a normal network.
    m_bWeakNetwork = value && std::atoi(value) != 0;
}

void CPageReqPartitionSvc::OnTimer(unsigned timerId) {
    if (timerId != m_nTimerId) return;
    {
        Guard guard(m_lock);
        // The count includes the first send: ticks at count 1 and 2 send again, and at 3 the timer
        // gives up, so a page sends at most three times.
        if (!m_bWeakNetwork || !m_bOutstanding || !m_bStarted || m_bReceived || m_bFailed || m_dwSendPageAllCount > 2)
            return;
        XLOG(XLOG_WARN, 0, "PageReqPartitionSvc 重发PageAll m_dwSendPageAllCount =%d", m_dwSendPageAllCount);
        // Set before sending, so that an error for the earlier request arriving in between is
        // already dropped by OnJobAnswer.
        m_bResending = true;
    }
    SendPageAll();
}

}  // namespace qor::mobile
