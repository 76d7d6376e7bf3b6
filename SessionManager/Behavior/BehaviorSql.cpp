/*
 * Holds the SQL text that the service compiles or runs against its single SQLite table. A row is
 * open while end_flag is 0; cur_state is 0 while its page is shown and 1 once it was left. Closed
 * rows are read in batches by index range and then deleted by the same range. Column and parameter
 * names here must match the strings used by the code that binds and reads them.
 */
#include "SessionManager/Behavior/BehaviorSql.h"

namespace qor::mobile::behavior_sql {

const char* const kCreateTable =
    "CREATE TABLE t_behavior_analysis (op_index INTEGER NOT NULL,qorid TEXT NOT NULL,count_start_time TEXT "
    "DEFAULT '',op_date TEXT DEFAULT '',op_time TEXT DEFAULT '',static_info TEXT DEFAULT '',page_id TEXT DEFAULT "
    "'',func_id TEXT DEFAULT '',func_type TEXT DEFAULT '',operation TEXT DEFAULT '',stay_time INTEGER DEFAULT "
    "0,op_param TEXT DEFAULT '' ,op_num INTEGER DEFAULT 1 ,end_flag INTEGER DEFAULT 0 ,cur_state INTEGER DEFAULT 0 "
    ",PRIMARY KEY (\"op_index\"));";

// kCreateTable lacks these columns, so a new table gets them the same way as an old one. The
// defaults fill rows that already exist. kInsert names all three, so it compiles only after they
// are there.
const AddedColumn kAddedColumns[3] = {
    {"pug_count", "alter table t_behavior_analysis add column pug_count INTEGER DEFAULT 1;",
     "表t_behavior_analysis添加字段pug_count失败", "添加pug_count字段成功"},
    {"page_name", "alter table t_behavior_analysis add column page_name TEXT DEFAULT '';", "",
     "添加page_name字段成功"},
    {"oper_type", "alter table t_behavior_analysis add column oper_type TEXT DEFAULT '';",
     "表t_behavior_analysis添加字段oper_type失败", ""},
};

// SQLite then does not wait for the disk after a write, which is faster but can damage the
// database on a power cut.
const char* const kSynchronousOff = "PRAGMA synchronous = OFF; ";
const char* const kMaxIndex = "SELECT max(op_index) AS op_index FROM t_behavior_analysis;";
const char* const kDeleteOpen = "DELETE FROM t_behavior_analysis WHERE cur_state=0;";
// operation='1' leaves out the one-step records, which are stored as '2' and '3'.
const char* const kSelectOpenPage =
    "SELECT * FROM t_behavior_analysis WHERE page_id=:page_id and func_id=:func_id and op_param=:op_param and "
    "end_flag=0 and operation='1';";
// count_start_time is not set here, so a row's age counts from its first visit however often it is
// reopened.
const char* const kUpdatePage =
    "UPDATE t_behavior_analysis SET stay_time=:stay_time "
    ",op_date=:op_date,op_time=:op_time,op_num=:op_num,end_flag=:end_flag,cur_state=:cur_state WHERE "
    "op_index=:op_index;";
const char* const kInsert =
    "INSERT INTO t_behavior_analysis (op_index, qorid,count_start_time,op_date, op_time, static_info, "
    "page_id,page_name,func_id,func_type,operation, stay_time,op_param,op_num,end_flag,cur_state,pug_count,"
    "oper_type)values "
    "(:op_index,:qorid,:count_start_time,:op_date,:op_time,:static_info,:page_id,:page_name,:func_id,:func_type,:"
    "operation,:stay_time,:op_param,:op_num,:end_flag,:cur_state,:pug_count,:oper_type);";
// Both times are local text, so the zone cancels out, and the factor 86400 turns days into
// seconds. A page still shown (cur_state 0) is not closed.
const char* const kCloseExpired =
    "UPDATE t_behavior_analysis SET end_flag=1 where cur_state=1 and julianday(:now)*86400 - "
    "julianday(count_start_time)*86400 > :gap";
// With :offset 2 and the dates 05, 04, 03 and 02, the subquery gives 03 and the rows of 02 go.
// With too few dates it gives NULL, the comparison is never true and nothing is deleted.
const char* const kKeepNewestDates =
    "DELETE FROM t_behavior_analysis WHERE op_date < (SELECT DISTINCT op_date FROM t_behavior_analysis ORDER BY "
    "op_date DESC LIMIT :offset,1);";
const char* const kCount = "SELECT COUNT(op_index) as count FROM t_behavior_analysis;";
const char* const kDeleteAll = "DELETE FROM t_behavior_analysis;";
const char* const kDeleteAllUpper = "delete from t_behavior_analysis;";
const char* const kSelectBatch =
    "SELECT * FROM t_behavior_analysis WHERE op_index < :op_index AND end_flag=1 ORDER BY op_index ASC limit 0,200;";
const char* const kDeleteBatch =
    "DELETE FROM t_behavior_analysis WHERE op_index >= :op_index_start AND op_index <= :op_index_end AND "
    "end_flag=1;";
const char* const kQueryPugByTime =
    "select *, sum(op_num) as all_op_num  from t_behavior_analysis WHERE oper_type='PageChange' AND page_id like "
    ":prefix ESCAPE '\\' group by page_id ORDER BY op_date||op_time DESC;";
const char* const kQueryPugByOpNum =
    "select *, sum(op_num) as all_op_num  from t_behavior_analysis WHERE oper_type='PageChange' AND page_id like "
    ":prefix ESCAPE '\\' group by page_id ORDER BY all_op_num  DESC;";

}  // namespace qor::mobile::behavior_sql
