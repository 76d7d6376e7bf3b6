// The TC peer: request heads, the server-information answer item by item, the certificate check,
// and a real connection to the fake trade-centre server with its answer, pushes and close.
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/sys/ClockVirtual.h"
#include "platform/sys/Settings.h"
#include "tcapi/Polymer.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcOutsideAddress.h"
#include "tests/peers/skep/RedirectServer.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using peers::TcServer;
using peers::TcServerInfo;
using peers::TcU32;
using tc_test::TcModelTest;
using tc_test::WaitUntil;

// Fixture for tests that feed records straight into a peer. The model creates the peer and the
// client is attached to it, so what a record says about code pages can be read back from the
// client.
class TcPeerTest : public TcModelTest {
protected:
    TcPeerTest() {
        MakeModel(true, true);
        MakeClient();
        // 77 must match the name "77" under which the certificate tests add their key to the
        // model, or the check would not find that key.
        client->SetQsid(77, "");
        peer = model->CreatePeer(0);
        client->AttachPeer(peer);
    }
    // The client lets go of the peer before it is closed and released, so it never holds a pointer
    // to a released peer. This body runs before the base class destructor, while the model and
    // client still stand.
    ~TcPeerTest() override {
        client->AttachPeer(nullptr);
        peer->Close(2, 6, nullptr, TRUE);
        peer->Release();
    }
    // Processes a record as the login's first step does, with a job to fail.
    BOOL Process(const TcServerInfo& info, CSkepJob** failed = nullptr) {
        const std::string record = info.Record();
        auto* job = new CSkepJob(model, 0, 0, nullptr);
        const BOOL ok = peer->ProcessServerInfoAnswer(job, reinterpret_cast<const BYTE*>(record.data()),
                                                      static_cast<DWORD>(record.size()));
        // Passing a place for the job hands it to the caller, who must release it after reading
        // its error. Without one it is released here.
        if (failed)
            *failed = job;
        else
            job->Release();
        return ok;
    }
    CTcPeer* peer = nullptr;
};

TEST_F(TcPeerTest, RequestHeadsCarryNibbleSerialAndCipher) {
    // The cipher number goes into the head's first byte from bit 5 up, over a constant low part
    // 0x0E: cipher 2 gives 0x40 + 0x0E = 0x4E and cipher 3 gives 0x6E. Cipher 1 counts only with
    // the SSL flag set, so the last two rows differ in that flag alone, 0x0E against 0x2E.
    struct Case {
        BYTE cipher;
        BYTE sslFlag;
        BYTE byte0;
    } cases[] = {{0, 0, 0x0E}, {2, 0, 0x4E}, {3, 0, 0x6E}, {1, 0, 0x0E}, {1, 1, 0x2E}};
    for (const Case& c : cases) {
        peer->SetSslOptions(c.sslFlag, 0, 0);
        SKEPTRANS* t = peer->NewTalking(5, TCREQ_SERVER_INFO, 0, 3, c.cipher);
        ASSERT_NE(t, nullptr);
        const BYTE* head = t->pReq->Data();
        EXPECT_EQ(head[0], c.byte0) << int(c.cipher);
        // The serial starts at offset 1, which is not aligned for a 32-bit read, so it is copied
        // out.
        uint32_t serial;
        std::memcpy(&serial, head + 1, 4);
        EXPECT_EQ(serial, t->dwTransId);
        EXPECT_EQ(head[5], 3);
        // The request number is stored low byte first, in bytes 10 and 11.
        EXPECT_EQ(head[10] | (head[11] << 8), TCREQ_SERVER_INFO);
        EXPECT_EQ(t->nUser, 5);
        EXPECT_FALSE(peer->PackRequest(t, t->pReq));  // no body yet
        peer->FreeTalking(t);
    }
}

// An answer head: flags byte at 4, serial at 5, request at 10, packed and plain lengths at 12, 14.
std::string AnswerHead(BYTE flags, uint16_t packed, uint16_t plain) {
    // The head starts as 16 zero bytes, so the serial at 5 stays 0 and only the fields set below
    // differ from it.
    std::string h(16, '\0');
    h[4] = static_cast<char>(flags);
    h[10] = static_cast<char>(TCPUSH_MESSAGE & 0xFF);
    h[11] = static_cast<char>(TCPUSH_MESSAGE >> 8);
    // Both lengths go low byte first: a plain length of 600, 0x0258, becomes the bytes 58 02. They
    // are taken as given and not checked against the body, which lets the cases state wrong ones.
    h[12] = static_cast<char>(packed), h[13] = static_cast<char>(packed >> 8);
    h[14] = static_cast<char>(plain), h[15] = static_cast<char>(plain >> 8);
    return h;
}

