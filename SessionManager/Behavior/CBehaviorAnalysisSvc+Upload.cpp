// The sending side of the behaviour records: timed batches of closed rows, the collector's
// answers, login records and browsing durations.
#include <strings.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "SessionManager/Behavior/BehaviorSql.h"
#include "SessionManager/Behavior/BehaviorText.h"
#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/DataCache/CppSQLite3Exception.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "crypto/MD5.h"
#include "formats/Json.h"

namespace qor::mobile {

namespace text = behavior_text;

namespace {

// OnJobSuccess compares the answer's function name with this one, so only batch answers lead to
// deletions.
constexpr char kOpInfo[] = "UBA:client_op_info";
constexpr char kLoginInfo[] = "UBA:client_login_info";
constexpr char kUploadPublic[] = "Public";
constexpr char kBrowsingFile[] = "RecentBrowsingLast.dat";
constexpr int kWifi = 1;

// What the "RecentBrowsing" command remembers for the whole process.
struct BrowsingState {
    // Held for the whole of RecentBrowsing, because the checksum, the totals and the loaded flag
    // must change together.
    std::mutex mutex;
    // Checksum of the last list that was posted; empty until then, so it matches no real checksum.
    std::string md5;
    // Last known total of seconds per BrowsingKey; a new list is reported as the difference from
    // it.
    std::map<std::string, int> seconds;
    // Set once reading the saved list has been tried, so the file is not read again on each call.
    bool loaded = false;
};

// The static is built on first use and shared by all instances of the service, so its totals
// outlive any one of them.
BrowsingState& Browsing() {
    static BrowsingState state;
    return state;
}

std::string Md5Hex(const char* data, size_t length) {
    // Room for 32 hex digits and the terminating zero.
    char hex[33] = {};
    MD5HexDigest(data, length, hex);
    return hex;
}

// The text is copied into the result before item lets go of its element. A missing element gives
// an empty text.
std::string ItemText(JsonVariant* array, int index) {
    JsonVariantPtr item = JsonVariantGetElement(array, index, 0);
    return item ? JsonVariantAsStr(item, 1) : "";
}

int ItemInt(JsonVariant* array, int index) {
    JsonVariantPtr item = JsonVariantGetElement(array, index, 0);
    return item ? JsonVariantAsInteger(item) : 0;
}

// The first three items identify an entry: [3,"x","y",...] gives "3#x#y". The same key goes out as
// op_param, so changing its form changes the records as well.
std::string BrowsingKey(JsonVariant* element) {
    return std::to_string(ItemInt(element, 0)) + "#" + ItemText(element, 1) + "#" + ItemText(element, 2);
}

// Accepts null, so nested lookups can be chained without a check at each step.
bool IsArray(JsonVariant* value) { return value && JsonVariantGetType(value) == JT_ARRAY; }

}  // namespace

// ---- batches ------------------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::UploadBatch() {
    // Leaving here does not touch m_tLastSyncTime, so OnTimer tries again at its next tick.
    if (!m_pIAppCore || m_pIAppCore->GetNetType() != kWifi || !m_bSync || !GetClient() || !GetCurSession()) return;
    const std::string device = DeviceId();
    const std::string userId = ClientUserId();
    std::string json = "[";
    int rows = 0;
    {
        // The lock covers only the reading. Compressing and sending happen after it, so they do
        // not hold up recording.
        std::lock_guard<std::recursive_mutex> guard(m_dbLock);
        if (!m_stmts) return;
        try {
            CppSQLite3Statement& select = m_stmts->selectBatch;
            // m_iCurMaxIndex is the next free number, so the bound covers each row stored so far.
            select.bindInt(":op_index", m_iCurMaxIndex);
            CppSQLite3Query row = select.execQuery();
            for (; !row.eof(); row.nextRow(), ++rows) {
                const int index = row.getIntField("op_index");
                // The first and last index are kept because the answer does not name the rows;
                // OnUploadAnswer deletes this range. The ascending order of the select makes them
                // the lowest and the highest.
                if (rows == 0) m_nBatchStart = index;
                m_nBatchEnd = index;
                json += rows ? ",{" : "{";
                const bool first = rows == 0;
                // Machine and network details go into the first record of a batch only.
                if (first) {
                    text::Member(json, "machine_info", MachineInfo(), true);
                    text::Member(json, "network_status", m_pIAppCore->GetNetType());
                }
                // In the first record this follows network_status and needs a comma. In the others
                // it opens the object, hence !first.
                text::Member(json, "stay_time", row.getIntField("stay_time"), !first);
                text::Member(json, "op_index", index);
                const std::string qorid = row.getStringField("qorid");
                // A row stored without an id gets the current user's id, so the field is filled
                // whenever a user is known.
                text::Member(json, "qorid", qorid.empty() ? userId : qorid);
                text::Member(json, "account", m_strAccount.empty() ? userId : m_strAccount);
                // "2024-05-06" goes out as "20240506", and the time loses its colons in the same
                // way.
                text::Member(json, "op_date", text::Without(row.getStringField("op_date"), '-'));
                text::Member(json, "op_time", text::Without(row.getStringField("op_time"), ':'));
                text::Member(json, "static_info", row.getStringField("static_info"));
                text::Member(json, "page_id", row.getStringField("page_id"));
                text::Member(json, "page_name", row.getStringField("page_name"));
                text::Member(json, "func_id", row.getStringField("func_id"));
                text::Member(json, "operation", row.getIntField("operation", 1));
                text::Member(json, "op_param", row.getStringField("op_param"));
                text::Member(json, "op_num", row.getIntField("op_num", 1));
                text::Member(json, "DeviceID", device);
                json += "}";
            }
            // The compiled statement is shared, so it must be reset before it can be bound and run
            // again.
            row.finalize();
            select.reset();
        } catch (const CppSQLite3Exception& e) {
            LogSql(e.errorMessage(), e.errorCode());
            return;
        }
    }
    json += "]";
    // A sent batch ends the call here; OnUploadAnswer starts the next one after deleting the rows.
    // The sync time below is written only when no closed row is left, so an unfinished round is
    // taken up again by the timer.
    if (rows > 0) {
        PostRecords(json);
        return;
    }
    m_tLastSyncTime = text::Now();
    if (m_pDataCache)
        m_pDataCache->SetInt(kUploadPublic, "BehaviorAnalysisLastSyncTime", static_cast<int32_t>(m_tLastSyncTime), -1, 1);
}

