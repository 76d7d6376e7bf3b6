/*
 * Checks how the transaction peer lays out request packets and when it calls a heartbeat due or a
 * connection dead, all without a network. The fixture starts a client model, and each packet test
 * makes a peer for one protocol family, builds a transaction through it and compares the packed
 * bytes with a hand-written head. Packed bytes can be fed back through the answer path, which
 * shows that both directions agree on option, body and encipherment. Transactions go back through
 * the peer that created them, and a test releases its peer before the fixture cleans up the model.
 */
#include "taapi/TAPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clib/CSysRSManager.h"
#include "skep/SkepCliModel.h"

namespace {

class TAPeerTest : public ::testing::Test {
protected:
    // Startup's result is only stored here, because a gtest ASSERT returns from its function and
    // cannot be used in a constructor. SetUp then asserts it, so a failed start stops the test
    // before its body runs.
    TAPeerTest() : model(new CSkepCliModel(&rsm, 0, 1)) {
        char text[256];
        started = model->Startup(text, sizeof(text));
    }
    void SetUp() override { ASSERT_TRUE(started); }
    // Cleanup comes before Release, as Release may end the model's life. rsm is a member and so
    // outlives this body, which keeps it valid for the model that was given its address.
    ~TAPeerTest() override {
        model->Cleanup();
        model->Release();
    }
    // The family and head version are set by hand because no client object is attached to supply
    // them. The caller owns the peer and has to release it.
    CTAPeer* NewPeer(uint32_t family, uint8_t version) {
        auto* peer = new CTAPeer(model);
        peer->m_nFamily = family;
        peer->m_nHeadVersion = version;
        return peer;
    }
    // Builds, packs and returns the request bytes of a named-call-sized request.
    std::string Pack(CTAPeer* peer, int encryptMode, const std::string& option, const std::string& body) {
        // The option length is fixed at creation, since the option area lies between the head and
        // the body and so decides where the body starts. 4096 is the body room asked for, and
        // nothing below checks that body fits in it.
        SKEPTRANS* t = peer->CreateTransaction(0, 0x1234, 4096, static_cast<int>(option.size()), encryptMode);
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        BYTE *opt, *data;
        int optLen, room;
        peer->GetRequestBuffers(t->pReq, &opt, &optLen, &data, &room);
        EXPECT_EQ(optLen, static_cast<int>(option.size()));
        if (optLen) std::memcpy(opt, option.data(), option.size());
        std::memcpy(data, body.data(), body.size());
        // The body length has to be set before packing, which writes it into the head. For "op"
        // and "hello" the packet becomes 14 + 2 + 5 = 21 bytes.
        EXPECT_TRUE(peer->SetRequestBodyLength(t->pReq, static_cast<int>(body.size())));
        EXPECT_TRUE(peer->PackRequest(t, t->pReq));
        // The bytes and the id are copied out before ReleaseTransaction, because the request
        // buffer may be handed to another message afterwards. The id stays in the fixture, so a
        // test can work out the head's id bytes.
        std::string bytes(reinterpret_cast<const char*>(t->pReq->Data()), static_cast<size_t>(t->pReq->nDataLen));
        id = t->dwTransId;
        peer->ReleaseTransaction(t);
        return bytes;
    }
    // Unpacks a packet as an answer fragment and gives its option and body.
    bool Unpack(CTAPeer* peer, const std::string& packet, std::string* option, std::string* body) {
        SKEPMSG* msg = model->AllocMsg(true);
        // The buffer is grown before the copy, with one byte more than the packet, and nDataLen is
        // then set to the packet's own length so that the spare byte is not read as data.
        model->GrowMsgBuffer(msg, static_cast<int>(packet.size()) + 1, 0);
        std::memcpy(msg->Data(), packet.data(), packet.size());
        msg->nDataLen = static_cast<int>(packet.size());
        bool ok = peer->UnpackAnswer(nullptr, msg);
        const BYTE *opt, *data;
        int optLen = 0, dataLen = 0;
        // The buffers are asked for only after a successful unpack, and the short circuit leaves
        // the pointers unset on failure, so they are read only when ok holds.
        ok = ok && peer->GetAnswerBuffers(msg, &opt, &optLen, &data, &dataLen);
        if (ok) {
            // A packet without an option may give a null option pointer. The body pointer then
            // stands in for it, so that assign gets a usable address for its zero bytes.
            option->assign(reinterpret_cast<const char*>(opt ? opt : data), static_cast<size_t>(optLen));
            body->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(dataLen));
        }
        model->FreeMsgChain(msg);
        return ok;
    }