TEST_F(TcPeerTest, AnswersWithLyingLengthsOrCipherBitsAreRefused) {
    // Bits 5 and up of the flags carry the cipher number and 0x10 marks a zlib body. The lengths
    // in the cipher rows agree with their bytes, so the refusal comes from the cipher: two lack a
    // key, and 7 bytes are not a whole 8-byte Blowfish block. The zlib row announces 600 plain
    // bytes for 6 bytes that are no zlib stream.
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"plain", AnswerHead(0, 4, 4) + "abcd", true},
        {"packed length past the bytes", AnswerHead(0, 40, 40) + "abcd", false},
        {"head cut short", AnswerHead(0, 0, 0).substr(0, 15), false},
        {"DES without a key", AnswerHead(3 << 5, 48, 48) + std::string(48, 'x'), false},
        {"Blowfish of 7 bytes", AnswerHead(2 << 5, 7, 7) + std::string(7, 'x'), false},
        {"session cipher without a key", AnswerHead(1 << 5, 8, 8) + std::string(8, 'x'), false},
        {"zlib that does not inflate", AnswerHead(0x10, 6, 600) + "notzip", false},
    };
    for (const Case& c : cases) {
        SKEPMSG* m = model->AllocMsg(true);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(model->GrowMsgBuffer(m, static_cast<int>(c.bytes.size()) + 1, 0));
        // The data pointer is taken only after the buffer has grown, and the length is set by hand
        // because the copy bypasses the transport.
        std::memcpy(m->Data(), c.bytes.data(), c.bytes.size());
        m->nDataLen = static_cast<int>(c.bytes.size());
        // No request is passed, as for a push. The comparison with 0 turns the BOOL into a bool
        // that can be compared with the expected one.
        EXPECT_EQ(peer->UnpackAnswer(nullptr, m) != 0, c.ok) << c.name;
        model->FreeMsgChain(m);
    }
}

// Item 42 names the key type in the server's description; an unknown type adds nothing, and a
// label that would not fit in 127 characters is left off.
TEST_F(TcPeerTest, KeyTypeLabelsTheDescription) {
    // The tests that process records without first adding a certificate set this option to 0. The
    // certificate test leaves it as the fixture made it.
    model->m_settings.bPeerOption = 0;
    // A record without item 42 gets the same label as type 0. In the last row 121 characters and
    // the 7 of "(RSA-2)" make 128, one more than fits, so nullptr here means that the description
    // comes back unchanged.
    struct Case {
        std::optional<int> type;
        std::string description;
        const char* expected;
    } cases[] = {
        {std::nullopt, "", "TCSRV(RSA-2)"},  {0, "", "TCSRV(RSA-2)"},   {1, "", "TCSRV(RSA2-2)"},
        {2, "", "TCSRV(ECC1-2)"},           {3, "", "TCSRV(SM2-2)"},   {4, "", "TCSRV(ECC2-2)"},
        {5, "", "TCSRV"},                   {0, std::string(121, 'd'), nullptr},
    };
    // One peer takes all the records in turn, so each must replace what the one before left. Type
    // 5 right after type 4 shows that an old label does not linger.
    for (const Case& c : cases) {
        TcServerInfo info;
        if (c.type) info.items[42] = std::string(1, static_cast<char>(*c.type));
        if (!c.description.empty()) info.items[24] = c.description;
        ASSERT_TRUE(Process(info));
        EXPECT_EQ(std::string(peer->GetServerDescription()), c.expected ? c.expected : c.description)
            << (c.type ? *c.type : -1);
    }
}

TEST_F(TcPeerTest, CapabilityWordChoosesRequestNumbers) {
    // Bit 0 of the word moves the login from 3006 to 3017. The paged call moves from 4000 to 3018
    // only when bits 0 and 1 are both set, so bit 1 alone changes nothing. The explicit lengths
    // keep the zero bytes of the last item inside the string.
    struct Case {
        std::optional<std::string> item;
        WORD login, paged;
    } cases[] = {{std::nullopt, 3006, 4000},
                 {std::string("\x01", 1), 3017, 4000},
                 {std::string("\x03", 1), 3017, 3018},
                 {std::string("\x02", 1), 3006, 4000},
                 {std::string("\x03\0\0\0\0", 5), 3006, 4000}};  // longer than 4 bytes reads as 0
    model->m_settings.bPeerOption = 0;
    for (const Case& c : cases) {
        TcServerInfo info;
        if (c.item) info.items[43] = *c.item;
        ASSERT_TRUE(Process(info));
        // The label tells the rows apart in a failure message: one byte 3 gives 13, the five-byte
        // item gives 53, and no item gives -1.
        const int label = c.item ? static_cast<int>(c.item->size() * 10 + (*c.item)[0]) : -1;
        EXPECT_EQ(peer->GetLoginRequest(), c.login) << label;
        EXPECT_EQ(peer->GetPagedRequest(), c.paged) << label;
        // The simple call keeps its number whatever the capability word says.
        EXPECT_EQ(peer->GetSimpCallRequest(), 3013);
    }
}

