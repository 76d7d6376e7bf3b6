// Small text helpers of the behaviour records: local times on the installed clock, compact JSON
// members in a fixed order, LIKE escaping and ';'-separated fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::mobile::behavior_text {

// Seconds since 1970 on the installed clock (tests run it virtual).
int64_t Now();
// Local "%04d-%02d-%02d", "%02d:%02d:%02d" and the two joined by a blank.
std::string Date(int64_t seconds);
std::string Time(int64_t seconds);
std::string DateTime(int64_t seconds);
// "YYYY-MM-DD HH:MM:SS" read as local time; 0 when the shape is wrong.
int64_t ParseDateTime(const std::string& text);
// The text without the given character.
std::string Without(std::string_view text, char drop);

// Appends `"key":value` to an object being written, with a leading comma unless first.
void Member(std::string& json, const char* key, const std::string& text, bool first = false);
void Member(std::string& json, const char* key, int64_t number, bool first = false);

// "%", "_" and "\" escaped with "\" for a LIKE ... ESCAPE '\'.
std::string EscapeLike(std::string_view text);
// The n-th field (from 1) of a ';'-separated text, cut to size characters.
std::string Field(const std::string& text, int n, size_t size);

}  // namespace qor::mobile::behavior_text
