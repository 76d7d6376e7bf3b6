/*
 * Connects engine jobs to the callbacks of the futures trader interface. ExtensionHook starts a
 * connection for an open job and parks the job in m_pConnectJob until the front connects or a
 * close fails it. Requests wait in m_pending under their number; the answer callbacks here go
 * through Answer, which gathers partial calls and completes the job on the ending one. A lost
 * front or the destructor fails whatever is still pending. The log-in answer also stores the
 * session numbers and the default texts that the CTACTP getters hand out.
 */
#include "ctp/CTAClientCTPBase.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdio>
#include <cstring>

#include "clib/Files.h"
#include "clib/GbkText.h"
#include "clib/SafeName.h"
#include "clib/clibText.h"
#include "ctp/CTAIdentityCTP.h"
#include "ctp/CTPAnswerText.h"
#include "ctp/CTPRecords.h"
#include "taapi/TACluster.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPrintLog.h"

namespace {

const char* const kNotConnected = GbkText("连接未建立");


// The text is the record's second field, copied into a string because FieldText only gives a view
// into the callback's record.
ctp::AnswerStatus ErrorStatus(const ctp::ErrorRecord& error) {
    const auto& info = ctp::RecordTraits<ctp::ErrorRecord>::info;
    return {error.ErrorID, std::string(ctp::FieldText(&error, info.fields[1])), 0};
}

}  // namespace

CTAClientCTPBase::CTAClientCTPBase() {
    m_pIdentityClass = RTCLASS(CTAIdentityCTP);
    m_nFamily = 11;
    m_nFamilyValue = 4;
    m_cHeadVersion = 11;
    m_bCloseFlag = true;
    TAPrintLog(5, "CTAClientCTPBase(),0x%p", static_cast<void*>(this));
}

// Settles jobs only. ReleasrIvodurApi is pure virtual here and the derived part is already
// destroyed, so the interface object has to be released before this runs.
CTAClientCTPBase::~CTAClientCTPBase() {
    FailDropped(m_pending.TakeAll());
    if (m_pConnectJob) m_pConnectJob->Release(nullptr, 0);
}

// The argument is read from args only once the name matches, so the base class still gets an
// untouched list for other names. A null text clears the path, and a new path counts from the next
// ExtensionHook call on.
int CTAClientCTPBase::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "FlowPath") == 0) {
        const char* text = va_arg(args, const char*);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_strFlowPath = text ? text : "";
        return 0;
    }
    return CTAClient::_set(name, args);
}

bool CTAClientCTPBase::HasInterface() {
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    return m_pApi != nullptr;
}

SKEPTRANS* CTAClientCTPBase::CloseRequestBuilder(CTAPeer*, int) {
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    if (m_pApi) ReleasrIvodurApi();
    // An open job still waiting for its front will not hear from it any more (and holds the
    // client, as the client holds it).
    if (m_pConnectJob) {
        // Complete first, release second: the reference held here may be the last one.
        m_pConnectJob->CompleteFailed(TAERR_NOT_CONNECTED, "%s", kNotConnected);
        m_pConnectJob->Release(nullptr, 0);
        m_pConnectJob = nullptr;
    }
    return nullptr;
}

// Finds the host, builds the front address and the flow folder, then parks the job and starts the
// interface. The connection lock is held throughout, so a front that connects at once on another
// thread waits in OnFrontConnected until the job is in place.
int CTAClientCTPBase::ExtensionHook(CSkepJob* openJob, uint32_t hostId) {
    if (!openJob) return 0;
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    auto* open = dynamic_cast<CTAJob_Open*>(openJob);
    // An open job brings its own host list; another kind of job falls back to the client's
    // cluster.
    const CTACluster* hosts = open ? open->HostList() : GetCluster();
    const CTAHost* host = nullptr;
    if (hosts) {
        for (const CTAHost& h : hosts->m_hosts) {
            if (h.m_nID == static_cast<int32_t>(hostId)) {
                host = &h;
                break;
            }
        }
    }
    if (!host) {
        openJob->CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("不存在的连接"));
        return 0;
    }
    char front[300];
    std::snprintf(front, sizeof front, "tcp://%s:%u", static_cast<const char*>(host->m_strAddr),
                  static_cast<unsigned>(host->m_wPort));

    std::string name;
    {
        // The state lock covers just this copy, so it is not held while the folder is made and the
        // interface starts.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        name = m_strFlowPath;
    }
    // Without a FlowPath the log-in id names the folder. The home folder must already end in a
    // separator, as none is added: "data/" and a name kept as "acc1" give "data/acc1/".
    if (name.empty() && m_pIdentity) name = m_pIdentity->GetLoginID();
    std::string flow = m_pEngine ? m_pEngine->HomeFolder() : std::string();
    flow += clibSafeFileName(name);  // an account never names another folder
    flow += '/';
    CreateDirectory(flow.c_str(), nullptr);  // an existing folder is fine
    TAPrintLog(3, "CTP:ConnectTo:%s,Flow:%s", front, flow.c_str());

    SetHostId(hostId);
    // The new reference is taken before the old one is dropped, so a job that is already parked
    // here survives being stored again.
    openJob->AddRef(nullptr, 0);
    if (m_pConnectJob) m_pConnectJob->Release(nullptr, 0);
    m_pConnectJob = openJob;
    if (CreatrIvodurApi(front, flow.c_str())) return 1;
    // The start failed, so no front report will settle this job: it is unparked, failed, and the
    // reference taken above is given back.
    m_pConnectJob = nullptr;
    openJob->CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("连接建立失败"));
    openJob->Release(nullptr, 0);
    return 0;
}

