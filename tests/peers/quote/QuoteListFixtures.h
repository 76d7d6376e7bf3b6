#pragma once
// Answers of the fake quote server to the list, F10, search and information requests, built from
// the sandbox securities of QuoteFixtures. Each function takes the request body (and, where the
// answer depends on it, the transfer's target byte) and returns the payload after the 18-byte
// answer header. Unknown securities and files give empty answers.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/peers/quote/QuoteFixtures.h"

namespace qor::peers::QuoteFixtures {

// The quote values a list record carries for a security.
struct Snapshot {
    float close, open, high, low, now, amount, bid, ask;
    int32_t volume, inside, outside;
};
Snapshot snapshot(const SandboxSecurity& s);
// Pinyin initials (or the code's letters) by which the search finds the security.
std::string spelling(const SandboxSecurity& s);
// The securities of a ranking domain, each its own market: the mainland boards (0-14), Hong Kong's
// boards (27, 31, 32, 48, 49, 71), the futures exchanges (28, 29, 30, 47) and main contracts (60);
// any other domain ranks the whole mainland.
std::vector<const SandboxSecurity*> domain(int16_t domain);
// A 7-byte code-list entry: the market as its ASCII digit for 0 to 2, else as a byte, then the
// code zero-filled to 6 bytes.
std::vector<uint8_t> entry(int16_t setcode, std::string_view code);

std::vector<uint8_t> answerRanking(std::span<const uint8_t> body);                         // 4604
std::vector<uint8_t> answerMaskRanking(std::span<const uint8_t> body, int32_t target);     // 4619
std::vector<uint8_t> answerSubList(std::span<const uint8_t> body);                         // 4621
std::vector<uint8_t> answerCodeList(std::span<const uint8_t> body);                        // 4603
std::vector<uint8_t> answerWatchList(std::span<const uint8_t> body);                       // 4618
std::vector<uint8_t> answerF10Titles(std::span<const uint8_t> body);                       // 4611
std::vector<uint8_t> answerF10Text(std::span<const uint8_t> body);                         // 4612
std::vector<uint8_t> answerSearch(std::span<const uint8_t> body);                          // 4616, port 10003
std::vector<uint8_t> answerInfoTitles(std::span<const uint8_t> body);                      // 4630
std::vector<uint8_t> answerInfoText(std::span<const uint8_t> body);                        // 4631

// The F10 chapter text of a security as the server holds it (UTF-8), and the information article
// behind a title's file name.
std::string f10Document(const SandboxSecurity& s);
std::string infoArticle(const std::string& fileName);
// The information tree the server gives as "infoshop/zxinfo.xml": two groups of three headings.
std::string infoTree();

}  // namespace qor::peers::QuoteFixtures
