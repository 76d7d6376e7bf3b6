// The data service "UpgradeService": brings module files, packages and the client framework up
// to date. It asks the version server which files are newer ("VersionAdm2:QueryUpgradeInfo"),
// downloads each in pieces of 61440 bytes through the client's session (raw command 9911) or
// from an HTTP host (CHttpDownFile), resumes interrupted downloads across runs from the "Upgrade"
// object of "datacache.json", checks each file's MD5, unpacks or copies it under the home folder
// and reports "Local:UPDS_Start", "Local:UPDS_progress" and "Local:UPDS_Done" (failures as
// "Local:UpgradeService").
//
// Modes (SetValue "Param", "ExpandParam", then Run): single file (the named module), plain
// ("upgrade.json" as a one-file list) and query (the version server's list).
//
// Checks: a file is installed only after its MD5 matched the digest the version answer gave (or,
// on the raw road without one, the digest the server sends with the pieces); an HTTP entity tag
// never stands for a given digest. Unpacked entries and "UnZipPath" stay under the home folder,
// and the stored name of a download stays in the temporary folder.
//
// Threads: answers of the session and the downloader's notifications are carried over to the
// main run loop, so the service's state is only ever touched there.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/Upgrade/CHttpDownFile.h"
#include "SessionManager/Upgrade/UpgradePieces.h"

namespace qor::mobile {

class CUpgradeService : public CDataServiceBase, public CDownNotify {
public:
    static constexpr size_t kMaxStateMembers = 30;
    static constexpr int kRefetchSeconds = 18000;

    CUpgradeService(IMBClient* client, IAppCore* core);
    ~CUpgradeService() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    int GetValueV(const char* key, va_list args) override;
    // Start: 1 while a run's file list exists, else 0 after starting.
    int Run(int value, const char* text, int flags) override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob* job, const char* className, const char* funcName, uint32_t errType,
                   const char* errText, intptr_t value) override;
    void RangeNotify(uint32_t taskId, const char* path, int code, const char* entityTag, int total, const void* data,
                     int length) override;

    // For tests: the run's state.
    const std::vector<UpgradeFileRec>& Files() const { return m_files; }
    size_t CurrentIndex() const { return m_nCurIndex; }
    int UpdateType() const { return m_nCurUpdateType; }
    uint32_t AlreadyDownLen() const { return m_nAlreadyDownLen; }
    CHttpDownFile* Downloader() const { return m_down.get(); }

private:
    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };

    void Post(std::function<void()> work);
    ILocalCfg* Cache();
    std::string Member(const UpgradeFileRec& rec) const { return "Upgrade/" + rec.name; }
    int StateInt(const std::string& path, const char* key);
    std::string StateText(const std::string& path, const char* key, int size);
    std::optional<std::string> LocalPath(const UpgradeFileRec& rec) const;

    void ResetDownload();
    void QueryUpgradeInfo();
    void OnUpgradeInfo(const std::string& body);
    void RequestNextPiece();
    void OnRawPiece(const std::string& body);
    void OnPiece(const UpgradeHash& head, std::string_view piece);
    bool WritePiece(UpgradeFileRec& rec, std::string_view piece);
    bool CheckResume(UpgradeFileRec& rec, const std::string& storedHash);
    bool CheckHash(const UpgradeFileRec& rec);
    void RunUpgrade();
    void Install(UpgradeFileRec& rec);
    void ReloadEngineConfig();
    int SkipToNextFile();
    void StopRun(int code, const char* text);
    void AbandonFile(const char* why);
    void HandleRange(int code, const std::string& tag, int total, const std::string& data);

    std::string PkgList() const;
    void NotifyDone(bool withAllDone, int updateState, const std::string& pkgList);
    void NotifyProgress();
    void NotifyFailure(int code, const char* text);

    int m_nCurUpdateType = 0;
    uint32_t m_nAlreadyDownLen = 0;
    size_t m_nCurIndex = 0;
    uint16_t m_nPieceLen = upgrade_piece::kPieceLength;
    std::unique_ptr<FILE, FileCloser> m_file;
    bool m_bSingleFile = false;
    std::vector<UpgradeFileRec> m_files;
    std::string m_kind = "Update";
    std::string m_curFile;
    std::string m_module;
    std::string m_frameworkVer;
    UpgradeHash m_hash;
    bool m_bQuery = false;
    bool m_bFramework = false;
    bool m_bNoETag = false;
    std::unique_ptr<CHttpDownFile> m_down;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace qor::mobile
