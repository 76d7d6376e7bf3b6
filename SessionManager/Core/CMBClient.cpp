/*
 * Ties one named session to the user logged in on it: it creates the session through the session
 * manager, builds the user's paths, and passes requests for configurations and services on to the
 * data model and the core. SetUserInfo has to follow a login, as OnSendBefore answers 1 for jobs
 * of a logged-in session until it has run. Two free functions stand apart from this and find a
 * market's trading-time row by its short code and a stock-code prefix.
 */
#include "SessionManager/Core/CMBClient.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "clib/SafeName.h"
#include "clib/XLog.h"

namespace qor::mobile {

namespace {

struct MarketCode {
    int market;
    const char* code;
};

constexpr MarketCode kMarketCodes[] = {
    {4, "OZ"},  {5, "OD"},  {6, "OS"},  {7, "OJ"},  {8, "QQ"},  {9, "SQ"},  {10, "FE"}, {11, "FX"}, {12, "WI"},
    {13, "GO"}, {14, "LM"}, {15, "IP"}, {16, "CO"}, {17, "NY"}, {18, "CB"}, {19, "TO"}, {20, "NB"}, {22, "KB"},
    {27, "FH"}, {28, "QZ"}, {29, "QD"}, {30, "QS"}, {31, "KH"}, {32, "KR"}, {33, "FU"}, {34, "FB"}, {37, "FW"},
    {38, "HG"}, {39, "ML"}, {40, "CH"}, {41, "MG"}, {42, "TI"}, {43, "HB"}, {44, "SB"}, {46, "SG"}, {47, "CZ"},
    {48, "KG"}, {49, "KT"}, {50, "BH"}, {55, "HJ"}, {56, "TA"}, {57, "TB"}, {58, "TC"}, {60, "MA"}, {62, "ZZ"},
    {71, "GH"}, {74, "US"},
};

}  // namespace

const char* GetMarketShortCode(int market) {
    for (const MarketCode& m : kMarketCodes)
        if (m.market == market) return m.code;
    // A number missing from the table, such as 21, gives this text and not null, so the result can
    // go straight into strstr.
    return "NONE";
}

const TradeTimeRow* FindTradeTimeRow(const TradeTimeRow* rows, int count, int market, const char* code) {
    if (!rows || count <= 0) return nullptr;
    const char* shortCode = GetMarketShortCode(market);
    const TradeTimeRow* last = nullptr;
    // Row 0 is skipped as it is the fallback. Suppose row 1 is "HGML" with prefix "60" and row 2
    // is "HG" with no prefix: for market 38 ("HG"), code "600123" returns row 1 at once, while
    // "300001" or a null code ends with row 2.
    for (int i = 1; i < count; ++i) {
        if (!std::strstr(rows[i].markets, shortCode)) continue;
        last = &rows[i];
        if (rows[i].prefix[0] && code && std::strstr(code, rows[i].prefix)) return last;
    }
    return last ? last : &rows[0];
}

CMBClient::CMBClient(IAppCore* core, int type, const char* sessionName)
    : CEventHookBase(sessionName, core, 0), m_pIAppCore(core), m_nType(type) {
    std::snprintf(m_szSessionName, sizeof(m_szSessionName), "%s", sessionName ? sessionName : "");
    CfgCheck(core != nullptr, "m_pIAPPCore!=NULL");
    ISessionManager* manager = core ? core->GetSessionManager() : nullptr;
    m_pISession = manager ? manager->CreateSession(m_szSessionName, true) : nullptr;
    CfgCheck(m_pISession != nullptr, "m_pISession!=NULL");
    if (!m_pISession) return;
    // The manager may retire and release the session first (a destroyed session, the core's
    // shutdown), while services still hold this client: the client keeps its own reference.
    m_pISession->AddRef();
    m_pISession->AddSessionEventHook(this);
}

CMBClient::~CMBClient() {
    if (!m_pISession) return;
    // Unhooked first, so that the session stops calling a client being destroyed. The client's own
    // reference goes last, since the pointer is still compared below.
    m_pISession->RemoveSessionEventHook(this);
    // Only the session this client made: after a logout and login again the name may stand for
    // a newer client's session.
    ISessionManager* manager = m_pIAppCore ? m_pIAppCore->GetSessionManager() : nullptr;
    if (manager && manager->GetSession(m_szSessionName) == m_pISession) manager->DestroySession(m_szSessionName);
    m_pISession->Release();
    m_pISession = nullptr;
}

long CMBClient::Release() {
    // The count starts at 0, so deletion needs an AddRef matched by a Release. The result is 1
    // when the client was destroyed, else 0, and not the remaining count.
    if (--m_refs == 0) {
        delete this;
        return 1;
    }
    return 0;
}

ISession* CMBClient::GetSession() {
    CfgCheck(m_pISession != nullptr, "m_pISession!=NULL");
    return m_pISession;
}

const char* CMBClient::GetUserPath() {
    CfgCheck(m_szQorID[0] != '\0', "strlen(m_szQorID)>0");
    const std::string root = m_pIAppCore ? m_pIAppCore->GetUserRootPath() : "";
    // The returned pointer is into m_userPath, which the next call rewrites, so copy the text
    // before calling again. Root "data/" and ID "u1" give "data/user_u1/"; no separator is put
    // after the root.
    m_userPath = root + "user_" + clibSafeFileName(m_szQorID) + "/";
    return m_userPath.c_str();
}

ILocalCfg* CMBClient::GetLocalCfg(const char* file, uint32_t type, int flags) {
    IDataModel* model = m_pIAppCore ? m_pIAppCore->GetDataModel() : nullptr;
    if (!model) return nullptr;
    const std::string path = std::string(GetUserPath()) + (file ? file : "");
    return model->GetLocalCfg(path.c_str(), type, flags);
}

ILocalCfg* CMBClient::GetUserSetCfg() { return GetLocalCfg("userset.json", CfgType_Json, 0); }
ILocalCfg* CMBClient::GetCacheCfg() { return GetLocalCfg("cache.json", CfgType_Json, 0); }
ILocalCfg* CMBClient::GetMemCacheCfg() { return GetLocalCfg("memcache.json", CfgType_MemCache, 0); }

void CMBClient::ReleaseLocalCfg(const char* file) {
    IDataModel* model = m_pIAppCore ? m_pIAppCore->GetDataModel() : nullptr;
    if (!model) return;
    const std::string path = std::string(GetUserPath()) + (file ? file : "");
    model->ReleaseLocalCfg(path.c_str());
}

int CMBClient::AddEventHook(IEventHook* hook) { return m_pISession ? m_pISession->AddSessionEventHook(hook) : 0; }
int CMBClient::RemoveEventHook(IEventHook* hook) {
    return m_pISession ? m_pISession->RemoveSessionEventHook(hook) : 0;
}

// The path is used as given, not placed under the user's folder as in GetLocalCfg, so it must be
// the full text the file was opened with. A file not yet open is not opened here.
ILocalCfg* CMBClient::OpenedCfg(const char* path) {
    IDataModel* model = m_pIAppCore ? m_pIAppCore->GetDataModel() : nullptr;
    return model ? model->FindLocalCfg(path) : nullptr;
}

int CMBClient::AddCfgHook(const char* path, ICfgHook* hook) {
    ILocalCfg* cfg = OpenedCfg(path);
    if (!cfg) return 1;
    cfg->AddHook(hook);
    return 0;
}

int CMBClient::RemoveCfgHook(const char* path, ICfgHook* hook) {
    ILocalCfg* cfg = OpenedCfg(path);
    if (!cfg) return 1;
    cfg->RemoveHook(hook);
    return 0;
}

IDataService* CMBClient::GetDataService(const char* name) {
    return m_pIAppCore ? m_pIAppCore->GetDataService(this, name) : nullptr;
}

void CMBClient::SetUserInfo(const char* qorId, const char* userId, const char* branchId, int qsid) {
    // The IDs are stored first because GetUserPath reads m_szQorID; longer ones are cut to 31, 27
    // and 15 characters.
    std::snprintf(m_szQorID, sizeof(m_szQorID), "%s", qorId ? qorId : "");
    std::snprintf(m_szUserID, sizeof(m_szUserID), "%s", userId ? userId : "");
    std::snprintf(m_szBranchID, sizeof(m_szBranchID), "%s", branchId ? branchId : "");
    std::error_code ec;
    std::filesystem::create_directories(GetUserPath(), ec);
    m_nQSID = qsid;
    // Set after the fields above, so a sending thread that reads true in OnSendBefore also sees
    // them filled.
    m_bUserInfo = true;
    if (m_pIAppCore) m_pIAppCore->SetCurrentQorID(m_szQorID);
}

int CMBClient::OnSendBefore(ISession* session, EventRecord*) {
    // A result of 1 holds the job back. Jobs sent before login pass, as the identity is required
    // once the session is logged in.
    if (session != m_pISession) return 0;
    if (!session->IsLoggedIn()) return 0;
    if (m_bUserInfo) return 0;
    XLOG(XLOG_NOTICE, 0, "请设置必须信息");
    return 1;
}

}  // namespace qor::mobile
