// The direct framing of the quote connection (no HTTP): the hub's getTest sends 4601 behind a
// 10-byte header and reads a 16-byte answer header with an optionally deflated payload.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <thread>

#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"

namespace nettest {
namespace {

// Accepts one connection, reads one direct request and answers `answer`.
class DirectPeer {
public:
    // Binds to port 0 on loopback because the address starts zeroed, so the kernel picks a free
    // port and getsockname reads it back. Listening before the thread starts lets a client connect
    // even if accept has not run yet.
    explicit DirectPeer(std::vector<uint8_t> answer) : m_answer(std::move(answer)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 1);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) return;
            uint8_t buf[64];
            size_t got = 0;
            // Twelve bytes are the 10-byte header plus the 2-byte body; TCP may deliver them in
            // pieces.
            while (got < 12) {
                ssize_t n = ::recv(c, buf + got, sizeof buf - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            // Stored before the answer is sent, so a caller that has received the answer can read
            // it.
            request.assign(buf, buf + got);
            ::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    // Shutting down the listening socket wakes a thread still blocked in accept; without it, join
    // would hang when no client came. The descriptor is closed after the thread has ended.
    ~DirectPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port = 0;
    std::vector<uint8_t> request;

private:
    int m_fd = -1;
    std::vector<uint8_t> m_answer;
    std::thread m_thread;
};

TEST(DirectFraming, TestRequestAndDeflatedAnswer) {
    const std::vector<uint8_t> payload{'p', 'o', 'n', 'g', 0, 1, 2, 3};
    uLongf packedLen = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> packed(packedLen);
    compress(packed.data(), &packedLen, payload.data(), static_cast<uLong>(payload.size()));
    // compress replaced the worst-case bound in packedLen with the real length; the unused tail
    // must not go out.
    packed.resize(packedLen);
    LeRecord answer;
    // The fields add up to 16 bytes: 4 + 1 + 5 + 2 + 2 + 2, with the packed length at offset 12
    // and the inflated length at 14.
    answer.zeros(4).u8(0x10).zeros(5).u16(0).i16(static_cast<int16_t>(packed.size()))
        .u16(static_cast<uint16_t>(payload.size())).bytes(packed);
    DirectPeer peer(answer.take());

    auto delegate = std::make_shared<SiteDelegate>();
    delegate->hqSite = site("127.0.0.1", peer.port);
    EComm comm;
    comm.setTimeouts(quickTimeouts());
    comm.setMygetDataDelegate(delegate);
    const std::vector<uint8_t> body{0xF9, 0x11};  // 4601
    HqResultData r = comm.sendIt(body, 2);
    ASSERT_EQ(r.resultStat, 1);
    EXPECT_EQ(peer.request, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 2, 0, 2, 0, 0xF9, 0x11}));
    // The 16-byte header stays in front of the inflated payload: 16 + 8 = 24 bytes.
    ASSERT_EQ(r.resultData->size(), 16u + payload.size());
    EXPECT_EQ(std::vector<uint8_t>(r.resultData->begin() + 16, r.resultData->end()), payload);
}

}  // namespace
}  // namespace nettest
