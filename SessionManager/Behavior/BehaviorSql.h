// The statements of the behaviour records table "t_behavior_analysis" (database "CacheData2.db"),
// as data. Values are always bound: the clean-up's window and the date count, the statistics'
// page prefix (a LIKE with "%", "_" and "\" escaped) and the clock all travel as parameters.
#pragma once

namespace qor::mobile::behavior_sql {

extern const char* const kCreateTable;
// The columns added after the first version, in the order they are checked.
struct AddedColumn {
    const char* column;
    const char* alter;
    const char* failed;     // logged when the addition fails ("" when the set-up goes on)
    const char* succeeded;  // logged at info level ("" for none)
};
extern const AddedColumn kAddedColumns[3];

extern const char* const kSynchronousOff;
extern const char* const kMaxIndex;
extern const char* const kDeleteOpen;
extern const char* const kSelectOpenPage;
extern const char* const kUpdatePage;
extern const char* const kInsert;
extern const char* const kCloseExpired;     // :now (local time text), :gap (seconds)
extern const char* const kKeepNewestDates;  // :offset (dates kept - 1)
extern const char* const kCount;
extern const char* const kDeleteAll;
extern const char* const kDeleteAllUpper;
extern const char* const kSelectBatch;      // :op_index
extern const char* const kDeleteBatch;      // :op_index_start, :op_index_end
extern const char* const kQueryPugByTime;   // :prefix
extern const char* const kQueryPugByOpNum;  // :prefix

}  // namespace qor::mobile::behavior_sql