TEST_F(TcPeerTest, ServerInformationItems) {
    model->m_settings.bPeerOption = 0;
    TcServerInfo info;
    info.items[3] = "10.0.0.1:7708";
    // List 1 holds entries of 43 bytes, so 86 bytes count as 2. The 47 bytes of item 4 are one
    // short of a 48-byte entry and count as 0.
    info.items[5] = std::string(86, 'b');
    info.items[4] = std::string(47, 'a');
    info.items[31] = TcU32(11);
    info.items[45] = TcU32(0x4545);
    info.items[42] = std::string(1, '\x03');
    // The given lengths include the closing zero byte, so the texts travel in the item with their
    // terminator.
    info.items[8] = std::string("first\0", 6);
    info.items[9] = std::string("second\0", 7);
    info.items[10] = std::string("third\0", 6);
    info.noticeNumber = 9;
    info.noticeId = 4;
    info.keySizeIndex = 2;
    // The notice reaches the model as its whole record.
    std::vector<std::string> notices;
    // The hook refers to a local vector, so it is taken off again right after the record is
    // processed. Later records in this test would otherwise add to the list.
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t value, uintptr_t a, uintptr_t) {
        if (code != TCEVENT_SYSTEM_NOTICE) return;
        const auto* n = reinterpret_cast<const TCSYSNOTICE*>(a);
        notices.push_back(std::to_string(value) + " " + std::to_string(n->hasNotice) + " " + std::to_string(n->number) +
                          " " + std::to_string(n->id) + " " + n->texts[0] + "," + n->texts[1] + "," + n->texts[2]);
    });
    ASSERT_TRUE(Process(info));
    model->SetEventHook(nullptr);
    // In order: the event's value 9, the flag that there is a notice, its number 9, its id 4 and
    // the three texts.
    EXPECT_EQ(notices, std::vector<std::string>{"9 1 9 4 first,second,third"});
    EXPECT_STREQ(peer->GetAltHost(), "10.0.0.1");
    EXPECT_EQ(peer->GetAltPort(), 7708);
    EXPECT_EQ(peer->GetServerListCount(1), 2);
    EXPECT_EQ(peer->GetServerListCount(0), 0);
    EXPECT_EQ(peer->GetServerValue(0), 11u);
    EXPECT_EQ(peer->GetSessionId(), 0x4545u);
    EXPECT_STREQ(peer->GetServerName(), "TCSRV");
    EXPECT_STREQ(peer->GetServerDescription(), "TCSRV(SM2-2)");
    EXPECT_EQ(peer->GetEntryPointId(), 7);
    EXPECT_EQ(peer->GetNoticeNumber(), 9);
    EXPECT_EQ(peer->GetNoticeText(1), "second");
    EXPECT_EQ(peer->GetSecurityMode(), 3);
    EXPECT_EQ(peer->GetSecurityFlag(0), 1);
    EXPECT_EQ(peer->GetSecurityFlag(7), 1);  // bit 0 of byte 24
    EXPECT_EQ(peer->GetSecurityFlag(6), 1);  // bit 2 of byte 24
    EXPECT_EQ(peer->GetScntrSupported(), 1);
    EXPECT_EQ(peer->GetServerOption(1), 1);  // IsHasScntr
    EXPECT_EQ(peer->GetServerOption(4), 1);  // Is4XStyle
    EXPECT_EQ(peer->GetServerOption(2), 0);

    // What the host storage keeps of it.
    CTcCacheStorage* host = model->OpenHostStorage(peer->GetHostText(), peer->GetHostPort());
    // The storage has its own ids: item 5 of the record is kept under 1, the notice number under 4
    // and the server key of item 6 under 9.
    EXPECT_EQ(host->GetLength(1), 86u);
    EXPECT_EQ(host->GetInt(4, 0), 9);
    EXPECT_EQ(host->GetLength(9), info.items[6].size());
    EXPECT_FALSE(host->Has(224));  // the model's code pages are not written down
    model->CloseCacheStorage(host);

    // Only now does the record name a code page, so the storage must gain ids 224 and 225. The
    // record sends 950 alone, and 936 is written beside it as the second page.
    info.items[33] = TcU32(950);
    ASSERT_TRUE(Process(info));
    EXPECT_EQ(client->GetCodePageA(), 950);
    host = model->OpenHostStorage(peer->GetHostText(), peer->GetHostPort());
    EXPECT_EQ(host->GetInt(224, 0), 950);
    EXPECT_EQ(host->GetInt(225, 0), 936);
    model->CloseCacheStorage(host);

    // A comma parts host and port as well as a colon does. Text with three parts or with one gives
    // an empty host and port 0, which also shows that the address of the record before is cleared
    // and not kept.
    struct AltCase {
        const char* text;
        const char* host;
        uint16_t port;
    } alts[] = {{"10.0.0.1,7708", "10.0.0.1", 7708}, {"a:1:2", "", 0}, {"solo", "", 0}};
    for (const AltCase& a : alts) {
        TcServerInfo other;
        other.items[3] = a.text;
        other.items[42] = std::string(1, '\x05');
        // One byte short of a single 43-byte entry, so the count falls from 2 back to 0.
        other.items[5] = std::string(42, 'b');
        ASSERT_TRUE(Process(other));
        EXPECT_STREQ(peer->GetAltHost(), a.host) << a.text;
        EXPECT_EQ(peer->GetAltPort(), a.port) << a.text;
        EXPECT_STREQ(peer->GetServerDescription(), "TCSRV");  // key type 5: no label
        EXPECT_EQ(peer->GetServerListCount(1), 0);
    }
}

