// The request cache's SQL: the tables' creation texts and the statements the store compiles.
// Files written by every earlier version depend on these texts; they stay as they are, spacing
// (and the two tabs of the second table's first index) included.
#pragma once

namespace qor::mobile::sql {

// A creation text holds several statements, so it needs a call that runs them all, such as
// sqlite3_exec; sqlite3_prepare_v2 would compile only the first and leave out the indexes.
struct TableText {
    const char* name;
    const char* create;
};

// In creation order.
inline constexpr TableText kTables[] = {
    {"t_defcacheNew",
     "CREATE TABLE t_defcacheNew (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,UpdateTime TEXT DEFAULT '',"
     "FullUpdateTime TEXT DEFAULT '',UsesTimes INTEGER DEFAULT 1,ReqData BLOB,AnsData BLOB,PRIMARY KEY "
     "(\"MD5\", \"ReqNo\") );CREATE INDEX \"index_md5_reqno\"ON \"t_defcacheNew\" (\"MD5\" ASC, \"ReqNo\" ASC)"},
    {"t_defcacheNewEx",
     "CREATE TABLE t_defcacheNewEx (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,CodeKey TEXT DEFAULT '',"
     "UpdateTime INTEGER DEFAULT 0,FullUpdateTime INTEGER DEFAULT 0,UsesTimes INTEGER DEFAULT 1,ReqData "
     "BLOB,AnsData BLOB,ReqLen INTEGER DEFAULT 0,AnsLen INTEGER DEFAULT 0,PRIMARY KEY (\"MD5\", \"ReqNo\") "
     ");CREATE INDEX \"index_md5_reqnoEx\"\t\tON \"t_defcacheNewEx\"(\"MD5\" ASC, \"ReqNo\" ASC);CREATE "
     "INDEX \"index_CodeKey_reqnoEx\" ON \"t_defcacheNewEx\"(\"CodeKey\" ASC, \"ReqNo\" ASC);"},
    {"t_key_cache",
     "CREATE TABLE t_key_cache (Key TEXT NOT NULL,Type TEXT DEFAULT '1',Data BLOB,PRIMARY KEY "
     "(\"Key\",\"Type\") );CREATE INDEX \"index_key_type\"ON \"t_key_cache\" (\"Key\" ASC, \"Type\" ASC)"},
};

// Key and Type form the primary key, so at most one row comes back.
inline constexpr const char* kKeySelect = "SELECT Key,Data FROM t_key_cache WHERE Key=:Key AND Type=:Type;";
// Fails on the primary key when the pair already exists; replacing a value takes kKeyUpdate.
inline constexpr const char* kKeyInsert = "INSERT INTO t_key_cache(Key,Type,Data) values (:Key,:Type,:Data);";
// Succeeds without changing a row when the pair is absent, so only the change count shows that an
// insert is needed.
inline constexpr const char* kKeyUpdate = "UPDATE t_key_cache SET Data=:Data WHERE Key=:Key AND Type=:Type;";
// Returns the same columns in the same order as kSelectByStock, so reading by position works for
// both; change them together.
inline constexpr const char* kSelectByKey =
    "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE MD5=:MD5 AND ReqNo=:ReqNo;";
// Several requests can share one CodeKey and ReqNo, so the newest answer comes first. Rows not yet
// answered have UpdateTime 0 and sort behind answered ones.
inline constexpr const char* kSelectByStock =
    "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE CodeKey=:CodeKey AND "
    "ReqNo=:ReqNo ORDER BY UpdateTime DESC;";
// Leaves AnsData NULL and both times at their default 0 until kUpdateAnswer fills them in.
inline constexpr const char* kInsertRequest =
    "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,ReqLen) values (:MD5,:ReqNo,:ReqData,:CodeKey,"
    ":ReqLen);";
// Writes request and answer in one step; like kInsertRequest it fails if the MD5 and ReqNo pair is
// already there.
inline constexpr const char* kInsertFull =
    "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,AnsData,UpdateTime,FullUpdateTime, "
    "ReqLen,AnsLen) values(:MD5,:ReqNo,:ReqData,:CodeKey,:AnsData,:UpdateTime,:FullUpdateTime,:ReqLen,"
    ":AnsLen);";
// Leaves the request columns and CodeKey alone, and changes nothing when the row does not exist.
inline constexpr const char* kUpdateAnswer =
    "UPDATE t_defcacheNewEx SET AnsData=:AnsData,UpdateTime=:UpdateTime,FullUpdateTime=:FullUpdateTime,"
    "AnsLen=:AnsLen  WHERE MD5=:MD5 AND ReqNo=:ReqNo;";

}  // namespace qor::mobile::sql
