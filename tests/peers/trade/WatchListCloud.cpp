/*
 * Keeps one uploaded payload with its time text and serves them back by FuncID, with RequestField
 * picking values out of the request text. Answer and the two getters take the same mutex, so a
 * test may read the state while requests are being answered.
 */
#include "tests/peers/trade/WatchListCloud.h"

#include <ctime>

namespace peers {

// Compares at the start of each pair with the "=" included, so "F122" does not match "F1227=". The
// value runs to the next "&", which keeps any "=" inside it, such as base64 padding. The first of
// duplicate keys wins.
std::string RequestField(const std::string& text, const std::string& key) {
    const std::string wanted = key + "=";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('&', at), text.size());
        if (text.compare(at, wanted.size(), wanted) == 0) return text.substr(at + wanted.size(), end - at - wanted.size());
        at = end + 1;
    }
    return "";
}

std::optional<TradeAnswer> WatchListCloud::Answer(const TradeRequest& request) {
    const std::string func = RequestField(request.text, "FuncID");
    std::lock_guard lock(mutex_);
    TradeAnswer answer;
    if (func == "350") {
        answer.text = TradeTable("", {{"N1219", "上传时间"}}, {{uploadedAt_}});
    } else if (func == "346") {
        payload_ = RequestField(request.text, "F1227");
        if (clock) {
            // Called with the mutex held, so the function must not call Payload or UploadedAt on
            // this object.
            uploadedAt_ = clock();
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
            uploadedAt_ = text;
        }
        answer.text = TradeTable("", {{"N149", "信息"}}, {{""}});
    } else if (func == "348") {
        answer.text = TradeTable("", {{"N113", "压缩"}, {"N1227", "数据"}}, {{payload_.empty() ? "0" : "1", payload_}});
    } else {
        return std::nullopt;
    }
    return answer;
}

std::string WatchListCloud::Payload() const {
    std::lock_guard lock(mutex_);
    return payload_;
}

std::string WatchListCloud::UploadedAt() const {
    std::lock_guard lock(mutex_);
    return uploadedAt_;
}

}  // namespace peers
