// The bridge's text helpers that the IX object and the job calls need: UTF-8 to GBK as the core
// stores Chinese text, replace-all, and the packed extension values of IX field 50.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CIXCommon;

// UTF-8 to GBK. Conversion stops at the first character GBK cannot hold and what was converted
// until then is returned; nullopt only when no converter can be opened.
std::optional<std::string> Utf8ToGbkString(std::string_view utf8);

// Every occurrence of `from` replaced by `to` (an empty `from` changes nothing).
std::string ReplaceAllString(std::string_view text, std::string_view from, std::string_view to);

// The value of "key=" inside the packed field 50 of the set's current row ("k1=v1,k2=v2", with "=",
// "," and "#" written "#3D", "#2C", "#23"), unescaped and cut to size - 1 bytes. A key matches only
// at the start of the field or right after ",", so "23" never finds the item "123=". nullopt when
// the row has no such item or its value is empty.
std::optional<std::string> GetPackedItemValue(CIXCommon* set, const char* key, size_t size);
