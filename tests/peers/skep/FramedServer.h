#pragma once
// A scriptable framed server on 127.0.0.1 for the SKEP peer tests. Its frames have a 12-byte head
// (little-endian): body length (u32), transaction id (u32), command (u16), message type (u8) and
// fragment value (u8, 100 or more for the last fragment), then the body. The packet-family servers
// of the engine extend the same loop with their own heads and body codecs.
//
// Every decoded request is recorded. Handlers answer by command; the default echoes the body as
// one final fragment. Fault injection: answers written one byte at a time or several coalesced in
// one write, held until released, closed mid-packet, reset, or never sent.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

struct Frame {
    uint32_t id = 0;
    uint16_t cmd = 0;
    uint8_t type = 0;
    uint8_t fragment = 100;
    std::string body;
};

std::string EncodeFrame(const Frame& f);
// The size of the frame at the start of data once its head is there; 12 before.
size_t FrameSize(const uint8_t* data, size_t ready);

class FramedServer : public LoopbackServer {
public:
    class Conn {
    public:
        explicit Conn(FramedServer* server, int socket) : server_(server), socket_(socket) {}
        void Send(const Frame& f) { SendRaw(EncodeFrame(f)); }
        // Writes bytes now, or keeps them while the server holds answers.
        void SendRaw(const std::string& bytes);
        void Close();
        // Closes with an RST (SO_LINGER 0).
        void Reset();
        int Socket() const { return socket_; }

    private:
        FramedServer* server_;
        int socket_;
    };
    using Handler = std::function<void(Conn&, const Frame&)>;

    ~FramedServer() override { Stop(); }

    // Set before the first request of that command arrives.
    void On(uint16_t cmd, Handler handler);
    // Answers written one byte per send.
    void SetSplitEveryByte(bool on) { split_ = on; }
    // Answers kept until Release (then written in one piece, in the order given).
    void Hold(bool on);
    void Release();
    // Pushes an unsolicited frame on every connection.
    void Push(const Frame& f);
    void CloseAll();

    std::vector<Frame> Requests();
    size_t RequestCount();
    // Waits until at least n connections are being served (bounded; false on time-out).
    bool WaitServing(size_t n, int ms = 5000);
    // Waits until at least n requests were decoded (bounded wait; false on time-out).
    bool WaitRequests(size_t n, int ms = 5000);

protected:
    void Serve(int socket) override;

private:
    void Write(int socket, const std::string& bytes);

    std::mutex mutex_;
    std::condition_variable cond_;
    std::map<uint16_t, Handler> handlers_;
    std::vector<Frame> requests_;
    std::vector<int> sockets_;
    std::atomic<bool> split_{false};
    bool hold_ = false;
    std::vector<std::pair<int, std::string>> held_;
};

}  // namespace peers
