/*
 * Reads and edits INI files through parsed copies kept in memory. The profile functions lock the
 * cache's mutex, have ProfileCache::open bring the file's CIniText up to date by comparing stat
 * results, then look up or change a key; a write ends with save, which replaces the whole file.
 * CIniText keeps each line's raw text beside its parsed key and value, so untouched lines go back
 * as they were read. ProfileCache does not lock by itself: callers hold its mutex as long as they
 * use the CachedFile that open returned.
 */
#include "clib/Profile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include "clib/Files.h"
#include "platform/sys/TempFile.h"
#include "clib/clibText.h"

namespace {

constexpr size_t kCachedFiles = 10;

// Strips spaces and tabs only; Parse takes off a line's closing "\r" before calling this.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Sizes are compared first because string views carry no terminator: strncasecmp then stays within
// both.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Blanks are trimmed before the quotes come off and not after, so quoted blanks survive: " a " in
// quotes keeps both its spaces. A lone quote fails the size test and stays.
std::string valueOf(std::string_view raw) {
    std::string_view v = trimmed(raw);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// What identifies one version of a file on disk.
struct Stamp {
    bool exists = false;
    struct timespec mtime {};
    off_t size = 0;
    ino_t inode = 0;
    bool operator==(const Stamp& o) const {
        return exists == o.exists && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               size == o.size && inode == o.inode;
    }
};

Stamp stampOf(const std::string& path) {
    Stamp s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mtime = st.st_mtim;
    s.size = st.st_size;
    s.inode = st.st_ino;
    return s;
}

struct CachedFile {
    std::string path;
    Stamp stamp;
    CIniText text;
};

// The ten most recently used files, most recent first, under the one profile lock.
class ProfileCache {
public:
    std::mutex mutex;

    // The up-to-date text of the file; reads it when it is new or changed on disk.
    CachedFile& open(const std::string& path) {
        // Taken before the file is read: if a writer replaces the file in between, the kept stamp
        // is the older one and the next access reloads.
        Stamp now = stampOf(path);
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (it->path != path) continue;
            // Relinks the node at the front without copying its text, which keeps the list in
            // order of last use.
            files_.splice(files_.begin(), files_, it);
            if (!(files_.front().stamp == now)) load(files_.front(), now);
            return files_.front();
        }
        files_.emplace_front();
        files_.front().path = path;
        load(files_.front(), now);
        // An eleventh file pushes out the one unused for longest, and any reference to that entry
        // dies with it.
        if (files_.size() > kCachedFiles) files_.pop_back();
        return files_.front();
    }

    bool save(CachedFile& file) {
        std::string text = file.text.Serialize();
        // The file keeps its mode: a file kept to its owner stays so.
        struct stat st {};
        const mode_t mode = ::stat(file.path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
        if (!sys::replaceFile(file.path, text, mode)) {
            file.stamp = Stamp{};  // reread next time: what is on disk is what counts
            // A default Stamp equals that of a missing file, so it alone would not force a reload.
            // stat gives no file a size of -1, so the next open finds a difference and drops the
            // edits that were not written.
            file.stamp.size = -1;
            return false;
        }
        // The stamp of the file just written, so that the next open does not reread our own
        // change.
        file.stamp = stampOf(file.path);
        return true;
    }

    void clear() { files_.clear(); }

private:
    // A missing file becomes an empty text with exists false. Reads then give their defaults, and
    // a first write starts from nothing and creates the file.
    static void load(CachedFile& file, const Stamp& now) {
        DWORD length = 0;
        BYTE* data = now.exists ? ReadWholeFile(file.path.c_str(), &length) : nullptr;
        file.text = CIniText();
        if (data) file.text.Parse(std::string_view(reinterpret_cast<char*>(data), length));
        ReleaseMem(data);
        file.stamp = now;
    }

    std::list<CachedFile> files_;
};

ProfileCache& cache() {
    static ProfileCache instance;
    return instance;
}

}  // namespace

// ---- CIniText --------------------------------------------------------------------------------------------

void CIniText::Parse(std::string_view text) {
    sections_.clear();
    // Section 0 has no header and takes the lines before the first "[...]", so there is a section
    // to append to from the start.
    sections_.emplace_back();
    endsWithNewline_ = text.empty() || text.back() == '\n';
    if (text.empty()) return;
    // The final newline ends the last line and starts no new one: "a=1\n\n" gives the lines "a=1"
    // and "", and Serialize writes both newlines back.
    if (text.back() == '\n') text.remove_suffix(1);
    while (true) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);  // kept whole, "\r" included, for the rewrite
        std::string_view content = raw;
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        std::string_view body = trimmed(content);
        Line line{std::string(raw), {}, {}};
        if (!body.empty() && body.front() == '[') {
            size_t close = body.find(']');
            // Without a "]" the line falls through and is kept with no key, even if it holds "=".
            // With one, the text after it is left out of the name but stays in raw: "[ taapi ] x"
            // is section "taapi".
            if (close != std::string_view::npos) {
                Section section;
                section.name = std::string(trimmed(body.substr(1, close - 1)));
                section.hasHeader = true;
                section.lines.push_back(std::move(line));
                sections_.push_back(std::move(section));
                if (end == std::string_view::npos) break;
                text.remove_prefix(end + 1);
                continue;
            }
        } else if (!body.empty() && body.front() != ';' && body.front() != '#') {
            size_t eq = body.find('=');
            if (eq != std::string_view::npos) {
                line.key = std::string(trimmed(body.substr(0, eq)));
                line.value = valueOf(body.substr(eq + 1));
            }
        }
        sections_.back().lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string CIniText::Serialize() const {
    std::string out;
    for (const auto& section : sections_)
        for (const auto& line : section.lines) {
            out += line.raw;
            out += '\n';
        }
    // Each line got a newline above; the last is taken back when the text that was read had none.
    if (!endsWithNewline_ && !out.empty()) out.pop_back();
    return out;
}

// Returns the first match, so keys under a repeated header further down are not reached. Lines
// before the first header are not found by "" either; only a "[]" header matches that name.
CIniText::Section* CIniText::find(std::string_view name) {
    for (auto& s : sections_)
        if (s.hasHeader && sameName(s.name, name)) return &s;
    return nullptr;
}

const CIniText::Section* CIniText::find(std::string_view name) const {
    return const_cast<CIniText*>(this)->find(name);
}

// The first of duplicate keys wins here, as it does in Set and RemoveKey; removing it therefore
// brings the next one into view.
std::optional<std::string> CIniText::Get(std::string_view section, std::string_view key) const {
    const Section* s = find(trimmed(section));
    if (!s) return std::nullopt;
    key = trimmed(key);
    for (const auto& line : s->lines)
        if (!line.key.empty() && sameName(line.key, key)) return line.value;
    return std::nullopt;
}

BOOL CIniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = trimmed(section);
    key = trimmed(key);
    // Tests for what Parse would read differently: a line break or the stop character would cut
    // the name short, and a leading ";", "#" or "[" would turn a key line into a comment or
    // header.
    auto unreadable = [](std::string_view name, char stop) {
        return name.find_first_of(std::string("\r\n") + stop) != std::string_view::npos ||
               (!name.empty() && (name.front() == ';' || name.front() == '#' || name.front() == '['));
    };
    if (key.empty() || unreadable(key, '=') || unreadable(section, ']')) return FALSE;
    // Line breaks would end the line early and plant other keys: keep a value on its one line.
    std::string safeValue(value.substr(0, value.find_first_of("\r\n")));
    std::string raw = std::string(key) + "=" + safeValue;
    Section* s = find(section);
    if (!s) {
        if (!endsWithNewline_) endsWithNewline_ = true;
        Section fresh;
        fresh.name = std::string(section);
        fresh.hasHeader = true;
        fresh.lines.push_back({"[" + fresh.name + "]", {}, {}});
        sections_.push_back(std::move(fresh));
        // Taken after push_back, which may move the sections to new memory.
        s = &sections_.back();
    }
    for (auto& line : s->lines)
        if (!line.key.empty() && sameName(line.key, key)) {
            line.raw = raw;
            // Goes through valueOf so that Get answers now what it would after a reload: a value
            // passed in quotes is written with them but read without.
            line.value = valueOf(safeValue);
            return TRUE;
        }
    // After the section's last key, so trailing blank lines and comments stay between sections.
    size_t at = s->lines.size();
    while (at > 1 && s->lines[at - 1].key.empty() && trimmed(s->lines[at - 1].raw).empty()) --at;
    // The walk back passes blank lines only. With a header, "a=1" and a blank line, at goes from 3
    // to 2 and the new key lands before the blank; the test at > 1 keeps it behind the header.
    s->lines.insert(s->lines.begin() + static_cast<long>(at), Line{raw, std::string(key), valueOf(safeValue)});
    endsWithNewline_ = true;
    return TRUE;
}

