/*
 * Builds the requests and decodes the answers for information titles and files carried over the
 * quote connection, and fetches web pages to extract links, article text and notes. The functions
 * in info_service work on bytes and text alone, without a hub instance. The hub methods below wrap
 * them, fill the result dictionaries and count the bytes of fetched pages. A page fetch blocks its
 * caller for up to its timeout, so it belongs on a loader thread; what it leaves in the hub is
 * posted to the main loop.
 */
#include "Classes/Net/QuoteLink/InfoService.h"

#include <algorithm>
#include <cctype>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/sys/Settings.h"

namespace info_service {

namespace {

// Bytes in front of the first field the decoders read; their offsets are counted from here.
constexpr size_t kAnswerHead = 18;

// Case-insensitive find of an ASCII marker.
size_t findNoCase(std::string_view text, std::string_view marker, size_t from = 0) {
    // Clamping the start to the text size keeps the iterator in range, so a start past the end
    // simply finds nothing.
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                          marker.begin(), marker.end(), [](char a, char b) {
                              // The cast matters for bytes above 7F: std::tolower is undefined for
                              // negative values other than EOF.
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    // The position counts from the start of the text, not from the search start, so callers can
    // use it directly with substr.
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

// Built afresh in one pass rather than replaced in place, which moves the rest of the text at every
// marker.
std::string replaceAllNoCase(std::string_view text, std::string_view marker, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    // Everything before from has already been copied, and inserted text is never searched again.
    // The marker must not be empty, or from would stop advancing and the loop would not end.
    size_t from = 0;
    for (size_t at = findNoCase(text, marker); at != std::string::npos; at = findNoCase(text, marker, from)) {
        out.append(text.substr(from, at - from)).append(with);
        from = at + marker.size();
    }
    out.append(text.substr(from));
    return out;
}

bool isWebAddress(std::string_view a) { return a.starts_with("http://") || a.starts_with("https://"); }

// Takes the first match. The flag separates a missing node from one that is there but empty, since
// both return empty text.
std::string childText(const ns::XMLNode& node, std::string_view path, bool& present) {
    auto nodes = node.nodesForXPath(path);
    present = !nodes.empty();
    return present ? nodes.front().stringValue() : std::string();
}

}  // namespace

std::vector<uint8_t> titleRequest(uint8_t kind, int32_t fromOrder, int16_t wantNum, int16_t setCode,
                                  std::string_view code, std::string_view hyStr, std::string_view flStr) {
    quote::QuoteWriter w;
    w.u16(4630).u8(kind).i32(fromOrder).i16(wantNum).i16(setCode);
    for (std::string_view text : {code, hyStr, flStr}) {
        // Cutting to 10 before filling an 11-byte field leaves room for a closing zero even when
        // the text is long.
        w.text(quote::cutUtf8(text, 10), 11);
    }
    w.raw(std::string(30, '\0'));
    return w.take();
}

std::vector<uint8_t> fileRequest(uint32_t kind, uint32_t position, uint32_t wantLen, std::string_view fileName) {
    quote::QuoteWriter w;
    w.u16(4631).u32(kind).u32(position).u32(wantLen);
    w.text(quote::cutUtf8(fileName, 99), 100);
    return w.take();
}

// The total is read at byte 18, the count at 26 and the records from 28 on. Reading stops at the
// count or at the first record not wholly present, but count keeps the announced value, so it can
// exceed the number of titles.
TitleList decodeTitles(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    TitleList out;
    out.total = in.at<uint32_t>(kAnswerHead);
    out.count = in.at<int16_t>(kAnswerHead + 8);
    in.seek(kAnswerHead + 10);
    for (int i = 0; i < out.count && in.has(kTitleRecordSize); ++i) {
        // The reads of one pass add up to 12 + 121 + 4 + 2 + 31 + 1 + 201 = 372 bytes. The size
        // tested in the loop condition has to cover them all.
        iw_client_title t;
        t.rec_id = in.i32();
        t.time_ymd = in.i32();
        t.time_hms = in.i32();
        t.title = EGetData::trim(in.bytes(121));
        t.type_id = in.i32();
        t.show_id = in.i8();
        t.proc_id = in.i8();
        t.info_src = EGetData::trim(in.bytes(31));
        t.info_format = in.i8();
        t.info_url = EGetData::trim(in.bytes(201));
        out.titles.push_back(std::move(t));
    }
    return out;
}

// The data is a view into the answer, not a copy, so the answer must outlive the result.
FileAnswer decodeFile(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    FileAnswer out;
    out.flag = in.at<uint32_t>(kAnswerHead);
    out.length = in.at<uint32_t>(kAnswerHead + 4);
    const size_t start = kAnswerHead + 8;
    // The size test comes first because the subtraction is unsigned and would wrap on a short
    // answer. With a stated length of 1000 and an answer of 526 bytes, data holds 526 - 26 = 500
    // bytes while length still says 1000.
    if (start < answer.size()) out.data = answer.subspan(start, std::min<size_t>(out.length, answer.size() - start));
    return out;
}

std::vector<InfoUnit> linkPage(std::string_view page, std::string_view server) {
    constexpr std::string_view kAnchor = "a href=";
    std::vector<InfoUnit> out;
    std::string_view rest = page;
    for (;;) {
        const size_t anchor = rest.find(kAnchor);
        if (anchor == std::string_view::npos) break;
        rest.remove_prefix(anchor + kAnchor.size());
        const size_t close = rest.find('>');
        if (close == std::string_view::npos) break;
        std::string_view quoted = rest.substr(0, close);
        if (quoted.size() <= 2) break;
        // Drops the first and last character before the closing bracket, taken to be the quotes.
        // This works only if the address is the last thing in the tag.
        std::string address(quoted.substr(1, quoted.size() - 2));
        // At most two "&amp;" escapes are undone, as the pages carry them.
        for (int i = 0; i < 2; ++i) {
            // Searching for the part after the ampersand leaves the ampersand itself in place:
            // "a=1&amp;b=2" becomes "a=1&b=2".
            const size_t amp = address.find("amp;");
            if (amp == std::string::npos) break;
            address.erase(amp, 4);
        }
        if (!isWebAddress(address)) address = "http://" + std::string(server) + "/" + address;
        rest.remove_prefix(close + 1);
        const size_t end = findNoCase(rest, "</a>");
        if (rest.empty() || end == std::string_view::npos || end == 0) break;
        InfoUnit unit;
        unit.href = address;
        unit.title = std::string(rest.substr(0, end));
        out.push_back(std::move(unit));
        rest.remove_prefix(end + 4);
    }
    return out;
}

// Expects a paragraph holding title, time and body, separated by two breaks. The fields are filled
// only after all the marks have been found, so a page in another layout gives an entirely empty
// result. The title must not be empty, though the time may be.
TextPage textPage(std::string_view page) {
    constexpr std::string_view kBreak = "<br/>";
    TextPage out;
    const size_t p = page.find("<p>");
    if (p == std::string_view::npos) return out;
    const size_t titleStart = p + 3;
    const size_t br1 = page.find(kBreak, titleStart);
    if (br1 == std::string_view::npos || br1 == titleStart) return out;
    const size_t timeStart = br1 + kBreak.size();
    const size_t br2 = page.find(kBreak, timeStart);
    if (br2 == std::string_view::npos) return out;
    const size_t bodyStart = br2 + kBreak.size();
    // Searching from the body's start leaves any further breaks inside the body. The marker has no
    // closing bracket, so "</P >" ends the body too.
    const size_t end = findNoCase(page, "</p", bodyStart);
    if (end == std::string_view::npos) return out;
    out.title = std::string(page.substr(titleStart, br1 - titleStart));
    out.time = std::string(page.substr(timeStart, br2 - timeStart));
    out.body = replaceAllNoCase(ns::str::trim(page.substr(bodyStart, end - bodyStart)), "&quot;", "\"");
    return out;
}

// Works on bytes, so a character outside ASCII becomes several escapes: E4 B8 AD turns into
// %E4%B8%AD. The loop variable is unsigned so that the shift yields an index from 0 to 15 into
// kHex.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Only the code is escaped; the host goes in as given and may therefore include a port.
std::string mineInfoUrl(std::string_view host, std::string_view code, int32_t type) {
    return "http://" + std::string(host) + "/veskzx/MineInfo?code=" + percentEncode(code) +
           "&isTitle=" + std::to_string(type);
}

// XML that can't be parsed leaves the result untouched. SIZE and CODE are set only when their
// nodes exist, and MINE only when there is at least one info node.
void mineNotes(std::string_view xml, ns::Dictionary& result) {
    auto doc = ns::XMLDocument::parse(xml);
    if (!doc) return;
    for (const auto& infos : doc->nodesForXPath("/infos")) {
        bool present = false;
        std::string size = childText(infos, "./size", present);
        if (present) result.setObject(size, "SIZE");
        std::string code = childText(infos, "./code", present);
        if (present) result.setObject(code, "CODE");
        auto notes = infos.nodesForXPath("./info");
        if (notes.empty()) continue;
        std::vector<MineInfo> list;
        for (const auto& note : notes) {
            bool hasTime = false, any = false;
            const std::string time = childText(note, "./time", hasTime);
            // A note without a time node is skipped, whereas a missing title or content merely
            // becomes empty text.
            if (!hasTime) continue;
            MineInfo m;
            m.theTime = model::intValue(time);
            m.theTitle = childText(note, "./title", any);
            m.theContent = childText(note, "./content", any);
            list.push_back(std::move(m));
        }
        result.setObject(boxedList(std::move(list)), "MINE");
    }
}

}  // namespace info_service

// ---- the hub's side -------------------------------------------------------------------------------

namespace {

// The span points into the answer's own buffer and is valid only as long as that buffer is.
std::span<const uint8_t> infoBytes(const HqResultData& data) {
    if (!data.resultData) return {};
    return {data.resultData->data(), data.resultData->size()};
}

// A synchronous page fetch (cache ignored) as UTF-8 text; its bytes count as received traffic.
std::string fetchPage(EGetData& hub, const std::string& address, double timeout) {
    auto url = ns::URL::parse(address);
    if (!url) return {};
    const ns::SyncResult result =
        ns::sendSynchronousRequest(ns::URLRequest(*url, ns::CachePolicy::IgnoringLocalCache, timeout));
    // An unusable address, a failed request and a page that is not UTF-8 all come back as empty
    // text, so callers can't tell them from an empty page.
    if (result.error || !result.data || !*result.data) return {};
    const auto bytes = (*result.data)->view();
    hub.countTraffic(0, bytes.size());
    return ns::decode(bytes, ns::Encoding::UTF8).value_or("");
}

// The information server the relative links of a page are completed against.
std::string infoServer() { return sys::Settings::shared().text("Hosts.info_server", ""); }

}  // namespace

std::vector<uint8_t> EGetData::getMobInfoTitleReq(uint8_t kind, int32_t fromOrder, int16_t wantNum, int16_t setCode,
                                                  const std::string& gpCode, const std::string& hyStr,
                                                  const std::string& flStr) {
    return info_service::titleRequest(kind, fromOrder, wantNum, setCode, gpCode, hyStr, flStr);
}

// A count of 0 returns false before anything is written, and GetDataOperation::main then adds the
// status itself. TITLENUM is the announced count, which can be higher than the number of entries
// under TITLE.
bool EGetData::getMobInfoTitleAns(const HqResultData& data, ns::Dictionary& result) {
    auto list = info_service::decodeTitles(infoBytes(data));
    if (list.count == 0) return false;
    const auto count = list.count;
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    result.setObject(boxedList(std::move(list.titles)), "TITLE");
    result.setObject(std::to_string(count), "TITLENUM");
    result.setObject(std::to_string(list.total), "TOTALNUM");
    return true;
}

std::vector<uint8_t> EGetData::getMobFileReq(uint32_t kind, uint32_t position, uint32_t wantlen,
                                             const std::string& fileName) {
    return info_service::fileRequest(kind, position, wantlen, fileName);
}

bool EGetData::getMobFileAns(const HqResultData& data, ns::Dictionary& result) {
    const auto file = info_service::decodeFile(infoBytes(data));
    if (file.length == 0) {
        result.setObject("暂无数据", "FILE");
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(file.data.data()), file.data.size());
    result.setObject(std::to_string(data.resultStat), "RESULTSTAT");
    // FILE is the decoded text, empty if the bytes are not valid GB18030, while DATA carries the
    // same bytes undecoded. NUM is the stated length rather than the number of bytes received.
    result.setObject(ns::decode(bytes, ns::Encoding::GB18030).value_or(""), "FILE");
    result.setObject(ns::Data::withString(bytes), "DATA");
    result.setObject(std::to_string(file.flag), "FLAG");
    result.setObject(std::to_string(file.length), "NUM");
    return true;
}

// The page fetches run on loader threads while the screens read the hub's fields on the main
// thread: what a page leaves in the hub is written there, on the main run loop's next turn.
void EGetData::getInformationTitleData(const std::string& address, std::vector<InfoUnit>& out) {
    const std::string page = fetchPage(*this, address, 20);
    for (auto& unit : info_service::linkPage(page, infoServer())) out.push_back(std::move(unit));
    // The weak pointer keeps a waiting task from prolonging the hub's life; if the hub is gone,
    // the page is dropped. The hub must be owned by a shared_ptr, or shared_from_this throws.
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
    ns::RunLoop::main().post([weak, page] {
        if (auto hub = weak.lock()) hub->info_data = page;
    });
}

// The body is returned at once, but the hub's fields change only when the main loop runs the task,
// so the caller should use the return value. A failed fetch posts empty texts, which replace the
// previous article.
std::string EGetData::getInformationTextData(const std::string& address) {
    const auto text = info_service::textPage(fetchPage(*this, address, 8));
    std::weak_ptr<EGetData> weak = std::static_pointer_cast<EGetData>(shared_from_this());
    // All three fields change in one task, so the main thread never sees the title of one article
    // with the body of another.
    ns::RunLoop::main().post([weak, text] {
        if (auto hub = weak.lock()) {
            hub->currTitleString = text.title;
            hub->currTimeString = text.time;
            hub->currentString = text.body;
        }
    });
    return text.body;
}

void EGetData::getMineInfo(const std::string& code, int32_t infoType, ns::Dictionary& result, const std::string& host) {
    const std::string xml = fetchPage(*this, info_service::mineInfoUrl(host, code, infoType), 8);
    // After a failed fetch the result keeps whatever the caller put in it.
    if (!xml.empty()) info_service::mineNotes(xml, result);
}
