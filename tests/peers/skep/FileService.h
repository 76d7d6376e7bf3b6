#pragma once
// An in-memory "QORDFS" file service for the named-call handlers: delete, download and the
// resumable download with numbered blocks, with faults to inject (a download cut after a block,
// a wrong digest, a block longer than the block size).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/skep/JobHandlers.h"

namespace peers {

class FileService {
public:
    void Install(JobHandlers& handlers);

    void Put(const std::string& remote, const std::string& data);
    bool Has(const std::string& remote);

    uint16_t blockSize = 1024;
    int cutAfterBlock = -1;      // the answer stops with an error after this block
    int closeAfterBlock = -1;    // the connection closes after this block, mid-answer
    bool wrongDigest = false;
    bool oversizeBlock = false;  // the first block sent carries one byte more than the block size
    uint32_t lastNextBlock = 0;  // the next block the last resumable request asked for
    uint32_t lastBlockCount = 0;
    uint32_t serverBlockSize = 2000;  // offered to uploads
    int failBlock = -1;               // the upload block refused...
    int failTimes = 0;                // ...this many times
    // Whether the end of an upload checks the file's digest; a benchmark timing the client turns
    // it off, so the fake does not hash the whole file again beside the client's own pass. The
    // size is checked either way.
    bool checkDigest = true;

    static std::string Md5Hex(const std::string& data);

private:
    // Digest of blocks taken in order as they arrive, so that the end call rarely hashes the
    // whole file again.
    struct Hasher;
    struct HasherFree {
        void operator()(Hasher* h) const;
    };
    struct Upload {
        std::string path;
        std::string digest;
        uint64_t size = 0;
        std::map<uint32_t, std::string> blocks;
        std::unique_ptr<Hasher, HasherFree> hasher;
        uint32_t hashedBlocks = 0;  // blocks 0 .. hashedBlocks-1 are in the running digest
        bool hashStale = false;     // a hashed block was replaced: hash the whole file at the end
    };
    // A file's bytes in the pieces they came in: an upload keeps its blocks as they are rather
    // than joining them into one fresh allocation of the whole file.
    struct Pieces {
        std::vector<std::string> parts;
        std::vector<size_t> ends;  // parts[i] ends at ends[i] bytes into the file
        size_t Size() const { return ends.empty() ? 0 : ends.back(); }
        void Add(std::string part);
        // Appends the file's bytes [at, at + n) (clipped to its end) to out.
        void CopyTo(std::string& out, size_t at, size_t n) const;
    };
    struct File {
        // Shared with the downloads streaming it, which cut their blocks after the lock is left.
        std::shared_ptr<const Pieces> data;
        std::string digest;  // kept with the file, as a real service does
    };
    JobHandlers::Reply Download(const NamedCall& call, bool numbered);
    std::map<uint64_t, Upload> uploads_;
    uint64_t nextUpload_ = 0x1122334455667700ull;
    std::mutex mutex_;
    std::map<std::string, File> files_;
};

}  // namespace peers
