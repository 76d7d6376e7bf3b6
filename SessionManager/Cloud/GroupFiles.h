// The watch-list files of the user folder and the operations every reader and writer shares.
//
// "blocknew.cfg" is a sequence of 120-byte group records (name 50 bytes GBK, code 50 bytes
// printable ASCII, 20 reserved bytes); each group has a line file "<code>.blk" of CR LF lines
// "<market><code>" (markets 0 and 1) or "<market>#<code>". Buffers are byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qor::mobile {

class IAppCore;

inline constexpr size_t kGroupRecordSize = 120;
inline constexpr size_t kGroupNameOffset = 0;
inline constexpr size_t kGroupCodeOffset = 50;
inline constexpr size_t kGroupReservedOffset = 100;
inline constexpr size_t kGroupFieldSize = 50;

// Number of whole records of a "blocknew.cfg" image.
size_t GroupRecordCount(const std::string& image);
// The NUL-terminated name or code of record i (i below GroupRecordCount).
std::string GroupRecordName(const std::string& image, size_t i);
std::string GroupRecordCode(const std::string& image, size_t i);
// A new record: name and code cut to 49 bytes, zero-filled, reserved bytes zero.
std::string MakeGroupRecord(const std::string& name, const std::string& code);
// Index of the first record whose code equals code without regard to case, or -1.
int FindGroupRecord(const std::string& image, const std::string& code);

// The line of a security: "%d%s\r\n" for markets 0 and 1, "%d#%s\r\n" above.
std::string MakeVadLine(unsigned market, const std::string& code);
// Market text and code of one line without its CR LF: the number before the first "#", or else
// the first character.
void ParseVadLine(const std::string& line, std::string& market, std::string& code);
// The lines of a file that are ended by CR LF, without it.
std::vector<std::string> CompleteLines(const std::string& content);

// Reads the whole file; false (out unchanged) when path is null or the file cannot be read whole (a
// folder in its place, an error part-way).
bool LoadFileToBuffer(const char* path, std::string& out);
// Drops records whose code (compared exactly) was seen before; the buffer is only rebuilt when a
// record was dropped. A buffer shorter than one record is emptied.
void DedupGroupRecords(std::string& buffer);
// "自选股" (GBK) for "vad" in any case; else the name of the group in the user folder's
// "blocknew.cfg", or the code itself.
std::string GetGroupDisplayName(IAppCore* core, const std::string& code);
// Whether the complete line (with its CR LF) is one of content's lines.
bool ContainsLine(const std::string& content, const std::string& line);
// Appends to target the short lines (at most 14 characters) of incoming that target lacks;
// whether an upload should follow (see the definition).
bool MergeLines(const std::string& incoming, std::string& target, bool mergedAfterUp);
// Three-way merge of a line file against `base`, the list as it stood after this home's last
// successful sync: a line removed on either side since then stays removed, a line added on either
// side stays; a local list equal to base takes the cloud's list as it is, a cloud list equal to
// base leaves the local one as it is. When both changed, the local order wins, unless only the
// cloud reordered the lines both kept; the cloud's new lines follow the local ones. Lines are
// compared without their line ends; repeated lines count once; the result ends every line in
// CR LF.
std::string MergeLinesThreeWay(const std::string& base, const std::string& local, const std::string& cloud);
// The same rule over distinct items in order (lines, group codes).
std::vector<std::string> MergeThreeWay(const std::vector<std::string>& base, const std::vector<std::string>& local,
                                       const std::vector<std::string>& cloud);
// The name of a file's state section: names with "_" stay, "vad_1", "blocknew.cfg_2", else "_3".
std::string GetSyncKey(const std::string& name);

// A file of the folder named by outside text (a group code, a server-given file name): empty when
// the name could leave the folder or name a sub-folder.
std::string SafeFolderFile(const std::string& folder, const std::string& name);
// The UTF-8 text in GBK, for texts the core keeps and hands on.
std::string Gbk(const char* utf8);
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);

}  // namespace qor::mobile
