#include "SessionManager/SessionMgrBridge/BridgeFamilies.h"

#include "platform/foundation/Home.h"
#include "platform/sys/Device.h"

namespace bridge_families {

void LoadBreedTypeMap() {}

std::string QorUtilHomePath() { return ns::searchPath(ns::Directory::Documents) + "/home"; }

std::string GetWifiName() { return sys::wifiName().value_or(""); }
std::string GetBindPhone() { return ""; }
std::string GetCompileDate2() { return ""; }

IIXFieldCache* GetTPJYCData(SessionMgrBridge&, int, int) { return nullptr; }
IIXFieldCache* GetTPJYCData2(SessionMgrBridge&, const std::string&, int) { return nullptr; }

uint64_t ChangeTarget(SessionMgrBridge&, uint64_t target) { return target; }
int ChangeSessionType(SessionMgrBridge&, int sessionType) { return sessionType; }
std::string ChangeHQInfoBspNum(SessionMgrBridge&, uint64_t, uint64_t, std::string data) { return data; }

void ResetVADCache(SessionMgrBridge&) {}

std::optional<std::string> GetIXString(CIXCommon*) { return std::nullopt; }

void OnTPSer2Connected(SessionMgrBridge&, const ns::Value&) {}
void OnTPSerMultiConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnTPSer2MultiConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnTPMultiJYConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnQorMultiSessionConnected(SessionMgrBridge&, const ns::Value&, int) {}

std::string MachineInfoText(const std::string& mobile, const std::string& udid, const std::string& token,
                            const std::string& qsbs, const std::string& ver, const std::string& buildver) {
    const std::string device = sys::deviceModel() + "_IOS" + sys::productVersion();
    return "2;;;;;" + mobile + ";" + udid + ";" + device + ";***wwipreplaceflag****;;;" + token + ";" + qsbs + ";" +
           ver + ";" + buildver + ";";
}

}  // namespace bridge_families
