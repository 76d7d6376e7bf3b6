// The bridge's text helpers that the IX object and the job calls need: UTF-8 to GBK as the core
// stores Chinese text, replace-all, and the packed extension values of IX field 50.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The Base64 text unpacked (Base64, then zlib); nullopt when it cannot be unpacked.
std::optional<std::string> ChangeZipBase64ToString(std::string_view base64);

// The trade-password transform in place: Triple-DES (mode 3, the trade key text of the settings)
// and Base64. Encrypting pads the text with the buffer's following bytes to 24-byte units; a text
// whose padded length does not fit below `size` is refused (0, the buffer untouched). 0 for a null
// buffer, else 1.
int TradePasswordCrypt(char* buffer, size_t size, bool encrypt);

// The value of the hexadecimal digits (either case); -1 at the first other character.
int64_t HexTextToInt(std::string_view hex);

// The bridge's DES with a key text: encrypting gives lower-case hexadecimal of the zero-padded
// blocks; decrypting takes such hex (its length a multiple of 8; a pair that is not hex is the
// byte 0xFF) and gives the text up to its first zero byte. Empty on any failure.
std::string DesHexCrypt(std::string_view text, std::string_view key, bool encrypt);

// Blowfish with the scrambling key of the settings over "<text>_end" padded with zeros to 8-byte
// blocks (at most 1,024 bytes); upper-case hex (hex true) or Base64 of the blocks.
std::string BlowfishScrambleText(std::string_view text, bool hex);