// A zip of one stored entry, written from the format (local header, central directory, end).
std::string StoredZip(const std::string& name, const std::string& data) {
    // Zip numbers are stored low byte first and the cast to char keeps the low 8 bits, so
    // 0x04034b50 comes out as the bytes 50 4b 03 04. The braces build a string of exactly two
    // characters, zero bytes included.
    auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                     static_cast<uInt>(data.size())));
    const uint32_t n = static_cast<uint32_t>(data.size());
    // These 26 bytes are the same in the local header and the central directory. The entry is
    // stored, not compressed, so the packed and plain sizes are both n.
    const std::string common = u16(20) + u16(0) + u16(0) + u16(0) + u16(0) + u32(crc) + u32(n) + u32(n) +
                               u16(static_cast<uint32_t>(name.size())) + u16(0);
    const std::string local = u32(0x04034b50) + common + name + data;
    // The last number before the name is the offset of the local header, 0 because the entry opens
    // the archive.
    const std::string central = u32(0x02014b50) + u16(20) + common + u16(0) + u16(0) + u16(0) + u32(0) + u32(0) + name;
    // The end record gives the directory's size and where it starts, which is right behind the
    // local entry. For "readme.txt" holding "patched" the local part is 30 + 10 + 7 = 47 bytes and
    // the directory 46 + 10 = 56, so it says 56 bytes at offset 47.
    return local + central + u32(0x06054b50) + u16(0) + u16(0) + u16(1) + u16(1) +
           u32(static_cast<uint32_t>(central.size())) + u32(static_cast<uint32_t>(local.size())) + u16(0);
}

// C45: a server patch is kept in the cache folder; only the setting unpacks it, and then into the
// work path's patch folder, never over the program.
TEST_F(TcPeerTest, ServerPatchIsKeptAndUnpackedOnlyWithTheSetting) {
    model->m_settings.bPeerOption = 0;
    TcServerInfo info;
    info.items[28] = StoredZip("readme.txt", "patched");
    // The file name carries the peer's host text and port, so patches of different servers do not
    // overwrite each other.
    const std::string kept = dir / ("work/TcApi_Cache/PATCH-" + std::string(peer->GetHostText()) + "(" +
                                    std::to_string(peer->GetHostPort()) + ").ZIP");
    const std::string unpacked = dir / "work/TcApi_Patch/readme.txt";
    // The pass without the setting must come first. Once the second pass has unpacked the file it
    // stays on disk, and its absence could no longer be shown.
    for (bool install : {false, true}) {
        SCOPED_TRACE(install);
        const std::string user = dir / "settings.json";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the settings are loaded from it.
        std::ofstream(user) << "{\"tc_patch_install\": " << (install ? "true" : "false") << "}";
        ASSERT_TRUE(sys::Settings::shared().load(sys::Settings::defaultsPath(), user));
        ASSERT_TRUE(Process(info));
        EXPECT_EQ(taapi_test::ReadFile(kept), info.items[28]);
        EXPECT_EQ(std::filesystem::exists(unpacked), install);
    }
    EXPECT_EQ(taapi_test::ReadFile(unpacked), "patched");
    // The settings object is shared by the whole process, so it is loaded again without this
    // test's file, or later tests would run with the patch setting on.
    sys::Settings::shared().load(sys::Settings::defaultsPath(), "");
}

TEST_F(TcPeerTest, HostStorageRestoresWhatTheServerSaid) {
    model->m_settings.bPeerOption = 0;
    TcServerInfo info;
    // 96 bytes are two 48-byte entries of list 0, and the 48 bytes of item 7 are one entry of list
    // 2. The counts read back below depend on these sizes.
    info.items[4] = std::string(96, 'a');
    info.items[7] = std::string(48, 'c');
    info.items[8] = std::string("n1\0", 3);
    info.items[14] = "blob";
    info.items[33] = TcU32(950);
    info.noticeNumber = 5;
    ASSERT_TRUE(Process(info));

    CTcPeer* again = model->CreatePeer(0);  // same host text and port: the same storage
    // Both start at 0, so the 950 and 936 checked below can only come from the storage.
    int cp1 = 0, cp2 = 0;
    ASSERT_TRUE(again->LoadServerInfo(&cp1, &cp2));
    EXPECT_EQ(cp1, 950);
    EXPECT_EQ(cp2, 936);
    EXPECT_EQ(again->GetServerListCount(0), 2);
    EXPECT_EQ(again->GetServerListCount(2), 1);
    // The second peer never saw the record, so an equal digest means that the list came back from
    // the storage as the first peer knew it.
    EXPECT_EQ(std::memcmp(again->GetServerListMd5(0), peer->GetServerListMd5(0), 16), 0);
    EXPECT_EQ(again->GetNoticeNumber(), 5);
    EXPECT_EQ(again->GetNoticeText(0), "n1");
    EXPECT_EQ(std::string(again->GetServerBlob().begin(), again->GetServerBlob().end()), "blob");
    EXPECT_EQ(again->GetSecurityMode(), 2);  // construction values
    EXPECT_EQ(again->GetServerOption(4), 1);
    again->Release();
}