    CSysRSManager rsm;
    CSkepCliModel* model;
    BOOL started = FALSE;
    DWORD id = 0;
};

TEST_F(TAPeerTest, Family11PlainRequestHeadIsByteExact) {
    CTAPeer* peer = NewPeer(TAFAMILY_11, 11);
    std::string packet = Pack(peer, 0, "op", "hello");
    ASSERT_EQ(packet.size(), 14u + 2 + 5);
    // The id and the 16-bit fields go low byte first, so command 0x1234 appears as 0x34, 0x12. The
    // 2 is the option length, and the two fives are the body's packed and plain lengths, equal
    // here because nothing changes the size.
    const BYTE expected[14] = {0x0B, BYTE(id), BYTE(id >> 8), BYTE(id >> 16), BYTE(id >> 24), 2, 5, 0, 5, 0,
                               0x34, 0x12, 0, 100};
    EXPECT_EQ(0, std::memcmp(packet.data(), expected, 14));
    EXPECT_EQ(packet.substr(14), "ophello");
    std::string option, body;
    ASSERT_TRUE(Unpack(peer, packet, &option, &body));
    EXPECT_EQ(option, "op");
    EXPECT_EQ(body, "hello");
    peer->Release();
}

TEST_F(TAPeerTest, BlowfishRequestIsEncipheredAndReadsBack) {
    CTAPeer* peer = NewPeer(TAFAMILY_11, 11);
    peer->SetBlowfishKeyText("wuxa417^862=#");
    std::string body(300, 'x');
    std::string packet = Pack(peer, 1, "", body);
    // The top two bits of the first byte carry the encryption kind and the low bits the version:
    // 0x0B with kind 2 is 0x8B, and 0x8B >> 6 gives 2.
    EXPECT_EQ(static_cast<BYTE>(packet[0]) >> 6, 2);  // encryption kind 2
    // The body is 300 equal letters, so any part of it left in the clear would show up as a run of
    // eight.
    EXPECT_EQ(packet.find("xxxxxxxx"), std::string::npos);
    std::string option, back;
    ASSERT_TRUE(Unpack(peer, packet, &option, &back));
    EXPECT_EQ(back, body);
    // Mode 0 sends in the clear even with a key.
    std::string plain = Pack(peer, 0, "", body);
    EXPECT_EQ(static_cast<BYTE>(plain[0]) >> 6, 0);
    peer->Release();
}

TEST_F(TAPeerTest, Family14RequestHead) {
    CTAPeer* peer = NewPeer(TAFAMILY_14, 14);
    std::string packet = Pack(peer, 0, "", "abc");
    // This head is two bytes shorter than the family 11 one: 1 version, 4 id, 1 option length, 2 +
    // 2 body lengths and 2 command bytes make 12. It ends at the command.
    ASSERT_EQ(packet.size(), 12u + 3);
    const BYTE expected[12] = {0x0E, BYTE(id), BYTE(id >> 8), BYTE(id >> 16), BYTE(id >> 24), 0, 3, 0, 3, 0,
                               0x34, 0x12};
    EXPECT_EQ(0, std::memcmp(packet.data(), expected, 12));
    peer->Release();
}

TEST_F(TAPeerTest, HttpRequestHasNoHead) {
    CTAPeer* peer = NewPeer(TAFAMILY_HTTP, 0);
    SKEPTRANS* t = peer->CreateTransaction(0, 1, 256, 0, 0);
    ASSERT_NE(t, nullptr);
    BYTE *opt, *data;
    int optLen, room;
    peer->GetRequestBuffers(t->pReq, &opt, &optLen, &data, &room);
    // With no head and no option, the body starts at the very first byte of the buffer, so the
    // caller's text is the whole request.
    EXPECT_EQ(data, t->pReq->Data());
    EXPECT_EQ(opt, nullptr);
    peer->ReleaseTransaction(t);
    peer->Release();
}

