/*
 * Looks up and stores single INI entries as raw bytes, converting between those bytes and UTF-8 on
 * the way in or out. The calls without a path add FilePath() and go on to their counterparts with
 * one. There the two text readers share one lookup, while the buffer reader makes its own and
 * hands out the bytes undecoded. The object holds no data, so the shared instance is just a point
 * of access.
 */
#include "SessionManager/SessionMgrBridge/QorQsCfg.h"

#include <cstring>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "clib/Profile.h"

QorQsCfg& QorQsCfg::sharedInstance() {
    static QorQsCfg instance;
    return instance;
}

std::string QorQsCfg::FilePath() { return QorUtil::GetHomePath() + "/syscfg/qscfg.ini"; }

QorQsCfg::Text QorQsCfg::GetValue(const std::string& section, const std::string& key, ns::Encoding encoding) const {
    return GetValueIn(FilePath(), section, key, encoding);
}

std::string QorQsCfg::GetValue(const std::string& section, const std::string& key, const Text& def,
                               ns::Encoding encoding) const {
    return GetValueIn(FilePath(), section, key, def, encoding);
}

QorQsCfg::Text QorQsCfg::GetValueIn(const std::string& path, const std::string& section, const std::string& key,
                                  ns::Encoding encoding) const {
    if (path.empty() || section.empty() || key.empty()) return std::nullopt;
    // The 256 bytes include the terminating zero, which leaves 255 bytes for a value.
    char value[256] = {};
    GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, path.c_str());
    // A missing entry comes back as the "" default given above, so missing and empty entries look
    // the same from here on.
    if (!value[0]) return std::nullopt;
    return ns::decode(value, encoding);
}

std::string QorQsCfg::GetValueIn(const std::string& path, const std::string& section, const std::string& key,
                               const Text& def, ns::Encoding encoding) const {
    if (Text value = GetValueIn(path, section, key, encoding); value && !value->empty()) return *value;
    return def.value_or("");
}

void QorQsCfg::GetValueIn(const std::string& path, const std::string& section, const std::string& key, const Text& def,
                        char* buffer, size_t size) const {
    if (!buffer || size == 0) return;
    // Cleared before the names are checked, so a refused call still leaves the caller an empty
    // string.
    std::memset(buffer, 0, size);
    if (path.empty() || section.empty() || key.empty()) return;
    // The default has to be GBK because the stored bytes beside it are passed on undecoded; one
    // that cannot be converted becomes "".
    const std::string gbkDefault = def && !def->empty() ? Utf8ToGbkString(*def).value_or("") : "";
    GetPrivateProfileString(section.c_str(), key.c_str(), gbkDefault.c_str(), buffer, static_cast<DWORD>(size),
                            path.c_str());
    buffer[size - 1] = 0;
}

bool QorQsCfg::SetValue(const std::string& section, const std::string& key, const Text& value,
                        ns::Encoding encoding) const {
    return SetValueIn(FilePath(), section, key, value, encoding);
}

bool QorQsCfg::SetValueIn(const std::string& path, const std::string& section, const std::string& key, const Text& value,
                        ns::Encoding encoding) const {
    // An empty text passes this check and is written as an empty value, which the optional
    // GetValue later reports as nullopt.
    if (path.empty() || section.empty() || key.empty() || !value) return false;
    const std::string bytes = encoding == ns::Encoding::GB18030 ? Utf8ToGbkString(*value).value_or("") : *value;
    // A file that cannot be written is a failure, not a success.
    return WritePrivateProfileString(section.c_str(), key.c_str(), bytes.c_str(), path.c_str()) != FALSE;
}
