// SessionMgrBridge: the one object through which the screens reach the core. It starts the core and
// drives the core's main-thread timers once a second, opens and closes the sessions of the session
// types, turns screen requests into numbered engine jobs, and delivers answers, pushes and
// notifications back on the main thread as dictionaries:
//   answers  "ERR_TYPE", "ERR_CODE", "ERR_INFO" (when the job has an error text), "KEY_DATA",
//            "KEY_SESSIONID" (local notifications);
//   pushes   "PUSH_DATA", "PUSH_TYPE", "KEY_SESSIONID", "PUSH_VIEWID" (quote push 111).
// Every request answers at most once: its callback record is kept under its job index ("%d") and
// dropped by the one answer that calls it. Callback records hold their target; subscribers of
// pushes and notifications are held weakly and dropped once gone.
//
// Main thread only. The core side of each operation is SessionMgr's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SessionManager/SessionMgrBridge/NotifyParams.h"
#include "SessionManager/SessionMgrBridge/SessionCallParam.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/Encoding.h"
#include "platform/sys/SecretString.h"

class CIXCommon;
class IIXFieldCache;
class QuoteAnswer;
class IXCommon;

class SessionMgrBridge : public ns::Object {
public:
    static constexpr int kAccountServiceSession = 6;
    static constexpr int kSecondAccountServiceSession = 7;
    using Handler = void (SessionMgrBridge::*)(int sessionType);

    explicit SessionMgrBridge(qor::mobile::SessionMgr& core = qor::mobile::SessionMgr::Instance());
    ~SessionMgrBridge() override;
    std::string className() const override { return "SessionMgrBridge"; }
    qor::mobile::SessionMgr& core() { return m_core; }

    // ---- start-up and device -----------------------------------------------------------------------
    // Starts the core once; true when it runs. Each true answer starts one chain of OnTimer.
    virtual bool Init(const std::string& clientVersion);
    void OnTimer();
    // Non-zero: the core's folder is "home/" under the caches folder; zero: the broker home.
    void SetZxjtFxcpflag(int8_t flag) { m_rootFlag = flag; }
    void SetOEMData(const ns::DictRef& data);
    void SetInterNetIp(const std::string& address) { m_core.SetDefaultInternetIp(address); }
    void SetVADUseDocumentDir(bool on);
    int getTelecomOperators() const;
    // The carrier code of a subscriber's country and network codes (6: none known).
    static int CarrierCode(std::string_view mcc, std::string_view mnc);
    void QORSetNetworkStatus(int kind);
    static std::string GetMd5Str(const std::string& path);
    void EnterBackground();
    void EnterForeground();
    void OnEnterBackgroundRecieve(const ns::Value&, const ns::Value&) {}
    void OnEnterForegroundRecieve(const ns::Value&, const ns::Value&) {}
    bool isInBackground() const { return m_bEnterBackground; }
    // The machine information the core sends (CAppInfo's): the quote session's internet address
    // (else the default one) in place of its placeholder.
    std::string MachineInfo();
    // The function numbers of the special function list; nullopt when none was configured.
    const std::optional<std::vector<std::string>>& specialFunctions() const { return m_specialFunctions; }

    // ---- sessions ------------------------------------------------------------------------------------
    bool ConnectSession(int type, SessionCallParamRef callback);
    bool ConnectSession(int type, SessionCallParamRef callback, const std::string& clusterId);
    void DisConnectSession(int type) { m_core.DisConnectSession(type); }
    void ActivationSession(int type) { m_core.ActivationSession(type); }
    void ReConnectSession(int type) { m_core.ReConnectSession(type); }
    int64_t GetCurentConnectID(int type) { return m_core.GetCurentConnectID(type); }
    int64_t GetGroupID(int type) { return m_core.GetGroupID(type); }
    bool SetGroupID(int type, int64_t clusterId) { return m_core.SetGroupID(type, static_cast<int>(clusterId)); }
    void HQQuit() { Quit(0); }
    void HQ2Quit() { Quit(0); }
    void CTPQuit() { Quit(8); }
    void ZXQuit() { Quit(9); }
    bool HasHQ2Session() const { return m_dictConnectCB.count("0") != 0; }
    // accountId nullopt (nil) skips the user information.
    void HQSetNeedInfo(const std::optional<std::string>& accountId, const std::string& userId,
                       const std::string& branchId, uint64_t brokerId);
    void SetCloudSyncType(int mode);
    void SetCloudSyncUserID(const std::string& userId) { m_core.SetCloudSyncUserID(userId.c_str()); }
    std::string GetCloudLastSyncTime() { return m_core.GetCloudLastSyncTime(); }
    void InvalidVADCacheData();
    // The field cache of the session type (type 5 and 1000..1999 keep one); null when none.
    IIXFieldCache* GetTPJYCData(int sessionType, int64_t dataType);