TEST_F(TcPeerTest, CertificateCheckFailsClosed) {
    // The server is never started. It only supplies a key and a record signed with it.
    TcServer server;
    TcServerInfo info = server.info;
    ASSERT_TRUE(model->AddCertificate("77", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data())));

    CSkepJob* job = nullptr;
    EXPECT_TRUE(Process(info, &job));  // signed by the key of the certificate named by the broker
    // A good record leaves the job open. Processing completes a job only to fail it, and success
    // is reported by the step that called it.
    EXPECT_FALSE(job->IsCompleted());
    job->Release();

    struct Case {
        const char* name;
        // Each change is made to a fresh copy of the good record, so one cause explains each
        // failure. A missing signature has its own code, 10015; flipping one bit in the key or in
        // the signature gives 10016, since the two no longer match.
        std::function<void(TcServerInfo&)> change;
        int code;
    } cases[] = {
        {"no signature", [](TcServerInfo& i) { i.items.erase(29); }, 10015},
        {"key changed", [](TcServerInfo& i) { i.items[6][20] ^= 1; }, 10016},
        {"signature changed", [](TcServerInfo& i) { i.items[29][3] ^= 1; }, 10016},
    };
    for (const Case& c : cases) {
        TcServerInfo bad = info;
        c.change(bad);
        EXPECT_FALSE(Process(bad, &job)) << c.name;
        EXPECT_EQ(job->GetErrType(), 7) << c.name;
        EXPECT_EQ(job->GetErrCode(), c.code) << c.name;
        // Each call of Process hands over a new job, so it is released before the next turn
        // overwrites the pointer.
        job->Release();
    }
    // With checking off the signature is not looked at.
    peer->SetCertificateCheck(0);
    TcServerInfo unsignedInfo = info;
    unsignedInfo.items.erase(29);
    EXPECT_TRUE(Process(unsignedInfo));
}

TEST_F(TcPeerTest, ShortOrDamagedRecordsLoseNothing) {
    model->m_settings.bPeerOption = 0;
    CSkepJob* job = new CSkepJob(model, 0, 0, nullptr);
    // 20 bytes are too few for the fixed part of a record, so the call fails with 10010 before it
    // reads any item.
    const BYTE shortRecord[20] = {};
    EXPECT_FALSE(peer->ProcessServerInfoAnswer(job, shortRecord, sizeof(shortRecord)));
    EXPECT_EQ(job->GetErrCode(), 10010);
    job->Release();
    // An extension size past the record reads as an empty container.
    TcServerInfo info;
    std::string record = info.Record();
    // The size of the whole record is written as the size of the extension, which is only a part
    // of it, so it must point past the end.
    const uint32_t lying = static_cast<uint32_t>(record.size());
    std::memcpy(record.data() + 40, &lying, 4);
    EXPECT_TRUE(peer->ProcessServerInfoAnswer(nullptr, reinterpret_cast<const BYTE*>(record.data()),
                                              static_cast<DWORD>(record.size())));
    // 3006 is the number a record without item 43 gives, so no capability was read from the
    // damaged container.
    EXPECT_EQ(peer->GetLoginRequest(), 3006);
}

// Adds a real socket connection to the fixture. Replies, pushes and closes then arrive while the
// test thread goes on, so the tests wait for states and guard what their hooks collect.
class TcPeerWireTest : public TcPeerTest {
protected:
    // The server starts first because its port is known only then. Both ends are awaited: the
    // peer's state tells that the client side is up, and WaitOpen that the server holds the
    // connection, without which a push would have nowhere to go.
    void Connect() {
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer));
        ASSERT_TRUE(WaitUntil([&] { return peer->GetState() == SKEP_PEER_CONNECTED; }));
        ASSERT_TRUE(server.WaitOpen(1));
        // The logged-in state is set by hand, as no login runs here.
        client->SetState(TCSTATE_LOGGED_IN);
        ASSERT_TRUE(model->AddCertificate("77", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data())));
    }
    // As a member of the derived class the server is destroyed before the base fixture's
    // destructor closes the peer.
    TcServer server;
};

