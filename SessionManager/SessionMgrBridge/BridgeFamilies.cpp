/*
 * Connects bridge calls to the breed classifier and composes the machine information text.
 * BreedQuery picks the classifier function by the query name.
 */
#include "SessionManager/SessionMgrBridge/BridgeFamilies.h"

#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "platform/sys/Device.h"

namespace bridge_families {

// Fills the shared map that GetBreedTypeMap returns, reading from the home folder.
void LoadBreedTypeMap() { qor::mobile::LoadBreedTypeMap(qor::mobile::GetBreedTypeMap(), QorUtil::GetHomePath()); }

std::string GetCompileDate2() { return ""; }

std::optional<ns::Value> BreedQuery(const std::string& type, int16_t market, const std::string& code) {
    // The number is returned whatever its value, so this query never ends in nullopt.
    if (type == "GETBIGSCTYPE") return ns::Value(static_cast<unsigned>(qor::mobile::GetBigMarketType(market, code.c_str())));
    const char* text = type == "GETSCJC"           ? qor::mobile::GetMarketAbbrev(market)
                       : type == "GETBREEDTYPESTR" ? qor::mobile::GetBreedTypeStr(market, code.c_str())
                                                   : nullptr;
    // An unknown query name and an empty classifier text both end here, so the caller cannot tell
    // them apart.
    if (!text || !*text) return std::nullopt;
    return ns::Value(text);
}

IIXFieldCache* GetTPJYCData2(SessionMgrBridge&, const std::string&, int) { return nullptr; }

void OnTPSerMultiConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnTPSer2MultiConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnTPMultiJYConnected(SessionMgrBridge&, const ns::Value&, int) {}
void OnQorMultiSessionConnected(SessionMgrBridge&, const ns::Value&, int) {}

std::string MachineInfoText(const std::string& mobile, const std::string& udid, const std::string& token,
                            const std::string& qsbs, const std::string& ver, const std::string& buildver) {
    // Fields are told apart by position: mobile is the 6th, device the 8th, token the 12th and
    // buildver the 15th. Empty fields must therefore keep their semicolons, and no argument may
    // contain one.
    const std::string device = sys::deviceModel() + "_IOS" + sys::productVersion();
    return "2;;;;;" + mobile + ";" + udid + ";" + device + ";***wwipreplaceflag****;;;" + token + ";" + qsbs + ";" +
           ver + ";" + buildver + ";";
}

}  // namespace bridge_families
