// The data service "TPMSvc": the device's push link. A background link ("BackstageTP") logs the
// user in to the account server ("ACL.checkuser") and applies for a single-sign-on token
// ("SSO:applysso"); with it the push link ("TPMLink") logs in (raw command 10200) and learns the
// device token, kept in "datacache.json" under "TPM"/"DeviceToken". Pushes of the push link are
// handed to a third session, "PushSwapLink", whose notifier is the caller's, so the screens receive
// them like any other session's messages.
//
// SetValue "RunParam" (JSON text: "Token", "OID", "ClustreID") and "OID" (text); GetValue
// "GetPushSession" (ISession**). Start(notifier) starts the links once; a second start does nothing.
// The links' login tokens travel at the encryption level of the setting kEncryptLevelSetting
// (default 2); a broker whose servers need 0 sets it, and each connect then logs a warning.
// All handlers run on the thread that drains the sessions' messages.
#pragma once

#include <cstdint>
#include <string>

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CTPMSvc;

// The background link's notifier.
class CBackstageTP : public IMsgNotify {
public:
    explicit CBackstageTP(CTPMSvc* owner) : owner_(owner) {}
    void Notify() override { OnLinkMessage(); }
    void OnLinkMessage();

    IMBClient* client = nullptr;
    std::string token, oid, clusterId, qorId, account;

private:
    CTPMSvc* owner_;
};

class CTPMSvc : public CDataServiceBase, private IMsgNotify {
public:
    static constexpr const char* kEncryptLevelSetting = "tpm_encrypt_level";

    CTPMSvc(IMBClient* client, IAppCore* core);
    ~CTPMSvc() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    int GetValueV(const char* key, va_list args) override;
    // 0 when started (or already started); 1 without a notifier or without "PushSwapLink".
    int Start(IMsgNotify* notifier);

    // The push link's notifier.
    void OnLinkMessage();
    uint64_t DeviceToken() const { return deviceToken_; }

private:
    friend class CBackstageTP;
    void Notify() override { OnLinkMessage(); }
    void SetClientInfo(ISession* session);
    // Event 4 of the background link (logged in) and its SSO answers.
    void OnBackstage(int event, qor::taapi::IJob* job);
    void ApplySSO();
    void OnSSOAnswer(qor::taapi::IJob* job);
    void OnPushLoginAnswer(qor::taapi::IJob* job);
    void SendTQL(ISession* session, const char* name, const std::string& body, int jobType);

    ILocalCfg* cacheCfg_ = nullptr;
    IMBClient* pushClient_ = nullptr;
    IMBClient* swapClient_ = nullptr;
    std::string runParams_;
    CBackstageTP backstage_{this};
    std::string ssoToken_;
    std::string machineId_;
    std::string clientVersion_;
    uint32_t vendorId_ = 0;
    uint32_t appId_ = 0;
    uint64_t deviceToken_ = 0;
    std::string oid_;
    int encryptLevel_ = 2;
};

}  // namespace qor::mobile
