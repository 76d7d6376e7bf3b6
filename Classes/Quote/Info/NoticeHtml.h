#pragma once
// The login notices the trade server sends as HTML, made safe to show: the notice keeps its plain
// formatting tags (without attributes) and its http(s) links; scripts, styles, frames, objects,
// forms, images and every other element are dropped, the text is escaped, and the page forbids
// scripts and remote loads itself (Content-Security-Policy). In the text, the escaped and real line
// ends become "<br>" and every space "&nbsp;", as the notices are written for.

#include <string>
#include <string_view>

namespace notice_html {

// The body: allowed tags, escaped text with the line-end and space substitution.
std::string body(std::string_view notice);
// The whole page loaded into the web view; "" for an empty notice.
std::string page(std::string_view notice);
// Text as HTML: "&", "<", ">", '"' and "'" escaped.
std::string escape(std::string_view text);

}  // namespace notice_html
