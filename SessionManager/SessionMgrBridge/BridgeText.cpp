#include "SessionManager/SessionMgrBridge/BridgeText.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/IXStdImplV2.h"

std::optional<std::string> Utf8ToGbkString(std::string_view utf8) {
    iconv_t cd = iconv_open("GBK", "UTF8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::vector<char> out(utf8.size() * 4 + 4, 0);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size() - 1;
    // A character GBK cannot hold (or a broken UTF-8 sequence) ends the text there.
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    return std::string(out.data(), static_cast<size_t>(dst - out.data()));
}

std::string ReplaceAllString(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::optional<std::string> GetPackedItemValue(CIXCommon* set, const char* key, size_t size) {
    if (!set || !key || !*key || size == 0) return std::nullopt;
    std::vector<char> field(65536, 0);
    if (!set->GetItemValueFromID(50, field.data(), static_cast<DWORD>(field.size()))) return std::nullopt;
    const std::string_view packed(field.data());
    const std::string lead = std::string(key) + "=";
    size_t at = std::string_view::npos;
    for (size_t pos = 0; pos < packed.size();) {
        if (packed.compare(pos, lead.size(), lead) == 0) {
            at = pos + lead.size();
            break;
        }
        const size_t comma = packed.find(',', pos);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (at == std::string_view::npos) return std::nullopt;
    const size_t end = std::min(packed.find(',', at), packed.size());
    // One pass, so an escaped "#" never starts another escape.
    std::string value;
    for (size_t i = at; i < end; ++i) {
        const std::string_view rest = packed.substr(i, 3);
        if (rest == "#3D" || rest == "#2C" || rest == "#23") {
            value += rest == "#3D" ? '=' : rest == "#2C" ? ',' : '#';
            i += 2;
        } else {
            value += packed[i];
        }
    }
    if (value.size() > size - 1) value.resize(size - 1);
    if (value.empty()) return std::nullopt;
    return value;
}