BOOL CIniText::RemoveKey(std::string_view section, std::string_view key) {
    Section* s = find(trimmed(section));
    if (!s) return FALSE;
    key = trimmed(key);
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
        if (!it->key.empty() && sameName(it->key, key)) {
            s->lines.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL CIniText::RemoveSection(std::string_view section) {
    section = trimmed(section);
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (it->hasHeader && sameName(it->name, section)) {
            // The header is the section's first line, so its comments and blank lines go with it.
            sections_.erase(it);
            return TRUE;
        }
    return FALSE;
}

std::vector<std::string> CIniText::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& s : sections_)
        if (s.hasHeader) names.push_back(s.name);
    return names;
}

// ---- the Win32 profile functions -------------------------------------------------------------------------

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* out, DWORD size, const char* file) {
    if (!out || size == 0) return 0;
    std::string value = defaultValue ? defaultValue : "";
    if (section && key && file && *file) {
        ProfileCache& c = cache();
        std::lock_guard lock(c.mutex);
        // Copied while the lock is held, since another thread's access may reload or evict the
        // cached file afterwards.
        if (auto found = c.open(file).text.Get(section, key)) value = *found;
    }
    return static_cast<DWORD>(clibSnprintf(out, static_cast<int>(size), "%s", value.c_str()));
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!section || !key || !file || !*file) return static_cast<UINT>(defaultValue);
    std::optional<std::string> found;
    {
        ProfileCache& c = cache();
        std::lock_guard lock(c.mutex);
        found = c.open(file).text.Get(section, key);
    }
    if (!found || found->empty()) return static_cast<UINT>(defaultValue);
    // A negative number wraps in the unsigned result, as a negative default does: -1 comes back as
    // 4294967295, and a cast to int restores it.
    return static_cast<UINT>(clibStrToLong(found->c_str()));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !*file) return FALSE;
    ProfileCache& c = cache();
    std::lock_guard lock(c.mutex);
    CachedFile& cached = c.open(file);
    // A refused name returns before save, leaving the file alone. Removing something that is not
    // there still rewrites the file, and the result tells only whether that write succeeded.
    if (!key) cached.text.RemoveSection(section);
    else if (!value) cached.text.RemoveKey(section, key);
    else if (!cached.text.Set(section, key, value)) return FALSE;
    return c.save(cached) ? TRUE : FALSE;
}

BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* file) {
    char text[16];
    clibSnprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(section, key, text, file);
}

// Only memory is dropped; no edits are lost, because each write has already gone to disk or been
// reported as failed.
void clibFlushProfileCache() {
    ProfileCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.clear();
}
