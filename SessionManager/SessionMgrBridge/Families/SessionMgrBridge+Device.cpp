// Device and network information: the addresses the logins carry, the system figures and the
// machine-information texts (MachineInfo), and the small shared helpers beside them.
#include "SessionManager/SessionMgrBridge/Families/MachineInfo.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/UUID.h"
#include "platform/sys/Device.h"
#include "platform/uikit/Device.h"

namespace {
std::string DecodeAddress(const std::string& bytes) {
    if (bytes.empty()) return "";
    // Bytes that cannot be decoded give an empty string, the same result as no address at all.
    return ns::decode(bytes, ns::Encoding::GB18030).value_or("");
}
}  // namespace

std::string SessionMgrBridge::GetInternetIP(int sessionType) {
    const std::string text = DecodeAddress(m_core.GetInternetIp(sessionType));
    // Keeps the part before the first comma: "a,b" gives "a". Without a comma the search gives
    // npos and the whole text is returned.
    return text.substr(0, text.find(','));
}

// Reads session 0 and keeps the whole text, commas included; the long GetMachineInfo passes it on
// in this form.
std::string SessionMgrBridge::GetInterNetIp() { return DecodeAddress(m_core.GetInternetIp(0)); }

std::string SessionMgrBridge::GetEthernetIp(int sessionType) {
    return DecodeAddress(m_core.GetEthernetIp(sessionType));
}

std::string SessionMgrBridge::getip() { return MachineInfo::AdapterAddresses(sys::interfaces()); }

// The four numbered readers differ in the top-level sysctl name, 6 or 1, and in the kind of value.
// A failed integer read gives 0, which callers cannot tell from a real 0.
int64_t SessionMgrBridge::getSysInfo(int name) { return sys::sysctlInt(6, name).value_or(0); }
int64_t SessionMgrBridge::getSysInfo4(int name) { return sys::sysctlInt(1, name).value_or(0); }
std::string SessionMgrBridge::getSysInfo2(int name) { return sys::sysctlText(1, name); }
std::string SessionMgrBridge::getSysInfo3(int name) { return sys::sysctlText(6, name); }
std::string SessionMgrBridge::getSysInfoByName(const char* name) { return name ? sys::sysctlByName(name) : ""; }
std::string SessionMgrBridge::GetUserName() { return ns::fullUserName(); }

bool SessionMgrBridge::cleanHalfCharacter(uint8_t* bytes, size_t length) {
    return MachineInfo::CleanHalfCharacter(bytes, length);
}

// The compiler fixes __DATE__ when it compiles this source file, so the date stays old if a build
// recompiles other files alone. The same holds for __TIME__ below.
std::string SessionMgrBridge::GetCompileDate2() { return MachineInfo::CompileDate(__DATE__); }

std::string SessionMgrBridge::GetCompileTime() { return GetCompileDate2() + " " + __TIME__; }

std::string SessionMgrBridge::GetMachineInfo(const std::string& mobile, const std::string& udid,
                                             const std::string& token, const std::string& qsbs,
                                             const std::string& ver, const std::string& buildver) {
    // The model's name as the model table gives it for the machine, which servers read apart from
    // the emulated device's plain model name the screens show.
    return MachineInfo::ShortText({mobile, udid, token, qsbs, ver, buildver}, QorUtil::iphoneType(),
                                  sys::productVersion());
}

std::string SessionMgrBridge::GetMachineInfo(const std::string& mobile, const std::string& udid,
                                             const std::string& token, const std::string& qsbs,
                                             const std::string& ver, const std::string& buildver, int sessionType) {
    // Fills in the flag from GetMachFlag2 and passes on to the eight-argument form, which does the
    // work.
    return GetMachineInfo(mobile, udid, token, qsbs, ver, buildver, GetMachFlag2(),
                          static_cast<uint64_t>(sessionType));
}

std::string SessionMgrBridge::GetMachineInfo(const std::string& mobile, const std::string& udid,
                                             const std::string& token, const std::string& qsbs,
                                             const std::string& ver, const std::string& buildver, int flag,
                                             uint64_t sessionType) {
    const int type = static_cast<int>(sessionType);
    // These callbacks tie the shared builder to one session. The two setters pass GBK bytes on
    // unconverted, while the reader returns decoded text. They hold a plain pointer to the bridge
    // and must not be called after it is gone.
    MachineInfo::Engine engine;
    engine.setItems = [this, type](const std::string& gbk) { m_core.SetMachineInfoOpt("MachineInfoItem", gbk, type); };
    engine.text = [this, type] { return GetTaapiMacInfo(type); };
    engine.setMobileText = [this, type](const std::string& gbk) {
        m_core.SetMachineInfoOpt("MobMachineInfo", gbk, type);
    };
    // The builder is one shared object, so what belongs to this call, the session's callbacks and
    // the current device state, is handed over as arguments.
    return MachineInfo::Shared().Build(flag, {mobile, udid, token, qsbs, ver, buildver},
                                       MachineInfo::LiveCurrent(GetInterNetIp()), engine);
}

std::string SessionMgrBridge::GetTaapiMacInfo(int sessionType) {
    // The three readers differ in the option they ask for. This one reads "MachineInfo", which the
    // builder's text callback uses; GetTaapiMacInfo2 reads "MobMachineInfo", the option that the
    // setMobileText callback writes. Text that fails to decode comes back empty.
    return ns::decode(m_core.GetTaapiMacInfo("MachineInfo", sessionType), ns::Encoding::GB18030).value_or("");
}

std::string SessionMgrBridge::GetTaapiMacInfo2(int sessionType) {
    return ns::decode(m_core.GetTaapiMacInfo("MobMachineInfo", sessionType), ns::Encoding::GB18030).value_or("");
}

std::string SessionMgrBridge::GetTaapiMacInfo3(int sessionType) {
    return ns::decode(m_core.GetTaapiMacInfo("MobileMachineInfoFmt", sessionType), ns::Encoding::GB18030)
        .value_or("");
}
