// Socket wrappers, host helpers and the SSL option records.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "skep/NetHost.h"
#include "skep/SockApi.h"
#include "skep/SslConn.h"
#include "tests/skep/SkepTestUtil.h"

namespace {

TEST(SockApi, RecvReportsPeerCloseAndWouldBlock) {
    skeptest::TcpPair pair = skeptest::TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    char buf[8];
    DWORD err = 0;
    // The server end is non-blocking and nothing was sent, so the call returns at once with an
    // error instead of waiting.
    EXPECT_EQ(SocketRecv(pair.server, buf, sizeof(buf), &err), -1);
    EXPECT_EQ(err, SOCKERR_WOULD_BLOCK);
    ::close(pair.client);
    // Stops pair.Close() from closing a number that may by then belong to another descriptor.
    pair.client = -1;
    // The close may take a moment to reach the other end, and until then the call still reports
    // would-block, hence the polling. A close by the peer returns 0, not -1, but still sets an
    // error code.
    ASSERT_TRUE(skeptest::WaitFor([&] {
        return SocketRecv(pair.server, buf, sizeof(buf), &err) == 0 && err == SOCKERR_PEER_CLOSED;
    }));
    pair.Close();
}

// The system hands out the lowest free descriptor number, so after the raw close the next socket
// gets the number s again and collides with the entry still in the map. The refused socket is
// closed too, which frees the number for the third attempt. This relies on no other thread opening
// descriptors meanwhile.
TEST(SockApi, NumberStillInTheMapIsRefusedAndClosed) {
    DWORD err = 0;
    int s = SocketCreate(AF_INET, TRUE, 0, &err);
    ASSERT_GE(s, 0);
    ::close(s);  // behind the layer's back: the map still holds the number
    int again = SocketCreate(AF_INET, TRUE, 0, &err);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    SocketClose(s);  // drops the stale entry (the descriptor is already gone)
    again = SocketCreate(AF_INET, TRUE, 0, &err);
    EXPECT_GE(again, 0);
    SocketClose(again);
}

// TCP_NODELAY reports success but the socket keeps its old value, while SO_REUSEADDR really is
// set. An option the system does not know still fails with an error code, so success is not
// reported blindly.
TEST(SockApi, TuningOptionsAreAcceptedWithoutChange) {
    DWORD err = 0;
    int s = SocketCreate(AF_INET, TRUE, 0, &err);
    int before = 0, after = 0;
    socklen_t len = sizeof(before);
    ::getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &before, &len);
    int one = 1;
    EXPECT_TRUE(SocketSetOpt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one), &err));
    ::getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &after, &len);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(SocketSetOpt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one), &err));
    ::getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &after, &len);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(SocketSetOpt(s, SOL_SOCKET, 9999, &one, sizeof(one), &err));
    EXPECT_NE(err, 0u);
    SocketClose(s);
}

