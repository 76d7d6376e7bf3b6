// The few things the HTTP downloader reads out of a range answer's header, and the request it
// sends. The header is the answer's text up to its blank line; values are looked up the way the
// version server's download hosts have always been read: the first place the name occurs, the
// text after its colon up to the line's end, blanks trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::mobile::http_range {

// The request for bytes [start, start + length) of path on host ("name" or "name:port"): the six
// lines the download hosts expect, each ended by CR LF, then the empty line. length must be > 0.
std::string BuildRequest(std::string_view host, std::string_view path, uint32_t start, uint32_t length);

// The port of a host text: the number after its first ':', 80 without one. 0 when the number is
// not a port (the caller refuses to connect).
uint16_t HostPort(std::string_view host);
// The host name: the text before the first ':'.
std::string HostName(std::string_view host);

// Offset just past "\r\n\r\n" in data, 0 when the header has not ended.
size_t HeaderEnd(std::string_view data);

// The value of the first occurrence of name in the header ("" when missing or when its line has
// no end), at most 511 bytes.
std::string HeaderValue(std::string_view header, std::string_view name);

// What the header tells.
struct RangeHead {
    int status = 0;              // the status line's code
    std::string entityTag;       // "ETag", else "Last-Modified"
    int64_t total = 0;           // the size after "/" in "Content-Range"; 0 without one
    bool hasLength = false;      // a "Content-Length" whose value is a decimal number
    uint64_t contentLength = 0;
    bool closes = false;         // "Connection: close", any case, blanks around
};
RangeHead ReadHead(std::string_view header);

}  // namespace qor::mobile::http_range
