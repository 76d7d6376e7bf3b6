// The text answers of the 5XH gateway, apart from the jobs that act on them, so that every read
// can be checked on any bytes. An answer is a 20-byte binary head (byte 0 zero for a gateway
// answer, byte 3 the "enciphered" or "unsupported" flag, the session id at 9), then a text up to
// its first zero whose fields the client's separator parts ("|" by default).
#pragma once

#include <string>

#include "clib/clibTypes.h"

namespace xh_answer {

constexpr int kBinaryHead = 20;

enum class Head { kGood, kBadSize, kNotGateway, kUnsupported };

// The checks every answer starts with: its size within [minimum, maximum], its first byte, and
// (when asked) the unsupported flag.
Head CheckHead(const BYTE* body, int length, int minimum, int maximum, bool unsupportedFlag);

// What a refused answer that is no gateway answer shows: its bytes up to the first zero.
std::string RawText(const BYTE* body, int length);

// The text after the binary head, up to its first zero; length must be at least kBinaryHead.
std::string Text(const BYTE* body, int length);

// The touch answer "I|0|type=<bits>&pkey=<key>&spki=<key type>" (split at "|" whatever the
// separator); false when it is not a good answer.
struct TouchKey {
    int bits = 0;
    int type = 0;
    std::string key;
};
bool ReadTouch(const std::string& text, TouchKey* key);

// The key exchange answer "I|0|Key=<session key>", or a refusal "<c>|<code>|<text>".
struct Shake {
    enum Kind { kKey, kBadFormat, kRefused } kind = kBadFormat;
    std::string key;   // kKey
    int code = -1;     // kRefused
    std::string text;  // kRefused: the refusal's first word
};
Shake ReadShake(const std::string& text, char separator);

// A call's answer: "0..." a result, else a refusal "<c>|<code>|<text>".
struct Call {
    enum Kind { kResult, kBadFormat, kRefused } kind = kBadFormat;
    int code = 0;      // kRefused
    std::string text;  // kRefused: what follows the second separator
};
Call ReadCall(const std::string& text, char separator);

}  // namespace xh_answer