// The layer closes only numbers in its map. The send shows that fds[0] is still open, and
// MSG_NOSIGNAL turns a broken connection into a failed check instead of a signal that ends the
// test program.
TEST(SockApi, CloseOfAnUnregisteredDescriptorLeavesItOpen) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SocketClose(fds[0]);
    EXPECT_EQ(::send(fds[0], "x", 1, MSG_NOSIGNAL), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// The second argument permits a name lookup. With FALSE, "localhost" gives the zero address, while
// a literal such as "::1" is still parsed. v6 starts as TRUE so that the first check proves it was
// written.
TEST(NetHost, ResolveLooksUpOnlyNames) {
    BOOL v6 = TRUE;
    IPADDR16 a = SocketResolve("10.0.0.1", TRUE, &v6);
    EXPECT_FALSE(v6);
    EXPECT_EQ(clibIPAddrToIPv4(a), clibParseIPv4("10.0.0.1"));
    IPADDR16 zero{};
    EXPECT_EQ(clibCompareIPAddr(SocketResolve("localhost", FALSE, &v6), zero), 0);
    a = SocketResolve("localhost", TRUE, &v6);
    char text[64];
    clibFormatIPAddr(a, text, sizeof(text));
    EXPECT_TRUE(std::string(text) == "127.0.0.1" || std::string(text) == "::1") << text;
    SocketResolve("::1", FALSE, &v6);
    EXPECT_TRUE(v6);
}

sys::Interface Itf(const char* name, std::vector<std::string> v4, std::optional<sys::MacAddress> mac) {
    sys::Interface i;
    i.name = name;
    i.ipv4 = std::move(v4);
    i.mac = mac;
    return i;
}

// The adapter source is shared by the whole process, so it is reset at the end. The list comes out
// by rising rank, not in source order: lo with 200 stands before myVPN0 with 20000.
TEST(NetHost, AdaptersAreRankedAndGiveTheConnectionMac) {
    SetAdapterSourceForTesting([] {
        return std::vector<sys::Interface>{
            Itf("lo", {"127.0.0.1"}, std::nullopt),
            Itf("myVPN0", {"10.8.0.2"}, sys::MacAddress{2, 0, 0, 0, 0, 9}),
            Itf("eth0", {"192.0.2.10", "192.0.2.10"}, sys::MacAddress{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}),
        };
    });
    ADAPTERINFO list[8];
    ASSERT_EQ(GetNetAdapterList(list, 8), 3);
    EXPECT_STREQ(list[0].szName, "eth0");
    EXPECT_EQ(list[0].nAddrCount, 1);  // the repeated address is kept once
    EXPECT_STREQ(list[1].szName, "lo");
    EXPECT_EQ(GetAdapterRank(list[1]), 200);
    EXPECT_STREQ(list[2].szName, "myVPN0");
    EXPECT_EQ(GetAdapterRank(list[2]), 20000);

    BYTE mac[6];
    ASSERT_TRUE(GetLocalMacAddress(clibParseIPAddr("192.0.2.10"), mac));
    EXPECT_EQ(mac[0], 0xAA);
    EXPECT_EQ(mac[5], 0x01);
    // Loopback has no MAC: the first listed Ethernet-type adapter with one stands in.
    ASSERT_TRUE(GetLocalMacAddress(clibParseIPAddr("127.0.0.1"), mac));
    EXPECT_EQ(mac[0], 0x02);
    EXPECT_EQ(mac[5], 0x09);

    SetAdapterSourceForTesting([] { return std::vector<sys::Interface>{Itf("lo", {"127.0.0.1"}, std::nullopt)}; });
    ASSERT_TRUE(GetLocalMacAddress(clibParseIPAddr("127.0.0.1"), mac));
    // With no MAC on any adapter the call still succeeds and gives an address that starts with FF
    // E0.
    EXPECT_EQ(mac[0], 0xFF);
    EXPECT_EQ(mac[1], 0xE0);
    SetAdapterSourceForTesting(nullptr);
}

TEST(NetHost, SystemNameIsCut) {
    char name[4];
    GetSystemName(name, sizeof(name));
    // Four bytes hold three characters and the terminator.
    EXPECT_STREQ(name, "Lin");
}

// Assignment copies only as many bytes as the source's cbSize states. Nine bytes reach value1 but
// not value2, which stays at 1, and a stated 400 is cut to the real size. The unary plus passes a
// copy of each field, so the macros bind no reference to the field itself.
TEST(SslConn, VersionedAssignmentKeepsLaterDefaults) {
    SslConnFlags older;
    older.value1 = 7;
    older.value2 = 7;
    older.cbSize = 9;
    SslConnFlags target;
    target = older;
    EXPECT_EQ(+target.cbSize, 9u);
    EXPECT_EQ(+target.value1, 7);
    EXPECT_EQ(+target.value2, 1);

    SslConnFlags bigger;
    bigger.cbSize = 400;
    target = bigger;
    EXPECT_EQ(+target.cbSize, sizeof(SslConnFlags));

    SslConnOption option;
    EXPECT_EQ(+option.cbSize, 166u);
    EXPECT_EQ(+option.value1, 102);
    EXPECT_EQ(+option.value3, 15);
    EXPECT_EQ(+option.value5, -1);
}

TEST(SslConn, SetStringCutsAndClearsTheVersion) {
    SslConnString s;
    std::string text(600, 'q');
    s.SetString(text.c_str());
    // 600 characters are cut to 511, with the terminator behind them.
    EXPECT_EQ(std::strlen(s.text), 511u);
    EXPECT_EQ(+s.version, 0);
    s.SetString(nullptr);
    EXPECT_STREQ(s.text, "");

    CSSLProviderAPI api;
    char buf[8];
    int code = 0;
    EXPECT_EQ(api.GetLastError(&code, buf, sizeof(buf)), 0);
    EXPECT_EQ(code, 3);
    // The 8-byte buffer takes seven characters of the message and the terminator.
    EXPECT_STREQ(buf, "ssl not");
}

}  // namespace