// True means that the job was handed over, not that the collector accepted the records; that is
// known only in OnUploadAnswer.
bool CBehaviorAnalysisSvc::PostRecords(const std::string& json) {
    // The records carry the account, the device and the machine: never at the everyday levels.
    XLOG(XLOG_DEBUG, 0, "同步数据=%s", json.c_str());
    if (!GetCurSession()) return false;
    // Room for what does not shrink: a batch is sent whatever its compressed size.
    uLongf size = compressBound(static_cast<uLong>(json.size()));
    std::vector<Bytef> packed(size);
    const int result = compress(packed.data(), &size, reinterpret_cast<const Bytef*>(json.data()),
                                static_cast<uLong>(json.size()));
    if (result != Z_OK) {
        XLOG(XLOG_WARN, 0, "数据压缩失败,行为数据同步失败(%d)", result);
        return false;
    }
    // Compressed data can hold zero bytes, so the string is built with an explicit length.
    return SendJson(kOpInfo, std::string(reinterpret_cast<const char*>(packed.data()), size));
}

// Takes packed and plain bodies alike, since the length is passed along. Without a session or a
// job nothing is sent and the result is false.
bool CBehaviorAnalysisSvc::SendJson(const char* function, const std::string& body) {
    ISession* session = GetCurSession();
    qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_InetTQL", 5, nullptr) : nullptr;
    if (!job) return false;
    job->Set("Name", function);
    job->Set("Body", body.data(), static_cast<int>(body.size()));
    const bool sent = SendJob(job, 0) == 0;
    // Released whether or not sending worked, as this method does not use the job afterwards.
    job->Release();
    return sent;
}

void CBehaviorAnalysisSvc::OnJobSuccess(qor::taapi::IJob*, const char*, const char* funcName, const BYTE* body,
                                        int length, intptr_t) {
    // Login records go through the same SendJson, but their answers end here, since there are no
    // stored rows to delete for them.
    if (!funcName || std::strcmp(funcName, kOpInfo) != 0) return;
    OnUploadAnswer(std::string(reinterpret_cast<const char*>(body ? body : reinterpret_cast<const BYTE*>("")),
                               static_cast<size_t>(std::max(length, 0))));
}

