// What several fuzz targets build their inputs with: a field dictionary image, a scratch file of
// this process holding the input bytes, a scratch folder of this process, and where files synced
// on every write may go.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/IXDict.h"

namespace fuzz_inputs {

// The image of a dictionary of one field (1, "a") and one structure of that field.
inline std::string OneFieldDictionary(unsigned structureId) {
    std::string b;
    auto u16 = [&b](unsigned v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    };
    u16(4);
    u16(1);
    IXFIELDINFO info{};
    info.FieldID = 1;
    info.DataType = 1;
    info.DispFlag = 2;
    info.FieldName[0] = 'a';
    b.append(reinterpret_cast<const char*>(&info), sizeof(info));
    u16(1);  // one structure: one field, ID 1, reference {0, 1, 0}
    u16(structureId);
    u16(1);
    u16(0);
    u16(1);
    u16(0);
    return b;
}

// A file of this process named after the extension, holding the bytes; removed by the caller.
inline std::filesystem::path ScratchFile(const char* extension, const uint8_t* data, size_t size) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qor_fuzz_" + std::to_string(::getpid()) + "." + extension);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);   // an empty input may come as a null pointer
        std::fclose(f);
    }
    return file;
}

// Where a target writes files that the product syncs to the disk on every write: a folder held in
// memory (tmpfs) when the machine has one, where a sync returns at once. On a disk each sync waits
// for it, and an input that writes a few files spends its time there rather than in the readers.
inline std::filesystem::path MemoryBackedFolder() {
    std::error_code e;
    if (std::filesystem::is_directory("/dev/shm", e) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A folder of this process, removed with the object (at exit for a static one, after whatever
// static made later uses it).
struct ScratchFolder {
    std::filesystem::path dir;
    explicit ScratchFolder(const char* prefix)
        : dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// A call's answer as the RPC and INet answer targets read it from their input, from `at` on: an
// error code first when `withError`, then up to 16 fragments, each a 2-byte option length, a
// 2-byte body length and their bytes. An option area is cut to the 255 bytes its one-byte length
// on the wire can carry, so the fake server never drops one silently. An answer with neither
// fragments nor an error gets one empty fragment.
template <typename Reply>
void ReadFragmentedReply(const uint8_t* data, size_t size, size_t at, bool withError, Reply& reply) {
    auto u16At = [data](size_t i) { return static_cast<size_t>(data[i] | data[i + 1] << 8); };
    if (withError && size >= at + 4) {
        uint32_t code = 0;
        std::memcpy(&code, data + at, 4);
        reply.errorCode = static_cast<int32_t>(code);
        reply.errorText = "fuzz";
        at += 4;
    }
    while (at + 4 <= size && reply.fragments.size() < 16) {
        const size_t option = std::min<size_t>({u16At(at), 255, size - at - 4});
        const size_t body = std::min<size_t>(u16At(at + 2), size - at - 4 - option);
        const char* p = reinterpret_cast<const char*>(data) + at + 4;
        reply.fragments.push_back({std::string(p, option), std::string(p + option, body)});
        at += 4 + option + body;
    }
    if (reply.fragments.empty() && reply.errorCode == 0) reply.fragments.push_back({"", ""});
}

// Waits (a second at most) until a fake server has let go of every request it was handling: the
// client may have its answer before the server's thread has freed what it made for it.
template <typename Server>
void WaitServerIdle(const Server& server) {
    for (int waited = 0; waited < 10000 && server.Handling() > 0; ++waited) usleep(100);
}

// Takes (a second at most) the notice the engine posts to its default queue when a client's
// connection has closed: the notice holds the client until the host has taken it. What the queue
// holds before it (a push, such as an answer that matched no request) is taken too, as a session
// takes every job of that queue: stopping at the first job would leave the notice, and the closed
// client with it, behind.
template <typename Queue>
void TakeClosingNotice(Queue* notices) {
    for (int waited = 0; waited < 1000; ++waited) {
        int error = 0;
        auto* job = notices->GetCompletedJob(1, &error);
        if (!job) continue;
        const char* cls = nullptr;
        job->Get("ObjClsName", &cls);
        const bool closing = cls && std::strcmp(cls, "CTAJob_Closed") == 0;
        job->Release();
        if (closing) return;
    }
}

// Takes, without waiting, what the default queue holds now: the pushes an input's answers made,
// which would otherwise outlive the input.
template <typename Queue>
void TakeWaitingJobs(Queue* queue) {
    int error = 0;
    while (auto* job = queue->GetCompletedJob(0, &error)) job->Release();
}

}  // namespace fuzz_inputs
