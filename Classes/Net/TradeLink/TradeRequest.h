#pragma once
// One trade request text under construction, and its sealing into the frame the trade link sends.
//
// A text is a run of pieces, each a format of key=value pairs ("FuncID=%i&F110=0&") with its
// values put in, encoded on its own (UTF-8, or GB18030 for the few pieces that travel so) and
// appended as bytes; the text is never one string in one encoding. The peer's format has no
// escape, so a caller's value holding "&", "=", CR, LF or NUL would add or override fields: such a
// value refuses the whole request, which then must not be sent.
//
// Formats know "%i" and "%d" (signed decimal), "%@" (a text as it is) and "%.3f" (three
// decimals: from a count of thousandths exactly, or from a double, never through a 32-bit float,
// so that large amounts keep every digit). Values are consumed in the order their markers appear;
// a missing value prints nothing. A password goes in as a sys::SecretString: it is revealed only
// while its piece is written, and every clear copy the request makes (the piece under
// construction, the request text as it grows, the text itself when the request goes) is wiped.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sys/SecretString.h"


// A money amount as a whole number of thousandths, the precision the trade texts carry.
struct Thousandths {
    int64_t value = 0;
    // A typed amount: digits with at most three decimals, no sign, at most 15 integer digits.
    // Nothing for any other text, so a figure is never rounded or cut on its way to the server.
    static std::optional<Thousandths> parse(std::string_view text);
};

class TradeRequest {
public:
    // One value of a piece. Texts are checked unless built with raw(): raw texts are the
    // system's own (the machine information, the key-exchange text), not a caller's.
    struct Value {
        Value(int32_t v) : v(int64_t{v}) {}
        Value(int64_t v) : v(v) {}
        Value(double v) : v(v) {}
        Value(Thousandths v) : v(v) {}
        Value(std::string_view t) : v(std::string(t)) {}
        Value(const std::string& t) : v(t) {}
        Value(const char* t) : v(std::string(t)) {}
        Value(sys::SecretString t) : v(std::move(t)) {}
        static Value raw(std::string_view t) {
            Value r(t);
            r.checked = false;
            return r;
        }
        std::variant<int64_t, double, std::string, Thousandths, sys::SecretString> v;
        bool checked = true;
    };

    enum class Encoding { Utf8, Gb18030 };

    // Appends a piece. After a refusal further pieces are ignored.
    TradeRequest& piece(std::string_view format, std::span<const Value> values, Encoding encoding = Encoding::Utf8);
    TradeRequest& piece(std::string_view format, std::initializer_list<Value> values = {},
                        Encoding encoding = Encoding::Utf8) {
        return piece(format, std::span<const Value>(values.begin(), values.size()), encoding);
    }
    // Appends a piece whose text is already complete (no markers are read).
    TradeRequest& literal(std::string_view text, Encoding encoding = Encoding::Utf8);

    bool refused() const { return refused_; }
    // Why the request was refused (a text for the local failure answer), empty when it was not.
    const std::string& refusal() const { return refusal_; }
    // The clear text as bytes.
    const std::string& text() const { return text_; }

    // The frame: the 20-byte head (kind low, window high, session) and the text zero-filled to
    // whole 24-byte units and enciphered under the current trade key. An empty text gives the
    // head alone.
    std::vector<uint8_t> seal(int16_t kind, int16_t window, uint64_t session) const;

    // Wipes the clear text (it holds passwords) when the request goes.
    ~TradeRequest();
    TradeRequest() = default;
    TradeRequest(const TradeRequest&) = delete;
    TradeRequest& operator=(const TradeRequest&) = delete;

private:
    void refuse(std::string why);

    std::string text_;
    std::string refusal_;
    bool refused_ = false;
};
