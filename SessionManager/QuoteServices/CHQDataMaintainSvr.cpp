// CHQDataMaintainSvr: creation and configuration, the string keys, the maintained stocks and the
// multi-stock subscription.
#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/FastHQSubscribe.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "SessionManager/QuoteServices/TradeTimeTable.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

using namespace hqbytes;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// TellPageServices looks these names up in this order at each notice, so a service added here is
// told of stock starts and ends with no other change.
constexpr const char* kPageServices[] = {"MoreLinkSvc", "PageReqPartitionSvc", "DataCache"};

// Compares only as many characters as the prefix has. A null text gives false, and a shorter text
// fails at its terminator.
bool StartsWithText(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Cuts at the first comma only, so "LIST1,600000,1" gives "LIST1" and "600000,1", the second part
// being in the "code,market" form of a stock key. This holds only while view ids contain no comma.
// A key without a comma comes back whole with an empty second part.
std::pair<std::string, std::string> CHQDataMaintainSvr::SplitEntryKey(const std::string& key) {
    const size_t comma = key.find(',');
    if (comma == std::string::npos) return {key, ""};
    return {key.substr(0, comma), key.substr(comma + 1)};
}

// Builds a fresh va_list for the base handler. SetValueV needs this when it has already taken an
// argument out of its own list and can no longer pass that list on.
int CHQDataMaintainSvr::BaseSetValue(const char* key, ...) {
    va_list args;
    va_start(args, key);
    const int result = CDataServiceBase::SetValueV(key, args);
    va_end(args);
    return result;
}

IDataService* CHQDataMaintainSvr::Create(IMBClient* client, IAppCore* core) {
    return new CHQDataMaintainSvr(client, core);
}

CHQDataMaintainSvr::CHQDataMaintainSvr(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "HQDataMaintainSvr", 1), m_clock(std::move(clock)) {
    // Both start times come from one clock reading, so they begin with no difference between them.
    m_tLocalStart = m_tServerStart = Now();
    if (core) GetTradeTimeTable().Load(std::string(core->GetRootPath() ? core->GetRootPath() : "") + "syscfg/timecfg.ini");
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    // Only a configured value of exactly 1 turns maintenance on. Without a core or a system
    // configuration the flag becomes false, replacing the initial true of the member.
    m_bMaintain = system && system->GetInt("Public", "UseHQDataMaintain", -1, 0) == 1;
    if (m_bMaintain && core) {
        // The hook and the timer exist only while maintaining. The destructor undoes both, so a
        // change here needs its counterpart there.
        core->RegisterEventHook(this);
        if (m_nTimerId == 0) m_nTimerId = core->SetTimer(1, this, true);
    }
    m_bLevel2 = system && system->GetInt("Public", "UserSZYL2", -1, 0) == 1;
    if (m_bLevel2 && core) {
        // The extra reference keeps the client alive for the length of the service lookup and is
        // given back right after it.
        if (m_pIMBClient) m_pIMBClient->AddRef();
        core->GetDataService(m_pIMBClient, "ProtocolSZSDK2QORSrc");
        if (m_pIMBClient) m_pIMBClient->Release();
    }
}

// Takes the hook off first, then empties the maps under the lock. The stocks are swapped into a
// local map, so their objects are destroyed when the body ends: after the lock is released, but
// while the clock and the other members they can reach through this service still exist.
CHQDataMaintainSvr::~CHQDataMaintainSvr() {
    if (m_bMaintain && m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
    std::map<std::string, std::shared_ptr<CMaintainData>> stocks;
    {
        Guard guard(m_lock);
        m_views.clear();
        m_wanted.clear();
        m_sent.clear();
        stocks.swap(m_stocks);
    }
    if (m_nTimerId != 0 && m_pIAppCore) m_pIAppCore->KillTimer(m_nTimerId);
    m_nTimerId = 0;
}

const DataServiceInfo* CHQDataMaintainSvr::GetServiceInfo() { return FindServiceInfo("HQDataMaintainSvr"); }

// ---- what the per-stock objects use --------------------------------------------------------------

bool CHQDataMaintainSvr::IsSHLevel2Stock(int target, int market, const char* code) const {
    // All conditions must hold together: level 2 on, target 4, market 1, and a code that starts
    // with 6 or 9. A null code is refused before its first character is read.
    if (!m_bLevel2 || target != 4 || market != 1 || !code || (code[0] != '6' && code[0] != '9')) return false;
    // One unsigned comparison checks both ends of the range 1000 to 989999. 600000 becomes 599000
    // and passes, 990001 becomes 989001 and fails, and 600 becomes -400, which wraps to a huge
    // unsigned value and fails too.
    return static_cast<uint32_t>(std::atol(code) - 1000) <= 988999u;
}

// The pointer serves only as a map key and no reference is taken here. Recording the same pointer
// again replaces the earlier name.
void CHQDataMaintainSvr::RecordSubscribeJob(qor::taapi::IJob* job, const std::string& name) {
    Guard guard(m_lock);
    m_subscribeJobs[job] = name;
}

// Needs the client as well as the session, and takes the reference while the lock is held. A
// caller that gets a non-null result must release it, as SendMoreSubscribe does.
ISession* CHQDataMaintainSvr::AcquireSession() {
    Guard guard(m_lock);
    ISession* session = m_pISession;
    if (!m_pIMBClient || !session) return nullptr;
    session->AddRef();
    return session;
}

void CHQDataMaintainSvr::PostNotice(const std::string& content, const char* name, const char* text) {
    NotifyLocal(content.c_str(), name, "0", 0, text, false);
}

// The returned pointer shares ownership, so a caller can go on using the object after the lock is
// released, even if another thread removes the stock meanwhile.
std::shared_ptr<CMaintainData> CHQDataMaintainSvr::FindMaintainData(const std::string& key) {
    Guard guard(m_lock);
    auto it = m_stocks.find(key);
    return it == m_stocks.end() ? nullptr : it->second;
}

void CHQDataMaintainSvr::AddMaintainData(const std::string& key, std::shared_ptr<CMaintainData> data) {
    // Declared before the guard so that it is destroyed after it: an object that had the same key
    // goes away once this function's lock is released.
    std::shared_ptr<CMaintainData> replaced;
    Guard guard(m_lock);
    replaced = std::exchange(m_stocks[key], std::move(data));
}

void CHQDataMaintainSvr::RemoveMaintainData(const std::string& key) {
    std::shared_ptr<CMaintainData> removed;
    {
        Guard guard(m_lock);
        auto it = m_stocks.find(key);
        if (it == m_stocks.end()) return;
        // Moved out before the erase, so the erase destroys only an empty pointer. If another
        // caller still holds the object, it lives until that caller lets go.
        removed = std::move(it->second);
        m_stocks.erase(it);
    }
    // Destroyed (its timers removed) outside the service lock.
    removed.reset();
}

size_t CHQDataMaintainSvr::InFlight() {
    Guard guard(m_lock);
    return m_inFlight.size();
}

std::vector<std::string> CHQDataMaintainSvr::SentEntries() {
    Guard guard(m_lock);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_sent) keys.push_back(key);
    return keys;
}

// Returns a copy, so the caller can walk it without the lock. A stock that is not in m_views gives
// an empty list.
std::vector<std::string> CHQDataMaintainSvr::ViewsOf(const std::string& stockKey) {
    Guard guard(m_lock);
    auto it = m_views.find(stockKey);
    return it == m_views.end() ? std::vector<std::string>() : std::vector<std::string>(it->second.begin(), it->second.end());
}

// ---- keys ------------------------------------------------------------------------------------------

int CHQDataMaintainSvr::SetValueV(const char* key, va_list args) {
    // The key alone decides how many arguments are read and of which types, so the order of the
    // va_arg calls is a contract with the callers and must not change on one side only.
    const std::string k = key ? key : "";
    if (k == "SubscribeStock" || k == "SubscribeStockEx") {
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        const int serverType = va_arg(args, int);
        // The fourth argument is read for "SubscribeStockEx" only. Reading one that the caller did
        // not pass would be undefined behaviour.
        const char* extra = k == "SubscribeStockEx" ? va_arg(args, const char*) : "";
        if (m_bMaintain && code) StartStock(code, market, serverType, extra ? extra : "");
        return 0;
    }
    if (k == "UnSubscribeStock") {
        const char* code = va_arg(args, const char*);
        const int market = va_arg(args, int);
        if (m_bMaintain && code) EndStock(code, market);
        return 0;
    }
    if (k == "MoreSubscribeStock") {
        const char* viewId = va_arg(args, const char*);
        const char* json = va_arg(args, const char*);
        RecordMoreSubscribe(viewId ? viewId : "", json ? json : "");
        return 0;
    }
    if (k == "SetCurClient") {
        IMBClient* client = va_arg(args, IMBClient*);
        // The order matters: the rows with 0 go out and the current stock is ended while the old
        // client is still set, then the base service takes the new client, and only then are the
        // rows with 1 sent.
        SendMoreSubscribe(0);
        std::string code;
        int market;
        {
            // Works on copies because EndStock clears m_strCurCode and still uses the code it was
            // given afterwards. Passing the member's own text would empty it halfway through.
            Guard guard(m_lock);
            code = m_strCurCode;
            market = m_nCurMarket;
        }
        if (!code.empty()) SetValue("UnSubscribeStock", code.c_str(), market);
        BaseSetValue("SetCurClient", client);
        SendMoreSubscribe(1);
        return 0;
    }
    if (k == "SetPushHQ" || k == "SetQueue") {
        const auto* record = va_arg(args, const uint8_t*);
        const int length = va_arg(args, int);
        const int kind = va_arg(args, int);
        // The record starts with a two-byte market followed by the code field. Anything too short
        // to hold both is dropped before it is read.
        if (!record || length < 2 + int(hqrec::kCodeField)) return 0;
        const std::string code = hqrec::FieldText(record + 2, hqrec::kCodeField);
        const int market = S16(record);
        if (k == "SetPushHQ") {
            XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr 上证云推送数据 code=%s,Domain=%d", code.c_str(), market);
            if (auto data = FindMaintainData(hqrec::StockKey(code, market))) data->OnPushHQ(record, size_t(length), kind);
        } else if (length >= int(hqrec::queue::kSell1Num + 2)) {
            XLOG(XLOG_INFO, 0, "Recv 112 SetQueue buy1num=%d  sell1num=%d", U16(record + hqrec::queue::kBuy1Num),
                 U16(record + hqrec::queue::kSell1Num));
            if (auto data = FindMaintainData(hqrec::StockKey(code, market))) data->OnPushQueue(record, size_t(length));
        }
        return 0;
    }
    // No argument has been taken for an unknown key, so the untouched list can go straight to the
    // base handler.
    return CDataServiceBase::SetValueV(key, args);
}

// Finds the stock named in the request and lets its object fill the answer. The return value is 0
// in every case; a result shows only in *length, which goes in as the caller's value and is
// replaced by what the object returns.
int CHQDataMaintainSvr::GetFromStock(const char* key, va_list args) {
    const std::string k = key;
    const auto* request = va_arg(args, const uint8_t*);
    auto* answer = va_arg(args, uint8_t*);
    int* length = va_arg(args, int*);
    if (!request || !answer || !length) {
        const char* check = k == "GetZST"    ? "pZSTAns != NULL&&pZSTAns != NULL&&pnAnsLen != NULL"
                            : k == "GetTick" ? "pTickAns != NULL&&pTickAns != NULL&&pnAnsLen != NULL"
                            : k == "GetFXT"  ? "pFXTAns != NULL&&pFXTAns != NULL&&pnAnsLen != NULL"
                                             : "pReq != NULL&&pAns != NULL&&pnAnsLen != NULL";
        XLOG(XLOG_ERR, 0, "%s %s", check, "Must be True");
        return 0;
    }
    std::string code;
    int market;
    if (k == "GetCombHQ") {
        // Only a request for exactly one stock is served. With another count, *length stays as the
        // caller set it.
        if (U16(request + hqrec::combhqreq::kStockCount) != 1) return 0;
        market = S16(request + hqrec::combhqreq::kSetcode);
        code = hqrec::FieldText(request + hqrec::combhqreq::kCode, hqrec::kCodeField);
    } else {
        market = S16(request + 2);
        code = hqrec::FieldText(request + 4, hqrec::kCodeField);
    }
    auto data = FindMaintainData(hqrec::StockKey(code, market));
    // A stock that is not maintained leaves both the answer buffer and *length untouched.
    if (!data) return 0;
    if (k == "GetZST") *length = data->GetZST(answer, *length);
    else if (k == "GetTick") *length = data->GetTick(answer, *length);
    else if (k == "GetFXT") *length = data->GetFXT(answer, *length);
    else if (k == "GetHQInfo") *length = data->GetHQInfo(answer, *length);
    else *length = data->GetCombHQ(answer, *length);
    return 0;
}

int CHQDataMaintainSvr::GetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    // Handled before the service lock is taken below, so the per-stock object is not called with
    // it held.
    if (k == "GetZST" || k == "GetTick" || k == "GetFXT" || k == "GetHQInfo" || k == "GetCombHQ")
        return GetFromStock(key, args);
    if (k == "IfSubscribeStock") {
        const char* stock = va_arg(args, const char*);
        const std::string text = stock ? stock : "";
        const size_t comma = text.find(',');
        // Each part is cut to 15 characters, and whatever follows a second comma is dropped:
        // "600000,1,x" is looked up as "600000,1". Without a comma the minimum is simply 15 and
        // the market part stays empty.
        const std::string first = text.substr(0, std::min<size_t>(comma, 15));
        const std::string second = comma == std::string::npos ? "" : text.substr(comma + 1, 15);
        return FindMaintainData(first + "," + second.substr(0, second.find(','))) ? 0 : 1;
    }
    Guard guard(m_lock);
    if (k == "IfCurPageStock") {
        const char* stock = va_arg(args, const char*);
        // With no current stock the answer is 1 at once, and m_pageStocks is not consulted.
        if (m_strCurCode.empty()) return 1;
        const std::string text = stock ? stock : "";
        if (text == hqrec::StockKey(m_strCurCode, m_nCurMarket)) return 0;
        return m_pageStocks.count(text) ? 0 : 1;
    }
    if (k == "SubsrcibeNum") return static_cast<int>(m_stocks.size());
    if (k == "GetCurSetCode") return m_nCurMarket;
    return CDataServiceBase::GetValueV(key, args);
}