// Request buffers come back from a shared heap with an earlier message's bytes. A new request
// reads as zero over its head, option area and the first 4 KiB of body, where the jobs' fixed
// layouts leave gaps they never write.
TEST_F(TAPeerTest, ARecycledBufferReadsAsZeroWhereFixedBodiesLie) {
    CTAPeer* peer = NewPeer(TAFAMILY_11, 11);
    const int optionLength = 16;
    SKEPTRANS* first = peer->CreateTransaction(0, 1, 65536, optionLength, 0);
    ASSERT_NE(first, nullptr);
    BYTE* buffer = first->pReq->Data();
    // Filling the whole capacity with 0xFF means that any zero read later was written while the
    // second request was being set up, not left there by chance.
    std::memset(buffer, 0xFF, static_cast<size_t>(first->pReq->Capacity()));
    peer->ReleaseTransaction(first);

    SKEPTRANS* second = peer->CreateTransaction(0, 2, 65536, optionLength, 0);
    ASSERT_NE(second, nullptr);
    // The checks below prove something only if the same buffer returns, so the second request asks
    // for the same sizes. The old address is compared but no longer read through.
    ASSERT_EQ(second->pReq->Data(), buffer) << "the heap handed out another buffer; nothing recycled";
    BYTE *opt, *body;
    int optLen, room;
    peer->GetRequestBuffers(second->pReq, &opt, &optLen, &body, &room);
    ASSERT_EQ(optLen, optionLength);
    ASSERT_GE(room, CTAPeer::kBodyClearBytes);
    for (int i = 0; i < optLen; ++i) ASSERT_EQ(opt[i], 0) << "option byte " << i;
    for (int i = 0; i < CTAPeer::kBodyClearBytes; ++i) ASSERT_EQ(body[i], 0) << "body byte " << i;
    peer->ReleaseTransaction(second);
    peer->Release();
}

TEST_F(TAPeerTest, BodyLongerThanTheRoomIsRefused) {
    CTAPeer* peer = NewPeer(TAFAMILY_11, 11);
    SKEPTRANS* t = peer->CreateTransaction(0, 1, 64, 0, 0);
    ASSERT_NE(t, nullptr);
    // The capacity also covers the head, so a body of that length cannot fit behind it. The call
    // has to report this instead of storing the length.
    EXPECT_FALSE(peer->SetRequestBodyLength(t->pReq, t->pReq->Capacity()));
    peer->ReleaseTransaction(t);
    peer->Release();
}

}  // namespace

namespace {

TEST(TAPeerHeartbeat, DueAndDeadTimes) {
    TAHeartbeatPolicy policy;  // TimeSpan 20, OnIdle, factor 1
    // The first two times are in milliseconds and the span in seconds: 119999 - 100000 is one
    // short of 20 s, while 120000 reaches it exactly, so the limit itself counts as due.
    EXPECT_FALSE(CTAPeer::IsHeartbeatDue(policy, 119999, 100000, 0, 0, false));
    EXPECT_TRUE(CTAPeer::IsHeartbeatDue(policy, 120000, 100000, 0, 0, false));
    // Death is declared 44 s after the last sign of life. With the span of 1 further down it comes
    // at 6 s, and both fit twice the span plus 4 s.
    EXPECT_FALSE(CTAPeer::IsPeerDead(policy, 143999, 100000));
    EXPECT_TRUE(CTAPeer::IsPeerDead(policy, 144000, 100000));

    policy.justNoQueue = true;
    // The same times were due above. With justNoQueue set, the last argument being true is enough
    // to hold the heartbeat back.
    EXPECT_FALSE(CTAPeer::IsHeartbeatDue(policy, 120000, 100000, 0, 0, true));
    policy.onIdle = false;  // counted from the last heartbeat, in seconds
    // With onIdle off the millisecond pair is ignored and the second pair decides: 119 - 100 = 19
    // s is too early, 120 - 100 = 20 s is due.
    EXPECT_FALSE(CTAPeer::IsHeartbeatDue(policy, 0, 0, 119, 100, false));
    EXPECT_TRUE(CTAPeer::IsHeartbeatDue(policy, 0, 0, 120, 100, false));
    // inetDebug turns the dead check off: 1000 s of silence is far past the 44 s limit.
    policy.inetDebug = true;
    EXPECT_FALSE(CTAPeer::IsPeerDead(policy, 1000000, 0));

    TAHeartbeatPolicy fast;  // TimeSpan 1, as the tests configure it
    fast.timeSpan = 1;
    EXPECT_TRUE(CTAPeer::IsHeartbeatDue(fast, 1000, 0, 0, 0, false));
    EXPECT_FALSE(CTAPeer::IsPeerDead(fast, 5999, 0));
    EXPECT_TRUE(CTAPeer::IsPeerDead(fast, 6000, 0));
}

}  // namespace
