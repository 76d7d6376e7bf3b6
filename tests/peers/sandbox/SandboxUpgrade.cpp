/*
 * Announces a list of upgrade packages and hands out their bytes by two roads, raw pieces and HTTP
 * downloads. The announcement and the pieces read m_packages, while downloads come from bytes
 * given to m_http beforehand, so publishing has to update both places. The file name announced for
 * a raw package is the key a piece request carries back. One mutex guards the list, the recorded
 * queries, the piece counter and the failure countdown.
 */
#include "tests/peers/sandbox/SandboxUpgrade.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"

namespace qor::peers {

namespace {

constexpr char kQueryName[] = "VersionAdm2:QueryUpgradeInfo";
// Byte offsets within a piece request: a name field of 32 bytes, a four-byte start and a two-byte
// length.
constexpr size_t kPieceName = 16, kPieceStart = 48, kPieceLength = 52;

// Little-endian, read from the highest byte down: 01 02 00 00 gives 0x0201, or 513. There is no
// bounds check, so the caller must ensure that at + 3 lies inside bytes.
uint32_t ReadU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + size_t(i)]);
    return v;
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // mkstemp reserves a unique file and fills in the X's. The descriptor is closed at once
    // because the zip library opens the file by its path. When no file can be created the result
    // is an empty string.
    char path[] = "/tmp/qor-sandbox-zip-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    zipFile zip = zipOpen(path, APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's central directory, so it must come before the file is read
    // back.
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    ::unlink(path);
    return all.str();
}

std::string Md5Upper(const std::string& bytes) {
    // Room for 32 digits and the terminating zero. Upper-casing leaves the digits 0-9 and the zero
    // unchanged.
    char hex[33] = {};
    MD5HexDigest(bytes.data(), bytes.size(), hex);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string SandboxUpgrade::PagePackage(const std::string& indexText) {
    return BuildZip({{"index.htm", indexText}, {"manifest.json", "{\"Public\":{\"DecryptRule\":\"\"}}"}});
}

SandboxUpgrade::SandboxUpgrade(uint16_t httpPort) : m_http(httpPort) {
    const std::string page = PagePackage("<html>sandbox page 2</html>");
    m_http.put("/upgrade/html_http.zip", {page, "", ""});
    // Both packages carry the same bytes but differ in name and unzip path. Their md5 stays empty,
    // so answerCall computes it; the web package's fileName must equal the path given to put
    // above.
    Package raw{.name = "html", .fileName = "html.zip", .bytes = page, .unzipPath = "html/", .unzip = 1};
    Package web{.name = "html_http", .fileName = "/upgrade/html_http.zip", .bytes = page, .unzipPath = "html_http/",
                .unzip = 1, .http = true};
    m_packages = {raw, web};
}

// The list is replaced as a whole, but nothing here removes paths that an earlier list put on the
// download host.
void SandboxUpgrade::publish(std::vector<Package> packages) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_packages = std::move(packages);
    for (const Package& p : m_packages) {
        if (!p.http) continue;
        // The tag is the first 12 digits of the MD5 between double quotes, 14 characters in all.
        // It follows the real bytes even when a test announces a different md5.
        std::string tag(1, '"');
        tag.append(Md5Upper(p.bytes), 0, 12).push_back('"');
        m_http.put(p.fileName, {p.bytes, tag, ""});
    }
}

std::vector<SandboxUpgrade::Package> SandboxUpgrade::published() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_packages;
}

std::string SandboxUpgrade::FileUrl(const Package& package) const {
    return package.http ? "http://" + m_http.host() + package.fileName : package.fileName;
}

