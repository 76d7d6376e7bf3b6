#pragma once
// The information service in the form the hub's information-mine and page operations use: the
// second title-list and file layouts of requests 4630 and 4631 (request ids 23 and 24), the link
// and text pages of the information web server, and the information-mine notes (XML).
//
// Everything here is a pure function of its input; the hub's page operations fetch and apply
// (EGetData::getInformationTitleData and its companions).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Dictionary.h"

template <>
struct BoxedName<iw_client_title> {
    static constexpr const char* value = "iw_client_title";
};
template <>
struct BoxedName<InfoUnit> {
    static constexpr const char* value = "InfoUnit";
};

namespace info_service {

inline constexpr size_t kTitleRecordSize = 372;

// 74-byte title-list request; the three texts keep at most 10 bytes, cut on a character boundary.
std::vector<uint8_t> titleRequest(uint8_t kind, int32_t fromOrder, int16_t wantNum, int16_t setCode,
                                  std::string_view code, std::string_view hyStr, std::string_view flStr);
// 114-byte file request; the name keeps at most 99 bytes.
std::vector<uint8_t> fileRequest(uint32_t kind, uint32_t position, uint32_t wantLen, std::string_view fileName);

struct TitleList {
    uint32_t total = 0;
    int16_t count = 0;                  // as the answer announces it
    std::vector<iw_client_title> titles;  // the complete records present, at most `count`
};
TitleList decodeTitles(std::span<const uint8_t> answer);

struct FileAnswer {
    uint32_t flag = 0;
    uint32_t length = 0;             // as announced
    std::span<const uint8_t> data;   // the bytes present, at most `length`
};
FileAnswer decodeFile(std::span<const uint8_t> answer);

// The links of a page: each anchor's address (completed against `server`, "host:port", when it
// is relative; "amp;" removed) and its title.
std::vector<InfoUnit> linkPage(std::string_view page, std::string_view server);

// Title, time and body of a text page; all empty when the page does not have the expected shape.
struct TextPage {
    std::string title, time, body;
};
TextPage textPage(std::string_view page);

// "http://<host>/veskzx/MineInfo?code=<code>&isTitle=<type>", the code percent-encoded.
std::string mineInfoUrl(std::string_view host, std::string_view code, int32_t type);
// Fills "SIZE", "CODE" and "MINE" (a list of boxed MineInfo) from the notes document; leaves the
// dictionary unchanged for a document that does not parse.
void mineNotes(std::string_view xml, ns::Dictionary& result);

// Query-value encoding: unreserved characters stay, every other byte becomes %XX.
std::string percentEncode(std::string_view text);

}  // namespace info_service
