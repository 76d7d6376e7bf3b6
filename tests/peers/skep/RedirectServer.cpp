/*
 * Takes one 16-byte request per connection, checks it, and answers with a head and body built from
 * the public fields. Those that are not atomic are read without a lock, so a test has to set them
 * before a client connects.
 */
#include "tests/peers/skep/RedirectServer.h"

#include <sys/socket.h>

namespace peers {

std::vector<std::string> RedirectServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void RedirectServer::Serve(int socket) {
    unsigned char request[16];
    size_t held = 0;
    while (held < sizeof(request)) {
        ssize_t n = ::recv(socket, request + held, sizeof(request) - held, 0);
        if (n <= 0) return;
        held += static_cast<size_t>(n);
    }
    // The command is stored low byte first: 4072 arrives as 232 and 15.
    if (request[0] != 12 || (request[10] | (request[11] << 8)) != 4072) {
        malformed++;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.emplace_back(reinterpret_cast<const char*>(request), sizeof(request));
    }
    // Counted after the request is stored, so whoever sees the new count also finds the request.
    requests++;
    if (silent) return;
    const size_t length = announced < 0 ? body.size() : static_cast<size_t>(announced);
    std::string answer(16, '\0');
    answer[12] = static_cast<char>(length & 0xFF);
    answer[13] = static_cast<char>(length >> 8);
    answer[14] = static_cast<char>(kind & 0xFF);
    answer[15] = static_cast<char>(kind >> 8);
    answer += body;
    ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace peers
