#pragma once
// The fake quote server's housekeeping services: the software-version answer (port 10000) with the
// server clock, the newest version and a patch package's size and digest; the patch package in
// pieces (port 3007); the Hong Kong real-time quote login (port 10004), the bridge (port 9914) and
// the user login (4610 on port 3005); and the information-mine title list and file (4630, 4631 in
// their second layout). Payloads are what follows the 18-byte answer header.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/quote/FakeQuoteServer.h"

namespace qor::peers {

struct Housekeeping {
    uint32_t serverTime = 0;            // 0: the client takes its own clock
    uint32_t newestVersion = 0;         // low 16 bits major * 256 + minor, high 16 bits build
    uint8_t quitFlag = 0;
    std::string text1, text2;           // the block's two texts (read past by the client)
    std::vector<uint8_t> package;       // the patch package; empty: none announced
    int32_t realLoginResult = 1;        // 10004: below 1 refuses the login
    std::string rights = "GH";          // 10004: rights letters
    uint8_t bridgeStatus = 1;           // 9914
    uint8_t userLogin = 1;              // 4610: 0 refuses
};

namespace HousekeepingAnswers {

// The version answer for the script (with the package's MD5 when one is set).
std::vector<uint8_t> softVersion(const Housekeeping& h);
// The piece a 42-byte patch request asks for (offset at 16, size at 20).
std::vector<uint8_t> patchPiece(const std::vector<uint8_t>& package, const std::vector<uint8_t>& requestBody);
std::vector<uint8_t> realHqLogin(int32_t result, const std::string& rights);
std::vector<uint8_t> oneByte(uint8_t value);

struct Title {
    int32_t recId = 0, ymd = 0, hms = 0, typeId = 0;
    std::string title, source, url;  // UTF-8; sent as GB18030
};
std::vector<uint8_t> mobTitles(uint32_t total, const std::vector<Title>& titles);
// A file answer whose announced length is the text's (GB18030) length unless `announced` is given.
std::vector<uint8_t> mobFile(uint32_t flag, const std::string& utf8Text, int64_t announced = -1);

// The 20-byte record of a package: its size and MD5.
std::vector<uint8_t> packageRecord(const std::vector<uint8_t>& package);
// A zip package of the given (name, content) entries, built through a scratch file at `scratch`.
std::vector<uint8_t> zipPackage(const std::vector<std::pair<std::string, std::string>>& entries,
                                const std::string& scratch);

}  // namespace HousekeepingAnswers

// Registers the handlers for ports 10000, 3007, 10004, 9914 and request 4610. The script is
// copied; serve again to change it.
void serveHousekeeping(FakeQuoteServer& server, const Housekeeping& script);

}  // namespace qor::peers
