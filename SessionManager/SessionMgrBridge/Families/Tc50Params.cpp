/*
 * Turns a parameter text into numbered job parameters and picks the job class for a call or a
 * check. Parse cuts the text at "&" and each item at "=", then asks IsSecure whether the field
 * carries the flag. Nothing is kept between calls, so they can come in any order.
 */
#include "SessionManager/SessionMgrBridge/Families/Tc50Params.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr int kSecureFields[] = {134, 135, 136, 137, 158, 229, 1104};

// Gives at least one piece even for an empty text, so Parse can read pieces[0] untested.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}
}  // namespace

bool Tc50Params::IsSecure(uint64_t funcId, int field) {
    return std::find(std::begin(kSecureFields), std::end(kSecureFields), field) != std::end(kSecureFields) ||
           (funcId == 106 && field == 1227);
}

std::vector<Tc50Params::Param> Tc50Params::Parse(uint64_t funcId, std::string_view text) {
    std::vector<Param> params;
    if (text.empty()) return params;
    for (std::string_view item : Split(text, '&')) {
        const std::vector<std::string_view> pieces = Split(item, '=');
        if (pieces.size() < 2) continue;
        std::string_view key = pieces[0];
        if (!key.empty() && key.front() == 'F') key.remove_prefix(1);
        int field = 0;
        // The bound ends the loop after six significant digits, before int can overflow. "F120"
        // gives 120; a key without leading digits gives 0.
        for (size_t i = 0; i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])) && field < 100000; ++i)
            field = field * 10 + (key[i] - '0');
        const bool secure = IsSecure(funcId, field);
        if (pieces.size() == 2) {
            params.push_back({field, std::string(pieces[1]), secure});
        } else if (secure) {
            // Cuts after the first "=" only: "F135=a=b" keeps "a=b".
            params.push_back({field, std::string(item.substr(pieces[0].size() + 1)), false});
        }
    }
    return params;
}

const char* Tc50Params::JobClass(std::string_view text) {
    return text.find("&F1207=") != std::string_view::npos ? "CTAJob_TC50_MultiPageCall" : "CTAJob_TC50_FuncCall";
}

const char* Tc50Params::CheckClass(int stage) { return stage == 2 ? "CTAJob_TC50_SimpCall" : "CTAJob_TC50_Login"; }
