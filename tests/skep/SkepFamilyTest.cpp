// The fake server's family codecs against the client's body packing, both ways: a shared mistake
// in the codec stages would have to be made twice, once over OpenSSL and zlib.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "skep/SkepPeerCrypto.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/skep/SkepTestUtil.h"

namespace {

using peers::SkepFamily;

// Sets the client's PackBody and UnpackBody against the fake server's encoders and decoders, so
// that each side reads what the other wrote. ClientCodec holds the client's Blowfish and DES keys
// and compresses from 1024 bytes on, while SkepCodecKeys carries the server's copy. Some tests
// pass packets straight to the codec functions; others start a SkepFamilyServer and talk to it
// over a loopback socket. A packed body is padded and needs its head to be read: the head gives
// the compression, the cipher kind and both lengths. The session key is not set in the
// constructor, so tests of kind 1 set it on both sides.
class ClientCodec : public CSkepPeerCrypto {
public:
    ClientCodec() {
        SetBlowfishKey("wuxa417^862=#");
        SetDesKey("des text", 3);
    }

protected:
    void GetCompression(int* mode, int* minimum) const override {
        *mode = 1;
        *minimum = 1024;
    }
};

// The same 11 characters over and over, so longer bodies shrink under zlib and a misplaced byte
// shows in the comparison.
std::string Body(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>("quote-line "[i % 11]);
    return s;
}

// A family-11 head around bytes the client packed.
std::string Head11(uint32_t id, uint16_t cmd, int compress, int crypt, size_t packed, size_t unpacked) {
    // Bytes left at zero here include byte 5, the length of the option text, so the body follows
    // the 14 bytes directly.
    std::string h(14, '\0');
    // The low four bits hold the version, the next two the compression and the top two the cipher
    // kind. Compression 3 with kind 2 gives 11 + 48 + 128 = 187.
    h[0] = static_cast<char>(11 | ((compress == 3 ? 3 : 0) << 4) | (crypt << 6));
    // The id takes bytes 1 to 4, lowest byte first.
    for (int i = 0; i < 4; i++) h[1 + i] = static_cast<char>(id >> (8 * i));
    // Both lengths are 16 bits, low byte first: 3000 is stored as B8 0B. A body of 65536 bytes or
    // more would not fit.
    h[6] = static_cast<char>(packed), h[7] = static_cast<char>(packed >> 8);
    h[8] = static_cast<char>(unpacked), h[9] = static_cast<char>(unpacked >> 8);
    h[10] = static_cast<char>(cmd), h[11] = static_cast<char>(cmd >> 8);
    // 100 in this byte marks the packet as the last of its message; the reading loop for answers
    // stops on it.
    h[13] = 100;
    return h;
}

TEST(SkepFamily, ServerDecodesWhatTheClientPacked) {
    ClientCodec client;
    peers::SkepCodecKeys keys;
    // Only the DES text is set. The Blowfish case relies on the default in SkepCodecKeys being the
    // client's key.
    keys.desKey = "des text";
    // Kind 1 is left out because it needs a session key on both sides.
    for (int crypt : {0, 2, 3}) {
        for (size_t size : {size_t{13}, size_t{1023}, size_t{3000}}) {
            SCOPED_TRACE(::testing::Message() << crypt << "/" << size);
            std::string plain = Body(size);
            std::string buf = plain + std::string(256, '\0');
            // kind is a copy because PackBody writes the kind it used back into it, and the loop's
            // value has to stay as it is.
            int compress = 0, kind = crypt, packed = 0;
            ASSERT_TRUE(client.PackBody(reinterpret_cast<BYTE*>(buf.data()), static_cast<int>(size),
                                        static_cast<int>(buf.size()), 0, &compress, &kind, &packed));
            // The head carries the original size, not the padded one. Only the first packed bytes
            // of buf are sent; the rest is spare room.
            std::string packet = Head11(7, 9901, compress, kind, static_cast<size_t>(packed), size) +
                                 buf.substr(0, static_cast<size_t>(packed));
            auto decoded = peers::DecodeSkepRequest(SkepFamily::F11, packet, keys);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->id, 7u);
            EXPECT_EQ(decoded->cmd, 9901);
            EXPECT_EQ(decoded->compress, size >= 1024 ? 3 : 0);
            // The server cuts the padding off by the head's plain length, so 13 bytes come back as
            // 13 although the cipher worked on whole blocks.
            EXPECT_EQ(decoded->body, plain);
        }
    }
}

