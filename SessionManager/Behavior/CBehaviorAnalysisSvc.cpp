/*
 * Records page visits and commands in a SQLite table, ages them and answers statistics about them.
 * SetValueV takes a call by its key, the two client methods turn it into enter and leave records,
 * and AddClientOperInfo writes these to the table. One timer closes and trims rows in CleanUp, the
 * other starts an upload of the closed ones. m_dbLock guards the compiled statements and the index
 * counter; an empty m_stmts means that the set-up did not finish, and recording, clean-up and
 * upload then do nothing.
 */
#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "SessionManager/Behavior/BehaviorSql.h"
#include "SessionManager/Behavior/BehaviorText.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/DataCache/CppSQLite3Exception.h"
#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

namespace bsql = behavior_sql;

namespace {

constexpr char kPublic[] = "Public";

// A missing configuration reads as 0, which the constructor treats as not set.
int PublicInt(ILocalCfg* cfg, const char* key) { return cfg ? cfg->GetInt(kPublic, key, 0, -1, 0) : 0; }

// The result is a copy, so it stays valid after value is released. A missing object or member
// gives an empty text.
std::string JsonText(JsonVariant* object, const char* key) {
    JsonVariantPtr value = object ? JsonVariantGetMember(object, key, 0) : nullptr;
    return value ? JsonVariantAsStr(value, 1) : "";
}

}  // namespace

IDataService* CBehaviorAnalysisSvc::Create(IMBClient* client, IAppCore* core) { return new CBehaviorAnalysisSvc(client, core); }

CBehaviorAnalysisSvc::CBehaviorAnalysisSvc(IMBClient* client, IAppCore* core)
    : CDataServiceBase(client, core, "BehaviorAnalysisSvc", 0) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    CfgCheck(system != nullptr, "pSysCfg != NULL");
    m_bSync = PublicInt(system, "BehaviorAnalysisSync") > 0;
    const int gap = PublicInt(system, "CountGapTime");
    // At least 1, since it is used both as the timer's period and as the age in seconds after
    // which a row is closed.
    m_nCountGapTime = gap > 0 ? static_cast<unsigned>(gap) : 1;
    m_bPugCount = PublicInt(system, "PugCount") == 1;
    const int up = PublicInt(system, "UpGapTime");
    m_nUpGapTime = up > 0 ? static_cast<unsigned>(up) : 480;
    m_pDataCache = core ? core->GetLocalCfg("datacache.json", CfgType_Json, core->GetTmpPath(), 0) : nullptr;
    // When switched off, no database, hook or timer is set up. SetValueV makes the same test
    // before it handles a record.
    if (!Enabled()) return;

    // Comes after m_pDataCache is set, because OpenDatabase may take the last index from there.
    OpenDatabase();
    if (core) {
        core->RegisterEventHook(this);
        m_bHookRegistered = true;
    }
    if (m_bSync) {
        std::srand(static_cast<unsigned>(behavior_text::Now()));
        // Adds a random share so that clients started together do not upload in step: 480 becomes
        // 480 to 959. The value is at least 1 here, so the remainder is defined.
        m_nUpGapTime += static_cast<unsigned>(std::rand()) % m_nUpGapTime;
        if (core) m_nUpTimerID = core->SetTimer(m_nUpGapTime, this, true);
    }
    if (m_nCountGapTime != 0 && core) m_nCountTimerID = core->SetTimer(m_nCountGapTime, this, true);
    if (m_pDataCache) {
        m_tLastSyncTime = m_pDataCache->GetInt(kPublic, "BehaviorAnalysisLastSyncTime", 0, -1, 0);
        // Both start from the saved position, since no batch has been read yet in this run.
        m_nLastSyncPost = m_nBatchStart = m_pDataCache->GetInt(kPublic, "BehaviorAnalysisLastSyncPost", 0, -1, 0);
    }
}

