// CMaintainData: creation, modes and timers, the refresh requests and the push subscription.
#include "SessionManager/QuoteServices/CMaintainData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/FastHQSubscribe.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/IXStdImplV2.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {

using namespace hqbytes;

namespace {

// {"OperType": kind, "Code": code, "SetCode": market}
std::string NoticeJson(const char* operType, const std::string& code, int market) {
    std::string text = "{\"OperType\":";
    JsonVariantAppendQuoted(text, operType, std::strlen(operType));
    text += ",\"Code\":";
    JsonVariantAppendQuoted(text, code.data(), code.size());
    return text + ",\"SetCode\":" + std::to_string(market) + "}";
}

}  // namespace

// Server types 1 and 3 have a fixed target whatever the market. For other types the market
// decides: 0 and 1 give target 0, while 2 and above give 1.
int GetHQJobTarget(int serverType, int market) {
    if (serverType == 1) return 4;
    if (serverType == 3) return 3;
    return market > 1 ? 1 : 0;
}

// The mode read here decides which timers are created, and OnTimer tells them apart by their ids.
// Without a core there is no configuration and no timer, and the mode is 0.
CMaintainData::CMaintainData(CHQDataMaintainSvr* service, IAppCore* core, std::string code, int market)
    : m_service(service), m_core(core), m_strCode(std::move(code)), m_nDoMain(market) {
    // Push silence is counted from creation, so a stock that has not had its first push yet is not
    // switched to refresh straight away.
    m_tLastPush = Now();
    Lock guard(m_dataLock);
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    m_nHQMaintainMode = system ? system->GetInt("HQ", "HQMaintainMode", -1, 0) : 0;
    // Configured values above 2 fall back to refresh mode.
    if (m_nHQMaintainMode > 2) m_nHQMaintainMode = kRefresh;
    XLOG(XLOG_INFO, 0, "Create CMaintainData Code=%s,SetCode=%d,Mode=%d", m_strCode.c_str(), m_nDoMain,
         m_nHQMaintainMode);
    if (!core) return;
    const int mode = m_nHQMaintainMode;
    // Push mode needs this timer too: GetNewHq takes the slower fields from the HQInfo answers,
    // while pushes supply the prices.
    if (mode == kRefresh || mode == kPush) m_nTimerHQ10s = core->SetTimer(10, this, true);
    if (mode == kRefresh) m_nTimer4680 = core->SetTimer(1, this, true);
    // Set in every mode, as it moves the minute line on between quotes and also carries the check
    // for missing pushes.
    m_nTimerZST = core->SetTimer(2, this, true);
    if (mode == kFastRefresh) m_nTimerHQ2s = core->SetTimer(2, this, true);
    if (mode == kPush) m_nTimerResub = core->SetTimer(60, this, true);
}

CMaintainData::~CMaintainData() {
    XLOG(XLOG_INFO, 0, "~Create CMaintainData Code=%s,SetCode=%d,Mode=%d", m_strCode.c_str(), m_nDoMain,
         m_nHQMaintainMode);
    if (!m_core) return;
    // The timers were set with this object as their receiver, so they must not outlive it.
    for (unsigned id : {m_nTimerHQ10s, m_nTimer4680, m_nTimerZST, m_nTimerHQ2s, m_nTimerResub}) m_core->KillTimer(id);
}

int64_t CMaintainData::Now() const { return m_service ? m_service->Clock().Now() : 0; }

int CMaintainData::Mode() const {
    Lock guard(m_dataLock);
    return m_nHQMaintainMode;
}
// Takes the flag by reference so that it is read after the lock is taken, not when the argument is
// passed.
bool CMaintainData::Locked(const bool& flag) const {
    Lock guard(m_dataLock);
    return flag;
}
bool CMaintainData::HasHQInfo() const { return Locked(m_bHQInfoSet); }
bool CMaintainData::HasZST() const { return Locked(m_bZSTSet); }
bool CMaintainData::HasTick() const { return Locked(m_bTickSet); }
bool CMaintainData::HasFXT() const { return Locked(m_bFXTSet); }
bool CMaintainData::HasCombHQ() const { return Locked(m_bCombHQSet); }
CMaintainData::Timers CMaintainData::TimerIds() const {
    Lock guard(m_dataLock);
    // Filled by position, so the order must match the fields of Timers; OnTimer builds the same
    // list in the same order.
    return {m_nTimerZST, m_nTimerHQ2s, m_nTimerHQ10s, m_nTimer4680, m_nTimerResub};
}

