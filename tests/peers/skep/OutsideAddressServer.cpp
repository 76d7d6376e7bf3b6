/*
 * Answers one 16-byte query per connection from a script that may be changed while the server
 * runs. Serve stores the query and copies the script under one lock, so a later SetScript reaches
 * only connections whose query is not yet recorded.
 */
#include "tests/peers/skep/OutsideAddressServer.h"

#include <sys/socket.h>

namespace peers {

void OutsideAddressServer::SetScript(const Script& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

std::vector<std::string> OutsideAddressServer::Queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

void OutsideAddressServer::Serve(int socket) {
    char query[16];
    if (::recv(socket, query, sizeof(query), MSG_WAITALL) != static_cast<ssize_t>(sizeof(query))) return;
    Script script;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queries_.emplace_back(query, sizeof(query));
        script = script_;
    }
    if (script.close) return;
    // A scripted length goes into the head as given, low byte first: 300 becomes 44 in byte 12 and
    // 1 in byte 13.
    const size_t announced = script.announced < 0 ? script.body.size() : static_cast<size_t>(script.announced);
    std::string answer(16, '\0');
    answer[12] = static_cast<char>(announced & 0xFF);
    answer[13] = static_cast<char>((announced >> 8) & 0xFF);
    answer[14] = static_cast<char>(script.form & 0xFF);
    answer[15] = static_cast<char>(script.form >> 8);
    answer += script.body;
    // One send may take only part of the answer, so the loop goes on from what was accepted.
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
    if (announced != script.body.size()) return;  // a lying head: close after the short body
    // Wait for the client to close, so a short body is not mistaken for a closed connection.
    char drain;
    while (!StopFlag() && ::recv(socket, &drain, 1, 0) > 0) {
    }
}

}  // namespace peers
