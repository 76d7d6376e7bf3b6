/*
 * Puts together the pipe-separated IX text and the semicolon-separated machine line for a login,
 * and passes an answer on to its callback record. A request starts with WriteInit, takes its
 * fields through SetItemValue and is read out by GetIXStr; another WriteInit drops the earlier
 * fields. The first TPSerLogin marks the bridge as pending, and later ones get 0.
 */
#include "Classes/Shell/SessionMgrBridge.h"

#include "platform/uikit/Device.h"

bool SessionCallParam::deliver(const ns::Value& result) const {
    // The locked pointer keeps the callback object alive until the selector returns, even if the
    // handler releases the last other reference to it.
    auto hold = m_obj.lock();
    if (!hold || !m_sel) return false;
    m_sel(result, m_param);
    return true;
}

void IXCommon::WriteInit(const std::string& function, int maxBufSize) {
    m_function = function;
    m_maxBufSize = maxBufSize;
    m_fields.clear();
    m_lines = 0;
    m_ended = false;
}

void IXCommon::SetItemValue(const std::string& name, const std::string& value, bool secure) {
    // A repeated name is overwritten in place and keeps its position. GetIXStr walks this list
    // once for names and once for values, so position is what pairs them.
    for (Field& f : m_fields)
        if (f.name == name) {
            f.value = value;
            f.secure = secure;
            return;
        }
    m_fields.push_back({name, value, secure});
}

std::string IXCommon::value(const std::string& name) const {
    for (const Field& f : m_fields)
        if (f.name == name) return f.value;
    return "";
}

std::string IXCommon::GetIXStr(int) const {
    std::string text = "IX,STRUCT=" + m_function + "\r\n";
    for (const Field& f : m_fields) text += f.name + "|";
    text += "\r\n";
    for (const Field& f : m_fields) text += f.value + "|";
    text += "\r\n";
    // Function F with a=1 and b=2 gives 13 + 6 + 6 = 25 bytes, so a limit of 24 returns "". A
    // limit of zero or less means no limit.
    if (m_maxBufSize > 0 && text.size() > static_cast<size_t>(m_maxBufSize)) return "";
    return text;
}

int SessionMgrBridge::Init(const std::string&) {
    m_started = false;   // no core in this build
    return 0;
}

int SessionMgrBridge::TPSerLogin(const std::string&, const std::string&, SessionCallParam, const std::string&) {
    if (m_pending) return 0;
    m_pending = true;   // nothing answers without a core: the login stays pending
    return kAccountServiceSession;
}

std::string SessionMgrBridge::GetMachineInfo(const std::string& mobile, const std::string& udid,
                                             const std::string& token, const std::string& qsbs,
                                             const std::string& ver, const std::string& buildver) {
    const std::string device = ui::Device::current().model() + "_IOS" + ui::Device::current().systemVersion();
    return "2;;;;;" + mobile + ";" + udid + ";" + device + ";***wwipreplaceflag****;;;" + token + ";" + qsbs + ";" +
           ver + ";" + buildver + ";";
}

std::string SessionMgrBridge::GetInternetIP(int) { return ""; }
