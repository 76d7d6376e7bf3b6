/*
 * Checks how CTAFamily builds and reads the packet heads of its protocol families. m_nFamily
 * selects the layout: families 11 and 14 use fixed binary heads with little-endian numbers, and
 * HTTP is framed by its text head and Content-Length. The tests follow a packet's path from
 * writing a request head and setting its packing, through finding an answer's size, to splitting
 * it and turning an error answer into type, code and text. Most packets are built byte by byte, so
 * a moved field shows up at once.
 */
#include "taapi/TAFamily.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The version ends up in the low four bits of a request head's first byte; tests that write no
// request head leave it 0.
CTAFamily Family(uint32_t family, uint8_t version = 0) {
    CTAFamily f;
    f.m_nFamily = family;
    f.m_nHeadVersion = version;
    return f;
}

std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

TEST(TAFamily, PacketSizes) {
    BYTE head11[14] = {};
    head11[5] = 3;      // option length
    head11[6] = 100;    // packed length
    BYTE head14[16] = {};
    head14[12] = 0x10;  // packed length 4096
    head14[13] = 0x10;
    // The lower-case header name must be recognised too. The head is 17 + 20 + 2 = 39 bytes and
    // the size adds the announced 12, although just four body bytes have arrived.
    std::vector<BYTE> http = Bytes("HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\nbody");
    std::vector<BYTE> partial = Bytes("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n");
    std::vector<BYTE> noLength = Bytes("HTTP/1.1 204 No Content\r\n\r\n");
    // A length past 1 GiB is no length: the head cannot frame the answer (its size would pass int).
    std::vector<BYTE> largest = Bytes("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
    std::vector<BYTE> tooLarge = Bytes("HTTP/1.1 200 OK\r\nContent-Length: 1073741825\r\n\r\n");
    std::vector<BYTE> intMax = Bytes("HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n");
    // With too few bytes for a binary head, the head's own size is returned: 14 or 16. Once it is
    // there, family 11 adds option and packed length, 14 + 3 + 100 = 117. For HTTP, 512 is the
    // caller's first argument coming back, because no usable head was found. An unknown family
    // gives -1.
    struct Case {
        uint32_t family;
        const BYTE* data;
        int available;
        int expected;
    } cases[] = {
        {TAFAMILY_11, head11, 10, 14},
        {TAFAMILY_11, head11, 14, 117},
        {TAFAMILY_14, head14, 15, 16},
        {TAFAMILY_14, head14, 16, 16 + 0x1010},
        {TAFAMILY_HTTP, http.data(), static_cast<int>(http.size()), 39 + 12},
        {TAFAMILY_HTTP, partial.data(), static_cast<int>(partial.size()), 512},
        {TAFAMILY_HTTP, nullptr, 0, 512},
        {TAFAMILY_HTTP, noLength.data(), static_cast<int>(noLength.size()), static_cast<int>(noLength.size())},
        {TAFAMILY_HTTP, largest.data(), static_cast<int>(largest.size()), static_cast<int>(largest.size()) + (1 << 30)},
        {TAFAMILY_HTTP, tooLarge.data(), static_cast<int>(tooLarge.size()), 512},
        {TAFAMILY_HTTP, intMax.data(), static_cast<int>(intMax.size()), 512},
        {TAFAMILY_NONE, head11, 14, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Family(c.family).GetPacketSize(512, c.data, c.available), c.expected) << c.family;
    }
}

TEST(TAFamily, Family11RequestHeadIsByteExact) {
    CTAFamily f = Family(TAFAMILY_11, 11);
    BYTE head[14];
    ASSERT_TRUE(f.WriteRequestHead(head, sizeof(head), 2, 0x01020304, 5, 0x1234));
    const BYTE expected[14] = {0x8B, 0x04, 0x03, 0x02, 0x01, 5, 0, 0, 0, 0, 0x34, 0x12, 0, 100};
    EXPECT_EQ(0, std::memcmp(head, expected, 14));
    // Packing is set after the head is written and changes just the first byte and the two
    // lengths. Encryption kind 2 is 0x80, compression kind 1 adds 0x10, and version 11 is 0x0B,
    // together 0x9B. 300 is stored as 2C 01 and 700 as BC 02.
    ASSERT_TRUE(f.SetRequestPacking(head, sizeof(head), 1, 2, 300, 700));
    const BYTE packed[14] = {0x9B, 0x04, 0x03, 0x02, 0x01, 5, 0x2C, 0x01, 0xBC, 0x02, 0x34, 0x12, 0, 100};
    EXPECT_EQ(0, std::memcmp(head, packed, 14));
    TAPacketHead read;
    ASSERT_TRUE(f.ReadRequestHead(head, sizeof(head), &read));
    EXPECT_EQ(read.compressKind, 1);
    EXPECT_EQ(read.encryptKind, 2);
    EXPECT_EQ(read.optionLength, 5);
    EXPECT_EQ(read.packedLength, 300);
    EXPECT_EQ(read.unpackedLength, 700);
    EXPECT_FALSE(f.WriteRequestHead(head, 13, 0, 1, 0, 1));
}

TEST(TAFamily, Family14HeadsAreByteExact) {
    CTAFamily f = Family(TAFAMILY_14, 14);
    BYTE head[12];
    ASSERT_TRUE(f.WriteRequestHead(head, sizeof(head), 1, 7, 0, 2000));
    const BYTE expected[12] = {0x2E, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07};
    EXPECT_EQ(0, std::memcmp(head, expected, 12));
    ASSERT_TRUE(f.SetRequestPacking(head, sizeof(head), 3, 1, 10, 20));
    // Family 14 marks compression kind 3 with 0x10, added to the 0x2E already there; reading 0x30
    // below gives the kinds 3 and 1 back.
    EXPECT_EQ(head[0], 0x3E);

    // An answer head is 16 bytes against the request's 12. The packing byte sits at offset 4, the
    // transaction id at 5, the command at 10 and the two lengths at 12 and 14.
    BYTE answer[16] = {0, 0, 0, 0, 0x30, 9, 0, 0, 0, 0, 0xD0, 0x07, 4, 0, 8, 0};
    TAPacketHead read;
    ASSERT_TRUE(f.ReadAnswerHead(answer, sizeof(answer), &read));
    EXPECT_EQ(read.transId, 9u);
    EXPECT_EQ(read.command, 2000);
    EXPECT_EQ(read.compressKind, 3);
    EXPECT_EQ(read.encryptKind, 1);
    EXPECT_EQ(read.packedLength, 4);
    EXPECT_EQ(read.unpackedLength, 8);
    EXPECT_EQ(read.fragment, 100);
    EXPECT_FALSE(f.ReadAnswerHead(answer, 15, &read));
}

TEST(TAFamily, HttpAnswersWithAndWithoutBinaryBody) {
    CTAFamily f = Family(TAFAMILY_HTTP);
    // A five byte body has no binary head, so the transaction id is 0 and the length is the body's
    // own. The 24 byte body further down is read as binary, with the compression kind at its
    // offset 2 and the id at 5.
    std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    TAPacketHead head;
    ASSERT_TRUE(f.ReadAnswerHead(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), &head));
    EXPECT_EQ(head.transId, 0u);
    EXPECT_EQ(head.unpackedLength, 5);
    std::string binary = "HTTP/1.1 200 OK\r\nContent-Length: 24\r\n\r\n";
    std::string body(24, '\0');
    body[0] = 1;
    body[2] = 3;
    body[5] = 0x2A;
    std::vector<BYTE> packet = Bytes(binary + body);
    ASSERT_TRUE(f.ReadAnswerHead(packet.data(), static_cast<int>(packet.size()), &head));
    EXPECT_EQ(head.transId, 42u);
    EXPECT_EQ(head.compressKind, 3);
    EXPECT_EQ(head.unpackedLength, 4);
    const BYTE* option;
    const BYTE* bodyStart;
    int optionLength, bodyLength;
    ASSERT_TRUE(f.GetAnswerBuffers(packet.data(), static_cast<int>(packet.size()), &option, &optionLength,
                                   &bodyStart, &bodyLength));
    // For HTTP the whole text head is returned as the option part, and the body follows it.
    EXPECT_EQ(optionLength, static_cast<int>(binary.size()));
    EXPECT_EQ(bodyLength, 24);
    // A body shorter than its Content-Length is refused.
    EXPECT_FALSE(f.GetAnswerBuffers(packet.data(), static_cast<int>(packet.size()) - 1, &option, &optionLength,
                                    &bodyStart, &bodyLength));
    std::vector<BYTE> bad = Bytes("HTTP/1.1 200 OK\r\nContent-Length: x1\r\n\r\n");
    EXPECT_FALSE(f.ReadAnswerHead(bad.data(), static_cast<int>(bad.size()), &head));
}

