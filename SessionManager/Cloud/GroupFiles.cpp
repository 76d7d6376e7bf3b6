/*
 * Reads, builds and merges the two kinds of watch-list file: the group list, an image of
 * fixed-size records, and line files with one item per CR LF line. Both are handled as whole byte
 * strings in memory, and only LoadFileToBuffer opens a file. There are two merges: MergeLines only
 * adds missing lines to a target, while MergeThreeWay uses a common base to carry removals over as
 * well. The three-way merge relies on lists without duplicates, which DistinctLines provides.
 */
#include "SessionManager/Cloud/GroupFiles.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>
#include <strings.h>

#include "SessionManager/Core/CoreInterfaces.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "clib/CodePage.h"
#include "clib/Files.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {
namespace {

std::string FieldText(const std::string& image, size_t offset) {
    const char* start = image.data() + offset;
    // The length is bounded because a field filled to its last byte has no NUL. The offset must
    // lie inside the image.
    return std::string(start, strnlen(start, kGroupFieldSize));
}

std::string StripLineBreaks(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

// A line's merge key: its first (at most) 14 characters and the two bytes after them, so a line of
// up to 14 characters keys as itself with its CR LF.
std::string MergeKey(const std::string& text, size_t start, size_t lineLength) {
    const size_t head = std::min<size_t>(lineLength, 14);
    return text.substr(start, head + 2);
}

// The distinct lines of a line file in order, without their line ends (a last line without CR LF
// counts too).
std::vector<std::string> DistinctLines(const std::string& text) {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        // Cuts the line at an embedded NUL.
        line = line.substr(0, std::strlen(line.c_str()));
        if (!line.empty() && seen.insert(line).second) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of `from` that are in both sets, in from's order.
std::vector<std::string> CommonOrder(const std::vector<std::string>& from, const std::set<std::string>& a,
                                     const std::set<std::string>& b) {
    std::vector<std::string> out;
    for (const std::string& line : from)
        if (a.count(line) && b.count(line)) out.push_back(line);
    return out;
}

}  // namespace

// Integer division leaves an incomplete record at the end out of the count. The index passed to
// the two readers below must be less than this count.
size_t GroupRecordCount(const std::string& image) { return image.size() / kGroupRecordSize; }

std::string GroupRecordName(const std::string& image, size_t i) {
    return FieldText(image, i * kGroupRecordSize + kGroupNameOffset);
}

std::string GroupRecordCode(const std::string& image, size_t i) {
    return FieldText(image, i * kGroupRecordSize + kGroupCodeOffset);
}

std::string MakeGroupRecord(const std::string& name, const std::string& code) {
    std::string record(kGroupRecordSize, '\0');
    // At most kGroupFieldSize - 1 bytes are copied into the zero-filled record, so a long name or
    // code is cut and still ends in a NUL.
    std::memcpy(&record[kGroupNameOffset], name.data(), std::min<size_t>(name.size(), kGroupFieldSize - 1));
    std::memcpy(&record[kGroupCodeOffset], code.data(), std::min<size_t>(code.size(), kGroupFieldSize - 1));
    return record;
}

int FindGroupRecord(const std::string& image, const std::string& code) {
    for (size_t i = 0; i < GroupRecordCount(image); ++i)
        if (EqualsNoCase(GroupRecordCode(image, i), code)) return int(i);
    return -1;
}

// Markets 0 and 1 take one digit without a separator, others need "#" to show where the number
// ends: (1, "600000") gives "1600000", (31, "00700") gives "31#00700", each with CR LF.
// ParseVadLine reverses this on a line whose CR LF has been removed.
std::string MakeVadLine(unsigned market, const std::string& code) {
    return (market <= 1 ? std::to_string(market) : std::to_string(market) + "#") + code + "\r\n";
}

void ParseVadLine(const std::string& line, std::string& market, std::string& code) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) {
        market = line.substr(0, hash);
        code = line.substr(hash + 1);
    } else {
        market = line.substr(0, 1);
        code = line.size() > 1 ? line.substr(1) : "";
    }
}

// Text after the last CR LF is left out and blank lines stay as empty entries: "a", CR LF, CR LF,
// "b" gives "a" and "".
std::vector<std::string> CompleteLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", start)) {
        lines.push_back(content.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

// `out` is replaced only after a complete read, so on failure the caller keeps its earlier
// content.
bool LoadFileToBuffer(const char* path, std::string& out) {
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::string data;
    char chunk[8192];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) data.append(chunk, n);
    // A read that failed part-way (a folder in the file's place, an I/O error) gave no whole file.
    const bool whole = !std::ferror(file);
    std::fclose(file);
    if (!whole) return false;
    out = std::move(data);
    return true;
}

void DedupGroupRecords(std::string& buffer) {
    if (buffer.size() < kGroupRecordSize) {
        buffer.clear();
        return;
    }
    std::set<std::string> seen;
    std::string kept;
    bool dropped = false;
    for (size_t i = 0; i < GroupRecordCount(buffer); ++i) {
        // The first record of a code wins. Codes are compared exactly here, whereas
        // FindGroupRecord ignores case.
        if (seen.insert(GroupRecordCode(buffer, i)).second)
            kept.append(buffer, i * kGroupRecordSize, kGroupRecordSize);
        else
            dropped = true;
    }
    // Without duplicates the buffer stays as it was, including bytes after the last full record; a
    // rebuilt buffer loses those bytes.
    if (dropped) buffer = std::move(kept);
}

std::string GetGroupDisplayName(IAppCore* core, const std::string& code) {
    if (EqualsNoCase(code, "vad")) return Gbk("自选股");
    IAppInfo* info = core ? core->GetAppInfo() : nullptr;
    std::string image;
    if (info && LoadFileToBuffer((std::string(info->GetUserPath()) + "blocknew.cfg").c_str(), image)) {
        const int found = FindGroupRecord(image, code);
        if (found >= 0) return GroupRecordName(image, size_t(found));
    }
    // With no core, no readable file or no matching record, the code itself serves as the name.
    return code;
}

