// Placeholders for the operations the bridge calls in parts of the system still to come (the
// bridge request families), and the bridge's hand-over to the breed table. Each answers what its caller treats as "nothing
// there" (no value, no cache), so every road through the bridge is complete until the real one
// lands here under the same name.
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

// LoadBreedTypeMap on GetBreedTypeMap: the breed-type aliases from the broker's switch file.
void LoadBreedTypeMap();
// The breed classifier's queries of GetOption ("GETSCJC", "GETBIGSCTYPE", "GETBREEDTYPESTR"):
// nullopt (no answer) for an empty text or another query.
std::optional<ns::Value> BreedQuery(const std::string& type, int16_t market, const std::string& code);
// GetCompileDate2: "" (no build text).
std::string GetCompileDate2();
// GetTPJYCData2:DataType:: the field cache of a named multi-account session; null (none kept).
IIXFieldCache* GetTPJYCData2(SessionMgrBridge& bridge, const std::string& sessionName, int dataType);
// The connected operations of the family logins: no login in progress, nothing to do.
void OnTPSerMultiConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnTPSer2MultiConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnTPMultiJYConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
void OnQorMultiSessionConnected(SessionMgrBridge& bridge, const ns::Value& error, int sessionType);
// GetMachineInfo:udid:token:qsbs:ver:bulidver:flag:session: — the machine-information text.
std::string MachineInfoText(const std::string& mobile, const std::string& udid, const std::string& token,
                            const std::string& qsbs, const std::string& ver, const std::string& buildver);

}  // namespace bridge_families
