/*
 * Builds the text of an HTTP range request and picks status, sizes, entity tag and connection
 * handling out of the answer's header. A caller first finds where the header ends with HeaderEnd,
 * then hands that text to ReadHead, which gathers its fields through HeaderValue and the strict
 * number parser Decimal. Nothing is kept between calls. Fields that are missing or malformed keep
 * the defaults of RangeHead instead of raising an error.
 */
#include "SessionManager/Upgrade/HttpRangeHead.h"

#include <charconv>
#include <cstdio>
#include <strings.h>

namespace qor::mobile::http_range {

namespace {

constexpr size_t kMaxValue = 511;

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A decimal number filling the whole text; false for anything else (a sign, blanks inside, a
// number too large).
bool Decimal(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    // On "12x" from_chars stores 12 in out although the result is false, so callers must test the
    // result before they use the number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string BuildRequest(std::string_view host, std::string_view path, uint32_t start, uint32_t length) {
    // The end of an HTTP byte range is inclusive: start 0 with length 61440 asks for
    // "bytes=0-61439". A length of 0 at start 0 would wrap to 4294967295.
    const uint32_t last = start + length - 1;
    std::string request;
    request.reserve(256 + host.size() + path.size());
    request.append("GET ").append(path).append(" HTTP/1.1\r\n");
    request.append("Host: ").append(host).append("\r\n");
    request.append(
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n");
    request.append("User-Agent: GeneralDownloadApplication\r\n");
    request.append("Connection: keep-alive\r\n");
    char range[64];
    std::snprintf(range, sizeof range, "Range: bytes=%u-%u\r\n\r\n", start, last);
    request.append(range);
    return request;
}

uint16_t HostPort(std::string_view host) {
    const size_t colon = host.find(':');
    if (colon == std::string_view::npos) return 80;
    std::string_view field = host.substr(colon + 1);
    // A second colon ends the number, so "host:8080:1" gives 8080. "host:" leaves an empty field,
    // which yields 0 and not the default 80.
    field = field.substr(0, field.find(':'));
    uint64_t port = 0;
    if (!Decimal(Trim(field), port) || port == 0 || port > 65535) return 0;
    return static_cast<uint16_t>(port);
}

std::string HostName(std::string_view host) { return std::string(host.substr(0, host.find(':'))); }

size_t HeaderEnd(std::string_view data) {
    const size_t at = data.find("\r\n\r\n");
    // 0 is free to mean "not ended yet", because a header that has ended gives at least 4.
    return at == std::string_view::npos ? 0 : at + 4;
}

std::string HeaderValue(std::string_view header, std::string_view name) {
    if (name.empty()) return {};
    const size_t at = header.find(name);
    if (at == std::string_view::npos) return {};
    // The extra 1 steps over the colon, which is assumed to follow the name directly and is not
    // checked.
    const size_t from = at + name.size() + 1;
    if (from > header.size()) return {};
    const size_t end = header.find("\r\n", from);
    if (end == std::string_view::npos) return {};
    std::string_view value = Trim(header.substr(from, end - from));
    return std::string(value.substr(0, kMaxValue));
}

RangeHead ReadHead(std::string_view header) {
    RangeHead head;
    // The status is the second blank-separated field of the status line.
    const size_t blank = header.find(' ');
    if (blank != std::string_view::npos) {
        // In "HTTP/1.1 206 Partial Content" the seven characters after the blank are "206 Par",
        // cut to "206" at the next blank. A code that is not a number below 1000 leaves the status
        // at 0.
        std::string_view code = header.substr(blank + 1, 7);
        code = code.substr(0, code.find_first_of(" \r\n"));
        uint64_t status = 0;
        if (Decimal(code, status) && status < 1000) head.status = static_cast<int>(status);
    }
    head.entityTag = HeaderValue(header, "ETag");
    if (head.entityTag.empty()) head.entityTag = HeaderValue(header, "Last-Modified");
    const std::string range = HeaderValue(header, "Content-Range");
    const size_t slash = range.find('/');
    if (slash != std::string::npos) {
        // "bytes 0-61439/1000000" gives 1000000. An unknown size, written "*", is not decimal and
        // leaves the total at 0, as does a size above INT32_MAX.
        std::string_view total = std::string_view(range).substr(slash + 1, 31);
        total = total.substr(0, total.find('/'));
        uint64_t value = 0;
        if (Decimal(Trim(total), value) && value <= INT32_MAX) head.total = static_cast<int64_t>(value);
    }
    // "Content-Length" must be a plain decimal number; anything else counts as missing.
    const size_t length = header.find("Content-Length");
    if (length != std::string_view::npos) {
        // 15 is the 14 letters of the name plus its colon. The value is read here and not through
        // HeaderValue, so hasLength can tell a real length of 0 from a missing one.
        const size_t from = length + 15;
        const size_t end = from <= header.size() ? header.find("\r\n", from) : std::string_view::npos;
        uint64_t value = 0;
        if (end != std::string_view::npos && Decimal(Trim(header.substr(from, end - from)), value)) {
            head.hasLength = true;
            head.contentLength = value;
        }
    }
    head.closes = strcasecmp(HeaderValue(header, "Connection").c_str(), "close") == 0;
    return head;
}

}  // namespace qor::mobile::http_range
