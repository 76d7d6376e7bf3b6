/*
 * Builds the byte payloads of a fake server's version, patch, login and information answers, and
 * binds the first three kinds to its ports. The version answer announces the size and MD5 of the
 * same package that the patch handler cuts into pieces, so a client can join the pieces and check
 * the result. Texts are converted before their lengths are taken or their fields filled.
 */
#include "tests/peers/quote/HousekeepingAnswers.h"

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/sys/TextConversion.h"
#include "tests/peers/quote/LeRecord.h"

namespace qor::peers {

namespace HousekeepingAnswers {

namespace {

// Text that yields no conversion becomes empty, so a fixed-width field is still written in full
// and later fields keep their place.
std::string gb18030(const std::string& utf8) {
    sys::Iconv conv("UTF-8", "GB18030");
    return conv.convert(utf8).value_or("");
}

}  // namespace

std::vector<uint8_t> packageRecord(const std::vector<uint8_t>& package) {
    LeRecord r;
    r.u32(static_cast<uint32_t>(package.size()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(package.data(), package.size(), digest, &length, EVP_md5(), nullptr);
    // The buffer has room for the longest digest; MD5 fills 16 bytes, which with the size makes
    // the 20 bytes softVersion reserves.
    r.bytes(std::string_view(reinterpret_cast<const char*>(digest), 16));
    return r.take();
}

// The archive is written to the scratch file, read back whole and the file removed. If it can't be
// opened, the result is empty, which softVersion treats as no package.
std::vector<uint8_t> zipPackage(const std::vector<std::pair<std::string, std::string>>& entries,
                                const std::string& scratch) {
    zipFile z = zipOpen64(scratch.c_str(), 0);
    if (!z) return {};
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(z);
    }
    // Closing writes the archive's directory, so it has to come before the file is read back.
    zipClose(z, nullptr);
    std::ifstream in(scratch, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(scratch.c_str());
    return bytes;
}

std::vector<uint8_t> softVersion(const Housekeeping& h) {
    LeRecord block;
    // The length counts its own two bytes: 2 + 1 + 4 + 4 make the 11, then come both texts with
    // their end zeros and the 20-byte package record. Texts of 1 and 2 bytes give 36. A new field
    // in the block must be added here too.
    const size_t used = 11 + h.text1.size() + 1 + h.text2.size() + 1 + 20;
    block.u16(static_cast<uint16_t>(used)).u8(h.quitFlag).u32(h.newestVersion).zeros(4);
    block.bytes(h.text1).u8(0).bytes(h.text2).u8(0);
    if (h.package.empty())
        block.zeros(20);
    else
        block.bytes(packageRecord(h.package));
    LeRecord r;
    r.zeros(21).u32(h.serverTime).zeros(1).u16(static_cast<uint16_t>(block.size())).bytes(block.data());
    return r.take();
}

std::vector<uint8_t> patchPiece(const std::vector<uint8_t>& package, const std::vector<uint8_t>& requestBody) {
    // A body too short to hold both fields leaves them zero and gets an empty piece.
    int32_t offset = 0;
    int16_t size = 0;
    if (requestBody.size() >= 22) {
        std::memcpy(&offset, requestBody.data() + 16, 4);
        std::memcpy(&size, requestBody.data() + 20, 2);
    }
    // Offset and size are held within the package: of 1000 bytes, offset 900 and size 300 give the
    // last 100. A negative offset counts as the end, so nothing is left to send.
    size_t start = offset < 0 ? package.size() : std::min(package.size(), static_cast<size_t>(offset));
    size_t n = size < 0 ? 0 : std::min(package.size() - start, static_cast<size_t>(size));
    LeRecord r;
    r.zeros(20).u16(static_cast<uint16_t>(n));
    r.bytes(std::string_view(reinterpret_cast<const char*>(package.data() + start), n));
    return r.take();
}

std::vector<uint8_t> realHqLogin(int32_t result, const std::string& rights) {
    LeRecord r;
    r.i32(result).text(rights, 64);
    return r.take();
}

std::vector<uint8_t> oneByte(uint8_t value) {
    LeRecord r;
    r.u8(value).zeros(79);
    return r.take();
}

// The total is the caller's and may differ from the number of titles sent, as when one page of a
// longer list is answered. Each title takes 372 bytes whatever its texts' lengths.
std::vector<uint8_t> mobTitles(uint32_t total, const std::vector<Title>& titles) {
    LeRecord r;
    r.u32(total).zeros(4).i16(static_cast<int16_t>(titles.size()));
    for (const auto& t : titles) {
        r.i32(t.recId).i32(t.ymd).i32(t.hms).text(gb18030(t.title), 121).i32(t.typeId).i8(1).i8(2);
        r.text(gb18030(t.source), 31).i8(3).text(gb18030(t.url), 201);
    }
    return r.take();
}

std::vector<uint8_t> mobFile(uint32_t flag, const std::string& utf8Text, int64_t announced) {
    const std::string text = gb18030(utf8Text);
    LeRecord r;
    // The default length is taken after conversion: two Chinese characters of 3 bytes each in
    // UTF-8 announce 4.
    r.u32(flag).u32(static_cast<uint32_t>(announced < 0 ? int64_t(text.size()) : announced)).bytes(text);
    return r.take();
}

}  // namespace HousekeepingAnswers

void serveHousekeeping(FakeQuoteServer& server, const Housekeeping& script) {
    using Answer = FakeQuoteServer::Answer;
    using Request = FakeQuoteServer::Request;
    // Handlers hold copies, so the caller's script may go away while the server still runs.
    server.onPort(10000, [script](const Request&) { return Answer{HousekeepingAnswers::softVersion(script), {}, false}; });
    server.onPort(3007, [package = script.package](const Request& r) {
        return Answer{HousekeepingAnswers::patchPiece(package, r.body), {}, false};
    });
    server.onPort(10004, [script](const Request&) {
        return Answer{HousekeepingAnswers::realHqLogin(script.realLoginResult, script.rights), {}, false};
    });
    server.onPort(9914, [s = script.bridgeStatus](const Request&) { return Answer{HousekeepingAnswers::oneByte(s), {}, false}; });
    server.onRequest(4610, [s = script.userLogin](const Request&) { return Answer{HousekeepingAnswers::oneByte(s), {}, false}; });
}

}  // namespace qor::peers
