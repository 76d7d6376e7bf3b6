#include "SessionManager/SessionMgrBridge/BridgeFamilies.h"

#include "platform/sys/Device.h"

namespace bridge_families {

void LoadBreedTypeMap() {}

std::string GetCompileDate2() { return ""; }

std::optional<ns::Value> BreedQuery(const std::string&, int16_t, const std::string&) { return std::nullopt; }

IIXFieldCache* GetTPJYCData2(SessionMgrBridge&, const std::string&, int) { return nullptr; }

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