// Tests whether some line begins with `line`, so "1600" is found in "1600000". For a whole-line
// match the caller must include the CR LF, which is why an unfinished last line is completed on
// the copy first.
bool ContainsLine(const std::string& content, const std::string& line) {
    std::string text = content;
    const size_t n = text.size();
    if (n > 10 && text[n - 1] != '\n' && text[n - 2] != '\r') text += "\r\n";
    if (line.empty()) return false;
    return text.compare(0, line.size(), line) == 0 || text.find("\r\n" + line) != std::string::npos;
}

bool MergeLines(const std::string& incomingText, std::string& target, bool mergedAfterUp) {
    std::string incoming = incomingText;
    while (!incoming.empty() && (incoming.back() == '\r' || incoming.back() == '\n')) incoming.pop_back();
    // Exactly one CR LF ends the incoming text, so the search below also finds its last line.
    incoming += "\r\n";
    if (target.size() > 1 && target.back() != '\n') target += "\r\n";
    std::string snapshot = target;
    // Doubled CRs are collapsed only in the snapshot used for comparison, so "1600000" ending in
    // CR CR LF gets the same key as one ending in CR LF.
    snapshot = ReplaceAllString(snapshot, "\r\r", "\r");

    std::set<std::string> known;
    size_t start = 0;
    for (size_t at = snapshot.find("\r\n"); at != std::string::npos; at = snapshot.find("\r\n", start)) {
        known.insert(MergeKey(snapshot, start, at - start));
        start = at + 2;
    }
    bool result = false;
    start = 0;
    for (size_t at = incoming.find("\r\n"); at != std::string::npos; at = incoming.find("\r\n", start)) {
        const std::string key = MergeKey(incoming, start, at - start);
        start = at + 2;
        // Keys are appended, not the original lines. A line over 14 characters has a key without
        // CR LF and is passed over, so no shortened line enters the target.
        if (!known.count(key) && key.find("\r\n") != std::string::npos) {
            target += key;
            result = true;
        }
    }
    target = target.substr(0, std::strlen(target.c_str()));
    // False does not mean an unchanged target: one that began empty has just received the incoming
    // lines.
    if (snapshot.empty()) return false;
    // Compared with the target before merging and without line breaks, so lines held only by the
    // target also give true, while differing line ends alone do not.
    if (mergedAfterUp && StripLineBreaks(snapshot) != StripLineBreaks(incoming)) result = true;
    return result;
}

// Merges local `l` and cloud `c` against base `b`. With b = A B C, l = A C D and c = C A B E, B
// goes because l removed it and D stays as new. A and C kept their base order in l, so they take
// the cloud's C A, and E is appended: C A D E. With an empty base nothing counts as removed, and
// the result is the union.
std::vector<std::string> MergeThreeWay(const std::vector<std::string>& b, const std::vector<std::string>& l,
                                       const std::vector<std::string>& c) {
    if (l == b) return c;
    if (c == b) return l;
    const std::set<std::string> inB(b.begin(), b.end()), inL(l.begin(), l.end()), inC(c.begin(), c.end());
    // An item both sides knew survives only where both kept it; a new item survives on either side.
    auto kept = [&](const std::string& item) { return inB.count(item) ? inL.count(item) && inC.count(item) : true; };
    std::vector<std::string> merged;
    for (const std::string& item : l)
        if (kept(item)) merged.push_back(item);
    // The items all three hold: when this home left their order as it was, the cloud's order wins.
    std::set<std::string> inLC;
    for (const std::string& item : l)
        if (inC.count(item)) inLC.insert(item);
    if (CommonOrder(l, inB, inLC) == CommonOrder(b, inB, inLC)) {
        const std::vector<std::string> cloudOrder = CommonOrder(c, inB, inLC);
        size_t next = 0;
        // Only the slots of items held by all three are refilled, so new local items keep their
        // positions. Without duplicates, cloudOrder has exactly one entry for each such slot.
        for (std::string& item : merged)
            if (inB.count(item) && inLC.count(item)) item = cloudOrder[next++];
    }
    for (const std::string& item : c)
        if (!inL.count(item) && !inB.count(item)) merged.push_back(item);
    return merged;
}

// The result is normalised even when one side is taken whole: blank and repeated lines are gone
// and each line ends in CR LF.
std::string MergeLinesThreeWay(const std::string& base, const std::string& local, const std::string& cloud) {
    return JoinLines(MergeThreeWay(DistinctLines(base), DistinctLines(local), DistinctLines(cloud)));
}

std::string GetSyncKey(const std::string& name) {
    // An underscore anywhere keeps the name as it is, so "my_list" gets no suffix while "list"
    // becomes "list_3".
    if (name.find('_') != std::string::npos) return name;
    if (name == "vad") return name + "_1";
    if (name == "blocknew.cfg") return name + "_2";
    return name + "_3";
}

// An empty result means the name was refused, so callers must test for it before opening the path.
// Names with a slash are rejected before the join.
std::string SafeFolderFile(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::string out;
    return clibSafeJoin(folder, name, out) ? out : std::string();
}

// Converts UTF-8 (65001) to GBK (936), the code page of the group names; null or failed input
// gives an empty text.
std::string Gbk(const char* utf8) {
    std::string out;
    if (!utf8 || !clibConvertCodePage(65001, 936, utf8, out)) return {};
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Works byte by byte and suits ASCII text only: the second byte of a GBK character can fall in the
// letter range and would be changed. LowerAscii has the same limit.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace qor::mobile