// ---- stocks ----------------------------------------------------------------------------------------

void CHQDataMaintainSvr::TellPageServices(const char* key, const char* code, int market, int serverType,
                                          const char* extra) {
    if (!m_pIAppCore) return;
    for (const char* name : kPageServices) {
        IDataService* service = m_pIAppCore->GetDataService(nullptr, name);
        if (!service) continue;
        // "OneStockStart" carries two more arguments than the other keys. The receiving service
        // reads them by key, so both sides must agree on the count.
        if (std::strcmp(key, "OneStockStart") == 0) service->SetValue(key, code, market, serverType, extra);
        else service->SetValue(key, code, market);
    }
}

void CHQDataMaintainSvr::StartStock(const char* code, int market, int serverType, const char* extra) {
    const std::string key = hqrec::StockKey(code, market);
    m_nServerType = serverType;
    // A stock already maintained is only subscribed again with the new server type. The current
    // stock stays as it was and the page services are not told.
    if (auto data = FindMaintainData(key)) {
        data->Subscribe(serverType, code, market, false);
        return;
    }
    {
        Guard guard(m_lock);
        m_strCurCode = code;
        m_nCurMarket = market;
        m_bTimeSync = true;
    }
    // Built and stored after the current stock is set and before the page services are told, so a
    // service that asks back about the stock during the notice finds it.
    AddMaintainData(key, std::make_shared<CMaintainData>(this, m_pIAppCore, code, market));
    TellPageServices("OneStockStart", code, market, serverType, extra);
}

