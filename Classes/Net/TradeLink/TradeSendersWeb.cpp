// The trade pages' own request texts.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/TradeLink/TradeSenders.h"

namespace {

// The functions of the trade pages: the "funcid=" values of the page list, those of the generic
// query pages, and the account-service page's 338. A page script can ask for nothing else with
// the user's credentials.
constexpr std::array<int32_t, 35> kWebFunctions = {
    338,  922,  944,  952,  1114, 1192, 1200, 1202, 1214, 1224, 2008, 2012, 2014, 2016, 2018, 2020, 2022, 2024,
    2028, 2030, 2032, 2034, 2960, 2962, 2970, 3054, 3056, 3058, 3060, 3064, 3068, 3070, 3072, 3074, 3246,
};

bool sameKey(std::string_view key, std::string_view name) {
    return key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// Why a page's text may not be sent; empty when it may.
std::string webRefusal(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return "请求内容含有非法字符";
    int32_t funcId = -1;
    int functions = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const size_t eq = piece.find('=');
        const std::string_view key = piece.substr(0, eq);
        for (std::string_view prefixField : {"FUNCTYPE", "BranchID", "F120", "F121", "F134"}) {
            if (sameKey(key, prefixField)) return "请求不能包含账户字段";
        }
        if (sameKey(key, "FuncID")) {
            ++functions;
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            const bool digits = !value.empty() && value.size() <= 9 &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            funcId = digits ? model::intValue(value) : -1;
        }
    }
    if (functions != 1 || !TradeSenders::isWebFunction(funcId)) return "页面无权发送该功能请求";
    return "";
}

}  // namespace

bool TradeSenders::isWebFunction(int32_t funcId) {
    return std::find(kWebFunctions.begin(), kWebFunctions.end(), funcId) != kWebFunctions.end();
}

void TradeSenders::sendWebReq(int16_t kind, int16_t window, uint64_t session, const std::string& req) {
    const std::string why = webRefusal(req);
    if (!why.empty()) {
        if (refuse_) refuse_(window, kind, why);
        return;
    }
    TradeRequest request;
    standardPrefix(request);
    request.literal(req, TradeRequest::Encoding::Gb18030);
    hand(request, kind, window, session);
}
