/*
 * Builds the folder texts from the roots given at construction and hands them out through one text
 * slot per thread, so a second getter on the same thread overwrites what the first returned. The
 * user folder, the machine information and the notification target can be replaced later and are
 * read and written under the lock. Notifications travel the other way: their text is converted,
 * then posted to the main run loop.
 */
#include "SessionManager/Core/CAppInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "clib/CodePage.h"
#include "clib/Profile.h"
#include "clib/SafeName.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/PersonalFiles.h"

namespace qor::mobile {

namespace {

// An empty root becomes "/", so the callers can append folder names and cut the last character
// without a check.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

// A person's folder ("<folder>/" holding their lists) is theirs only; its parents are not.
void MakePersonalFolder(const std::string& folder) {
    // With an error code passed in, create_directories reports a failure there instead of
    // throwing.
    std::error_code ec;
    // The first parent_path only drops the trailing slash and the second drops the last folder:
    // "/a/user/user_1/" gives "/a/user". The personal folder itself is thus left to mkdir, which
    // sets its mode; one that exists already keeps the mode it has.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path().parent_path(), ec);
    ::mkdir(folder.c_str(), sys::personal::kFolderMode);
}

// Per-thread storage for the texts handed out: valid for the caller's current operation.
thread_local std::string t_lastText;

}  // namespace

CAppInfo::CAppInfo(std::string homeFolder, std::string documentsFolder, std::string cachesFolder)
    : m_home(WithSlash(std::move(homeFolder))),
      m_documents(WithSlash(std::move(documentsFolder))),
      m_caches(WithSlash(std::move(cachesFolder))) {}

const char* CAppInfo::Keep(std::string text) {
    t_lastText = std::move(text);
    return t_lastText.c_str();
}

const char* CAppInfo::GetHomePath() { return Keep(m_home); }
const char* CAppInfo::GetCachesHomePath() { return Keep(m_caches + "home/"); }
const char* CAppInfo::GetSysCfgPath() { return Keep(m_home + "syscfg/"); }

const char* CAppInfo::GetLogPath() {
    std::string folder = m_home + "log/";
    MakeFolder(folder);
    return Keep(std::move(folder));
}

const char* CAppInfo::GetTmpPath() {
    std::string folder = m_home + "tmp/";
    MakeFolder(folder);
    return Keep(std::move(folder));
}

const char* CAppInfo::GetUserPath() {
    std::string folder;
    {
        // The path is chosen under the lock, but the folder is made after its release, so slow
        // disk work holds up no other caller.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_userPath.empty())
            folder = m_userPath;
        else
            folder = m_bUseDocuments ? m_documents + "user_guest/" : m_home + "user/user_guest/";
    }
    MakePersonalFolder(folder);
    return Keep(std::move(folder));
}

const char* CAppInfo::GetExecutablePath() {
    char path[4096];
    // readlink adds no terminating null, so the text is built from the returned length; a failure
    // gives an empty text.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return Keep(n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string());
}

const char* CAppInfo::GetMachineInfo() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The copy is made while the lock is held, so the pointer returned stays good when
    // SetMachineInfo replaces the member.
    return Keep(m_machineInfo);
}

void CAppInfo::SetMachineInfo(std::string info) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_machineInfo = std::move(info);
}

void CAppInfo::SetUserPath(const char* userId) {
    if (!userId || std::strlen(userId) > 512) return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The roots end with "/"; the formats add one more, as the folder names always had it.
    const std::string root = m_bUseDocuments ? m_documents : m_home;
    // With home "/a/" and id "u1" the result is "/a/user/user_u1/"; with documents "/d/" it is
    // "/d/user_u1/". The flag is read here, so changing it later affects only the guest folder
    // until the next call.
    const std::string base = root.substr(0, root.size() - 1);
    // An id with anything outside [A-Za-z0-9_-] is hex-encoded, so it can never name another folder.
    const std::string id = clibSafeFileName(userId);
    m_userPath = m_bUseDocuments ? base + "/user_" + id + "/" : base + "/user/user_" + id + "/";
}

void CAppInfo::SetIOCtrlNotify(IOCtrlTarget target) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ioTarget = std::move(target);
}

int CAppInfo::IOCtrlNotify(int code, const char* text) {
    if (code != 100 && code != 101) return 0;
    std::string converted;
    // Converts from GB18030 to UTF-8. If that fails the text is emptied, but the code is still
    // delivered.
    if (text && *text && !clibConvertCodePage(54936, 65001, text, converted)) converted.clear();
    IOCtrlTarget target;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        target = m_ioTarget;
    }
    // Before the bridge has set a target the notification goes to no one.
    if (!target) return 0;
    // The posted function holds its own copies of target and text, so it outlives the caller's
    // buffer, and a target set later does not change notifications already queued.
    ns::RunLoop::main().post([target, code, converted] { target(code, converted); });
    return 0;
}

void GetClientBuildName(const char* homeFolder, char* buffer, int cluster) {
    const std::string ini = WithSlash(homeFolder ? homeFolder : "") + "syscfg/qscfg.ini";
    char name[64] = {};
    GetPrivateProfileString("Public", "BuildName_IOS", "", name, sizeof(name), ini.c_str());
    if (!name[0]) GetPrivateProfileString("Public", "BuildName", "", name, sizeof(name), ini.c_str());
    // A 32-byte buffer holds 31 characters, so names up to 24 keep the whole "#L2" (4 + 24 + 3);
    // longer ones lose the suffix first.
    std::snprintf(buffer, 32, cluster == 400 ? "zEzo%s#L2" : "zEzo%s", name);
}

}  // namespace qor::mobile