void CHQDataMaintainSvr::EndStock(const char* code, int market) {
    const std::string key = hqrec::StockKey(code, market);
    if (auto data = FindMaintainData(key)) {
        data->Subscribe(0, code, market, true);
        {
            Guard guard(m_lock);
            m_strCurCode.clear();
            m_nCurMarket = -1;
        }
        // Drops this function's own reference first, so that RemoveMaintainData normally holds the
        // last one and the object is destroyed there, outside the lock.
        data.reset();
        RemoveMaintainData(key);
    }
    {
        Guard guard(m_lock);
        m_pageStocks.clear();
    }
    TellPageServices("OneStockEnd", code, market, 0, "");
}

// ---- the multi-stock subscription ---------------------------------------------------------------------

bool CHQDataMaintainSvr::ReadEntry(JsonVariant* element, const char* viewId, SubEntry* entry) {
    JsonVariantPtr code = JsonVariantGetMember(element, "CODE", 0);
    JsonVariantPtr sc = JsonVariantGetMember(element, "SC", 0);
    JsonVariantPtr lx = JsonVariantGetMember(element, "LX", 0);
    JsonVariantPtr flag = JsonVariantGetMember(element, "PushFlag", 0);
    entry->code = code ? JsonVariantAsStr(code, 1) : "";
    entry->sc = sc ? JsonVariantAsStr(sc, 1) : "";
    entry->lx = lx ? JsonVariantAsInteger(lx) : 0;
    // Keeps a missing or null flag apart from an explicit 0, because SendMoreSubscribe leaves out
    // the row only for the explicit 0.
    entry->hasPushFlag = flag && JsonVariantGetType(flag) != JT_NULL;
    entry->pushFlag = entry->hasPushFlag ? JsonVariantAsInteger(flag) : 0;
    entry->viewId = viewId;
    JsonVariantPtr view = JsonVariantCreateString(viewId);
    // The element itself is changed, and this must come before the text is made so that the stored
    // JSON carries the view id.
    JsonVariantSetMember(element, "ViewID", view);
    entry->json = JsonVariantToText(element);
    return !entry->code.empty();
}