// Accepts an answer shaped like [[0,...],...], where the first item of the first inner array is
// the result code. Any other shape, a code other than 0 or an empty code leaves the rows in the
// table for a later upload.
void CBehaviorAnalysisSvc::OnUploadAnswer(const std::string& body) {
    JsonVariantPtr root = JsonVariantParseBuffer(body.data(), static_cast<int>(body.size()), 936, 936);
    JsonVariantPtr head = IsArray(root) ? JsonVariantGetElement(root, 0, 0) : nullptr;
    JsonVariantPtr code = IsArray(head) ? JsonVariantGetElement(head, 0, 0) : nullptr;
    if (!code || JsonVariantAsInteger(code) != 0 || std::string(JsonVariantAsStr(code, 1)).empty()) return;
    // Stored so that the constructor can restore the position after a restart.
    m_nLastSyncPost = m_nBatchStart;
    if (m_pDataCache) m_pDataCache->SetInt(kUploadPublic, "BehaviorAnalysisLastSyncPost", m_nLastSyncPost, -1, 1);
    // With m_bPugCount on the rows stay, because QueryPug counts them; CleanUp then limits the
    // table by date.
    if (m_bPugCount) return;
    int deleted = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_dbLock);
        if (!m_stmts) return;
        try {
            CppSQLite3Statement& remove = m_stmts->deleteBatch;
            remove.bindInt(":op_index_start", m_nBatchStart);
            remove.bindInt(":op_index_end", m_nBatchEnd);
            deleted = remove.execDML();
            XLOG(XLOG_INFO, 0, "删除同步完成数据(op_index_start=%d,op_index_end=%d,nChangeItem=%d)", m_nBatchStart,
                 m_nBatchEnd, deleted);
        } catch (const CppSQLite3Exception& e) {
            LogSql(e.errorMessage(), e.errorCode());
            // Rows that were accepted but cannot be deleted would be sent again and again.
            // Clearing m_bSync blocks UploadBatch, the timers are stopped and the table is
            // emptied.
            m_bSync = false;
            StopRecording();
            XLOG(XLOG_WARN, 0, "删除历史同步数据失败,停止数据统计");
            // This runs inside a handler, so a second exception needs its own try or it would
            // leave the method.
            try {
                m_db.execDML(behavior_sql::kDeleteAll);
            } catch (const CppSQLite3Exception& again) {
                LogSql(again.errorMessage(), again.errorCode());
            }
            return;
        }
    }
    // Called after the lock is released. A batch that removed nothing would be selected again
    // unchanged, so the chain goes on only after a real deletion.
    if (deleted > 0) UploadBatch();
}

// ---- logins ---------------------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::SendLoginRecord(const std::string& pageId, const std::string& funcId,
                                           const std::string& param) {
    // Login records skip the table: they are built and sent at once, and one that cannot be sent
    // is not kept for a retry.
    if (!GetClient() || !GetCurSession()) return;
    const int64_t now = text::Now();
    std::string info = "{";
    text::Member(info, "MachineInfo", MachineInfo(), true);
    text::Member(info, "network_status", m_pIAppCore ? m_pIAppCore->GetNetType() : 0);
    text::Member(info, "IfReConnect", m_bIfReConnect ? 1 : 0);
    info += "}";
    // param may be JSON that names the account. If it is empty, cannot be parsed or has no
    // account, the one set through SetValueV is used.
    JsonVariantPtr given = param.empty() ? nullptr : JsonVariantParse(param.c_str(), 936, 936);
    JsonVariantPtr givenAccount = given ? JsonVariantGetMember(given, "account", 0) : nullptr;
    std::string account = givenAccount ? JsonVariantAsStr(givenAccount, 1) : "";
    if (account.empty()) account = m_strAccount;
    int index = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_dbLock);
        // Login records draw from the same counter as stored rows, so an op_index is not shared
        // between them and the table's numbers can have gaps.
        index = m_iCurMaxIndex++;
    }
    auto region = [this](const char* key) {
        // The zeroed buffer gives an empty text when there is no data cache.
        char value[128] = {};
        if (m_pDataCache) m_pDataCache->GetString("Region", key, "", value, sizeof value, -1, 0);
        return std::string(value);
    };
    std::string json = "[{";
    text::Member(json, "op_index", index, true);
    text::Member(json, "qorid", ClientQorId());
    text::Member(json, "op_date", text::Without(text::Date(now), '-'));
    text::Member(json, "op_time", text::Without(text::Time(now), ':'));
    text::Member(json, "static_info", info);
    text::Member(json, "page_id", pageId);
    text::Member(json, "func_id", funcId);
    // Sent as the text "1" here, while UploadBatch sends operation as a number.
    text::Member(json, "operation", std::string("1"));
    text::Member(json, "stay_time", 0);
    text::Member(json, "op_param", param);
    text::Member(json, "account", account);
    text::Member(json, "DeviceID", DeviceId());
    text::Member(json, "Area", region("region"));
    text::Member(json, "City", region("city"));
    text::Member(json, "Country", region("country"));
    text::Member(json, "ISP", region("isp"));
    json += "}]";
    SendJson(kLoginInfo, json);
}

// ---- browsing durations -----------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::ForgetRecentBrowsing() {
    BrowsingState& state = Browsing();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.md5.clear();
    state.seconds.clear();
    // Lets the next RecentBrowsing look at the saved list again.
    state.loaded = false;
}