TEST(SkepFamily, ClientUnpacksFragmentedAnswersOverTheWire) {
    peers::SkepCodecKeys keys;
    keys.desKey = "des text";
    peers::SkepFamilyServer server(SkepFamily::F11, keys);
    const std::string reply = Body(5000);
    server.On(9803, [&](peers::SkepFamilyServer::Conn& c, const peers::SkepPacket& r) { c.Answer(r, reply, 1500); });
    // The handler is registered before the start, and the port is asked for only after it.
    ASSERT_TRUE(server.Start());
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = skeptest::LoopbackAddress(server.Port());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);

    peers::SkepPacket req;
    req.id = 42;
    req.cmd = 9803;
    req.compress = 3;
    req.crypt = 2;
    // The length is given because the text holds zero bytes: 4 letters, a zero, two braces and a
    // zero make 8. Without it the string would end after "name".
    req.option = std::string("name\0{}\0", 8);
    req.body = "ask";
    std::string bytes = peers::EncodeSkepRequest(SkepFamily::F11, req, keys);
    ASSERT_EQ(::send(s, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));

    ClientCodec client;
    std::string got;
    // An answer arrives as several packets, each with its own head. The limit of 10 ends the test
    // if no packet is marked as last.
    for (int fragments = 0;; fragments++) {
        ASSERT_LT(fragments, 10);
        uint8_t head[14];
        ASSERT_TRUE(skeptest::RecvExactly(s, head, 14));
        // The same layout as Head11 writes, with the option length in byte 5.
        const size_t option = head[5], packed = head[6] | (head[7] << 8), unpacked = head[8] | (head[9] << 8);
        std::string body(option + packed, '\0');
        // A read from the socket may return less than a packet, so exactly the announced bytes are
        // collected. Reading too few would put the next head in the wrong place.
        ASSERT_TRUE(skeptest::RecvExactly(s, body.data(), body.size()));
        // The option text comes before the packed bytes and is not enciphered with them, so it is
        // dropped before unpacking.
        body.erase(0, option);
        // Unpacking happens in place and the plain text can be longer than the packed bytes; the
        // extra 64 leave room for padding.
        body.resize(unpacked + 64);
        int length = 0;
        ASSERT_TRUE(client.UnpackBody(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(packed),
                                      static_cast<int>(body.size()), (head[0] >> 4) & 3, head[0] >> 6, &length));
        // The lowest byte of the id: the answer carries the id of the request.
        EXPECT_EQ(head[1], 42);
        // The head's plain length decides what counts. Padding left behind in one fragment would
        // otherwise end up in the middle of the joined reply.
        got += body.substr(0, unpacked);
        if (head[13] >= 100) break;
    }
    EXPECT_EQ(got, reply);
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].option, req.option);
    EXPECT_EQ(seen[0].body, "ask");
    ::close(s);
}

