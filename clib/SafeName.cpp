/*
 * Tests the bytes of a name and returns it unchanged or rebuilt as lower-case hex.
 */
#include "clib/SafeName.h"

std::string clibSafeFileName(const std::string& name) {
    bool plain = !name.empty();
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            plain = false;
    if (plain) return name;
    static constexpr char kHex[] = "0123456789abcdef";
    // An empty name gives just "x"; "a.b" gives "x612e62".
    std::string out = "x";
    for (unsigned char c : name) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}
