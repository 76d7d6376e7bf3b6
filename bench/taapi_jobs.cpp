// The engine's job library on loopback, each next to what the bytes alone cost:
//   RawExecute: a synchronous CTAJob_RAW of 64 bytes against the fake SKEP server (p50 and p99 in
//     the counters), next to RawSocketRoundTrip, the same 64 bytes echoed on a blocking socket.
//   ConnectionSetUp: CTAJob_OpenEx (open, touch, key exchange with a 1024-bit RSA key) against the
//     fake INet server, a fresh client each time.
//   Upload50MB / Download50MB: the file service jobs moving 50 MB, next to RawSocketCopy50MB, the
//     same bytes written through one loopback socket. Goal: the jobs at 0.8x of the copy or better.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJobLibrary.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/peers/skep/FileService.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "bench/HandOver.h"
#include "bench/LoopbackSockets.h"
#include "bench/PairedRatio.h"
#include "bench/RawJobs.h"
#include "bench/TempFolder.h"

namespace {

using namespace bench_sockets;

using qor::taapi::IJob;

using bench_raw::Engine;
using bench_raw::RawJobs;

void Percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void RawExecute(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    RawJobs jobs;
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        jobs.Run();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Percentiles(state, micros);
}
BENCHMARK(RawExecute)->UseRealTime();
// Fixed call counts, for instruction counts under callgrind: the difference of the two runs is
// the calls' own cost, with the engine's set-up and the benchmark's calibration taken out.
void RawExecuteCounted(benchmark::State& state) { RawExecute(state); }
BENCHMARK(RawExecuteCounted)->Iterations(500)->UseRealTime();
BENCHMARK(RawExecuteCounted)->Iterations(2500)->UseRealTime();

void RawSocketRoundTrip(benchmark::State& state) {
    peers::EchoServer echo;
    echo.Start();
    int s = ConnectTo(echo.Port());
    char frame[14 + 64] = {};
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ::send(s, frame, sizeof(frame), MSG_NOSIGNAL);
        ReadFull(s, frame, sizeof(frame));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Percentiles(state, micros);
    ::close(s);
}
BENCHMARK(RawSocketRoundTrip)->UseRealTime();

void ConnectionSetUp(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    peers::InetServer inet;
    inet.Start();
    Engine e(inet.Port());
    e.engine->AddCertificate("sandbox", 0, 7, reinterpret_cast<const BYTE*>(inet.PublicKey().data()));
    for (auto _ : state) {
        CTAClient* client = e.NewClient();
        client->ToIClient()->Set("OEMName", "sandbox");
        uint32_t type = e.Run(client, "CTAJob_OpenEx");
        if (type != 0) {
            state.SkipWithError("set-up failed");
            break;
        }
        state.PauseTiming();
        e.Run(client, "CTAJob_CloseEx");
        client->ToIClient()->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(ConnectionSetUp)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr size_t kFileBytes = 50u * 1000 * 1000;

struct FileBench {
    FileBench() : temp("taapi-bench"), folder(temp.path() + "/") {
        handlers.keepCalls = false;
        server.keepRequests = false;
        // The client's digest pass is timed; the fake's check of it would be a second pass.
        service.checkDigest = false;
        service.Install(handlers);
        handlers.Install(server);
        server.Start();
        data.resize(kFileBytes);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 11));
        std::ofstream(folder + "in.bin", std::ios::binary) << data;
        service.Put("bench.bin", data);
        // Blocks as large as a request carries.
        service.blockSize = 60000;
        service.serverBlockSize = 60000;
    }
    bench_files::TempFolder temp;
    std::string folder;
    std::string data;
    peers::JobHandlers handlers;
    peers::FileService service;
    peers::SkepFamilyServer server{peers::SkepFamily::F11};
};

void Upload50MB(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    FileBench files;
    // Requests up to 64 KiB: blocks of 60 KB after the 512 bytes the head keeps.
    Engine e(files.server.Port(), "<Packet ReqSegmentSize=\"61000\"/>");
    CTAClient* client = e.NewClient();
    e.Open(client);
    struct Args {
        std::string local;
    } args{files.folder + "in.bin"};
    for (auto _ : state) {
        uint32_t type = e.Run(client, "CTAJob_TFSUpLoadEx", [](IJob* job, void* data) {
            job->Set("TFSParam", "up.bin", static_cast<Args*>(data)->local.c_str(), 1);
        }, &args);
        if (type != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
    client->ToIClient()->Release();
}
BENCHMARK(Upload50MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void Download50MB(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    FileBench files;
    Engine e(files.server.Port());
    CTAClient* client = e.NewClient();
    e.Open(client);
    struct Args {
        std::string local;
    } args{files.folder + "out.bin"};
    for (auto _ : state) {
        uint32_t type = e.Run(client, "CTAJob_TFSDownLoad", [](IJob* job, void* data) {
            job->Set("TFSParam", "bench.bin", static_cast<Args*>(data)->local.c_str());
        }, &args);
        if (type != 0) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
    client->ToIClient()->Release();
}
BENCHMARK(Download50MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the file's bytes through one loopback socket, read from disk or taken from memory,
// and written into a file or kept in memory.
void RawCopy(FileBench& files, bool fromDisk = true, bool toDisk = true) {
    uint16_t port = 0;
    int l = Listen(&port);
    std::thread reader([&] {
        int s = ::accept(l, nullptr, nullptr);
        std::ofstream out;
        if (toDisk) out.open(files.folder + "copy.bin", std::ios::binary);
        std::string kept;
        if (!toDisk) kept.reserve(files.data.size());
        std::vector<char> buffer(65536);
        ssize_t n;
        while ((n = ::recv(s, buffer.data(), buffer.size(), 0)) > 0) {
            if (toDisk)
                out.write(buffer.data(), n);
            else
                kept.append(buffer.data(), static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(kept.data());
        ::close(s);
    });
    int s = ConnectTo(port);
    auto sendAll = [s](const char* p, size_t left) {
        while (left) {
            ssize_t n = ::send(s, p, left, MSG_NOSIGNAL);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    };
    if (fromDisk) {
        std::ifstream in(files.folder + "in.bin", std::ios::binary);
        std::vector<char> buffer(65536);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            sendAll(buffer.data(), static_cast<size_t>(in.gcount()));
    } else {
        for (size_t at = 0; at < files.data.size(); at += 65536)
            sendAll(files.data.data() + at, std::min<size_t>(65536, files.data.size() - at));
    }
    ::close(s);
    reader.join();
    ::close(l);
}

void RawSocketCopy50MB(benchmark::State& state) {
    FileBench files;
    for (auto _ : state) RawCopy(files);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(RawSocketCopy50MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- paired ratios (PairedRatio.h), on the wall clock: peers run on their own threads ----------

// One RAW job's Execute against one raw round trip of the same frame size; floor_x is that round
// trip plus the two thread hand-overs the engine's rules add (HandOver.h).
void RawExecute_vsRawRoundTrip(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    RawJobs jobs;
    peers::EchoServer echo;
    echo.Start();
    int s = ConnectTo(echo.Port());
    char frame[14 + 64] = {};
    bench_handover::PingPong handOvers;
    bench_ratio::RunPairsWithFloor(
        state,
        [&] { jobs.Run(); },
        [&] {
            ::send(s, frame, sizeof(frame), MSG_NOSIGNAL);
            ReadFull(s, frame, sizeof(frame));
        },
        [&] { handOvers.Run(); },
        bench_ratio::Clock::kWall);
    ::close(s);
}
BENCHMARK(RawExecute_vsRawRoundTrip)->Iterations(1)->UseRealTime();

// The file service's download (0) and upload (1) of 50 MB against the least a transfer asks: the
// file through one loopback socket plus one MD5 pass over it, each side doing what its side of the
// transfer does. The fake server serves from memory and keeps an upload in memory (its digest
// check off); the client reads an upload from disk and writes a download to disk. So the anchor
// of a download reads from memory and writes to disk, and that of an upload reads from disk and
// keeps the bytes in memory.
void File50MB_vsRawCopyAndDigest(benchmark::State& state) {
    TAPrintLogSetLevel(1);
    const bool upload = state.range(0) != 0;
    FileBench files;
    Engine e(files.server.Port(), upload ? "<Packet ReqSegmentSize=\"61000\"/>" : "");
    CTAClient* client = e.NewClient();
    e.Open(client);
    const std::string in = files.folder + "in.bin", out = files.folder + "out.bin";
    bench_ratio::RunPairs(
        state,
        [&] {
            const uint32_t type = upload ? e.Run(client, "CTAJob_TFSUpLoadEx", [](IJob* job, void* data) {
                job->Set("TFSParam", "up.bin", static_cast<const std::string*>(data)->c_str(), 1);
            }, const_cast<std::string*>(&in))
                                         : e.Run(client, "CTAJob_TFSDownLoad", [](IJob* job, void* data) {
                job->Set("TFSParam", "bench.bin", static_cast<const std::string*>(data)->c_str());
            }, const_cast<std::string*>(&out));
            if (type != 0) state.SkipWithError("transfer failed");
        },
        [&] {
            RawCopy(files, /*fromDisk=*/upload, /*toDisk=*/!upload);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            EVP_Digest(files.data.data(), files.data.size(), digest, &size, EVP_md5(), nullptr);
            benchmark::DoNotOptimize(digest);
        },
        bench_ratio::Clock::kWall, 0.0);
    client->ToIClient()->Release();
}
BENCHMARK(File50MB_vsRawCopyAndDigest)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