// Replaces what one view wants and sends nothing itself; it only marks the change as pending and
// notes its time. Text that is not a JSON array counts as an empty list, which removes the view's
// earlier entries unless the id starts with "GGVIEW".
void CHQDataMaintainSvr::RecordMoreSubscribe(const char* viewId, const char* json) {
    Guard guard(m_lock);
    XLOG(XLOG_INFO, 0, "CHQDataMaintainSvr MoreSubscribeStock ViewID=%s,SubData=%s", viewId, json);
    const bool pageView = StartsWithText(viewId, "GGVIEW") || StartsWithText(viewId, "MaintainData");
    JsonVariantPtr list = JsonVariantParse(json, 936, 936);
    const bool isArray = list && JsonVariantGetType(list) == JT_ARRAY;
    const int count = isArray ? JsonVariantGetCount(list) : 0;
    if (pageView) {
        for (int i = 0; i < count; ++i) {
            JsonVariantPtr element = JsonVariantGetElement(list, i, 0);
            JsonVariantPtr code = JsonVariantGetMember(element, "CODE", 0);
            JsonVariantPtr sc = JsonVariantGetMember(element, "SC", 0);
            m_pageStocks.insert(hqrec::StockKey(code ? JsonVariantAsStr(code, 1) : "", sc ? JsonVariantAsInteger(sc) : 0));
        }
        // These views only add to m_pageStocks, while "MaintainData" views go on to change
        // m_wanted as well.
        if (StartsWithText(viewId, "GGVIEW")) return;
    }
    m_bChangePending = true;
    // Only this view's entries go: "view,code,market" keys whose view part is the whole id.
    const std::string prefix = std::string(viewId) + ",";
    // The comma in the prefix keeps similar ids apart: "LIST1," matches "LIST1,600000,1" but not
    // "LIST10,600000,1".
    for (auto it = m_wanted.begin(); it != m_wanted.end();)
        it = it->first.rfind(prefix, 0) == 0 ? m_wanted.erase(it) : std::next(it);
    for (int i = 0; i < count; ++i) {
        JsonVariantPtr element = JsonVariantGetElement(list, i, 0);
        SubEntry entry;
        if (!element || !ReadEntry(element, viewId, &entry)) continue;
        JsonVariantPtr sc = JsonVariantGetMember(element, "SC", 0);
        char key[160];
        std::snprintf(key, sizeof key, "%s,%s,%d", viewId, entry.code.c_str(), sc ? JsonVariantAsInteger(sc) : 0);
        // If a list names the same code and market twice, the later element replaces the earlier
        // one.
        m_wanted[key] = std::move(entry);
    }
    m_tLastChange = Now();
}

