#pragma once
// The fake TC trade-centre server: packet family 14 on loopback (12-byte request head, 16-byte
// answer head) answering the server-information request 3002 with an answer record whose body is
// Blowfish-enciphered with the road's key ("kwum462~917-+" for a native TC peer), carrying every
// extension item a test sets; pushes 4300, 4302 and 4305 to every open connection; connection
// close; the whole login after it (key negotiation 3005 with a session key for the client's
// exported public key, client check 3017/3006, dictionary information 3007 and the dictionary
// download 3014 in pieces), simple calls 3013 and function calls 3018/4000 with pages, notices
// 3008/3009, heartbeat 3001, raw data 3023, error notices 4200, and faults a test asks for. It
// holds an RSA key pair whose public key is item 6 and signs it into item 29 with the
// private key, so a client holding PublicKey() as a certificate can check it.
//
// Containers and records are written here from the wire format (keyed image: count, directory of
// {key, u32 length} slots in groups of four, values), not with the client's classes.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/skep/SkepFamilyServer.h"

namespace peers {

// The keyed container image of the TC protocol.
std::string TcPolymer(const std::map<uint8_t, std::string>& items);

// The server-information answer record (the part after the 16-byte answer head, deciphered).
struct TcServerInfo {
    uint32_t clientIp = 0x0100007F;  // 127.0.0.1 in network order
    uint16_t entryPoint = 7;
    std::string name = "TCSRV";      // at most 10 characters go on the wire
    uint8_t addressMode = 1;
    uint8_t securityMode = 3;
    uint8_t securityFlags[6] = {1, 0, 1, 0, 1, 0x05};  // bytes 19-24
    uint8_t keySizeIndex = 2;
    uint8_t crypto1 = 0, crypto2 = 0;
    uint8_t options = 0x04;  // byte 28
    uint8_t hashAlgorithm = 7;
    uint16_t serverOptions = 0x0012;
    int32_t noticeId = 0, noticeNumber = 0;
    std::map<uint8_t, std::string> items;
    std::string Record() const;
};

std::string TcU32(uint32_t v);

// What the login and the calls answer; tests change it under TcServer::infoMutex.
struct TcLoginScript {
    std::string entryDict0, entryDict1;              // 3005 items 15 and 18 (36 with option bit 11)
    std::map<int, std::string> funcDicts;           // 3007 items 17-20 (35-38 with option bit 11)
    std::map<int, std::string> downloads;           // 3014: the dictionaries by index (item 39 asks)
    size_t piece = 4000;                             // bytes per 3014 answer
    std::string configs;                             // 3007 item 16
    std::string branchNotice;                        // 3007 item 11
    int32_t loginCode = 0;                           // 3017/3006 return code
    uint32_t startupTime = 1700000000;
    std::string loginRecord;                         // 3017/3006 IX record
    // Function calls by function number: the pages, answered in turn (the last one repeats).
    std::map<int, std::vector<std::string>> pages;
    std::map<int, std::string> simpAnswers;          // 3013 by function number
    std::map<int, std::pair<int32_t, std::string>> errors;  // 4200 instead, by function number
    std::string sessionKey = "tc-session-key-1";     // sealed for the client's key in 3005
    int sessionCipher = 0;                           // the connection switches to it after 3005
    // Faults.
    bool pieceWrongOffset = false;  // the second piece of a dictionary claims the wrong offset
    uint32_t claimedTotal = 0;      // not 0: the total length the pieces claim
    bool stopInDownload = false;    // the connection closes instead of the second piece
    bool answerTwice = false;       // 3007 is answered twice
    bool silentHeartbeat = false;   // 3001 stays unanswered
    int heartbeatStorm = 0;         // extra unasked heartbeat answers after each 3001
};

class TcServer : public SkepFamilyServer {
public:
    static constexpr const char* kNativeKey = "kwum462~917-+";

    // Generates the key pair and fills the server information with the key (item 6), its
    // signature (item 29), both code pages (items 33, 34) and the capability word 3 (item 43).
    explicit TcServer(const std::string& blowfishKey = kNativeKey);
    ~TcServer() override { Stop(); }

    // The answer body of a 3002 request: the record, its leading multiple of 8 bytes enciphered.
    std::string ServerInfoBody() const;
    // Sends an unasked packet (serial 0) to every open connection.
    void Push(uint16_t cmd, const std::string& body);
    void CloseConnections();
    // Waits (bounded) until n connections are open here, so that pushes reach them.
    bool WaitOpen(size_t n, int ms = 5000);
    const std::string& PublicKey() const { return public_; }
    // A signature of these bytes by the server's key (hex SHA-512 digest, as the certificate check
    // verifies).
    std::string Sign(const std::string& data) const;

    std::mutex infoMutex;  // guards info and script while connections run
    TcServerInfo info;
    TcLoginScript script;
    // The client's public key as the last 3005 brought it (deciphered), empty before.
    std::string ClientKey();

protected:
    void Serve(int socket) override;

private:
    std::string blowfish_;
    std::string public_, private_;
    std::mutex openMutex_;
    std::vector<int> open_;
    std::string clientKey_;
    std::map<int, size_t> pageAt_;
    void InstallLogin();
};

}  // namespace peers