TEST(TAFamily, ErrorAnswersBecomeTheServersTriple) {
    int type = 0, code = 0;
    char text[64];
    CTAFamily f14 = Family(TAFAMILY_14);
    std::vector<BYTE> answer(48, 0);
    answer[5] = 1;  // transaction id 1
    answer[10] = 4200 & 0xFF;
    answer[11] = 4200 >> 8;
    answer[32] = 123;
    std::memcpy(answer.data() + 38, "refused", 8);
    // The answer carries command 4200 instead of the 2000 asked for. The result is type 4, with
    // the code read at offset 32 and the text at 38.
    EXPECT_FALSE(f14.CheckAnswer(2000, answer.data(), static_cast<int>(answer.size()), &type, &code, text, 64));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(code, 123);
    EXPECT_STREQ(text, "refused");

    CTAFamily f11 = Family(TAFAMILY_11);
    std::vector<BYTE> a11(14 + 2 + 12 + 6, 0);
    // A nonzero transaction id is needed here, because an answer with id 0 is accepted whatever
    // its command.
    a11[1] = 5;
    a11[5] = 2;  // option length
    a11[10] = 100;
    a11[14 + 2 + 6] = 0xFE;
    a11[14 + 2 + 7] = 0xFF;
    a11[14 + 2 + 8] = 0xFF;
    a11[14 + 2 + 9] = 0xFF;
    std::memcpy(a11.data() + 14 + 2 + 12, "no way", 6);  // not terminated: stops at the packet's end
    // Body offsets count from after the head and the two option bytes: the code at 6, where FE FF
    // FF FF is -2, and the text at 12. A text buffer of 4 leaves room for three characters and the
    // terminator.
    EXPECT_FALSE(f11.CheckAnswer(9, a11.data(), static_cast<int>(a11.size()), &type, &code, text, 4));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(code, -2);
    EXPECT_STREQ(text, "no ");

    a11[10] = 9;  // the request's own number
    EXPECT_TRUE(f11.CheckAnswer(9, a11.data(), static_cast<int>(a11.size()), &type, &code, text, 64));
    // 77 is neither the request's number nor the error command 100 used above, so the answer is
    // refused with type 7 and code 10007.
    a11[10] = 77;
    EXPECT_FALSE(f11.CheckAnswer(9, a11.data(), static_cast<int>(a11.size()), &type, &code, text, 64));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(code, 10007);
    a11[1] = 0;  // transaction id 0 always belongs
    EXPECT_TRUE(f11.CheckAnswer(9, a11.data(), static_cast<int>(a11.size()), &type, &code, text, 64));
    EXPECT_FALSE(Family(TAFAMILY_NONE).CheckAnswer(9, a11.data(), 14, &type, &code, text, 64));
    EXPECT_EQ(code, 10006);
    EXPECT_TRUE(Family(TAFAMILY_HTTP).CheckAnswer(9, nullptr, 0, &type, &code, text, 64));
}