// The state is set before the job completes, so whoever the completion wakes finds the client
// established. When no open job waits, as on a later reconnect, only the state changes.
void CTAClientCTPBase::OnFrontConnected() {
    TAPrintLog(3, "CTAClientCTP::OnFrontConnected:0x%p", static_cast<void*>(this));
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    SetConnState(TACLIENT_ESTABLISHED);
    if (m_pConnectJob) {
        m_pConnectJob->CompleteOK("%s", "");
        m_pConnectJob->Release(nullptr, 0);
        m_pConnectJob = nullptr;
    }
}

// The table is emptied first and the jobs are failed afterwards, outside the table's lock. A
// parked open job is not touched by this method itself.
void CTAClientCTPBase::OnFrontDisconnected(int32_t reason) {
    std::lock_guard<std::recursive_mutex> conn(m_connLock);
    std::vector<CTAOriginJob*> dropped = m_pending.TakeAll();
    TAPrintLog(3, "CTAClientCTP::OnFrontDisconnected:0x%p,%d", static_cast<void*>(this), reason);
    FailDropped(dropped);
    const RTCLASS* cls = m_pEngine ? m_pEngine->FindJobClass("CTAJob_Closed") : nullptr;
    CRTObject* object = cls ? m_pEngine->CreateObject(this, cls, 0, 0, nullptr) : nullptr;
    if (auto* closed = dynamic_cast<CTAOriginJob*>(object)) {
        // Completes at once and resets the client after a close: connected becomes idle.
        closed->OnAnswer(nullptr, nullptr);
        closed->CSkepJob::Release(nullptr, 0);
    }
}

// Each job must come with the table's reference, which is used up here; the pointers are not to be
// used afterwards.
void CTAClientCTPBase::FailDropped(const std::vector<CTAOriginJob*>& jobs) {
    for (CTAOriginJob* job : jobs) {
        job->CompleteFailed(TAERR_NOT_CONNECTED, "%s", kNotConnected);
        job->CSkepJob::Release(nullptr, 0);
    }
}

void CTAClientCTPBase::CompleteWithBody(CTAOriginJob* job, const std::string& text) {
    // A job the engine already ended (its time-out) has been handed on: its body is no longer ours.
    if (!job->IsCompleted()) job->SetBody(text.data(), static_cast<uint32_t>(text.size()));
    job->CompleteOK("%s", "");
    job->CSkepJob::Release(nullptr, 0);
}

