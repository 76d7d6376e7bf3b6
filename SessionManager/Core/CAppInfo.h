// CAppInfo: the environment the core runs in — its folders, the executable, the machine
// information — and the carrier of the environment's own notifications to the main thread.
//
// Folders derive from three roots given at construction: home (the application home, the folder
// "home" inside the documents folder on the original platform), documents and caches. Every folder
// text ends with "/"; a returned text stays valid for the caller's current operation only. Folders
// that are missing are made on demand by GetLogPath, GetTmpPath, GetCachePath and GetUserPath;
// one that cannot be made is not reported.
//
// Path operations may run on any thread; the user folder and the use-documents flag are set by
// the bridge on the main thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CAppInfo : public IAppInfo {
public:
    // The I/O-control target: runs on the main thread with the code and the text.
    using IOCtrlTarget = std::function<void(int code, const std::string& text)>;

    CAppInfo(std::string homeFolder, std::string documentsFolder, std::string cachesFolder);

    const char* GetHomePath() override;
    const char* GetCachesHomePath() override;
    const char* GetSysCfgPath() override;
    const char* GetLogPath() override;
    const char* GetWorkPath() override { return GetHomePath(); }
    const char* GetTmpPath() override;
    const char* GetUserPath() override;
    const char* GetCachePath() override { return GetTmpPath(); }
    const char* GetEngineCfgText() override { return ""; }
    const char* GetExecutablePath() override;
    const char* GetMachineInfo() override;
    // Codes 100 and 101 reach the target on the main thread without waiting; others return 0 at once.
    int IOCtrlNotify(int code, const char* text) override;

    // Ids longer than 512 characters are ignored; the folder is made by GetUserPath.
    void SetUserPath(const char* userId);
    void SetUseDocuments(bool on) { m_bUseDocuments = on; }
    void SetIOCtrlNotify(IOCtrlTarget target);
    void SetMachineInfo(std::string info);

private:
    const char* Keep(std::string text);

    std::string m_home, m_documents, m_caches;
    std::string m_userPath;
    bool m_bUseDocuments = false;
    std::string m_machineInfo;
    IOCtrlTarget m_ioTarget;
    std::mutex m_lock;
};

// The client build name into a 32-byte buffer (cut to fit): "BuildName_IOS", else "BuildName",
// of [Public] in "syscfg/qscfg.ini" under home; "zEzo%s#L2" for cluster 400, else "zEzo%s".
void GetClientBuildName(const char* homeFolder, char* buffer, int cluster);

}  // namespace qor::mobile