// The order matters: first stop the calls from outside, then drop the statements, then close the
// database.
CBehaviorAnalysisSvc::~CBehaviorAnalysisSvc() {
    // Timers and the hook would otherwise call into a destroyed service.
    StopRecording();
    if (m_bHookRegistered && m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
    std::lock_guard<std::recursive_mutex> guard(m_dbLock);
    // SQLite refuses to close a connection that still has open statements.
    m_stmts.reset();
    // An exception leaving a destructor would end the process, so a failed close is ignored.
    try {
        m_db.close();
    } catch (const CppSQLite3Exception&) {
    }
}

const DataServiceInfo* CBehaviorAnalysisSvc::GetServiceInfo() { return FindServiceInfo("BehaviorAnalysisSvc"); }

void CBehaviorAnalysisSvc::LogSql(const char* what, int code) {
    XLOG(XLOG_WARN, 0, "SQLite操作异常(%s,%d)", what ? what : "", code);
}

// Stops the two timers only; AddClientOperInfo still stores rows afterwards. It can be called
// twice, because the ids are cleared.
void CBehaviorAnalysisSvc::StopRecording() {
    if (m_pIAppCore) {
        if (m_nUpTimerID) m_pIAppCore->KillTimer(m_nUpTimerID);
        if (m_nCountTimerID) m_pIAppCore->KillTimer(m_nCountTimerID);
    }
    // With the ids at 0, a late tick of a stopped timer matches neither branch of OnTimer.
    m_nUpTimerID = m_nCountTimerID = 0;
}

// ---- the table ------------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::OpenDatabase() {
    const std::string path = std::string(m_pIAppCore ? m_pIAppCore->GetTmpPath() : "") + "CacheData2.db";
    std::lock_guard<std::recursive_mutex> guard(m_dbLock);
    try {
        m_db.open(path.c_str());
        m_db.execDML(bsql::kSynchronousOff);
        // Leaving here keeps m_stmts empty, and the other methods check for that.
        if (!EnsureTable()) return;
        // The set is built aside and moved in when all statements compiled. If one throws, m_stmts
        // stays empty instead of half filled.
        auto stmts = std::make_unique<Statements>();
        stmts->openPage = m_db.compileStatement(bsql::kSelectOpenPage);
        stmts->updatePage = m_db.compileStatement(bsql::kUpdatePage);
        stmts->insert = m_db.compileStatement(bsql::kInsert);
        stmts->closeExpired = m_db.compileStatement(bsql::kCloseExpired);
        stmts->keepDates = m_db.compileStatement(bsql::kKeepNewestDates);
        stmts->count = m_db.compileStatement(bsql::kCount);
        stmts->selectBatch = m_db.compileStatement(bsql::kSelectBatch);
        stmts->deleteBatch = m_db.compileStatement(bsql::kDeleteBatch);
        m_stmts = std::move(stmts);
        // Read before the next statement deletes rows, so that their numbers are not given out
        // again.
        m_iCurMaxIndex = m_db.execScalar(bsql::kMaxIndex, 0);
        // Rows with cur_state 0 belong to pages whose leave was not recorded before the last run
        // ended, so their stay time is incomplete.
        m_db.execDML(bsql::kDeleteOpen);
    } catch (const CppSQLite3Exception& e) {
        LogSql(e.errorMessage(), e.errorCode());
    }
    // An empty table says nothing about numbers already used, so the saved maximum is taken
    // instead.
    if (m_iCurMaxIndex == 0 && m_pDataCache)
        m_iCurMaxIndex = m_pDataCache->GetInt(kPublic, "BehaviorAnalysisLastMaxID", 0, -1, 0);
    // From the highest number used to the next free one: 42 in the table makes 43 the next
    // op_index.
    ++m_iCurMaxIndex;
}

// Runs under the lock that OpenDatabase holds. False ends the set-up there. An exception from the
// two existence checks is not caught here but by the caller.
bool CBehaviorAnalysisSvc::EnsureTable() {
    if (!m_db.tableExists("t_behavior_analysis")) {
        try {
            m_db.execDML(bsql::kCreateTable);
        } catch (const CppSQLite3Exception& e) {
            LogSql(e.errorMessage(), e.errorCode());
            XLOG(XLOG_ERR, 0, "创建表t_behavior_analysis失败");
            return false;
        }
    }
    for (const bsql::AddedColumn& added : bsql::kAddedColumns) {
        // Each column is checked by itself, so a table that has only some of them gets just the
        // missing ones.
        if (m_db.columnExists("t_behavior_analysis", added.column)) continue;
        try {
            m_db.execDML(added.alter);
        } catch (const CppSQLite3Exception& e) {
            LogSql(e.errorMessage(), e.errorCode());
            if (*added.failed) XLOG(XLOG_ERR, 0, "%s", added.failed);
            return false;
        }
        if (*added.succeeded) XLOG(XLOG_INFO, 0, "%s", added.succeeded);
    }
    return true;
}