    // ---- job calls: 1 when executed and the record kept, else 0 ----------------------------------------
    int64_t CallTQL(const std::string& name, const std::string& text, int type, SessionCallParamRef cb);
    int64_t CallTQLData(const std::string& name, const std::string& bytes, int type, SessionCallParamRef cb);
    int64_t CallTQL(const std::string& name, const std::string& text, const HQCacheReqParam& req, bool getCache,
                    int type, SessionCallParamRef cb);
    int64_t CallTQLGBK(const std::string& name, const std::string& text, int type, SessionCallParamRef cb);
    int64_t LoginTQL(const std::string& name, const std::string& text, int type, SessionCallParamRef cb);
    int64_t LoginTQLGBK(const std::string& name, const std::string& text, int type, SessionCallParamRef cb);
    int64_t DownLoadFile(const std::string& local, const std::string& remote, int type, SessionCallParamRef cb);
    int64_t UpLoadFile(const std::string& local, const std::string& remote, uint64_t cover, int type,
                       SessionCallParamRef cb);
    int64_t CallRaw(uint64_t cmdNo, const std::string& entry, const std::string& data, int type,
                    SessionCallParamRef cb);
    int64_t CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, const std::string& data, int type,
                            SessionCallParamRef cb);
    int64_t CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, const std::string& data,
                            const HQCacheReqParam& req, bool getCache, int type, SessionCallParamRef cb);
    int64_t CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, const std::string& data,
                            const HQCacheReqParam& req, bool getCache, const std::string& operType, int type,
                            SessionCallParamRef cb);
    int64_t CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, const std::string& data, int type,
                            SessionCallParamRef cb, bool updateHQDataMaintain);
    int64_t CallHQStream(const std::string& name, const std::string& bytes, int type, SessionCallParamRef cb);
    int64_t CallPBJson(const std::string& name, const std::string& json, int type, SessionCallParamRef cb);
    void OnGetTick2Recive(const ns::Value& answer, const ns::Value& callerRecord);
    ns::Value GetTQLGBKData(const std::string&, const std::string&) { return {}; }
    uint32_t jobIndex() const { return m_nJobCurIndex; }
    size_t pendingJobs() const { return m_dictJobCB.size(); }

    // ---- result handlers (the sessions' notifiers call them on the main thread) -----------------------
    void OnHQNotify(int type);
    void OnHQ2Notify(int type);
    void OnZXNotify(int type);
    void OnTQNotify(int type);
    void OnQorMultiSessionNotify(int type);
    void OnJY5xHNotify(int type);
    void OnXY5xHNotify(int type);
    void OnTCMultiJYNotify(int type);
    void OnTPSerNotify(int type);
    void OnTPSer2Notify(int type);
    void OnTPSerMultiNotify(int type);
    void OnTPSer2MultiNotify(int type);
    void OnTPJYNotify(int type);
    void OnTPMultiJYNotify(int type);
    void OnCTPNotify(int type);
    // [code, data]: 100 resets the watch-list cache and tells the delegate, 101 shows a toast.
    void OnIOCtrlNotify(const ns::Value& codeAndData);
    // The handler of a selector text of the session-type table; null for an unknown text.
    static Handler HandlerNamed(std::string_view selector);

    // ---- registration ------------------------------------------------------------------------------
    void SetHQNotify(std::optional<PushNotifyParam> p) { m_hqCB = std::move(p); }
    void RemoveHQNotify() { m_hqCB.reset(); }
    void SetTQNotify(std::optional<PushNotifyParam> p) { m_tqCB = std::move(p); }
    void RemoveTQNotify() { m_tqCB.reset(); }
    void SetCTPNotify(std::optional<PushNotifyParam> p) { m_ctpCB = std::move(p); }
    void RemoveCTPNotify() { m_ctpCB.reset(); }
    void SetTPSerNotify(std::optional<PushNotifyParam> p) { m_tpserCB = std::move(p); }
    void RemoveTPSerNotify() { m_tpserCB.reset(); }
    void SetTPSer2Notify(std::optional<PushNotifyParam> p) { m_tpser2CB = std::move(p); }
    void RemoveTPSer2Notify() { m_tpser2CB.reset(); }
    void SetHQStreamNotify(std::optional<PushNotifyParam> p);
    void RegHQCacheNotify(std::optional<HQCacheNotifyParam> p) { m_hqcacheCB = std::move(p); }
    void UnregHQCacheNotify() { m_hqcacheCB.reset(); }
    void RegMsgNotify(std::optional<SessionMsgNotifyParam> p) { m_msgNotifyCB = std::move(p); }
    void UnregMsgNotify() { m_msgNotifyCB.reset(); }
    void SetUpdateNotify(std::optional<UpdateNotifyParam> p) { m_updateCB = std::move(p); }
    void SetSelfStockNotify(std::optional<SelfStockNotifyParam> p) { m_selfstockCB = std::move(p); }
    void SetIOCtrlNotify(std::shared_ptr<IOCtrlNotifyProtocol> delegate);
    void SetSZCloudeSDKNotify(std::shared_ptr<QorSZCloudeSDKProtocol> delegate) {
        m_szcloudesdkNotify = std::move(delegate);
    }
    void SetEnableHQSessionPushData(bool on) { m_core.SetHQSessionPushDataFlag(on ? 1 : 0); }
    void TCJYSetCheckAnsIXErrorType(bool on) { m_bCheckAnsIXErrorType = on; }
    void SetTCMultiConnectCallBack(int type, SessionCallParamRef cb);

    // ---- the account-service login and the launch's helpers (request families) -------------------------
    // TPSerLogin:Option:CallBackParam:ClusterID: — 6 when the session connect was started, 0 when a
    // login is already in progress or the session could not be made.
    virtual int TPSerLogin(const std::string& function, const std::string& ixText, SessionCallParamRef callback,
                           const std::string& clusterID);
    // TPSerLoginWithDict: the request from "TOKEN", "OID", "DEVICETOKEN" and "MMINFO" (missing keys
    // count as empty), then as TPSerLogin with "ACL.checkuser".
    int TPSerLoginWithDict(const ns::DictRef& dict, SessionCallParamRef callback, const std::string& clusterID);
    // "ACL.logout" with the dictionary's "Token" and "OID"; the answer goes to the caller alone.
    void TPSerLogoutWithDict(const ns::DictRef& dict, SessionCallParamRef callback);
    void TPSerQuit();
    void OnTPSerConnected(const ns::Value& errorText);
    void OnTPSerLogin(const ns::Value& answer, const ns::Value& param);
    void TPSerLoginSuccess(const std::string& cloudUserId, const std::string& userId, const std::string& branchId,
                           uint64_t brokerId);
    // The six login-information items read back from the caller's request: "InputZH", "InputZHLB",
    // "MachineInfo", "SSOMode", "MobileMachineInfo", "PTOKEN" (missing ones empty; none without a login).
    std::vector<std::string> GetTPLoginInfo() const;
    // The kept token and whole answer of the account-service login of session type 6 or 7; nullopt
    // for another type or when nothing is kept.
    std::optional<std::string> GetToken(int sessionType) const;
    std::optional<std::string> GetLoginRetData(int sessionType) const;

    // ---- the second account service (session type 7) -------------------------------------------------
    // TPSer2Login:CallBackParam:ClusterID: — 7 when the session connect was started, 0 when a login is
    // already in progress or the session could not be made.
    int TPSer2Login(const std::string& ixText, SessionCallParamRef callback, const std::string& clusterID);
    // The request is always built anew from the caller's items, the device and the kept token and OID.
    void OnTPSer2Connected(const ns::Value& errorText);
    void OnTPSer2Login(const ns::Value& answer, const ns::Value& param);
    void TPSer2Quit();
    // "MobileMachineInfo", "PTOKEN", "CHANNEL" ("0" when missing), "OID", "SSOMode" of the caller's request.
    std::vector<std::string> GetTPLogin2Info() const;
    // The items of GetTPLoginInfo and GetTPLogin2Info, read from a request's option area.
    static std::vector<std::string> TPSerItems(const std::string& option);
    static std::vector<std::string> TPSer2Items(const std::string& option);

    // The operation record of the behaviour records: "MSG_BEHAVIOR_ANALYSIS" to the screens, then the
    // texts to the behaviour service (the operation in UTF-8, the others in GBK) on behalf of the
    // account-service client; nothing at all when a text is missing.
    void SetBehaviorAnalysisData(const std::optional<std::string>& pageId, const std::optional<std::string>& pageName,
                                 const std::optional<std::string>& funcId, const std::optional<std::string>& funcName,
                                 const std::optional<std::string>& oper, const std::optional<std::string>& param,
                                 const std::optional<std::string>& otherParam);
    // The login record of the behaviour records: "MSG_BEHAVIOR_LOGIN" to the screens, then the
    // texts in GBK to the behaviour service on behalf of the account-service client.
    void SetBehaviorLogininfo(const std::optional<std::string>& funcId, const std::optional<std::string>& funcName,
                              const std::optional<std::string>& param);

    // ---- device and network information (SessionMgrBridge+Device.cpp) ---------------------------------
    // The short machine-information text "2;...", with the address mark in field 8.
    virtual std::string GetMachineInfo(const std::string& mobile, const std::string& udid, const std::string& token,
                                       const std::string& qsbs, const std::string& ver, const std::string& buildver);
    // The long builder with the core's machine-information flag, or with the flag given.
    std::string GetMachineInfo(const std::string& mobile, const std::string& udid, const std::string& token,
                               const std::string& qsbs, const std::string& ver, const std::string& buildver,
                               int sessionType);
    std::string GetMachineInfo(const std::string& mobile, const std::string& udid, const std::string& token,
                               const std::string& qsbs, const std::string& ver, const std::string& buildver, int flag,
                               uint64_t sessionType);
    int GetMachFlag2() const { return m_core.MachInfoFlag(); }
    // The engine's texts "MachineInfo", "MobMachineInfo", "MobileMachineInfoFmt" of the type's session.
    std::string GetTaapiMacInfo(int sessionType);
    std::string GetTaapiMacInfo2(int sessionType);
    std::string GetTaapiMacInfo3(int sessionType);
    // The internet address of the type's session cut at its first ","; the default address for a
    // type without a session; "" when none (or when it does not decode).
    virtual std::string GetInternetIP(int sessionType);
    // The quote session's internet address, not cut.
    std::string GetInterNetIp();
    std::string GetEthernetIp(int sessionType);
    // The IPv4 addresses of the adapters joined by ","; only 127.0.0.1 is left out.
    static std::string getip();
    static int64_t getSysInfo(int name);
    static int64_t getSysInfo4(int name);
    static std::string getSysInfo2(int name);
    static std::string getSysInfo3(int name);
    static std::string getSysInfoByName(const char* name);
    static std::string GetUserName();
    static bool cleanHalfCharacter(uint8_t* bytes, size_t length);
    // The build date "yyyy-mm-dd" and date and time "yyyy-mm-dd hh:mm:ss".
    static std::string GetCompileDate2();
    static std::string GetCompileTime();
    void ClearCache() { m_core.ClearCache(); }
    void OnSysWillTerminate() { m_core.MarkTerminating(); }

    // ---- multi-account service logins (SessionMgrBridge+AccountMulti.cpp) -----------------------------
    // The lowest free session type of the family; 0 when the family's range is used up.
    int64_t GetTPSerMultiSessionTyppe() const;
    int64_t GetTPSer2MultiSessionTyppe() const;
    // The new session type, or 0 when the connect could not be started.
    int64_t TPSerMultiLogin(const std::string& function, const std::string& ixText, SessionCallParamRef callback,
                            const std::string& clusterID);
    int64_t TPSer2MultiLogin(const std::string& ixText, SessionCallParamRef callback, const std::string& clusterID);
    std::vector<std::string> GetTPSerMultiLoginInfo(int64_t sessionType) const;
    std::vector<std::string> GetTPSer2MutilLoginInfo(int64_t sessionType) const;
    void OnTPSerMultiConnected(const ns::Value& errorText, int sessionType);
    void OnTPSer2MultiConnected(const ns::Value& errorText, int sessionType);
    void OnTPSerMultiLogin(const ns::Value& answer, const ns::Value& sessionType);
    void OnTPSer2MultiLogin(const ns::Value& answer, const ns::Value& sessionType);
    void TPSerMultiLoginSuccess(int64_t sessionType, const std::string& cloudUserId, const std::string& userId,
                                const std::string& branchId, uint64_t brokerId);
    void TPSerMultiQuit(int64_t sessionType);
    void TPSer2MultiQuit(int64_t sessionType);

    // ---- trade-centre calls and sessions (SessionMgrBridge+TradeCentre.cpp) -----------------------------
    // 1 when the job was executed (the answer then reaches the callback), else 0.
    int64_t Call5xHCheck(uint64_t funcId, const std::string& params, int sessionType, SessionCallParamRef cb,
                         int stage = 0);
    int64_t Call5xHJob(uint64_t funcId, const std::string& params, int sessionType, SessionCallParamRef cb);
    int64_t Call5xhSSLShake(int sessionType, SessionCallParamRef cb);
    int64_t Call5xhSSLTouch(int sessionType, SessionCallParamRef cb);
    void JYLoginSuccess(const std::string& cloudUserId, const std::string& userId, const std::string& branchId,
                        uint64_t brokerId, int sessionType);
    void JYSetBranchID(uint64_t branchId, int sessionType);
    void JYQuit(int sessionType);
    int64_t CallTQCheck(const std::string& function, const std::string& body, SessionCallParamRef cb);
    void TQLoginSuccess(const std::string& cloudUserId, const std::string& userId, const std::string& branchId,
                        uint64_t brokerId);
    void TQQuit() { Quit(2); }
    int64_t GetTCMultiSessionTyppe() const;
    // The new session type (2000 and up), 0 when the connect could not be started.
    int64_t TCJYConnectSession(SessionCallParamRef connected, const std::string& clusterID);
    int64_t TCJYCall5xHCheck(uint64_t funcId, const std::string& params, int64_t sessionType, SessionCallParamRef cb,
                             int stage = 0);
    int64_t TCJYCall5xHJob(uint64_t funcId, const std::string& params, int64_t sessionType, SessionCallParamRef cb);
    void TCJYLoginSuccess(const std::string& cloudUserId, const std::string& userId, const std::string& branchId,
                          uint64_t brokerId, int64_t sessionType);
    void TCJYSetBranchID(uint64_t branchId, int64_t sessionType);
    void TCJYSetCliType(const std::string& cliType, int64_t sessionType);
    void TCJYSessionQuit(int64_t sessionType);

    // ---- trade-platform logins (SessionMgrBridge+TradePlatform.cpp) ------------------------------------
    int64_t TPHqLogin(SessionCallParamRef cb);
    int64_t TPJYLogin(const std::string& function, const std::string& text, SessionCallParamRef cb);
    void TPJYSerLoginSuccess(const std::string& cloudUserId, const std::string& userId, const std::string& branchId,
                             uint64_t brokerId);
    void TPJYQuit() { Quit(5); }
    // The field cache of the named multi-account trade session; null when none.
    IIXFieldCache* GetTPJYCData2(const std::string& sessionName, int64_t dataType);
    void ResetTPJYCData(int sessionType) { m_core.ResetTPJYCData(sessionType); }
    int64_t GetTPMultiSessionTyppe() const;
    int64_t GetSessionID_M(const std::string& sessionName) const;
    // The new session type (1000 and up), 0 for an empty or taken name or a connect not started.
    int64_t TPJYLogin_M(const std::string& prefix, const std::string& text, SessionCallParamRef cb,
                        const std::string& clusterID, const std::string& sessionName,
                        const ns::Value& fetchParam = {});
    void TPJYSerLoginSuccess_M(int64_t sessionType, const std::string& cloudUserId, const std::string& userId,
                               const std::string& branchId, uint64_t brokerId);
    std::optional<std::string> GetZJZH_M2(int64_t sessionType) const;
    std::optional<std::string> GetZJZH_M(const std::string& sessionName) const {
        return GetZJZH_M2(GetSessionID_M(sessionName));
    }
    void TPJYQuit_M2(int64_t sessionType);
    void TPJYQuit_M(const std::string& sessionName) { TPJYQuit_M2(GetSessionID_M(sessionName)); }
    int64_t CallTQL_M(const std::string& function, const std::string& body, const std::string& sessionName,
                      SessionCallParamRef cb);
    int64_t CallTQLGBK_M(const std::string& function, const std::string& body, const std::string& sessionName,
                         SessionCallParamRef cb);
    void OnTPMultiJYConnected(const ns::Value& errorText, int sessionType);
    int64_t _TPJYLogin_M(int64_t sessionType);
    void OnTPMultiJYQQLogin(const ns::Value& answer, const ns::Value& sessionType);
    void OnTPMultiJYLogin(const ns::Value& answer, const ns::Value& sessionType);
    void OnTPMultiJYFetchCacheData(const ns::Value& answer, const ns::Value& sessionType);
    // Readers of the texts a multi-account trade login keeps; nullopt without a record or a value.
    std::optional<std::string> GetLoginZJZH(int64_t sessionType);
    std::optional<std::string> GetResultZJZH(int64_t sessionType);
    std::optional<std::string> GetLoginUserID(int64_t sessionType);
    std::optional<std::string> GetLogin1292(int64_t sessionType);
    // The password of the login text, as a secret.
    sys::SecretString GetLoginPwd(int64_t sessionType);
    std::optional<std::string> GetLogin1210(int64_t sessionType);

    // ---- level-2 quote login and multi sessions (SessionMgrBridge+Level2.cpp) --------------------------
    int64_t HQL2Login(const ns::DictRef& options, SessionCallParamRef cb, const std::string& clusterID);
    void OnHQL2Connected(const ns::Value& errorText, const ns::Value& unused);
    int64_t HQL2SendCheckUser();
    void OnHQL2Login(const ns::Value& answer, const ns::Value& unused);
    void HQL2Quit();
    int64_t GetQorMultiSessionTyppe() const;
    int64_t QorMultiSessionLogin(const ns::DictRef& options, SessionCallParamRef cb, const std::string& clusterID);
    int64_t QorMultiSessionLogin2(const ns::DictRef& options, SessionCallParamRef cb, const std::string& clusterID,
                                  int sessionType);
    void OnQorMultiSessionConnected(const ns::Value& errorText, int sessionType);
    int64_t QorMultiSessionSendCheckUser(int sessionType);
    void OnQorMultiSessionLogin(const ns::Value& answer, const ns::Value& sessionType);
    void QorMultiSessionLoginSuccess(int64_t sessionType, const std::string& cloudUserId, const std::string& userId,
                                     const std::string& branchId, uint64_t brokerId);
    void QorMultiSessionQuit(int64_t sessionType);
    void QorMultiSessionAuthCheck(int64_t sessionType, const ns::DictRef& answer);

    // ---- data-service fronts (level-2 adapter, rates, quote maintenance, HQ stream) ----------------
    void SetSZClodeData(const std::string& text);
    void SetSZClodePushData(const std::string& data, const std::string& code, uint64_t setCode);
    void CheckLevel2ConnectStat();
    uint64_t GenerateBatchID();
    // "%.4f" of the Hong Kong dollar to renminbi rate ("0.0000" without the rate service).
    std::string GetHK2RMBRate();
    void HQDataMaintainSubscribeStock(const std::string& code, int64_t setCode, int serverType = 0);
    void HQDataMaintainUnSubscribeStock(const std::string& code, int64_t setCode);
    void HQDataMaintainMoreSubscribeStock(int64_t viewId, const ns::ArrayRef& list);
    void HQDataMaintainSubscribeStockEx(const std::string& code, int64_t setCode, int serverType,
                                        const ns::DictRef& param);
    bool HQStreamSubscribeStock(const std::string& code, int64_t setCode, uint64_t target, int type,
                                SessionCallParamRef callback);
    bool HQStreamUnSubscribeStock(const std::string& code, int64_t setCode, uint64_t target, int type,
                                  SessionCallParamRef callback);

    // ---- watch-list groups and cloud sync ----------------------------------------------------------
    void ResetVADCache() { m_vadCache.clear(); }
    // One watch-list operation by "MSGTYPE": groups at most 400 (names at most 48 bytes), at most 700
    // securities a group; nil, a flag, a list or a dictionary by operation.
    ns::Value OperateVAD(const ns::DictRef& request);
    void AddCloudUserGS(const std::string& text);
    void DelCloudUserGS(const std::string& title);
    void UpDownAllCloud(bool up, int64_t syncType, int flag = 1);
    void DownCloudVAD(bool flag) { UpDownAllCloud(false, 1, flag ? 1 : 0); }

    // ---- secured files and level-1 forcing ---------------------------------------------------------
    std::optional<std::string> GetFileFromDataService(const std::string& name);
    uint64_t ChangeTarget(uint64_t target) const;
    int ChangeSessionType(int sessionType) const;
    std::string ChangeHQInfoBspNum(uint64_t target, uint64_t funcId, std::string data) const;
    bool forceTargetL1() const { return m_bForceTargetL1; }

    // ---- passwords, watch-list runs and upgrades -------------------------------------------------------
    std::optional<std::string> Encrypt(const std::string& text);
    void SavePassword(const std::string& key, const std::string& password);
    std::optional<std::string> GetPassword(const std::string& key, bool isSec);
    std::optional<std::string> GetMNTradePassword(const std::string& password);
    bool SelfStockDS(std::optional<SelfStockNotifyParam> callback, int sessionType, bool localChanged, bool forceUp,
                     const std::string& userId);
    bool StockDSMerge(std::optional<SelfStockNotifyParam> callback, int sessionType, const std::string& userId);
    bool Update(std::optional<UpdateNotifyParam> callback, int sessionType);
    bool Update(std::optional<UpdateNotifyParam> callback, int sessionType, const std::string& module);
    void SetSelfStockCallback(std::optional<SelfStockNotifyParam> p) { m_selfstockCB = std::move(p); }
    void ResetSelfStockCallback() { m_selfstockCB.reset(); }
    void ResetUpdateCallback() { m_updateCB.reset(); }
    // "%d.%02d" of the first two numbers of the bundle's short version.
    static std::string UpdateVersionText();

    // ---- configuration access and named options ----------------------------------------------------
    void SetSessionPolicy(const std::string& clusterId, bool balance, const std::string& defaultHost);
    std::optional<std::string> GetSystemCfg(const std::string& section, const std::string& key);
    std::string GetTaapiXML();
    void SetTaapiXML(const std::string& xml);
    void SetTaapiXML2(const std::string& xml);
    ns::DictRef GetTaapiSetJson();
    void LogSessionInfo(int, const std::string&) {}
    ns::DictRef GetCurentConnectAddr(int sessionType);
    ns::ArrayRef GetAllClusterID();
    ns::ArrayRef GetCfgAddr(const std::string& clusterId);
    // The record set as a "|" table: return line, field line, rows (about 920,000 characters at most).
    static std::string GetIXString(CIXCommon* resultSet);
    void SetOption(const ns::DictRef& option);
    ns::DictRef GetOption(const ns::DictRef& query);
    // The breed classifier's queries of GetOption ("GETSCJC", "GETBIGSCTYPE", "GETBREEDTYPESTR"):
    // nullopt (no answer) for an empty text or another query.
    static std::optional<ns::Value> BreedQuery(const std::string& type, int16_t market, const std::string& code);

    // ---- branch map and limit prices ------------------------------------------------------------
    // The branch number of a fund account from the branch map of the broker's trade configuration
    // ("jycfg/rIvodu.xml" of the home folder); -1 when none.
    int64_t UseMapFindYYBID(int64_t brokerId, const std::string& account);
    // [limit up, limit down] as texts with the decimals; zeros without a code or a name.
    static std::vector<std::string> GetSecuZDT(const std::string& code, const std::string& name, int64_t market,
                                               double previousClose, uint64_t decimals = 2);

    // ---- quote pairs (Families/) ---------------------------------------------------------------------
    // Each Get… sends its request record to the core as a redirected job and returns the hand-over's
    // result (non-zero when the job started), 0 when nothing was sent; its answer method decodes
    // "KEY_DATA" and calls the caller's record back with the result dictionary and its Param.
    int64_t GetHQInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetCombHQ(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetMultiHQ(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetTickInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetTMGPX(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetTMGTK(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetXGSG2(uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetXGNum(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    // The symbol search goes as the raw command 10003; target and use-bridge flag are not used.
    int64_t GetSymbol(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    // "VESKFLAG" chooses the short-form answer method.
    int64_t GetDeepWarn(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetZSTInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetFXTInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetKeyLine(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetTipInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetSeatInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetMarketChange(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetXmlBlockInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetQQSearchInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetCalcDate(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetHotInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    int64_t GetOptionInfo(const ns::DictRef&, uint64_t target, uint64_t useBridge, int type, SessionCallParamRef cb);
    void OnHQInfoRecive(const ns::Value& answer, const ns::Value& option);
    void OnCombHQRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetTickRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetTMGPXRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetTMGTKRecive(const ns::Value& answer, const ns::Value& option);
    void OnXGSG2Recive(const ns::Value& answer, const ns::Value& option);
    void OnGetXGNumRecive(const ns::Value& answer, const ns::Value& option);
    void OnFindSymbolRecive(const ns::Value& answer, const ns::Value& option);
    // The option is [caller's record, "WANTNUM", "XSFLAG"]; a shorter one drops the answer.
    void OnGetDeepWarnRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetDeepWarnVESKRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetZSTInfoRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetFXTInfoRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetKeylineRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetTipsRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetSeatInfoRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetMarketChangeRecive(const ns::Value& answer, const ns::Value& option);
    void OnGetXmlBlockInfo(const ns::Value& answer, const ns::Value& option);
    void OnGetQQSearchInfo(const ns::Value& answer, const ns::Value& option);
    void OnGetCalcDate(const ns::Value& answer, const ns::Value& option);
    void OnGetHotInfoReceive(const ns::Value& answer, const ns::Value& option);
    void OnGetOptionInfoReceive(const ns::Value& answer, const ns::Value& option);
    // The quote cache request: the core's cached answer of "FUNCID" for "ZQCODE", "ZQSETCODE" and
    // "TARGET", delivered to the caller on a later turn of the run loop (found or not); always 1.
    int64_t GetHQCacheData(const ns::DictRef& request, SessionCallParamRef callback);
    // The delayed delivery of a cache answer: [caller's record, result dictionary].
    void OnGetOptionInfoReceive(const ns::Value& record);

protected:
    std::shared_ptr<SessionMgrBridge> self() {
        return std::static_pointer_cast<SessionMgrBridge>(shared_from_this());
    }

public:
    // One handler's row of the delivery table, and what a drained job reports (defined with them).
    struct Profile;
    struct JobOutcome;

private:
    void Quit(int type);
    // Whether a rebuilt relogin request carries "Reconnect" = "1", by the last success's time.
    bool ReconnectMarkDue(const std::optional<double>& lastSuccess) const;
    // A login request on its way: up to its terminating zero, the session's address in place of
    // the mark, as a GBK login call; the result of LoginTQLGBK.
    int64_t SendLogin(const std::string& function, std::string request, int type, SessionCallParamRef cb);
    qor::mobile::IDataService* SharedService(const char* name);
    // The cloud service pointed at the account-service client; null without either.
    qor::mobile::IDataService* CloudForAccount();
    bool SelfStockRun(int sessionType, bool localChanged, bool forceUp, bool mergeDown, const std::string& userId);
    bool UpdateRun(int sessionType, int moduleFlag, const std::string& target);
    // The parsed engine configuration of the address operations (kept once parsed).
    const ns::XMLDocument* TaapiDocument();
    int64_t StoreIfExecuted(int result, const std::string& key, SessionCallParamRef cb);
    int64_t CallTQLForm(const std::string& name, const std::string& text, int type, int jobType, bool gbk,
                        const std::optional<std::string>& jobData, SessionCallParamRef cb);
    std::string NextKey();
    void Drain(const Profile& profile, int number);
    void OnLink(const Profile& profile, int type, int event, qor::mobile::ISession* session, const JobOutcome& job);
    void OnCompleted(const Profile& profile, int type, qor::mobile::ISession* session, qor::taapi::IJob* job,
                     const JobOutcome& outcome);
    void OnPush(const Profile& profile, int type, qor::taapi::IJob* job);
    bool DeliverLocal(const Profile& profile, int type, const std::string& name, const ns::DictRef& answer);
    void ContentRoad(const std::string& name, const ns::DictRef& answer);
    void CallJob(const JobOutcome& outcome, const ns::DictRef& answer);
    // The quote pairs' frame: the record handed over with a record of the bridge's answer method
    // whose Param is `param`; an answer's "KEY_DATA" replaced by what `decode` makes of it (an
    // answer too short for its head becomes the engine's format failure), then the caller called.
    enum class QuoteNoBytes { LeaveAbsent, EmptyDictionary, EmptyArray, Decode };
    using QuoteDecode = std::function<std::optional<ns::Value>(const QuoteAnswer&)>;
    using QuoteAnswerMethod = void (SessionMgrBridge::*)(const ns::Value&, const ns::Value&);
    int64_t SendQuoteRecord(std::optional<std::string> record, uint64_t target, uint64_t useBridge, int type,
                            const char* selector, QuoteAnswerMethod method, ns::Value param);
    void AnswerQuotePair(const ns::Value& answer, const ns::Value& callerRecord, QuoteNoBytes noBytes,
                         const QuoteDecode& decode);

    qor::mobile::SessionMgr& m_core;
    uint32_t m_nJobCurIndex = 0;
    int8_t m_rootFlag = 0;
    std::optional<UpdateNotifyParam> m_updateCB;
    std::optional<SelfStockNotifyParam> m_selfstockCB;
    std::optional<PushNotifyParam> m_hqCB, m_tqCB, m_ctpCB, m_tpserCB, m_tpser2CB, m_HQStreamCB;
    std::optional<HQCacheNotifyParam> m_hqcacheCB;
    std::optional<SessionMsgNotifyParam> m_msgNotifyCB;
    std::shared_ptr<IOCtrlNotifyProtocol> m_ioctrlNotify;
    std::shared_ptr<QorSZCloudeSDKProtocol> m_szcloudesdkNotify;
    std::map<std::string, SessionCallParamRef> m_dictJobCB;
    // The guest checks sent on the quote session, whose answers come back as logins (job type 2),
    // which that session's handler otherwise leaves to the core.
    std::set<uint32_t> m_hqGuestLogins;
    std::map<std::string, SessionCallParamRef> m_dictConnectCB;
    std::map<std::string, SessionCallParamRef> m_dictTCMultiConnectCB;
    // A multi-account trade login (session types 1000 and up), from its login call to its quit.
    struct TradeLoginRecord {
        std::string prefix;
        // The caller's login text holds the account's password: kept as a secret, read when sent.
        sys::SecretString option;
        SessionCallParamRef callback;
        std::string sessionName;
        ns::Value fetchParam;
        std::optional<std::string> zjzh;
        std::string reloginToken, loginResult;
        bool no112 = false;
    };
    std::map<int, TradeLoginRecord> m_dictTPMultiJYLoginCB;
    const TradeLoginRecord* TradeLogin(int64_t sessionType) const {
        auto it = m_dictTPMultiJYLoginCB.find(static_cast<int>(sessionType));
        return it == m_dictTPMultiJYLoginCB.end() ? nullptr : &it->second;
    }
    // The records' trade-login answer reader: the field of line 1 of the record's text read as the
    // structure (through the session's field cache when `cached`).
    std::optional<std::string> ReadTradeText(int64_t sessionType, bool loginText, const char* structName,
                                             uint64_t field, ns::Encoding encoding, uint64_t limit, bool cached);
    void TradeLoginFailed(int sessionType, const char* line);
    void CallTradeLogin(int sessionType, const ns::Value& result);
    // The fetch request of the account's cached trade data, after a trade login succeeded.
    void SendFetchRequest(int type, const std::optional<std::string>& account);
    // A check-user login of the level-2 quote session or of a multi session (5000 and up).
    struct CheckUserRecord {
        ns::DictRef options;
        SessionCallParamRef callback;
        std::string token, oid;
        std::optional<double> lastLogin;
    };
    std::optional<CheckUserRecord> m_dictHQL2LoginCB;
    std::map<int, CheckUserRecord> m_dictQorMultiConnectCB;
    std::string CheckUserRequest(const CheckUserRecord& record, int type);
    // A connect outcome of a check-user session: nil sends the login, a kick-out or a failure
    // before any login ends the session, a failure after one is reported and the session kept.
    void CheckUserConnected(const ns::Value& errorText, int type, const SessionCallParamRef& callback,
                            const std::function<void()>& send, const std::function<void()>& quit,
                            std::optional<int> sessionKey);
    // The answer of a check-user login: its token kept, the right checked, the caller told.
    void FinishCheckUser(CheckUserRecord& record, const ns::Value& answer, int type, std::optional<int> sessionKey,
                         const std::function<void(const IXCommon&)>& commit, const std::function<void()>& quit);
    // The account-service login in progress (a record exists from the login call to the quit).
    struct TPSerLoginRecord {
        std::string info, option;
        SessionCallParamRef callback;
        std::string token, oid, retData;
    };
    std::optional<TPSerLoginRecord> m_dictTPSerLoginCB, m_dictTPSer2LoginCB;
    std::map<int, TPSerLoginRecord> m_dictTPSerMultiConnectCB, m_dictTPSer2MultiConnectCB;
    // The account-service requests the relogins send: the first service's rebuilt one (with the
    // token and OID the first answer gave), and the second service's, always built anew.
    static std::string RebuiltTPSerRequest(const std::vector<std::string>& item, const TPSerLoginRecord& record,
                                           bool reconnect);
    static std::string TPSer2Request(const std::vector<std::string>& item, const TPSerLoginRecord& record);
    // A connect failure of a multi-account service session: reported and the session quit before
    // any login, ignored after one; false for a connect success.
    bool MultiAccountConnectFailed(std::map<int, TPSerLoginRecord>& records, const ns::Value& errorText,
                                   int sessionType);
    // The multi forms' numbered login, commit and quit.
    int64_t MultiAccountLogin(std::map<int, TPSerLoginRecord>& records, int first, int last, Handler handler,
                              TPSerLoginRecord record, const std::string& clusterID);
    const std::optional<TPSerLoginRecord>& LoginRecord(int sessionType) const {
        static const std::optional<TPSerLoginRecord> none;
        return sessionType == kAccountServiceSession ? m_dictTPSerLoginCB
               : sessionType == kSecondAccountServiceSession ? m_dictTPSer2LoginCB
                                                              : none;
    }
    // Starts the connect of an account-service session bound to its result handler.
    bool ConnectAccountService(int sessionType, Handler handler, const std::string& clusterID);
    // The caller's answer to a connect failure: {"ERR_INFO", "CON_ERR": the session type}.
    static void ReportConnectError(const SessionCallParamRef& callback, const ns::Value& errorText, int sessionType);
    // Wall seconds of the last account-service login success; nullopt before the first.
    std::optional<double> m_lastTPSerLoginOKTime;
    ns::DictRef m_OEMDataDict = ns::Dictionary::make();
    bool m_bCheckAnsIXErrorType = false;
    int m_cloudSyncType = 0;
    bool m_bEnterBackground = false;
    bool m_bTimerRunning = false;
    std::optional<std::vector<std::string>> m_specialFunctions;
    std::optional<std::string> m_lastSubscribeStockCode;
    int64_t m_lastSubscribeStockSetcode = 0;
    // Group name -> "code_setcode" of its securities, filled by the membership test.
    std::map<std::string, std::set<std::string>> m_vadCache;
    bool m_bForceTargetL1 = false;
    std::optional<ns::XMLDocument> m_taapidoc;
};
