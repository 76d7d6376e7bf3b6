// One file of a watch-list sync run: the decision between upload, download and nothing, and the
// transfers ("VAD:DownSelfStock"/"VAD:UpSelfStock" for group line files, the "Personalized"
// functions for "blocknew.cfg" and the private data files, file transfer for large private data).
//
// A line file merges three ways: beside it the home keeps the list as it stood after its last
// successful sync (the cloud's copy as downloaded or as uploaded), so that a line removed here or
// in the cloud since then stays removed. An upload over a cloud copy newer than that sync first
// downloads and merges.
//
// The owning service runs one task at a time; every path of a task ends in
// CSelfStockDS::OnTaskDone, after which the task must not touch itself again (the service may end
// the run there; it deletes finished tasks only from its entry points).
#pragma once

#include <string>

#include "clib/clibTypes.h"

namespace qor::mobile {

class CSelfStockDS;
class ISession;
class IAppCore;

class CZXGSyncTask {
public:
    enum Type { kLineFile = 0, kGroupList = 1, kPrivateData = 2 };

    CZXGSyncTask(CSelfStockDS* service, ISession* session, int type, const std::string& folder,
                 const std::string& fileName, const std::string& group, bool forceUp, bool change, int merge);
    ~CZXGSyncTask();
    CZXGSyncTask(const CZXGSyncTask&) = delete;
    CZXGSyncTask& operator=(const CZXGSyncTask&) = delete;

    void Run();
    void OnAnswer(const std::string& className, const std::string& function, const BYTE* body, int length);
    // The upload's request could not be handed to the link, or failed there or in the session, or
    // the store refused it: its record goes, and nothing of it stays in doubt.
    void UploadFailed();

    const std::string& Group() const { return m_szCurentGroup; }
    const std::string& FileName() const { return m_strFileName; }
    const std::string& StatusPath() const { return m_strStatusPath; }
    int Type() const { return m_nType; }

private:
    void SendDown();
    void Upload();
    void SendUp();
    void OnDownAnswer(const std::string& function, const BYTE* answer, int length);
    void OnUpAnswer(const std::string& function, const BYTE* answer, int length);
    bool Send(const std::string& function, const std::string& request);
    void Done(int code, const char* utf8Text);
    void DoneWith(int code, const std::string& gbkText);
    std::string State(const char* key, size_t room = 127);
    int StateInt(const char* key);
    std::string RemoteName() const;
    // What went up becomes this store's base of the list; false when it could not be written.
    bool KeepSyncedBase(const std::string& sent);
    // Whether this task's upload is recorded as in doubt until its answer: a list's is, private
    // data (no list, no base) is not.
    bool RecordsUpload() const;


    CSelfStockDS* m_pSelfStockDS;
    std::string m_strPath;
    std::string m_strFileName;
    bool m_bForceUp;
    bool m_bChange;
    std::string m_szCurentGroup;
    std::string m_baData;
    int m_nMerge;
    bool m_bZip = false;
    IAppCore* m_pIAppCore;
    ISession* m_pISession;
    int m_nType;
    std::string m_strMD5;
    std::string m_strStatusPath;
    // A line file's content as it goes up, before packing: the synced base once the upload lands.
    std::string m_strUpLines;
    // The cloud copy merged last when this upload went (GroupReconciler::kCloudCopyVersion): noted
    // beside the group list's base once the upload lands.
    std::string m_strUpCloudNote;
    // An upload found the cloud's copy newer than this home's last sync: download, merge, upload.
    bool m_bMergeBeforeUp = false;
};

// Whether cloud and watch-list sync serve this user: not "guest", not starting with a capital "E"
// or "G" or with "NA:", not holding "QorAssistantDefaultCloudUser".
bool IsCloudUser(const std::string& user);
// The MD5 of bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& bytes);
// zlib's compress and uncompress; false on failure (or more than `room` bytes unpacked).
bool ZlibCompress(const std::string& in, std::string& out);
bool ZlibUncompress(const std::string& in, size_t room, std::string& out);
std::string Base64Encode(const std::string& bytes);
// Standard Base64; false when the bytes would exceed `room`.
bool Base64Decode(const std::string& text, size_t room, std::string& out);

}  // namespace qor::mobile