// ---- recording ------------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::AddClientOperInfo(const Record& r) {
    // Action 0 enters a page and 1 leaves it. Repeated visits to the same page, function and
    // parameter are folded into one row while it is open; anything else becomes a new row.
    XLOG(XLOG_INFO, 0, "AddClientOperInfo(pageid=%s;funcid=%s;Oper=%s,Param=%s,Action=%d,OtherParam=%s,m_iCurMaxIndex=%d)",
         r.pageId.c_str(), r.funcId.c_str(), r.oper.c_str(), r.param.c_str(), r.action, r.staticInfo.c_str(),
         m_iCurMaxIndex);
    std::lock_guard<std::recursive_mutex> guard(m_dbLock);
    if (!m_stmts) {
        LogSql("Database not open", 1000);
        return;
    }
    // The clock is read once, so date, time and stay all refer to the same moment.
    const int64_t now = behavior_text::Now();
    const std::string date = behavior_text::Date(now), time = behavior_text::Time(now);
    try {
        bool updated = false;
        if (r.oper.find("PageChange") != std::string::npos) {
            CppSQLite3Statement& find = m_stmts->openPage;
            find.bindString(":page_id", r.pageId.c_str());
            find.bindString(":func_id", r.funcId.c_str());
            find.bindString(":op_param", r.param.c_str());
            CppSQLite3Query row = find.execQuery();
            if (!row.eof()) {
                int stay = row.getIntField("stay_time");
                std::string opDate = row.getStringField("op_date"), opTime = row.getStringField("op_time");
                int opNum = row.getIntField("op_num");
                int endFlag = 0;
                const int index = row.getIntField("op_index");
                const int64_t started = behavior_text::ParseDateTime(row.getStringField("count_start_time"));
                if (r.action == 1) {
                    // op_date and op_time hold the last entry. Entering at 10:00:00 and leaving at
                    // 10:00:30 gives 30; entering again at 10:05:00 and leaving at 10:05:10 makes
                    // it 40, with op_num 2.
                    stay += static_cast<int>(now - behavior_text::ParseDateTime(opDate + " " + opTime));
                    // The clock may have been set back during the visit, so the sum is kept from
                    // going below zero.
                    if (stay < 0) stay = 0;
                    // Age is measured from the first visit, not the last entry. With a gap of 600,
                    // leaving 601 seconds after the first visit closes the row and 600 does not;
                    // the next visit to a closed one starts a new row.
                    endFlag = now - started > static_cast<int64_t>(m_nCountGapTime) ? 1 : 0;
                } else if (r.action == 0) {
                    // Entering again moves the start of the running visit to now, while the stay
                    // collected so far is kept.
                    opDate = date;
                    opTime = time;
                    ++opNum;
                }
                // The needed values were copied above, so the query can be released before the
                // same table is updated.
                row.finalize();
                find.reset();
                CppSQLite3Statement& update = m_stmts->updatePage;
                update.bindInt(":stay_time", stay);
                update.bindString(":op_date", opDate.c_str());
                update.bindString(":op_time", opTime.c_str());
                update.bindInt(":op_num", opNum);
                update.bindInt(":end_flag", endFlag);
                // The action doubles as the state: 0 marks the page as shown and 1 as left, which
                // is what CleanUp looks for.
                update.bindInt(":cur_state", r.action);
                update.bindInt(":op_index", index);
                update.execDML();
                updated = true;
            } else {
                row.finalize();
                find.reset();
            }
        }
        // A leave without an open row has no visit to add to and is dropped.
        if (!updated && r.action != 1) {
            // A command or start-up has no leave to wait for. Its row is stored as finished, with
            // a stay of 1, and the next upload can take it.
            const bool closed = strcasecmp(r.oper.c_str(), "Cmd") == 0 || strcasecmp(r.oper.c_str(), "Init") == 0;
            // Commands become "2", Init becomes "3" and page visits "1", the value kSelectOpenPage
            // looks for.
            const char* operation = strcasecmp(r.oper.c_str(), "Cmd") == 0 ? "2" : closed ? "3" : "1";
            CppSQLite3Statement& insert = m_stmts->insert;
            insert.bindInt(":op_index", m_iCurMaxIndex);
            insert.bindString(":qorid", ClientQorId().c_str());
            insert.bindString(":count_start_time", (date + " " + time).c_str());
            insert.bindString(":op_date", date.c_str());
            insert.bindString(":op_time", time.c_str());
            insert.bindString(":static_info", r.staticInfo.c_str());
            insert.bindString(":page_id", r.pageId.c_str());
            insert.bindString(":page_name", r.pageName.c_str());
            insert.bindString(":func_id", r.funcId.c_str());
            insert.bindString(":func_type", r.funcType.c_str());
            insert.bindString(":operation", operation);
            insert.bindInt(":stay_time", closed ? 1 : 0);
            insert.bindString(":op_param", r.param.c_str());
            insert.bindInt(":op_num", 1);
            insert.bindInt(":end_flag", closed ? 1 : 0);
            insert.bindInt(":cur_state", closed ? 1 : 0);
            insert.bindInt(":pug_count", r.pugCount);
            insert.bindString(":oper_type", r.oper.c_str());
            insert.execDML();
            // Raised only after the insert went through; if it throws, the number is still free
            // for the next row.
            ++m_iCurMaxIndex;
        }
    } catch (const CppSQLite3Exception& e) {
        LogSql(e.errorMessage(), e.errorCode());
    }
    XLOG(XLOG_INFO, 0,
         "AddClientOperInfo End(pageid=%s;funcid=%s;Oper=%s,Param=%s,Action=%d,OtherParam=%s,m_iCurMaxIndex=%d)",
         r.pageId.c_str(), r.funcId.c_str(), r.oper.c_str(), r.param.c_str(), r.action, r.staticInfo.c_str(),
         m_iCurMaxIndex);
}