std::optional<std::string> SandboxUpgrade::answerCall(const std::string& name, const std::string& body) {
    // Both spellings of the name are accepted, with a colon or a dot, and the answer carries the
    // colon form. Other names return before anything is recorded.
    if (name != kQueryName && name != "VersionAdm2.QueryUpgradeInfo") return std::nullopt;
    std::vector<Package> packages;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queries.push_back(body);
        // The copy lets the digests and the answer be built without holding the lock, from one
        // consistent list even if publish runs meanwhile.
        packages = m_packages;
    }
    const DWORD spec = IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_ANSWER << 4) | 2;
    CIXCommon ans;
    ans.CreateStructAs(kQueryName, nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, spec);
    ans.InitBuffer();
    const char* fields[] = {"PKGType", "PKGName", "PKGFileName", "PKGMD5",  "UnZipPath", "PKGSize",
                            "UpType",  "LastestVersion", "URLType", "UNZip", "VersionST"};
    for (const char* field : fields) ans.AddField(field);
    for (const Package& p : packages) {
        // These eleven values must keep the order of the fields array, since they are added by
        // position. An md5 set by a test is announced as it stands, which is how a mismatch with
        // the served bytes is staged.
        const std::string values[] = {std::to_string(p.pkgType), p.name, FileUrl(p),
                                      p.md5.empty() ? Md5Upper(p.bytes) : p.md5, p.unzipPath,
                                      std::to_string(p.bytes.size()), std::to_string(p.upType), p.version,
                                      p.http ? "2" : "0", std::to_string(p.unzip), std::to_string(p.versionSt)};
        for (const std::string& value : values) ans.AddItemValue(value.c_str());
        ans.AddEOL();
    }
    ans.SetReturn(0, "", static_cast<int>(packages.size()));
    return std::string(ans.GetBuffer(), ans.GetDataLen());
}

// The answer is the file's total size (4 bytes), the MD5 of the whole file (16), the piece's
// length (2) and the piece, so data starts at byte 22. A request shorter than kPieceRequestSize
// gets an empty answer and is not counted.
std::string SandboxUpgrade::answerPiece(const std::string& request) {
    std::string answer;
    if (request.size() < kPieceRequestSize) return answer;
    // strnlen stops at the field's 32 bytes if no zero ends the name. Package names are compared
    // by their first 31 characters, leaving room for that zero. An unknown name leaves bytes empty
    // and yields size 0 and an empty piece.
    const std::string name(request.c_str() + kPieceName, ::strnlen(request.c_str() + kPieceName, 32));
    const uint32_t start = ReadU32(request, kPieceStart);
    const uint16_t length = static_cast<uint16_t>(static_cast<uint8_t>(request[kPieceLength]) |
                                                  (static_cast<uint8_t>(request[kPieceLength + 1]) << 8));
    std::string bytes;
    bool cut = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Package& p : m_packages)
            if (!p.http && p.fileName.substr(0, 31) == name) bytes = p.bytes;
        ++m_pieces;
        // With a count of 2, two requests pass whole while the counter falls to 0, and the third
        // is cut. The decrement would then leave -1, which means never, so the counter is set back
        // to 0 and later pieces stay cut until failPiecesAfter is called again.
        if (m_failAfter >= 0 && m_failAfter-- == 0) {
            cut = true;
            m_failAfter = 0;
        }
    }
    // The check on start keeps substr from throwing beyond the end; substr itself shortens the
    // last piece. For 1000 bytes, start 900 and length 512 give 100 bytes.
    const std::string piece = start < bytes.size() ? bytes.substr(start, length) : std::string();
    PutU32(answer, static_cast<uint32_t>(bytes.size()));
    uint8_t digest[16] = {};
    MD5Digest(bytes.data(), bytes.size(), digest);
    answer.append(reinterpret_cast<const char*>(digest), 16);
    // The length announced is that of the full piece even when it is cut: a cut piece of 512 bytes
    // says 512 but carries 256.
    answer.push_back(static_cast<char>(piece.size() & 0xFF));
    answer.push_back(static_cast<char>(piece.size() >> 8));
    answer += cut ? piece.substr(0, piece.size() / 2) : piece;
    return answer;
}

std::vector<std::string> SandboxUpgrade::queries() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_queries;
}

int SandboxUpgrade::pieceRequests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pieces;
}

// Takes the lock because answerPiece changes the same countdown.
void SandboxUpgrade::failPiecesAfter(int count) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_failAfter = count;
}

}  // namespace qor::peers
