// Tc50Params: a screen's TC50 parameter text ("F120=1&F121=abc", GBK) as the numbered parameters of
// a TC50 job. The secure fields (passwords, and 1227 of function 106) go with the secure flag; a
// value that itself holds "=" survives only for a secure field, and then travels without the flag,
// which is what the trade centre has always been sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Tc50Params {
public:
    struct Param {
        int field = 0;
        std::string value;
        bool secure = false;
        bool operator==(const Param&) const = default;
    };
    // The parameters in the order of the text; items without "=" are skipped.
    static std::vector<Param> Parse(uint64_t funcId, std::string_view text);
    static bool IsSecure(uint64_t funcId, int field);
    // The job class of a call: multi-page when the text holds "&F1207=".
    static const char* JobClass(std::string_view text);
    // The job class of a check at a stage.
    static const char* CheckClass(int stage);
};