// Copies the state it needs under the lock and acts on the copy, because sending, posting and
// switching modes should not run with the lock held.
void CMaintainData::OnTimer(unsigned timerId) {
    std::vector<uint8_t> request;
    bool hqInfo, zst, nonAShare;
    int mode;
    Timers timers;
    int64_t lastPush;
    {
        Lock guard(m_dataLock);
        nonAShare = m_bNonAShare;
        hqInfo = m_bHQInfoSet;
        zst = m_bZSTSet;
        mode = m_nHQMaintainMode;
        lastPush = m_tLastPush;
        timers = {m_nTimerZST, m_nTimerHQ2s, m_nTimerHQ10s, m_nTimer4680, m_nTimerResub};
        if (hqInfo) request = m_hqInfoReq;
    }
    // Set by GetNewHq for markets above 1; such stocks get no timer work at all.
    if (nonAShare) return;
    if (timerId == timers.zst && hqInfo && zst) {
        bool updated;
        {
            Lock guard(m_dataLock);
            // UpdateZST works on held data and needs the lock; false marks a call without a new
            // quote, where GetNewHq passes true.
            updated = UpdateZST(false);
        }
        if (updated) Notice("ZSTUpdate", "通知走势图更新");
        // A gap of exactly 10 is still accepted and 11 triggers the switch. The check sits in this
        // branch, so it waits until both quote and minute data are held.
        if (mode == kPush && Now() - lastPush > 10) {
            XLOG(XLOG_INFO, 0, "10s没有接到行情推送,切换到刷新模式");
            SwitchToRefresh();
        }
    }
    if (timerId == timers.hq2s && hqInfo && mode == kFastRefresh) SendHQInfoReq(request);
    if (timerId == timers.hq10s && hqInfo && (mode == kRefresh || mode == kPush)) SendHQInfoReq(request);
    if (timerId == timers.refresh4680 && mode == kRefresh) {
        Send4680Req();
        XLOG(XLOG_INFO, 0, "定时发送4680行情更新");
    }
    // Renews the subscription every 60 seconds, just beyond the 55-second limit in Subscribe, so
    // the limit does not swallow the renewal.
    if (timerId == timers.resub && hqInfo && mode == kPush)
        Subscribe(m_service ? m_service->ServerType() : 0, m_strCode, m_nDoMain, false);
}

void CMaintainData::SendRedirect(int reqNo, const std::vector<uint8_t>& body, bool selfSend) {
    // Four bytes are the least that will do, because the market for the job's target is read from
    // bytes 2 and 3.
    if (!m_service || body.size() < 4) return;
    ISession* session = m_service->AcquireSession();
    if (!session) return;
    if (qor::taapi::IJob* job = session->CreateJob("CTAJob_Redirect", 5, nullptr)) {
        job->Set("ReqNo", reqNo);
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        if (selfSend) job->Set("JobDataString", "{\"SelfSend\":\"1\"}");
        job->Set("Target", GetHQJobTarget(m_service->ServerType(), S16(body.data() + 2)));
        session->Execute(job);
        job->Release();
    }
    // Reached whether or not a job was created, so the acquired session is given back on both
    // paths.
    session->Release();
}

void CMaintainData::SendHQInfoReq(const std::vector<uint8_t>& request) {
    // The held request is empty until the first quote arrives, and such a request is not sent.
    if (request.size() < hqrec::kHQInfoReqSize) return;
    SendRedirect(hqrec::kReqHQInfo, request, true);
    XLOG(XLOG_INFO, 0, "发送行情更新");
}

void CMaintainData::Send4680Req() {
    std::vector<uint8_t> body(hqrec::kRefresh4680Size, 0);
    PutU16(body.data(), hqrec::kReq4680);
    PutU16(body.data() + 2, static_cast<uint16_t>(m_nDoMain));
    // At most 21 bytes are copied into the zeroed body, so byte 25 stays zero and ends even the
    // longest code before the level count at 26.
    std::memcpy(body.data() + 4, m_strCode.data(), std::min<size_t>(m_strCode.size(), 21));
    // The same 10 or 5 that GetNewHq writes into the held HQInfo request, which matters because
    // OnPushHQ rejects differing level counts for server type 1.
    body[26] = m_service && m_service->ServerType() == 1 ? 10 : 5;
    SendRedirect(hqrec::kReq4680, body, false);
}

unsigned CMaintainData::StartRefreshTimer() {
    {
        Lock guard(m_dataLock);
        m_nHQMaintainMode = kRefresh;
        // With a timer already running, or no core to make one, only the mode changes.
        if (m_nTimer4680 != 0 || !m_core) return m_nTimer4680;
    }
    // Created outside the data lock: the core holds its timer lock while a timer fires.
    const unsigned id = m_core->SetTimer(2, this, true);
    Lock guard(m_dataLock);
    // Checked again because the lock was released while the timer was made: another thread may
    // have stored its own, and then the spare one is killed so that a single timer remains.
    if (m_nTimer4680 == 0) {
        m_nTimer4680 = id;
    } else {
        m_core->KillTimer(id);
    }
    return m_nTimer4680;
}

