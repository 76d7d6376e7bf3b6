// INI profiles, Win32 style.
//
// Every access goes through one process-wide cache of the ten most recently used files, under one
// profile lock. A cached file is reloaded when its modification time (or size, or inode) changes,
// so a change by another writer is seen at the next access; every write rewrites the file at once
// (atomically: a temporary file renamed over it) and keeps comments and the order of lines.
//
// Section and key names compare without regard to ASCII case. Values are trimmed of blanks, and
// one pair of surrounding double quotes is removed. Lines starting with ";" or "#" are comments;
// lines that are neither a "[section]" nor a "key=value" are kept but ignored. Any bytes parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clib/WinTypes.h"

// The default (NULL → "") when the key is missing; the value otherwise, cut to size - 1 and
// terminated. Returns the length written.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* out, DWORD size, const char* file);
// The default when the key is missing or its value empty; otherwise the value read as
// clibStrToLong does (decimal, or hexadecimal after "0x").
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Sets the value (a NULL value removes the key; a NULL key removes the section) and rewrites the
// file. FALSE when the file cannot be written (its folder must exist) or a name is refused (see
// CIniText::Set).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
// "%d" of the value.
BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// Drops every cached file (the next access reads from disk).
void clibFlushProfileCache();

// The parsed text of one INI file; the profile functions above work on it, and it is usable alone.
class CIniText {
public:
    void Parse(std::string_view text);
    std::string Serialize() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // FALSE (and nothing changes) for a name that could not be read back as written: an empty key,
    // a key holding "=", a section holding "]", or either holding a line break or starting with a
    // comment mark. A value keeps only its first line.
    BOOL Set(std::string_view section, std::string_view key, std::string_view value);
    // TRUE when there was something to remove.
    BOOL RemoveKey(std::string_view section, std::string_view key);
    BOOL RemoveSection(std::string_view section);
    std::vector<std::string> SectionNames() const;

private:
    struct Line {
        std::string raw;   // the line as read (or as written by Set)
        std::string key;   // empty for lines that are no key
        std::string value;
    };
    struct Section {
        std::string name;  // "" for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines;
    };
    Section* find(std::string_view name);
    const Section* find(std::string_view name) const;

    std::vector<Section> sections_;
    bool endsWithNewline_ = true;
};
