#pragma once
// The sandbox's upgrade server: the version query "VersionAdm2:QueryUpgradeInfo" answered with
// the packages it publishes, their bytes as raw pieces (command 9911) and, for packages published
// on the HTTP road, from its download host (RangeHttpServer).
//
// It builds one page package of its own ("html" with "index.htm" and a manifest) and publishes
// it on both roads; tests publish others, or serve bytes that differ from the digest announced.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/http/RangeHttpServer.h"

namespace qor::peers {

// A zip archive of the entries (name, bytes), deflated, as the bytes of the file.
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries);
// MD5 as 32 upper-case hexadecimal characters.
std::string Md5Upper(const std::string& bytes);

class SandboxUpgrade {
public:
    struct Package {
        std::string name{};         // "PKGName"
        std::string fileName{};     // "PKGFileName": a file name, or the path on the download host
        std::string bytes{};        // what is served
        std::string md5{};          // "PKGMD5"; the MD5 of bytes when empty
        std::string unzipPath{};    // "UnZipPath"
        int upType = 1;           // "UpType"
        int unzip = 1;            // "UNZip"
        bool http = false;        // "URLType" 2: fileName is a path on the download host
        int pkgType = 1;          // "PKGType"
        int versionSt = 0;        // "VersionST"
        std::string version = "1";
    };

    // The page package the sandbox builds: "html/index.htm" with this text, and a manifest.
    static std::string PagePackage(const std::string& indexText);

    explicit SandboxUpgrade(uint16_t httpPort = 0);
    bool ok() const { return m_http.ok(); }
    RangeHttpServer& http() { return m_http; }

    // Replaces the published list.
    void publish(std::vector<Package> packages);
    std::vector<Package> published() const;

    // Answers of the core server: the version query (nullopt for other names) and a raw piece.
    std::optional<std::string> answerCall(const std::string& name, const std::string& body);
    std::string answerPiece(const std::string& request);

    // The version queries received (their bodies) and the raw piece requests.
    std::vector<std::string> queries() const;
    int pieceRequests() const;
    // After this many more pieces, pieces of the file are cut short (a server stopping halfway):
    // -1 never.
    void failPiecesAfter(int count);

    static constexpr size_t kPieceRequestSize = 74;

private:
    std::string FileUrl(const Package& package) const;

    RangeHttpServer m_http;
    mutable std::mutex m_mutex;
    std::vector<Package> m_packages;
    std::vector<std::string> m_queries;
    int m_pieces = 0;
    int m_failAfter = -1;
};

}  // namespace qor::peers