TEST_F(TcPeerWireTest, ServerInformationOverTheWire) {
    Connect();
    steps.onFirst = [](CTcJob* job) {
        CTcPeer* p = job->GetTcPeer();
        SKEPTRANS* t = p->NewTalking(1, TCREQ_SERVER_INFO, 0, 0, 0);
        BYTE *option, *body;
        int optionLength, room;
        // The pointers lead into the request itself, so the body is written in place. Its length
        // must then be set, since a request without a body cannot be packed.
        p->GetRequestBuffers(t->pReq, &option, &optionLength, &body, &room);
        std::memset(body, 0, 72);
        p->SetRequestBodyLength(t->pReq, 72);
        job->SendRequest(t, p, 0);
    };
    steps.onAnswer = [](CTcJob* job, CTcPeer* p, SKEPTRANS* t) {
        SKEPMSG* m = t->pAns;
        // The order matters: the message is tested for null before it is unpacked, and its length
        // is read after that, because unpacking can change it. A job that fails here is still
        // completed, so the waiting test ends.
        if (t->nStatus > SKEP_ST_DELIVERED || !m || !p->UnpackAnswer(t, m) || m->nDataLen < TCANS_HEAD) {
            job->CompleteFailed(10000, "%s", "no answer");
            return;
        }
        std::vector<BYTE> record(m->Data() + TCANS_HEAD, m->Data() + m->nDataLen);
        // The record is decrypted in place, in a copy of its own, and only in whole 8-byte blocks:
        // of 100 bytes the first 96 are handled and the last 4 left as they came.
        p->Decrypt(record.data(), static_cast<int>(record.size() / 8 * 8));
        // Only success needs completing here, because a refused record has already failed the job
        // with its own code.
        if (p->ProcessServerInfoAnswer(job, record.data(), static_cast<DWORD>(record.size()))) job->CompleteOK("%s", "");
    };
    auto* job = new CTcJob(client, 0, static_cast<BYTE>(0), static_cast<WORD>(0), SKEPJOB_WAITABLE, nullptr, nullptr,
                           TCJOB_SKIP_PRECHECK);
    ASSERT_TRUE(job->WaitFinished(10000));
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    job->Release();
    // 3018 needs both low bits of the capability word, so it shows that item 43 survived the way
    // over the wire.
    EXPECT_EQ(peer->GetPagedRequest(), 3018);
    EXPECT_STREQ(peer->GetServerDescription(), "TCSRV(RSA-2)");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cmd, TCREQ_SERVER_INFO);
    EXPECT_EQ(requests[0].body, std::string(72, '\0'));
    EXPECT_EQ(static_cast<BYTE>(requests[0].head[0]), 0x0E);

    // The host file is the container image, holding the server key.
    char name[128];
    std::snprintf(name, sizeof(name), "HOST-127.0.0.1(%d)-2.TCS", server.Port());
    const std::string file = taapi_test::ReadFile(dir / ("work/TcApi_Cache/" + std::string(name)));
    // Create takes a writable buffer, so it works on a copy of the file's bytes.
    std::string image = file;
    CPolymer stored;
    ASSERT_TRUE(stored.Create(reinterpret_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()),
                              static_cast<DWORD>(image.size())));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.GetItemData(9)), stored.GetItemLength(9)),
              server.info.items[6]);
}

TEST_F(TcPeerWireTest, PushesReachTheModelAndCloseChangesTheState) {
    Connect();
    // The hook runs on another thread than the test, so the list needs a lock on both sides.
    std::mutex mutex;
    std::vector<std::string> seen;
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t value, uintptr_t a, uintptr_t b) {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == TCEVENT_MESSAGE) seen.push_back("message " + std::string(reinterpret_cast<const char*>(b)));
        if (code == TCEVENT_PUSH_HEAD) {
            const auto* h = reinterpret_cast<const TCPUSHHEAD*>(a);
            seen.push_back("head " + std::to_string(value) + " " + std::to_string(h->kind) + " " +
                           std::to_string(h->value64) + " " + std::to_string(h->value32) + " " +
                           std::to_string(h->value16) + " " + h->text);
        }
        if (code == TCEVENT_CLIENT_STATE && b == TCSTATE_CLOSED) seen.push_back("closed from " + std::to_string(a));
        if (code == TCEVENT_CONNECTION) seen.push_back("connection event");
    });
    // The callback captures nothing, so it can reach only a static counter. The counter is reset
    // because a static keeps its value when the test is repeated in one process.
    static std::atomic<int> pushedJobs{0};
    pushedJobs = 0;
    model->SetCallback([](CTcCliModel*, void* object, int code, int) {
        if (code == TCNOTIFY_PEER_EVENT && static_cast<CTcJob*>(object)->GetJobType() == TCJOB_PUSHED) ++pushedJobs;
    }, 0);
    // The container's length stands at offset 12, after a number and 8 zero bytes, and the
    // container itself follows at 16 with the text as item 0.
    const std::string message = TcU32(0) + std::string(8, '\0') + TcU32(static_cast<uint32_t>(peers::TcPolymer({{0, std::string("hello\0", 6)}}).size())) +
                                peers::TcPolymer({{0, std::string("hello\0", 6)}});
    server.Push(TCPUSH_MESSAGE, message);
    // A head with a text longer than its 12 characters, and one shorter than its fixed part.
    const std::string head = std::string("\x05", 1) + TcU32(0x01020304) + TcU32(1) + TcU32(77) +
                             std::string("\x09\x00", 2) + "ABCDEFGHIJKLMN";
    server.Push(TCPUSH_HEAD, head);
    // 14 bytes are one short of the fixed part, so this push must leave no entry in the list.
    server.Push(TCPUSH_HEAD, std::string(14, 'h'));
    server.Push(TCPUSH_ANSWER, std::string("\x00\x11\x00", 3) + TcU32(0));
    server.Push(4301, "ignored");
    // The answer push is sent after the message and both heads, so its job marks that the peer has
    // got that far. The text behind it is built only on failure and takes the lock itself.
    ASSERT_TRUE(WaitUntil([&] { return pushedJobs.load() == 1; })) << [&] {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const std::string& e : seen) all += e + "; ";
        return all;
    }();
    server.CloseConnections();
    ASSERT_TRUE(WaitUntil([&] { return client->GetState() == TCSTATE_CLOSED; }));
    // The lock is taken only after the wait. Holding it during the wait would block the hook that
    // has to record the close.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"message hello", "head 29 5 4311876356 77 9 ABCDEFGHIJKL", "closed from 0",
                                                "connection event"}));
}