// Each inner array holds three key items, a time text and the total seconds so far. What goes out
// is the growth of that total since the last list. Returns 1 when the input is missing or not an
// array, otherwise 0, even if nothing was sent.
int CBehaviorAnalysisSvc::RecentBrowsing(const char* json, int length) {
    if (!json || length <= 0) return 1;
    const size_t size = static_cast<size_t>(length);
    BrowsingState& state = Browsing();
    // m_dbLock is taken further down while this mutex is held, so code that needs both must lock
    // in this order.
    std::lock_guard<std::mutex> guard(state.mutex);
    const std::string md5 = Md5Hex(json, size);
    // The list equals the last one posted, so no total can have grown.
    if (strcasecmp(md5.c_str(), state.md5.c_str()) == 0) return 0;
    const std::string tmp = m_pIAppCore ? m_pIAppCore->GetTmpPath() : "";
    if (!state.loaded && m_pDataCache) {
        state.loaded = true;
        const int64_t last = m_pDataCache->GetInt(kUploadPublic, "RecentBrowsingLastSyncTime", 0, -1, 0);
        // Saved totals count only on the local day they were written; on another day the counting
        // starts from zero.
        if (last > 0 && text::Date(last) == text::Date(text::Now())) {
            DWORD saved = 0;
            if (BYTE* data = ReadWholeFile((tmp + kBrowsingFile).c_str(), &saved)) {
                JsonVariantPtr old = JsonVariantParseBuffer(reinterpret_cast<const char*>(data), static_cast<int>(saved), 936, 936);
                ReleaseMem(data);
                const int count = IsArray(old) ? JsonVariantGetCount(old) : 0;
                for (int i = 0; i < count; ++i) {
                    JsonVariantPtr element = JsonVariantGetElement(old, i, 0);
                    // These totals are the starting point: an entry saved with 40 seconds adds
                    // nothing until it goes beyond 40.
                    if (IsArray(element)) state.seconds[BrowsingKey(element)] = ItemInt(element, 4);
                }
            }
        }
    }
    JsonVariantPtr root = JsonVariantParseBuffer(json, length, 936, 936);
    if (!IsArray(root)) return 1;
    const std::string device = DeviceId();
    const std::string userId = ClientUserId();
    const int64_t now = text::Now();
    std::string batch;
    bool posted = false;
    const int count = JsonVariantGetCount(root);
    for (int i = 0; i < count; ++i) {
        JsonVariantPtr element = JsonVariantGetElement(root, i, 0);
        if (!IsArray(element)) continue;
        const std::string key = BrowsingKey(element);
        const int seconds = ItemInt(element, 4);
        auto known = state.seconds.find(key);
        const int previous = known == state.seconds.end() ? 0 : known->second;
        // Known 40 and now 55 sends 15; 40 or less sends nothing. A key not seen before is sent
        // even with 0 seconds.
        if (known != state.seconds.end() && seconds <= previous) continue;
        state.seconds[key] = seconds;
        int index = 0;
        {
            // The counter is shared with the recorder, so it is raised under the database lock.
            std::lock_guard<std::recursive_mutex> db(m_dbLock);
            index = m_iCurMaxIndex++;
        }
        batch += batch.empty() ? "{" : ",{";
        text::Member(batch, "stay_time", seconds - previous, true);
        text::Member(batch, "op_index", index);
        text::Member(batch, "qorid", userId);
        text::Member(batch, "account", m_strAccount.empty() ? userId : m_strAccount);
        text::Member(batch, "op_date", text::Without(text::Date(now), '-'));
        // The list gives no seconds, so "10:35" becomes "103500".
        text::Member(batch, "op_time", text::Without(ItemText(element, 3), ':') + "00");
        text::Member(batch, "static_info", std::string());
        text::Member(batch, "page_id", std::string("HQGG"));
        text::Member(batch, "func_id", std::string("HQGG"));
        text::Member(batch, "operation", 1);
        text::Member(batch, "op_param", key);
        text::Member(batch, "op_num", 1);
        text::Member(batch, "DeviceID", device);
        batch += "}";
        if (i != 0 && i % kBatchRows == 0) {
            // The call stands before ||, so this part is sent even when an earlier one already set
            // posted.
            posted = PostRecords("[" + batch + "]") || posted;
            batch.clear();
        }
    }
    if (!batch.empty()) posted = PostRecords("[" + batch + "]") || posted;
    // Whatever went out is remembered, so a restart does not send it again.
    if (posted) {
        state.md5 = md5;
        if (m_pDataCache) m_pDataCache->SetInt(kUploadPublic, "RecentBrowsingLastSyncTime", static_cast<int32_t>(now), -1, 1);
        // The list is saved as received, so the next start can read it with the same parser.
        WriteWholeFile((tmp + kBrowsingFile).c_str(), json, static_cast<DWORD>(size));
    }
    return 0;
}

}  // namespace qor::mobile
