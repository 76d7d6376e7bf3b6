// qor-sandbox: the sandbox broker as a program of its own, on the ports of the shipped broker
// file, until it is interrupted. SIGUSR1 makes its trade sites close every connection they hold,
// so a person can watch the client's trade link break and come back. SIGUSR2 moves the quote core
// from answering at once to answering slowly (400 ms), then to failing every quote request, then
// back, so the client's weak-network mode can be watched. SIGHUP makes the trade sites answer the
// forms' quote, maximum and list queries 4 seconds late (a second SIGHUP answers at once again), so
// a person can watch an answer land under a confirmation box. SIGALRM makes the trade sites carry out
// the requests but keep their answers back until the next SIGUSR1 closes the connections, so a
// person can watch the link drop while an order waits for its answer.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/peers/sandbox/SandboxBroker.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        std::fputs("usage: qor-sandbox\n"
                   "  Runs the fake quote, trade and core servers and the web site of the sandbox broker on 127.0.0.1,\n"
                   "  on the ports of the shipped broker file, until interrupted.\n"
                   "  SIGUSR1 (kill -USR1 <pid>) closes every connection of its trade sites.\n"
                   "  SIGUSR2 (kill -USR2 <pid>) makes the quote core slow, then failing, then normal again.\n"
                   "  SIGHUP (kill -HUP <pid>) makes the trade sites answer quotes, maxima and lists 4 s late, or at once again.\n"
                   "  SIGALRM (kill -ALRM <pid>) makes the trade sites keep their answers back until the next SIGUSR1.\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGUSR1);
    sigaddset(&stop, SIGUSR2);
    sigaddset(&stop, SIGHUP);
    sigaddset(&stop, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);   // the servers' threads inherit the mask

    qor::peers::SandboxBroker broker;
    // The accounts' watch lists and cloud items outlive a restart of the program.
    if (const char* home = std::getenv("HOME")) {
        const std::string cache = std::string(home) + "/.cache", cloud = cache + "/qor-sandbox-cloud";
        mkdir(cache.c_str(), 0700);
        if (mkdir(cloud.c_str(), 0700) == 0 || errno == EEXIST) broker.keepCloudIn(cloud);
    }
    std::string error;
    if (!broker.start(qor::peers::SandboxBroker::shippedPorts(), &error)) {
        std::fprintf(stderr, "qor-sandbox: %s\n", error.c_str());
        return 1;
    }
    const auto& p = broker.ports();
    std::printf("qor-sandbox: quote sites 127.0.0.1:%u and :%u, trade sites :%u, :%u and :%u, core sites :%u and "
                ":%u, trade centre :%u, web site :%u, download host :%u; process %d; ready\n",
                p.quote1, p.quote2, p.trade1, p.trade2, p.tradeHk, p.core, p.coreQuote, p.tradeCentre, p.web, p.download,
                static_cast<int>(getpid()));
    std::fflush(stdout);
    int signal = 0;
    while (sigwait(&stop, &signal) == 0 &&
           (signal == SIGUSR1 || signal == SIGUSR2 || signal == SIGHUP || signal == SIGALRM)) {
        if (signal == SIGALRM) {
            broker.setHoldAnswers(true);
            std::printf("qor-sandbox: trade answers held until the connections close\n");
        } else if (signal == SIGHUP) {
            broker.setLateLookups(broker.lateLookups() > 0 ? 0 : 4000);
            std::printf("qor-sandbox: trade lookups %s\n", broker.lateLookups() > 0 ? "late (4 s)" : "at once");
        } else if (signal == SIGUSR1) {
            broker.dropTradeConnections();
            std::printf("qor-sandbox: trade connections closed\n");
        } else {
            auto& desk = broker.coreQuoteDesk();
            const bool slow = desk.delayMs() > 0, failing = desk.failing();
            desk.setDelayMs(!slow && !failing ? 400 : 0);
            desk.setFailing(slow);
            std::printf("qor-sandbox: quote core %s\n", !slow && !failing ? "slow (400 ms)" : slow ? "failing" : "normal");
        }
        std::fflush(stdout);
    }
    std::printf("qor-sandbox: stopped\n");
    return 0;
}