TEST(TAFamily, ProbeHeads) {
    BYTE buffer[16];
    int head = 0, option = -1;
    CTAFamily f11 = Family(TAFAMILY_11);
    ASSERT_TRUE(f11.WriteProbeHead(buffer, 14, 0x1B, &head, &option));
    EXPECT_EQ(head, 14);
    EXPECT_EQ(option, 0);
    EXPECT_EQ(buffer[0], 0x0B);
    EXPECT_EQ(buffer[13], 100);
    // The length 9 is written to both the packed and the unpacked field, at offsets 6 and 8, and
    // the low byte of 0x0102 goes to offset 10.
    ASSERT_TRUE(f11.SetProbeHead(buffer, 14, 0x0102, 9));
    EXPECT_EQ(buffer[10], 2);
    EXPECT_EQ(buffer[6], 9);
    EXPECT_EQ(buffer[8], 9);
    EXPECT_FALSE(f11.WriteProbeHead(buffer, 13, 0, &head, &option));
    // A family 11 probe answer has no size until 14 bytes are there; for family 14, 15 bytes are
    // still too few.
    EXPECT_EQ(f11.GetProbeAnswerSize(buffer, 13, 14), -1);
    EXPECT_EQ(f11.GetProbeAnswerSize(buffer, 14, 3), 14);
    CTAFamily f14 = Family(TAFAMILY_14);
    ASSERT_TRUE(f14.WriteProbeHead(buffer, 12, 0x1E, &head, &option));
    EXPECT_EQ(head, 12);
    EXPECT_EQ(buffer[0], 0x1E);
    EXPECT_EQ(f14.GetProbeAnswerSize(buffer, 15, 16), -1);
    EXPECT_FALSE(Family(TAFAMILY_HTTP).WriteProbeHead(buffer, 16, 0, &head, &option));
}

}  // namespace
