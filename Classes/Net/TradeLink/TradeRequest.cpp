/*
 * Composes the text of a trade request and seals it into a frame. piece fills a format with values
 * and hands the result to literal, which converts it from UTF-8 to GB18030 unless told otherwise
 * and appends it to the request text. The first value or character that cannot be sent refuses the
 * whole request: the text is wiped and later pieces are ignored. Because the text may hold
 * passwords, buffers are sized ahead or wiped when they are replaced, and the destructor wipes
 * what is left.
 */
#include "Classes/Net/TradeLink/TradeRequest.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Net/TradeLink/TradeFrame.h"
#include "platform/sys/SecretString.h"
#include "platform/sys/TextConversion.h"

namespace {

void appendValue(std::string& out, const TradeRequest::Value* value, bool threeDecimals) {
    // A format with more placeholders than values gets nothing in the surplus places.
    if (!value) return;
    char buffer[64];
    if (const auto* i = std::get_if<int64_t>(&value->v)) {
        if (threeDecimals) {
            std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(*i));
        } else {
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(*i));
        }
        out += buffer;
    } else if (const auto* d = std::get_if<double>(&value->v)) {
        if (threeDecimals) {
            std::snprintf(buffer, sizeof buffer, "%.3f", *d);
        } else {
            // The cast cuts toward zero: 2.9 is written as 2.
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(*d));
        }
        out += buffer;
    } else if (const auto* m = std::get_if<Thousandths>(&value->v)) {
        // Negating in unsigned arithmetic also holds for the lowest int64_t, whose positive
        // counterpart does not fit the signed type.
        const uint64_t magnitude = m->value < 0 ? 0 - static_cast<uint64_t>(m->value) : static_cast<uint64_t>(m->value);
        if (threeDecimals) {
            // The sign is written apart because the whole part may be zero: -5 gives "-0.005". The
            // padding to three digits keeps 12005 as "12.005".
            std::snprintf(buffer, sizeof buffer, "%s%llu.%03llu", m->value < 0 ? "-" : "",
                          static_cast<unsigned long long>(magnitude / 1000),
                          static_cast<unsigned long long>(magnitude % 1000));
        } else {
            std::snprintf(buffer, sizeof buffer, "%s%llu", m->value < 0 ? "-" : "",
                          static_cast<unsigned long long>(magnitude / 1000));
        }
        out += buffer;
    } else if (const auto* secret = std::get_if<sys::SecretString>(&value->v)) {
        out += secret->reveal();
    } else {
        out += std::get<std::string>(value->v);
    }
}

// The text of a value for the field check; empty for numbers.
std::string_view textOf(const TradeRequest::Value& value) {
    // The view points into the value, so it must not outlive it.
    if (const auto* t = std::get_if<std::string>(&value.v)) return *t;
    if (const auto* secret = std::get_if<sys::SecretString>(&value.v)) return secret->reveal();
    return {};
}

// Appends without leaving a clear copy behind: when the buffer must grow, the old one is wiped
// before it is released, since it may already hold a password.
void appendWiping(std::string& out, std::string_view more) {
    if (out.size() + more.size() > out.capacity()) {
        std::string grown;
        // With capacity 100, 90 bytes held and 30 to add, the new buffer gets 200. At least
        // doubling keeps such moves rare.
        grown.reserve(std::max(out.capacity() * 2, out.size() + more.size()));
        grown.append(out);
        sys::wipe(out);
        out.swap(grown);
    }
    out.append(more);
}

}  // namespace

// Reads a decimal exactly, without floating point: "12.5" becomes 12500. Signs, blanks, "12.",
// ".5" and a fourth decimal are refused. At most 15 whole digits and 3 decimals make 18 digits,
// which fit an int64_t.
std::optional<Thousandths> Thousandths::parse(std::string_view text) {
    constexpr size_t kMaxIntegerDigits = 15;
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() || whole.size() > kMaxIntegerDigits || fraction.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    for (size_t i = 0; i < 3; ++i) {
        // Missing decimals count as zeros, so the value is scaled by 1000 whatever the text gave.
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return Thousandths{value};
}

TradeRequest::~TradeRequest() { sys::wipe(text_); }

// The first reason stays, since piece and literal return at once when refused_ is set.
void TradeRequest::refuse(std::string why) {
    refused_ = true;
    refusal_ = std::move(why);
    sys::wipe(text_);
    text_.clear();
}

TradeRequest& TradeRequest::piece(std::string_view format, std::span<const Value> values, Encoding encoding) {
    if (refused_) return *this;
    // Room for every value up front, so the piece never grows and leaves a copy of a password.
    size_t room = format.size() + 1;
    for (const Value& value : values) {
        const std::string_view t = textOf(value);
        // Only values marked as checked are tested; the format itself needs its "&" and "=". All
        // values are tested before any text is built.
        if (value.checked && !trade_frame::isSafeRequestValue(t)) {
            refuse("输入内容不能包含&、=或换行符");
            return *this;
        }
        // 64 is the size of the number buffer in appendValue, so a formatted number fits as well.
        room += std::max<size_t>(t.size(), 64);
    }
    std::string piece;
    piece.reserve(room);
    auto next = values.begin();
    auto take = [&]() -> const Value* { return next != values.end() ? &*next++ : nullptr; };
    // Values are taken in order: "F1=%@&F2=%.3f&" with "abc" and 12500 thousandths gives
    // "F1=abc&F2=12.500&". A "%" inside a value is not expanded, as only the format is scanned.
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            piece += c;
            continue;
        }
        const std::string_view rest = format.substr(i + 1);
        // The three letters mean the same; the type held by the value decides how it is written.
        if (rest[0] == 'i' || rest[0] == 'd' || rest[0] == '@') {
            appendValue(piece, take(), false);
            i += 1;
        } else if (rest.substr(0, 3) == ".3f") {
            appendValue(piece, take(), true);
            i += 3;
        } else {
            // An unknown placeholder keeps its "%", and the next character is read afresh, so
            // "%%i" gives a "%" followed by a value.
            piece += c;
        }
    }
    literal(piece, encoding);
    sys::wipe(piece);
    return *this;
}

TradeRequest& TradeRequest::literal(std::string_view text, Encoding encoding) {
    if (refused_) return *this;
    if (encoding == Encoding::Utf8) {
        appendWiping(text_, text);
        return *this;
    }
    // The whole text is converted before anything is appended, so a failure leaves no
    // half-converted piece behind.
    auto converted = sys::Iconv::convert("UTF-8", "GB18030", text);
    if (!converted) {
        refuse("输入内容含有无法发送的字符");
        return *this;
    }
    appendWiping(text_, *converted);
    sys::wipe(*converted);
    return *this;
}

// Only the body is enciphered; the head stays readable. A text of 25 bytes gives a frame of 20 +
// 48 = 68. refused_ is not looked at here: after a refusal the text is empty and the frame is the
// head alone.
std::vector<uint8_t> TradeRequest::seal(int16_t kind, int16_t window, uint64_t session) const {
    std::vector<uint8_t> frame;
    trade_frame::setExtendHead(frame, session, trade_frame::makedword(kind, window));
    std::vector<uint8_t> body = trade_frame::sealBody(text_);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}