// A partial call with a record only adds to the pending pieces. Any other call ends the request:
// it settles the status, takes the entry out of the table, builds the rows for the form and
// completes the job. A Single answer never gathers, so its first call ends it, last or not.
void CTAClientCTPBase::Answer(AnswerForm form, const ctp::RecordInfo& info, const void* record,
                              const ctp::ErrorRecord* error, int32_t number, bool last) {
    const ctp::FieldInfo* content = form == AnswerForm::Content ? ctp::FindField(info, "Content") : nullptr;
    if (record && !last && form != AnswerForm::Single) {
        std::string piece;
        if (content) {
            piece = ctp::FieldText(record, *content);
        } else {
            ctp::AppendRecordArray(piece, info, record);
            // Every piece ends in a comma, which lets pieces be appended blindly; GatherRows cuts
            // the final one.
            piece.push_back(',');
        }
        m_pending.Append(number, piece);
        return;
    }

    ctp::AnswerStatus status;
    bool writeRecord = false;
    // On the last call an error number other than 0 gives the status and the record is left out;
    // otherwise the record, if there is one, is written. A call that ends the request without
    // being the last takes its status from the error record, whatever its number, or 9999 when
    // there is none.
    if (last) {
        if (error && error->ErrorID != 0) status = ErrorStatus(*error);
        else writeRecord = record != nullptr;
    } else if (error) {
        status = ErrorStatus(*error);
    } else {
        status = {9999, GbkText("异常错误"), 0};
    }

    // Taking removes the entry, so a second ending call for the same number, or one after a
    // disconnect emptied the table, finds nothing and is dropped.
    std::optional<CTPPendingTable::Taken> taken = m_pending.Take(number);
    if (!taken) return;
    std::string rows;
    switch (form) {
        case AnswerForm::Single:
            if (writeRecord) {
                ctp::AppendRecordArray(rows, info, record);
                status.count = 1;
            }
            break;
        case AnswerForm::Gathered: {
            std::string finalRecord;
            if (writeRecord) ctp::AppendRecordArray(finalRecord, info, record);
            // Rows gathered earlier are kept even when the last call reports an error: two pieces
            // and an error give that error with a count of 2.
            status.count = ctp::GatherRows(taken->pieces, finalRecord, rows);
            break;
        }
        case AnswerForm::Content:
            if (writeRecord && content) {
                // The last record supplies the other columns, while its "Content" is replaced by
                // all the pieces plus its own text.
                std::string joined = taken->pieces;
                joined += ctp::FieldText(record, *content);
                ctp::AppendRecordArray(rows, info, record, {content, joined});
                status.count = 1;
            } else {
                // Nothing but the pieces so far, in the "Content" column.
                rows = "[";
                // Columns before "Content" become null and those after it are left out: with
                // "Content" as third field and pieces "abc" the row is [null,null,"abc"]. The
                // count stays 0.
                for (const ctp::FieldInfo* f = info.fields.data(); f != content; ++f) rows += "null,";
                JsonVariantAppendQuoted(rows, taken->pieces.data(), taken->pieces.size());
                rows += "]";
            }
            break;
    }
    CompleteWithBody(taken->job, ctp::AnswerText(status, info, rows));
}

// The error record is passed as record and as error, so its fields form the header, and it becomes
// a row only when its number is 0 on the last call.
void CTAClientCTPBase::OnRspError(const ctp::ErrorRecord* error, int32_t number, bool last) {
    Answer(AnswerForm::Single, ctp::RecordTraits<ctp::ErrorRecord>::info, error, error, number, last);
}

// The session values are stored before Answer completes the job, so a caller that goes on after
// the log-in already finds them. A failed log-in leaves the earlier values as they were.
void CTAClientCTPBase::OnRspUserLogin(const ctp::LoginAnswerRecord* record, const ctp::ErrorRecord* error,
                                      int32_t number, bool last) {
    if (last && record && !(error && error->ErrorID != 0)) {
        const auto& info = ctp::RecordTraits<ctp::LoginAnswerRecord>::info;
        m_nFrontID = record->FrontID;
        m_nSessionID = record->SessionID;
        std::string maxRef(ctp::FieldText(record, *ctp::FindField(info, "MaxOrderRef")));
        // Counting goes on above the highest reference reported: "12" gives 13. The text is copied
        // first because a field view need not end in a zero byte.
        m_nOrderRef = static_cast<int32_t>(clibStrToLong(maxRef.c_str()) + 1);
        std::lock_guard<std::mutex> guard(m_idLock);
        m_strBrokerID = ctp::FieldText(record, *ctp::FindField(info, "BrokerID"));
        m_strUserID = ctp::FieldText(record, *ctp::FindField(info, "UserID"));
    }
    Answer(AnswerForm::Single, ctp::RecordTraits<ctp::LoginAnswerRecord>::info, record, error, number, last);
}

void CTAClientCTPBase::OnRspUserLogout(const ctp::UserLogoutRecord* record, const ctp::ErrorRecord* error,
                                       int32_t number, bool last) {
    Answer(AnswerForm::Single, ctp::RecordTraits<ctp::UserLogoutRecord>::info, record, error, number, last);
}

// size includes the closing zero: "123456" into 5 bytes gives "1234". A null buffer or a size
// below 1 is left alone.
void CTAClientCTPBase::CopyDefault(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void CTAClientCTPBase::GetBrokerID(char* buffer, int size) {
    std::lock_guard<std::mutex> guard(m_idLock);
    CopyDefault(m_strBrokerID, buffer, size);
}

void CTAClientCTPBase::GetUserID(char* buffer, int size) {
    std::lock_guard<std::mutex> guard(m_idLock);
    CopyDefault(m_strUserID, buffer, size);
}

// No separate investor id is stored; the user id stands in for it.
void CTAClientCTPBase::GetInvestorID(char* buffer, int size) { GetUserID(buffer, size); }
