/*
 * Reads and writes single configuration values, either in the user's settings file or in a file
 * picked by a JSON command. SetValueV and GetValueV unpack variable arguments, so callers must
 * pass them in exactly the order and types read here. CfgData parses a command, picks the owning
 * client or the core, checks that the file name stays inside that owner's folder, and only then
 * opens the configuration and reads or writes. The user's settings are looked up anew on each
 * call.
 */
#include "SessionManager/Services/CCfgService.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

// A missing member gives an empty text, which CfgData treats as not specified.
std::string textMember(JsonVariant* root, const char* name) {
    JsonVariantPtr value = JsonVariantGetMember(root, name, 0);
    return value ? JsonVariantAsStr(value, 1) : "";
}

int intMember(JsonVariant* root, const char* name, int fallback) {
    JsonVariantPtr value = JsonVariantGetMember(root, name, 0);
    return value ? JsonVariantAsInteger(value) : fallback;
}

bool boolMember(JsonVariant* root, const char* name, bool fallback) {
    JsonVariantPtr value = JsonVariantGetMember(root, name, 0);
    return value ? JsonVariantAsBool(value) : fallback;
}

// The name stays inside the folder (no "..", no absolute name, no backslash).
bool insideFolder(const std::string& folder, const std::string& name) {
    std::string joined;
    // Only the verdict matters, and the joined path is dropped. An empty folder is replaced by "/"
    // so that the name itself is still checked.
    return clibSafeJoin(folder.empty() ? std::string("/") : folder, name, joined) != FALSE;
}

}  // namespace

IDataService* CCfgService::Create(IMBClient* client, IAppCore* core) { return new CCfgService(client, core); }

CCfgService::CCfgService(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "CfgService", 0) {}

const DataServiceInfo* CCfgService::GetServiceInfo() { return FindServiceInfo("CfgService"); }

// Asks for the user path on every call, so the result follows the path the core currently reports.
// Callers must handle null, which is logged here.
ILocalCfg* CCfgService::UserSetCfg() {
    IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
    ILocalCfg* cfg = info ? m_pIAppCore->GetLocalCfg("UserSetCfg.json", CfgType_Json, info->GetUserPath(), 0) : nullptr;
    if (!cfg) XLOG(XLOG_ERR, 0, "%s %s", "thepDataCfg != NULL", "Must be True");
    return cfg;
}

// Answers 0 even when the settings file is unavailable and nothing was written.
int CCfgService::SetValueV(const char* key, va_list args) {
    if (!key || std::strcmp(key, "SetUserCfg") != 0) return CDataServiceBase::SetValueV(key, args);
    const char* name = va_arg(args, const char*);
    const char* item = va_arg(args, const char*);
    const char* value = va_arg(args, const char*);
    const char* section = va_arg(args, const char*);
    if (ILocalCfg* cfg = UserSetCfg()) {
        // Section "A" and name "B" give "A/B"; a null section gives "/B".
        const std::string path = std::string(section ? section : "") + "/" + (name ? name : "");
        cfg->SetString(path.c_str(), item, value, -1, 1);
    }
    return 0;
}

int CCfgService::GetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "GetUserCfg") == 0) {
        const char* name = va_arg(args, const char*);
        const char* item = va_arg(args, const char*);
        const char* fallback = va_arg(args, const char*);
        char* buffer = va_arg(args, char*);
        // Keeps the low 16 bits: 65546 becomes 10, and 65536 becomes 0, which leaves the buffer
        // untouched.
        const int size = va_arg(args, int) & 0xFFFF;
        const char* section = va_arg(args, const char*);
        const std::string def = fallback ? fallback : "";
        // Puts the default in place first, so the caller has a usable text even when no
        // configuration can be opened.
        if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", def.c_str());
        ILocalCfg* cfg = UserSetCfg();
        if (cfg && buffer && size > 0) {
            const std::string path = std::string(section ? section : "") + "/" + (name ? name : "");
            cfg->GetString(path.c_str(), item, def.c_str(), buffer, size, -1, 0);
        }
        return 0;
    }
    if (key && std::strcmp(key, "CfgData") == 0) {
        const char* text = va_arg(args, const char*);
        const int length = va_arg(args, int);
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int) & 0xFFFF;
        return CfgData(text, length, buffer, size);
    }
    // Unknown keys end here with 1; unlike SetValueV, this method does not pass them to the base
    // class.
    XLOG(XLOG_WARN, 0, "不支持Key-->%s", key ? key : "");
    return 1;
}

