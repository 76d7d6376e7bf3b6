// Hex helpers for the known-answer tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pairs digits across whatever separates them. hi is -1 between bytes, and a last digit without a
// partner is dropped, so "6d 1" gives the single byte 0x6d.
inline std::vector<uint8_t> Unhex(std::string_view hex) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;  // spaces group the published vectors
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

// Writes two lowercase digits per byte, high half first, so 0x0a becomes "0a".
inline std::string Hex(const uint8_t* data, size_t len) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        s += d[data[i] >> 4];
        s += d[data[i] & 15];
    }
    return s;
}

inline std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }

// Brings an expected value into the form Hex gives: "6D 11" becomes "6d11".
inline std::string Lower(std::string_view hex) { return Hex(Unhex(hex)); }