void CHQDataMaintainSvr::WriteEntryRow(FastHQSubscribe& request, const SubEntry& entry, int operType, int maintainPush,
                                       std::string* jobName) {
    // Entries of this view send maintainPush, where others send 1, and they rename the job to
    // their stock, such as "600000,1". With several of them in one request the last name stays.
    const bool maintained = entry.viewId == "CMaintainData";
    if (maintained && jobName) *jobName = entry.code + "," + entry.sc;
    request.AddRow(entry.code, entry.sc, entry.lx, operType, maintained ? maintainPush : 1);
}

// Rebuilds m_views from m_sent and sends the rows as one job. The lock covers only the walk over
// the maps and is released before the session is used.
void CHQDataMaintainSvr::SendMoreSubscribe(int operType) {
    FastHQSubscribe request;
    std::string jobName = "MoreSubscribeStock";
    {
        Guard guard(m_lock);
        m_views.clear();
        for (const auto& [key, entry] : m_sent) {
            const auto [view, stock] = SplitEntryKey(key);
            if (operType == 1) {
                // With operType 1 a stock gets at most one row however many views hold it:
                // "A,600000,1" and "B,600000,1" give one row, and both views are kept under
                // "600000,1". With another operType each entry is taken on its own and m_views
                // stays empty.
                auto found = m_views.find(stock);
                if (found != m_views.end()) {
                    found->second.insert(view);
                    continue;
                }
                m_views[stock].insert(view);
            }
            if (entry.hasPushFlag && entry.pushFlag == 0) continue;
            WriteEntryRow(request, entry, operType, 3, &jobName);
        }
    }
    const std::string body = request.Finish();
    ISession* session = AcquireSession();
    // Without a session nothing is sent, but m_views has already been rebuilt.
    if (!session) return;
    if (qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr)) {
        // Recorded before the job is executed, since its answer can arrive on another thread and
        // the name must be there by then.
        RecordSubscribeJob(job, jobName);
        job->Set("Name", FastHQSubscribe::kFunction);
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        session->Execute(job);
        job->Release();
    }
    session->Release();
}

}  // namespace qor::mobile
