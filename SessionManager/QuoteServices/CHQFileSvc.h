// CHQFileSvc ("HQFileSvc"): fetches named files from the quote server and keeps a copy of each in
// the cache folder "HQFileCache/" of the temporary folder, with the file's digest and length in
// "HQFileInfo.json" (one object per file, named by the file name with "/" written "|").
//
// A caller registers a download under its own value ("DownFile": name, file parameter, value) and
// starts it (SendRequest). The server first names the file's length and digest (4629); when the
// cached copy still has that digest and length it is answered at once, otherwise the file comes in
// pieces of 30,000 bytes (4631) and is stored. The answer is a local job "Local:HQFileSvc" whose
// job data is the caller's value and whose body is the file; a failure is a local error notice
// ("文件不存在", "Job申请失败", and the checks below) carrying the caller's value.
//
// What comes from the server is checked before it is used: the file name must stay inside the
// cache folder, the assembled file must have the announced length and MD5 digest before it is
// stored or answered, and a cached copy is answered only when its own digest still matches.
//
// Threads: keys and SendRequest come from the caller's thread, answers from the thread that
// delivers them; the service lock guards the downloads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

namespace qor::mobile {

class CHQFileSvc : public CDataServiceBase {
public:
    static constexpr int kPieceSize = 30000;

    static IDataService* Create(IMBClient* client, IAppCore* core);

    CHQFileSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CHQFileSvc() override;

    const DataServiceInfo* GetServiceInfo() override;
    int SetValue(const char* key, ...) override;
    int GetValue(const char*, ...) override { return 0; }
    // Starts the download registered under the value: 0 started, 1 no client or no such download.
    int SendRequest(int64_t value);
    int Run(int value, const char*, int) override { return SendRequest(value); }
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob* job, const char* className, const char* funcName, uint32_t errType,
                   const char* errText, intptr_t value) override;

    // Where a server file name is kept; empty for a name that would leave the cache folder.
    std::string CachePath(const std::string& name) const;
    size_t Downloads();

private:
    struct Download {
        std::string name, section, localDigest, serverDigest;
        int32_t length = 0;
        int32_t param = 0;
        std::vector<uint8_t> data;
    };

    void OnFileInfo(int64_t value, const uint8_t* body, size_t length);
    void OnPiece(int64_t value, const uint8_t* body, size_t length);
    // Sends a request of the download (4629 or a 4631 piece); false after finishing it with -1.
    bool SendStep(int64_t value, int reqNo, const std::vector<uint8_t>& body);
    // Answers and removes the download: code 0 with its data, otherwise an error notice.
    void Finish(int64_t value, int code, const char* text);
    bool Store(const Download& download);

    std::shared_ptr<QuoteClock> m_clock;
    ILocalCfg* m_pInfo = nullptr;
    std::string m_cacheDir;
    std::map<int64_t, std::unique_ptr<Download>> m_downloads;
    int64_t m_lastValue = 0;
};

}  // namespace qor::mobile