// Needs a non-null m_pIAppCore, which CfgData checks before calling. The comparison is exact, so a
// known folder written with an extra trailing slash does not match. An empty folder is accepted
// and stands for the root path in CfgData.
bool CCfgService::IsCoreFolder(const char* folder) {
    if (!folder || !*folder) return true;
    for (const char* known : {m_pIAppCore->GetRootPath(), m_pIAppCore->GetTmpPath(), m_pIAppCore->GetWorkPath(),
                              m_pIAppCore->GetHQCfgPath(), m_pIAppCore->GetSystemFilePath(),
                              m_pIAppCore->GetUserRootPath(), m_pIAppCore->GetLogPath()})
        if (known && std::strcmp(known, folder) == 0) return true;
    return false;
}

int CCfgService::CfgData(const char* text, int length, char* buffer, int size) {
    // A positive length lets the text come without a terminator; zero or less means it is measured
    // with strlen.
    JsonVariantPtr root = text ? JsonVariantParseBuffer(text, length > 0 ? length : int(std::strlen(text)), 936, 936)
                               : nullptr;
    // A command that cannot be parsed answers 0, the same as a completed one; 1 is kept for a
    // configuration that was not found or not allowed.
    if (!root || JsonVariantGetType(root) == JT_NULL || !m_pIAppCore) return 0;
    const int type = intMember(root, "CfgType", 0);
    const std::string qorId = textMember(root, "QORID");
    const std::string name = textMember(root, "RelativeName");
    const std::string home = textMember(root, "CfgHomeType");

    ILocalCfg* cfg = nullptr;
    // An account id takes precedence: the file then belongs to that client and "CfgHomeType" is
    // ignored. The name is checked against the client's user path before the file is requested. An
    // unknown id leaves cfg null and does not fall back to the core's folders.
    if (!qorId.empty()) {
        IMBClient* client = m_pIAppCore->FindMBClientByQorID(qorId.c_str());
        if (!client) XLOG(XLOG_ERR, 0, "%s %s", "thepIMBClient != NULL", "Must be True");
        if (client && insideFolder(client->GetUserPath() ? client->GetUserPath() : "", name))
            cfg = client->GetLocalCfg(name.c_str(), uint32_t(type), 0);
    } else if (IsCoreFolder(home.c_str())) {
        // An empty home is checked against the root path, while GetLocalCfg still receives the
        // empty text.
        const char* folder = home.empty() ? m_pIAppCore->GetRootPath() : home.c_str();
        if (insideFolder(folder ? folder : "", name))
            cfg = m_pIAppCore->GetLocalCfg(name.c_str(), uint32_t(type), home.c_str(), 0);
    }
    // Unknown client, foreign folder, refused name and failed lookup all meet here, so the caller
    // cannot tell them apart.
    if (!cfg) {
        XLOG(XLOG_WARN, 0, "配置查找失败(RelativeName=%s)", name.c_str());
        return 1;
    }
    const std::string path = textMember(root, "Path");
    const std::string item = textMember(root, "Key");
    const int index = intMember(root, "Index", -1);
    // Only the exact text "Set" writes; any other value, or none, is a read. A write flushes
    // unless the command says otherwise, and a read reloads only on request.
    if (textMember(root, "OperActive") == "Set") {
        const std::string value = textMember(root, "Value");
        cfg->SetString(path.c_str(), item.c_str(), value.c_str(), index, boolMember(root, "Flush", true) ? 1 : 0);
    } else if (buffer && size > 0) {
        cfg->GetString(path.c_str(), item.c_str(), buffer, size, index, boolMember(root, "Reload", false) ? 1 : 0);
    }
    // Also reached by a read without a usable buffer, which copies nothing.
    return 0;
}

}  // namespace qor::mobile