// The heartbeat pass runs about every 10 seconds on the transport's timer; here it runs on a
// virtual clock. With the default interval of 20 s a connection that has received nothing for
// 41 s is closed with type 2, code 21, and the client learns it was closed.
TEST_F(TcPeerWireTest, SilentConnectionIsDroppedAfterFortyOneSeconds) {
    Connect();
    steps.onFirst = [](CTcJob* job) { job->CompleteOK("%s", ""); };  // heartbeats end at once
    std::mutex mutex;
    std::vector<std::pair<int64_t, uintptr_t>> closes;
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t value, uintptr_t a, uintptr_t) {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == TCEVENT_CONNECTION_CODE) closes.emplace_back(value, a);
    });
    sys::VirtualClock clock(static_cast<double>(std::time(nullptr)));  // near real time, for the model's own timer
    // Rounding instead of cutting keeps the milliseconds exact: a double just below a whole
    // millisecond would otherwise lose one, and the limits tested here are one millisecond apart.
    auto ms = [&] { return static_cast<INT64>(std::llround(clock.wallSeconds() * 1000)); };
    auto beat = [&] { client->Heartbeat(static_cast<time_t>(clock.wallSeconds()), ms()); };
    // Both times move to the virtual clock's start, so the silence is measured on that clock from
    // zero.
    peer->m_llLastRecv = peer->m_llLastSend = ms();

    // Beats at 10, 20, 30 and 40 seconds of silence must all leave the connection open.
    for (int i = 0; i < 4; ++i) {
        clock.advance(10);
        beat();
    }
    clock.advance(0.999);  // 40.999 s of silence
    beat();
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);

    // Something arrives: the silence starts again.
    peer->m_llLastRecv = ms();
    // The clock now stands at 81.998 s, but only 40.999 s have passed since the last receipt, so
    // the connection must stay.
    clock.advance(40.999);
    beat();
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);

    // The limit itself already counts as too long: one more millisecond makes exactly 41 s and the
    // next beat closes.
    clock.advance(0.001);  // 41 s
    beat();
    ASSERT_TRUE(WaitUntil([&] { return client->GetState() == TCSTATE_CLOSED; }));
    std::lock_guard<std::mutex> lock(mutex);
    // One entry only: the silence is reported once.
    EXPECT_EQ(closes, (std::vector<std::pair<int64_t, uintptr_t>>{{2, 21}}));
}

// With the no-idle-drop option the same silence keeps the connection.
TEST_F(TcPeerWireTest, NoIdleDropKeepsASilentConnection) {
    Connect();
    steps.onFirst = [](CTcJob* job) { job->CompleteOK("%s", ""); };
    model->m_settings.bNoIdleDrop = 1;
    sys::VirtualClock clock(static_cast<double>(std::time(nullptr)));  // near real time, for the model's own timer
    const INT64 start = static_cast<INT64>(clock.wallSeconds() * 1000);
    peer->m_llLastRecv = peer->m_llLastSend = start;
    // 120 s is far beyond the 41 s that would close the connection without the option.
    clock.advance(120);
    client->Heartbeat(static_cast<time_t>(clock.wallSeconds()), start + 120000);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
}

std::string AddressText(const IPADDR16& address) {
    char text[64] = {};
    clibFormatIPAddr(address, text, sizeof(text));
    return text;
}

// The outside-address query: its 16 bytes, both answer forms, and the answers that must fail
// without anything kept.
TEST_F(TcPeerTest, OutsideAddressQueryReadsBothFormsAndRefusesBadAnswers) {
    peers::RedirectServer server;
    ASSERT_TRUE(server.Start());
    const std::string noConfig = dir / "none";
    // Form 56 carries address and port, and a further field behind them is ignored. Form 34
    // carries an address alone, so the port is 0. Form 57 is refused even though its body reads
    // like a good one.
    struct Case {
        uint16_t form;
        std::string body;
        int announced;
        bool close;
        BOOL ok;
        const char* address;
        uint16_t port;
    } cases[] = {
        {56, "203.0.113.9,40123", -1, false, TRUE, "203.0.113.9", 40123},
        {56, "203.0.113.9,40123,7", -1, false, TRUE, "203.0.113.9", 40123},
        {34, "198.51.100.7", -1, false, TRUE, "198.51.100.7", 0},
        {57, "203.0.113.9,40123", -1, false, FALSE, "0.0.0.0", 0},
        {56, "203.0.113.9,1", 40, false, FALSE, "0.0.0.0", 0},     // the head promises more than comes
        {56, "203.0.113.9,1", 40000, false, FALSE, "0.0.0.0", 0},  // more than any body may be
        {56, "", -1, true, FALSE, "0.0.0.0", 0},                   // closed without an answer
    };
    for (const Case& c : cases) {
        server.kind = c.form;
        server.body = c.body;
        server.announced = c.announced;
        server.silent = c.close;
        IPADDR16 address;
        // The outputs start with junk, 0xAB bytes and port 99, so the zeros expected from a bad
        // answer prove that the call clears them and does not just leave them alone.
        std::memset(&address, 0xAB, sizeof(address));
        uint16_t port = 99;
        EXPECT_EQ(TcQueryOutsideAddress(model, client, "127.0.0.1", server.Port(), &address, &port, noConfig.c_str()),
                  c.ok)
            << c.body << " " << c.form;
        EXPECT_EQ(AddressText(address), c.address) << c.body;
        EXPECT_EQ(port, c.port) << c.body;
    }
    const auto queries = server.Requests();
    // One query for each case, the failing ones included, so a bad answer is not asked for again.
    ASSERT_EQ(queries.size(), std::size(cases));
    EXPECT_EQ(queries[0], std::string("\x0C\0\0\0\0\0\x06\0\x06\0\xE8\x0F\x01\0\0\0", 16));
}

