// Placeholders for the operations the bridge calls in parts of the system still to come: the
// bridge request families, the quote-maintenance fronts, the configuration access, the utility
// class and the breed table. Each answers what its caller treats as "nothing there" (no value, no
// cache, unchanged input), so every road through the bridge is complete until the real one lands
// here under the same name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"

class CIXCommon;
class IIXFieldCache;
class SessionMgrBridge;

namespace bridge_families {

// LoadBreedTypeMap on GetBreedTypeMap: the breed-type alias table (not loaded yet).
void LoadBreedTypeMap();
// QorUtil GetHomePath: the broker home ("<documents>/home").
std::string QorUtilHomePath();
// QorUtil getWifiName: the platform's Wi-Fi name, "" when none.
std::string GetWifiName();
// QorUtil GetBindPhone: "" (no bound phone).
std::string GetBindPhone();
// GetCompileDate2: "" (no build text).
std::string GetCompileDate2();
// GetTPJYCData:DataType: / GetTPJYCData2:DataType:: the session's field cache; null (none kept).
IIXFieldCache* GetTPJYCData(SessionMgrBridge& bridge, int sessionType, int dataType);
IIXFieldCache* GetTPJYCData2(SessionMgrBridge& bridge, const std::string& sessionName, int dataType);
// The level-1 forcing rules of the quote fronts: each answers its argument unchanged.
uint64_t ChangeTarget(SessionMgrBridge& bridge, uint64_t target);
int ChangeSessionType(SessionMgrBridge& bridge, int sessionType);
std::string ChangeHQInfoBspNum(SessionMgrBridge& bridge, uint64_t target, uint64_t funcId, std::string data);
// ResetVADCache: nothing cached to reset.
void ResetVADCache(SessionMgrBridge& bridge);
// GetIXString: the IX text of a result set; nullopt (no text).
std::optional<std::string> GetIXString(CIXCommon* resultSet);
// The connected operations of the family logins: no login in progress, nothing to do.
void OnTPSer2Connected(SessionMgrBridge& bridge, const ns::Value& error);
void OnTPSerMultiConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnTPSer2MultiConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnTPMultiJYConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnQorMultiSessionConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
// GetMachineInfo:udid:token:qsbs:ver:bulidver:flag:session: — the machine-information text.
std::string MachineInfoText(const std::string& mobile, const std::string& udid, const std::string& token,
                            const std::string& qsbs, const std::string& ver, const std::string& buildver);

}  // namespace bridge_families