TEST(SkepFamily, ErrorAnswersAndMalformedRequests) {
    std::string e11 = peers::EncodeSkepError(SkepFamily::F11, 5, -7430, "busy");
    // A 14-byte head, 12 bytes of fixed fields and "busy" with its closing zero.
    ASSERT_GE(e11.size(), 14u + 12u + 5u);
    EXPECT_EQ(static_cast<uint8_t>(e11[10]), 100);
    int32_t code;
    // The number sits at offset 20 of a byte string, so it is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&code, e11.data() + 14 + 6, 4);
    EXPECT_EQ(code, -7430);
    EXPECT_STREQ(e11.c_str() + 14 + 12, "busy");

    std::string e14 = peers::EncodeSkepError(SkepFamily::F14, 5, 3, "no");
    // Bytes 10 and 11 are the command, low byte first: 68 10 is 4200. The casts keep a negative
    // char from spreading its sign into the sum.
    EXPECT_EQ(static_cast<uint8_t>(e14[10]) | (static_cast<uint8_t>(e14[11]) << 8), 4200);
    std::memcpy(&code, e14.data() + 32, 4);
    EXPECT_EQ(code, 3);
    EXPECT_STREQ(e14.c_str() + 38, "no");

    peers::SkepPacket p;
    p.body = "x";
    std::string good = peers::EncodeSkepRequest(SkepFamily::F14, p, {});
    // The untouched packet has to decode first, so that each refusal below comes from the one byte
    // that was changed.
    EXPECT_TRUE(peers::DecodeSkepRequest(SkepFamily::F14, good, {}).has_value());
    std::string bad = good;
    bad[0] = 11;  // wrong head version
    EXPECT_FALSE(peers::DecodeSkepRequest(SkepFamily::F14, bad, {}).has_value());
    bad = good;
    // Byte 8 is the low part of the plain length: 9 is claimed for a body of one byte.
    bad[8] = 9;  // claims more plain bytes than it carries
    EXPECT_FALSE(peers::DecodeSkepRequest(SkepFamily::F14, bad, {}).has_value());
    // Five bytes don't even fill the 14-byte head.
    EXPECT_FALSE(peers::DecodeSkepRequest(SkepFamily::F11, "short", {}).has_value());
}

TEST(SkepFamily, SessionCipherBodiesMatchTheClientsBothWays) {
    // Cipher numbers of the session render with and without the two digests.
    struct Case {
        int cipher;
        bool plainDigest, cipherDigest;
    } cases[] = {{2, false, false}, {6, true, false}, {4, false, true}, {5, true, true}};
    const std::string keyText = "session key text 1234";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cipher << c.plainDigest << c.cipherDigest);
        ClientCodec client;
        ASSERT_TRUE(client.SetCrypto(0, 0, c.cipher, 0, c.plainDigest, c.cipherDigest, 2, nullptr));
        // The session key is set directly, so no key pair or exchange is needed here.
        ASSERT_TRUE(client.SetSessionKey(keyText.data(), static_cast<int>(keyText.size())));
        EXPECT_TRUE(client.HasKeyExchange());
        peers::SkepCodecKeys keys;
        keys.session = {c.cipher, keyText, c.plainDigest, c.cipherDigest, 2};

        // 700 bytes stay below the compression minimum of 1024, which leaves the session cipher as
        // the only stage.
        const std::string plain = Body(700);
        std::string buf = plain + std::string(512, '\0');
        int compress = 0, kind = 1, packed = 0;
        ASSERT_TRUE(client.PackBody(reinterpret_cast<BYTE*>(buf.data()), static_cast<int>(plain.size()),
                                    static_cast<int>(buf.size()), 0, &compress, &kind, &packed));
        ASSERT_EQ(kind, 1);
        std::string packet = Head11(7, 9803, compress, kind, static_cast<size_t>(packed), plain.size()) +
                             buf.substr(0, static_cast<size_t>(packed));
        auto decoded = peers::DecodeSkepRequest(SkepFamily::F11, packet, keys);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->body, plain);

        peers::SkepPacket answer;
        answer.crypt = 1;
        answer.body = "answer text";
        std::string wire = peers::EncodeSkepAnswer(SkepFamily::F11, answer, keys);
        ASSERT_GT(wire.size(), 14u);
        // The head is cut off and 64 bytes are added, because the client unpacks in place and
        // needs room. The real length is still taken from wire.
        std::string body = wire.substr(14) + std::string(64, '\0');
        int length = 0;
        ASSERT_TRUE(client.UnpackBody(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(wire.size() - 14),
                                      static_cast<int>(body.size()), 0, 1, &length));
        // The session stage reports the exact length, so no plain length from the head is needed
        // to cut the text.
        EXPECT_EQ(body.substr(0, static_cast<size_t>(length)), "answer text");

        if (c.plainDigest) {  // the plain digest catches a wrong key: malformed, never a wrong body
            // Only rows with the plain digest are tried. Without it nothing in the packet tells a
            // badly deciphered body from a good one.
            keys.session.key = "another key";
            EXPECT_FALSE(peers::DecodeSkepRequest(SkepFamily::F11, packet, keys).has_value());
        }
    }
    ClientCodec client;
    // A key of 256 bytes is refused and leaves the client without a key exchange, while null with
    // length 0 is accepted.
    EXPECT_FALSE(client.SetSessionKey(std::string(256, 'k').data(), 256));
    EXPECT_FALSE(client.HasKeyExchange());
    EXPECT_TRUE(client.SetSessionKey(nullptr, 0));
}