// Each key fixes the number, type and order of the arguments that follow. They carry no type
// information, so a caller that passes something else causes undefined behaviour.
int CBehaviorAnalysisSvc::SetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    auto text = [&args] {
        const char* value = va_arg(args, const char*);
        return std::string(value ? value : "");
    };
    if (k == "ClientOperInfo" || k == "ClientLoginInfo" || k == "PCClientOperInfo" || k == "Account" || k == "Clear" ||
        k == "RecentBrowsing") {
        // Checked before any argument is read; a switched-off service accepts the call and returns
        // 0.
        if (!Enabled()) return 0;
        if (k == "ClientOperInfo") {
            ClientOperInfo(args);
        } else if (k == "ClientLoginInfo") {
            const std::string funcId = text();
            // It must still be read, or the next call would return the name instead of the
            // parameter.
            text();  // the function name is not sent
            const std::string param = text();
            SendLoginRecord("login", funcId, param);
        } else if (k == "PCClientOperInfo") {
            PCClientOperInfo(va_arg(args, const char*));
        } else if (k == "Account") {
            m_strAccount = text();
        } else if (k == "Clear") {
            try {
                m_db.execDML(bsql::kDeleteAll);
            } catch (const CppSQLite3Exception& e) {
                LogSql(e.errorMessage(), e.errorCode());
            }
        } else {
            // Read into variables first, because C++ does not fix the order in which function
            // arguments are evaluated.
            const char* json = va_arg(args, const char*);
            const int length = va_arg(args, int);
            return RecentBrowsing(json, length);
        }
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

// Reads six texts, two ints, a text and an int, in that order. A page change becomes two records:
// a leave for the page remembered in the members, then an enter for the new one.
void CBehaviorAnalysisSvc::ClientOperInfo(va_list args) {
    std::string texts[6];
    for (std::string& t : texts) {
        const char* value = va_arg(args, const char*);
        t = value ? value : "";
    }
    (void)va_arg(args, int);
    const int append = va_arg(args, int);
    const char* other = va_arg(args, const char*);
    const int statistics = va_arg(args, int);
    const std::string& pageId = texts[0];
    const std::string& oper = texts[4];
    const std::string otherParam = other ? other : "";
    // Commands do not end the current page, so the remembered page stays as it is.
    if (strcasecmp(oper.c_str(), "CMD") == 0 || strcasecmp(oper.c_str(), "Init") == 0) {
        AddClientOperInfo({"Phone", pageId, texts[1], texts[2], oper, texts[5], otherParam, 0, 1});
        return;
    }
    // Uses m_strCurPageID, the id under which the row was stored; with m_strPageID a joined page
    // would not be found again. The first page of a run has nothing before it to close.
    if (!m_strPageID.empty() && !m_strPageName.empty())
        AddClientOperInfo({"Phone", m_strCurPageID, m_strPageName, m_strFuncID, m_strOper, m_strParam,
                           m_strOtherParam, 1, 1});
    // Copied before the next line overwrites it, as it may become the front part of the joined id.
    const std::string previous = m_strPageID;
    m_strPageID = pageId;
    m_strPageName = texts[1];
    m_strFuncID = texts[2];
    m_strFuncName = texts[3];
    m_strOper = oper;
    m_strParam = texts[5];
    m_strOtherParam = otherParam;
    // With append 1, going from "A" to "B" is stored as "A|B". The front part is the plain
    // previous id, so a further step to "C" gives "B|C" and the text does not keep growing.
    const std::string shown = append == 1 && !previous.empty() ? previous + "|" + pageId : pageId;
    m_strCurPageID = shown;
    // The statistics argument only decides the pug_count value; the record is stored either way.
    AddClientOperInfo({"Phone", shown, texts[1], texts[2], oper, texts[5], otherParam, 0, statistics == 1 ? 1 : 0});
}

// Does the same as ClientOperInfo for calls that arrive as JSON, but remembers one last page per
// FuncType, so parts of the client with different types do not close each other's pages. Text that
// cannot be parsed is ignored.
void CBehaviorAnalysisSvc::PCClientOperInfo(const char* json) {
    JsonVariantPtr root = json ? JsonVariantParse(json, 936, 936) : nullptr;
    if (!root) return;
    const std::string operType = JsonText(root, "OperType"), funcType = JsonText(root, "FuncType");
    const std::string pageId = JsonText(root, "PageID"), pageName = JsonText(root, "PageName");
    const std::string funcId = JsonText(root, "FuncID"), operParam = JsonText(root, "OperParam");
    const std::string staticInfo = JsonText(root, "StaticInfo");
    if (strcasecmp(operType.c_str(), "CMD") == 0 || strcasecmp(operType.c_str(), "Init") == 0) {
        AddClientOperInfo({funcType, pageId, pageName, funcId, operType, operParam, staticInfo, 0, 1});
        return;
    }
    // Logins are sent directly and do not count as a page, so the last page of this type stays
    // open.
    if (funcType == "Login") {
        SendLoginRecord(pageId, funcId, operParam);
        return;
    }
    auto last = m_mapLastPage.find(funcType);
    if (last != m_mapLastPage.end()) {
        // The leave is rebuilt from the saved JSON, so its page, function and parameter equal
        // those of the enter and find the same row.
        JsonVariantPtr old = JsonVariantParse(last->second.c_str(), 936, 936);
        if (old)
            AddClientOperInfo({JsonText(old, "FuncType"), JsonText(old, "PageID"), JsonText(old, "PageName"),
                               JsonText(old, "FuncID"), "PageChange", JsonText(old, "OperParam"),
                               JsonText(old, "StaticInfo"), 1, 1});
    }
    AddClientOperInfo({funcType, pageId, pageName, funcId, "PageChange", operParam, staticInfo, 0, 1});
    // Stored last, so that the lookup above still sees the page before this one.
    m_mapLastPage[funcType] = json;
}

int CBehaviorAnalysisSvc::OnSessionLoginSuccess(ISession* session) {
    const char* name = session ? session->GetSessionName() : nullptr;
    // Counts as a reconnect only for this session and only when the mark is more than
    // kReconnectSeconds back. SendLoginRecord reports the flag.
    if (name && strcasecmp(name, "HQSession") == 0 && behavior_text::Now() - m_tReConnectMark > kReconnectSeconds)
        m_bIfReConnect = true;
    return 0;
}

// ---- timers -----------------------------------------------------------------------------------------

void CBehaviorAnalysisSvc::OnTimer(unsigned timerId) {
    // An id of 0 means that a timer is not running, so a tick with 0 would match a stopped one.
    if (timerId == 0) return;
    if (timerId == m_nUpTimerID) {
        // The sync time moves only when UploadBatch finds nothing left to send, so after a failed
        // round this stays true and the next tick tries again.
        if (static_cast<int64_t>(m_nUpGapTime) < behavior_text::Now() - m_tLastSyncTime) UploadBatch();
    } else if (timerId == m_nCountTimerID) {
        CleanUp();
    }
}

// Closing comes first, which makes the expired rows available to UploadBatch, whose select takes
// only closed ones.
void CBehaviorAnalysisSvc::CleanUp() {
    std::lock_guard<std::recursive_mutex> guard(m_dbLock);
    if (!m_stmts) return;
    try {
        CppSQLite3Statement& close = m_stmts->closeExpired;
        // The time is bound as text in the same local form as count_start_time, which the age
        // calculation needs.
        close.bindString(":now", behavior_text::DateTime(behavior_text::Now()).c_str());
        close.bindInt(":gap", static_cast<int>(m_nCountGapTime));
        close.execDML();
        // With PugCount on, uploaded rows are not deleted, so old dates are removed here.
        // Otherwise a successful upload removes its rows, and only the total number is watched.
        if (m_bPugCount) {
            CppSQLite3Statement& keep = m_stmts->keepDates;
            keep.bindInt(":offset", static_cast<int>(m_nCountGapTime) - 1);
            keep.execDML();
        } else {
            CppSQLite3Query count = m_stmts->count.execQuery();
            const int rows = count.eof() ? 0 : count.getIntField("count");
            // Released before the table may be emptied, and reset so that the next tick can run
            // the statement again.
            count.finalize();
            m_stmts->count.reset();
            // Past the limit the whole table goes, including rows that were not sent yet.
            if (rows > kMaxRows) m_db.execDML(bsql::kDeleteAllUpper);
        }
    } catch (const CppSQLite3Exception& e) {
        LogSql(e.errorMessage(), e.errorCode());
    }
}

// ---- statistics -------------------------------------------------------------------------------------

int CBehaviorAnalysisSvc::GetValueV(const char* key, va_list args) {
    const std::string k = key ? key : "";
    if (k == "QueryPugByTime" || k == "QueryPugByOpNum") {
        const char* prefix = va_arg(args, const char*);
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        return QueryPug(k == "QueryPugByTime", prefix, buffer, size);
    }
    XLOG(XLOG_WARN, 0, "不存在key=%s", k.c_str());
    return 0;
}

// Compiles its own statement on each call and so does not depend on m_stmts. A database error is
// logged and not passed on to the caller.
int CBehaviorAnalysisSvc::QueryPug(bool byTime, const char* prefix, char* buffer, int size) {
    std::string json = "[";
    {
        std::lock_guard<std::recursive_mutex> guard(m_dbLock);
        try {
            CppSQLite3Statement query = m_db.compileStatement(byTime ? bsql::kQueryPugByTime : bsql::kQueryPugByOpNum);
            // The "%" is added after escaping, so it is the only wildcard: "A_1" becomes "A\_1%"
            // and does not match "AB1". A null or empty prefix matches each page.
            query.bindString(":prefix", (behavior_text::EscapeLike(prefix ? prefix : "") + "%").c_str());
            CppSQLite3Query rows = query.execQuery();
            bool first = true;
            for (; !rows.eof(); rows.nextRow()) {
                json += first ? "{" : ",{";
                first = false;
                behavior_text::Member(json, "op_date", rows.getStringField("op_date"), true);
                behavior_text::Member(json, "op_time", rows.getStringField("op_time"));
                behavior_text::Member(json, "page_id", rows.getStringField("page_id"));
                behavior_text::Member(json, "page_name", rows.getStringField("page_name"));
                behavior_text::Member(json, "all_op_num", rows.getIntField("all_op_num"));
                behavior_text::Member(json, "op_param", rows.getStringField("op_param"));
                behavior_text::Member(json, "static_info", rows.getStringField("static_info"));
                json += "}";
            }
        } catch (const CppSQLite3Exception& e) {
            LogSql(e.errorMessage(), e.errorCode());
        }
    }
    json += "]";
    if (!buffer || size <= 0) return 0;
    // A longer text is cut at size bytes, and no terminating zero is written, so the caller must
    // go by the returned length.
    const int n = std::min(size, static_cast<int>(json.size()));
    std::memcpy(buffer, json.data(), static_cast<size_t>(n));
    return n;
}

// ---- the client ---------------------------------------------------------------------------------------

std::string CBehaviorAnalysisSvc::ClientQorId() {
    // The client pointer is read under m_lock, and the id is copied into a string before the lock
    // is released.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const char* id = m_pIMBClient ? m_pIMBClient->GetQorID() : nullptr;
    return id ? id : "";
}

std::string CBehaviorAnalysisSvc::ClientUserId() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const char* id = m_pIMBClient ? m_pIMBClient->GetUserID() : nullptr;
    return id ? id : "";
}

std::string CBehaviorAnalysisSvc::MachineInfo() const {
    IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
    const char* text = info ? info->GetMachineInfo() : nullptr;
    return text ? text : "";
}

// The id is the twelfth field of the machine information, cut to 127 characters; it is empty when
// there are fewer fields.
std::string CBehaviorAnalysisSvc::DeviceId() const { return behavior_text::Field(MachineInfo(), 12, 127); }

}  // namespace qor::mobile