// Switches mode first, then fetches minute data and ticks anew to fill what was missed, and last
// cancels the push subscription.
void CMaintainData::SwitchToRefresh() {
    StartRefreshTimer();
    std::vector<uint8_t> zst, tick;
    {
        Lock guard(m_dataLock);
        // Without dropping the flag SetZST would ignore the answer requested below. The tick flag
        // is dropped for the same reason, but only if there is a minute request to resend.
        m_bZSTSet = false;
        zst = m_zstReq;
        if (!zst.empty()) {
            m_bTickSet = false;
            tick = m_tickReq;
        }
    }
    if (zst.empty()) return;
    SendRedirect(hqrec::kReqZST, zst, true);
    XLOG(XLOG_INFO, 0, "发送行情更新");
    // Without a full tick request the function ends here, so the unsubscribe below is not sent
    // either.
    if (tick.size() < hqrec::kTickReqSize) return;
    PutU32(tick.data() + hqrec::tickreq::kStartxh, 0);
    SendRedirect(hqrec::kReqTick, tick, true);
    XLOG(XLOG_INFO, 0, "发送行情更新");
    Subscribe(m_service ? m_service->ServerType() : 0, hqrec::FieldText(tick.data() + 4, hqrec::kCodeField),
              S16(tick.data() + 2), true);
}

void CMaintainData::Subscribe(int serverType, const std::string& code, int market, bool unsubscribe) {
    const int64_t now = Now();
    {
        Lock guard(m_dataLock);
        XLOG(XLOG_INFO, 0, "个股推送行情订阅(bHQInfoSet=%d,bTickSet=%d,nHQMaintainMode=%d,GapTime=%d)", m_bHQInfoSet,
             m_bTickSet, m_nHQMaintainMode, static_cast<int>(now - m_tLastSubscribe));
        // Cancelling skips all these conditions. Subscribing needs the quote, ticks or
        // amount-based volume, and push mode; the 55-second gap folds the calls from SetZST,
        // SetTick and GetNewHq into one request.
        if (!unsubscribe) {
            if (!m_bHQInfoSet || !(m_bTickSet || m_bAmountVol) || m_nHQMaintainMode != kPush ||
                now - m_tLastSubscribe < 55)
                return;
            m_tLastSubscribe = now;
        }
    }
    if (!m_service) return;
    if (m_service->IsSHLevel2Stock(GetHQJobTarget(serverType, m_nDoMain), m_nDoMain, m_strCode.c_str())) {
        XLOG(XLOG_INFO, 0, "上证云行情订阅");
        // For these stocks the subscription is handed over as a notice and no job is created here.
        m_service->PostNotice(NoticeJson("SZYL2Subscribe", code, market), "SZYL2Subscribe", "上证云行情订阅");
        return;
    }
    FastHQSubscribe request;
    request.AddRow(m_strCode, std::to_string(m_nDoMain), serverType, unsubscribe ? 0 : 1, 3);
    const std::string body = request.Finish();
    ISession* session = m_service->AcquireSession();
    if (!session) return;
    if (qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr)) {
        job->Set("Name", FastHQSubscribe::kFunction);
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        // Recorded before Execute, so the job is already tied to its stock when an answer can
        // arrive.
        m_service->RecordSubscribeJob(job, hqrec::StockKey(m_strCode, m_nDoMain));
        session->Execute(job);
        job->Release();
    }
    session->Release();
}

void CMaintainData::OnSubscribeAns(uint32_t errType, const uint8_t* body, int length) {
    XLOG(XLOG_INFO, 0, "推送行情订阅应答");
    // Starts as a failure, so an error, an empty body or one that cannot be parsed all end in
    // refresh mode; only a parsed return number of 0 keeps push mode.
    int returnNo = -1;
    if (errType == 0 && body && length > 0) {
        std::vector<char> text(body, body + length);
        // The copy gets a closing zero for the parser, while the length passed on still leaves it
        // out.
        text.push_back('\0');
        CIXCommon answer;
        if (answer.CreateStructToNodeRead(FastHQSubscribe::kFunction, text.data(), static_cast<DWORD>(length)))
            returnNo = answer.GetReturnNo();
    }
    if (errType == 0 && returnNo == 0) return;
    // Changes only mode and timer. Unlike SwitchToRefresh it keeps the held minute data and ticks
    // and requests nothing again.
    StartRefreshTimer();
    XLOG(XLOG_INFO, 0, "推送行情订阅失败,切换为刷新行情");
}

void CMaintainData::Notice(const char* operType, const char* text) {
    if (!m_service) return;
    XLOG(XLOG_INFO, 0, "%s", text);
    // A stock's code and market never change, so each kind of notice has one text, made once.
    std::string content;
    {
        Lock guard(m_dataLock);
        auto made = std::find_if(m_noticeTexts.begin(), m_noticeTexts.end(),
                                 [&](const auto& kind) { return kind.first == operType; });
        if (made == m_noticeTexts.end())
            made = m_noticeTexts.emplace(m_noticeTexts.end(), operType, NoticeJson(operType, m_strCode, m_nDoMain));
        // Copied out so that PostNotice can run without the lock. Callers should not hold the lock
        // either: it is recursive, so it would then stay held during the post.
        content = made->second;
    }
    m_service->PostNotice(content, "HQDataNotify", text);
}

}  // namespace qor::mobile