TEST(SkepFamily, HttpFamilyFramesByContentLengthAndDispatchesByPath) {
    peers::SkepFamilyServer server(SkepFamily::F14000);
    server.On(std::string("/Trade.dll"), [](peers::SkepFamilyServer::Conn& c, const peers::SkepPacket& r) {
        c.Answer(r, "traded:" + std::to_string(r.id));
    });
    ASSERT_TRUE(server.Start());
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = skeptest::LoopbackAddress(server.Port());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);

    // The client's head: no blank after the colons, upper-case HOST. The binary head carries
    // the transaction id at offset 5.
    std::string binary("\x00\x01\x00\x01\x00\x2a\x00\x00\x00", 9);
    // Nine bytes and eleven zeros make a 20-byte binary head, followed by the four letters of the
    // body. The byte 2a at offset 5 is transaction id 42.
    binary += std::string(11, '\0') + "body";
    auto request = [&](const char* path) {
        return std::string("POST ") + path + " HTTP/1.1\r\nHOST:127.0.0.1:1\r\nConnection:Keep-Alive\r\n" +
               "Content-Length:" + std::to_string(binary.size()) + "\r\n\r\n" + binary;
    };
    // Two requests in one write, the second split from the first mid-head.
    std::string both = request("/Trade.dll") + request("/Session.dll");
    // The first 30 bytes end right after "HOST" in the first request, so the server has to keep a
    // half-read head until the rest comes.
    ASSERT_EQ(::send(s, both.data(), 30, 0), 30);
    // Gives the server time to read the first piece on its own; TCP could otherwise join the two
    // writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::send(s, both.data() + 30, both.size() - 30, 0), static_cast<ssize_t>(both.size() - 30));

    // Reads the head one byte at a time so that nothing of the second answer is taken with the
    // first.
    auto readAnswer = [&]() {
        std::string held;
        char c;
        while (held.find("\r\n\r\n") == std::string::npos && ::recv(s, &c, 1, 0) == 1) held += c;
        // 16 is the length of the searched text with its blank; stoul stops at the line end behind
        // the number.
        size_t length = std::stoul(held.substr(held.find("Content-Length: ") + 16));
        std::string body(length, '\0');
        // EXPECT is used because the lambda returns a string, and ASSERT would need a void
        // function.
        EXPECT_TRUE(skeptest::RecvExactly(s, body.data(), length));
        return body;
    };
    // The answers come in the order of the requests, so the handled path is read first.
    EXPECT_EQ(readAnswer(), "traded:42");
    EXPECT_EQ(readAnswer(), binary);  // no handler for the path: echoed
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/Trade.dll");
    EXPECT_EQ(seen[1].path, "/Session.dll");
    EXPECT_EQ(seen[0].body, binary);
    ::close(s);

    // Heads and lengths no request may have.
    const char* bad[] = {
        "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(peers::SkepRequestSize(SkepFamily::F14000, reinterpret_cast<const uint8_t*>(text),
                                            std::strlen(text)).has_value()) << text;
    }
    // 20000 bytes without the blank line that ends a head are refused, so a client can't make the
    // server collect a head without limit.
    std::string endless(20000, 'a');
    EXPECT_FALSE(peers::SkepRequestSize(SkepFamily::F14000, reinterpret_cast<const uint8_t*>(endless.data()),
                                        endless.size()).has_value());
}

}  // namespace