// A host that is not public gives way to the quote host "connect.cfg" names.
TEST_F(TcPeerTest, OutsideAddressQueryTakesTheConfiguredHostForAPrivateOne) {
    peers::RedirectServer server;
    ASSERT_TRUE(server.Start());
    struct Case {
        int hostNum, primary;
    } cases[] = {{2, 1}, {1, 5}, {1, -1}};  // the second host; a pick past the list or below 0: random
    for (const Case& c : cases) {
        // Each case writes to its own folder, such as "cfg21" or "cfg1-1", so no configuration is
        // read by another case.
        const std::string folder = dir / ("cfg" + std::to_string(c.hostNum) + std::to_string(c.primary));
        std::filesystem::create_directories(folder);
        const std::string port = std::to_string(server.Port());
        // PrimaryHost counts from 0, so 1 picks the second entry. Both entries name the same
        // server, which makes a random pick reach it too.
        std::ofstream(folder + "/connect.cfg") << "[HQHOST]\nHostNum=" << c.hostNum << "\nPrimaryHost=" << c.primary
                                                << "\nIPAddress01=127.0.0.1\nPort01=" << port
                                                << "\nIPAddress02=127.0.0.1\nPort02=" << port << "\n";
        IPADDR16 address{};
        uint16_t outPort = 0;
        EXPECT_TRUE(TcQueryOutsideAddress(model, client, "10.1.2.3", 1, &address, &outPort, folder.c_str()))
            << c.hostNum << " " << c.primary;
        EXPECT_EQ(outPort, 7711);
    }
    EXPECT_EQ(server.requests.load(), static_cast<int>(std::size(cases)));
}

// Address mode 2 asks the alternative host of item 3 once per process; a public answer becomes the
// connection's second address.
TEST_F(TcPeerTest, AddressModeTwoAsksTheOutsideAddressOncePerProcess) {
    peers::RedirectServer server;
    server.body = "203.0.113.9,40123";
    ASSERT_TRUE(server.Start());
    const std::string noConfig = dir / "none";
    // The outside address is kept for the whole process, so one left by an earlier test must go
    // before requests are counted.
    CTcPeer::ForgetOutsideAddressForTesting(noConfig.c_str());
    model->m_settings.bPeerOption = 0;
    TcServerInfo info;
    info.items[3] = "127.0.0.1:" + std::to_string(server.Port());
    info.addressMode = 1;
    ASSERT_TRUE(Process(info));
    // Mode 1 asks nothing, although item 3 already names the host.
    EXPECT_EQ(server.requests.load(), 0);
    info.addressMode = 2;
    ASSERT_TRUE(Process(info));
    EXPECT_EQ(AddressText(peer->GetAddress2()), "203.0.113.9");
    EXPECT_EQ(peer->GetPort2(), 40123);
    // A new peer with the same record gets the address kept from the first query. The count is
    // still 1 afterwards.
    CTcPeer* second = model->CreatePeer(0);
    const std::string record = info.Record();
    EXPECT_TRUE(second->ProcessServerInfoAnswer(nullptr, reinterpret_cast<const BYTE*>(record.data()),
                                                static_cast<DWORD>(record.size())));
    EXPECT_EQ(AddressText(second->GetAddress2()), "203.0.113.9");
    second->Release();
    EXPECT_EQ(server.requests.load(), 1);

    // A private answer is not kept as the outside address.
    CTcPeer::ForgetOutsideAddressForTesting(noConfig.c_str());
    // The kept address has just been forgotten, so the third peer must ask again and now gets a
    // private one. The record still holds mode 2 and the same host, because it was built after the
    // mode was changed.
    server.body = "192.168.1.2,5";
    CTcPeer* third = model->CreatePeer(0);
    EXPECT_TRUE(third->ProcessServerInfoAnswer(nullptr, reinterpret_cast<const BYTE*>(record.data()),
                                               static_cast<DWORD>(record.size())));
    EXPECT_EQ(AddressText(third->GetAddress2()), "0.0.0.0");
    third->Release();
    // Clears the process-wide state again, so later tests do not start with this test's folder.
    CTcPeer::ForgetOutsideAddressForTesting(nullptr);
}

}  // namespace
