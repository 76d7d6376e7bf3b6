#include "tests/peers/skep/FileService.h"

#include <openssl/evp.h>

#include <cstdio>

namespace peers {

namespace {

std::string Le(uint64_t v, int bytes) {
    std::string s(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; i++) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

uint32_t Get32(const std::string& s, size_t at) {
    auto p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The path field of a request record: up to its first zero.
std::string PathAt(const std::string& body, size_t at) {
    std::string field = body.substr(at, 256);
    return field.substr(0, field.find('\0'));
}

}  // namespace

std::string FileService::Md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; i++) {
        std::snprintf(two, sizeof(two), "%02X", digest[i]);
        hex += two;
    }
    return hex;
}

void FileService::Put(const std::string& remote, const std::string& data) {
    std::lock_guard lock(mutex_);
    files_[remote] = data;
}

bool FileService::Has(const std::string& remote) {
    std::lock_guard lock(mutex_);
    return files_.count(remote) != 0;
}

JobHandlers::Reply FileService::Download(const NamedCall& call, bool numbered) {
    JobHandlers::Reply reply;
    const size_t need = numbered ? 298 : 290;
    if (call.body.size() < need) {
        reply.errorCode = -1;
        reply.errorText = "bad record";
        return reply;
    }
    std::string path = PathAt(call.body, 2), data;
    uint32_t next = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(path);
        if (it == files_.end()) {
            reply.fragments.push_back({"", std::string(1, '\x01') + std::string(46, '\0')});
            return reply;
        }
        data = it->second;
        if (numbered) {
            next = Get32(call.body, 290);
            lastNextBlock = next;
            lastBlockCount = Get32(call.body, 294);
        }
    }
    const uint32_t count = static_cast<uint32_t>((data.size() + blockSize - 1) / blockSize);
    std::string digest = Md5Hex(data);
    if (wrongDigest) digest[0] = digest[0] == 'A' ? 'B' : 'A';
    std::string head = std::string(1, '\0') + digest + Le(data.size(), 8) + Le(count, 2);
    if (numbered) head += Le(blockSize, 2) + std::string(2, '\0');  // 47 bytes with the reserve
    reply.fragments.push_back({"", head});
    bool first = true;
    for (uint32_t block = numbered ? next : 0; block < count; ++block) {
        std::string piece = data.substr(static_cast<size_t>(block) * blockSize, blockSize);
        if (oversizeBlock && first) piece += 'X';
        first = false;
        reply.fragments.push_back({"", Le(block, 4) + Le(piece.size(), 4) + piece});
        if (cutAfterBlock >= 0 && block == static_cast<uint32_t>(cutAfterBlock)) {
            reply.errorCode = -2;
            reply.errorText = "link lost";
            break;
        }
    }
    return reply;
}

void FileService::Install(JobHandlers& handlers) {
    handlers.OnCall("QORDFS.Delete", [this](const NamedCall& call) {
        JobHandlers::Reply reply;
        std::string path = call.body.size() >= 259 ? PathAt(call.body, 2) : std::string();
        std::lock_guard lock(mutex_);
        bool removed = files_.erase(path) != 0;
        reply.fragments.push_back({"", std::string(1, removed ? '\0' : '\x01')});
        return reply;
    });
    handlers.OnCall("QORDFS.DownLoad", [this](const NamedCall& call) { return Download(call, false); });
    handlers.OnCall("QORDFS.DownLoadEX", [this](const NamedCall& call) { return Download(call, true); });
}

}  // namespace peers
