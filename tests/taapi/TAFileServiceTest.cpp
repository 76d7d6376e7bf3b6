// The file service jobs against the in-memory "QORDFS" service: records, downloads with their
// digest check, the resumable download's side file, and a block the server makes too long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "taapi/TAJob_TFS.h"
#include "taapi/TAJob_TFSUpLoad.h"
#include "tests/peers/skep/FileService.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::FileService;
using peers::JobHandlers;
using qor::taapi::IJob;
using taapi_test::EngineJobTest;
using taapi_test::ReadFile;
using taapi_test::ResultOf;

// The i / 13 term shifts the letters by one step every 13 bytes, so the text repeats only after
// 169 bytes instead of 26. None of the block sizes used here (1024, 2000, 2046) is a multiple of
// 169, so a block written twice or swapped with its neighbour changes the bytes. For example s[0]
// is 'a', s[1] is 'h', and s[13] is 'o', from 91 + 1 = 92 and 92 % 26 = 14.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

// Tries to open the file for reading, so a file that is there but cannot be opened counts as
// absent.
bool Exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

class TAFileServiceTest : public EngineJobTest {
protected:
    // Requests reach the service in two steps: the server calls the handlers and the handlers call
    // the service. Both links are made before a test can connect.
    TAFileServiceTest() {
        service.Install(handlers);
        handlers.Install(server);
    }
    // The tests call this themselves, so they can first fill the service or choose another
    // clientClass. A failed ASSERT leaves only this function: the failure is recorded, but the
    // test body runs on.
    void Start() {
        StartEngine();
        ASSERT_TRUE(Connect(client));
    }
    // The job comes back with its reference still held; the caller reads the result and then
    // releases it.
    IJob* Download(const char* cls, const std::string& remote, const std::string& local) {
        IJob* job = NewJob(cls);
        job->Set("TFSParam", remote.c_str(), local.c_str());
        job->Execute();
        return job;
    }
    JobHandlers handlers;
    FileService service;
};

TEST_F(TAFileServiceTest, DeleteRecordAndResult) {
    service.Put("docs|a|b.txt", "x");
    Start();
    IJob* job = NewJob("CTAJob_TFSDelete");
    // Both kinds of slash become '|' in the name sent to the server, which is how the service
    // stores it.
    job->Set("TFSParam", "docs/a\\b.txt", 1);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    job->Release();
    EXPECT_FALSE(service.Has("docs|a|b.txt"));
    auto call = handlers.Calls().back();
    // The body is 2 bytes of number, 256 bytes of path and 1 byte of flag, 259 in all. The number
    // is little-endian: 0x0DB1 is 3505.
    ASSERT_EQ(call.body.size(), 259u);
    EXPECT_EQ(call.body.substr(0, 2), std::string("\xB1\x0D", 2));  // 3505
    // The length 13 is given explicitly so that the zero byte after the 12 characters of the path
    // is compared too.
    EXPECT_EQ(call.body.substr(2, 13), std::string("docs|a|b.txt\0", 13));
    EXPECT_EQ(call.body[258], 1);

    job = NewJob("CTAJob_TFSDelete");
    job->Set("TFSParamRemotePath", "docs/none");
    job->Execute();
    EXPECT_EQ(ResultOf(job).code, 10003u);
    EXPECT_EQ(ResultOf(job).info, "Delete File Failed");
    job->Release();
}

TEST_F(TAFileServiceTest, DownloadChecksTheDigest) {
    const std::string data = Pattern(2500);  // three blocks
    service.Put("f|data.bin", data);
    service.Put("f|one.bin", "tiny");
    Start();
    // Both downloads write the same local file, the long one first. The second must replace it as
    // a whole: if it only wrote over the start, 2500 bytes would remain instead of 4.
    for (const char* remote : {"f/data.bin", "f/one.bin"}) {
        SCOPED_TRACE(remote);
        std::string local = dir / "out.bin";
        IJob* job = Download("CTAJob_TFSDownLoad", remote, local);
        EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
        EXPECT_EQ(ReadFile(local), std::string(remote) == "f/one.bin" ? "tiny" : data);
        uint32_t full = 0;
        job->Get("TFSFullSize", &full);
        EXPECT_EQ(full, std::string(remote) == "f/one.bin" ? 4u : 2500u);
        job->Release();
    }
    // Set after the good downloads, so the same remote file that just passed now fails on its
    // digest alone.
    service.wrongDigest = true;
    IJob* job = Download("CTAJob_TFSDownLoad", "f/data.bin", dir / "bad.bin");
    EXPECT_EQ(ResultOf(job).info, "DownLoad File Failed");
    job->Release();
}

TEST_F(TAFileServiceTest, InterruptedDownloadResumesFromItsSideFile) {
    // 8092 bytes, so the last block holds 924 and the file size is not a multiple of the block
    // size.
    const std::string data = Pattern(8 * 1024 - 100);  // eight blocks of 1024
    service.Put("big.bin", data);
    Start();
    // The answer breaks off after block 4: with an error, or with the link closed mid-stream.
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closed" : "error");
        (closes ? service.closeAfterBlock : service.cutAfterBlock) = 4;
        // Each pass has its own local name, so the second cannot pick up the file the first one
        // completed.
        const std::string local = dir / (closes ? "closed.bin" : "big.bin");
        IJob* job = Download("CTAJob_TFSDownLoadEx", "big.bin", local);
        // An error answer gives the fixed type 4. For a closed link the test asks only for some
        // failure.
        if (closes) {
            EXPECT_NE(ResultOf(job).type, 0u);
        } else {
            EXPECT_EQ(ResultOf(job).type, 4u);
        }
        uint32_t current = 0;
        job->Get("TFSCurrSize", &current);
        // Blocks count from 0, so breaking off after block 4 leaves five whole blocks, 5120 bytes.
        EXPECT_EQ(current, 5u * 1024);
        job->Release();

        // The job writes its side file when it goes, which the delivering thread may do last.
        std::string side;
        // Waits at most 300 times 10 ms, about three seconds, and stops as soon as the file has
        // its full 72 bytes, so a half-written record is not read.
        for (int i = 0; i < 300 && side.size() != 72; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            side = ReadFile(local + ".cfg");
        }
        ASSERT_EQ(side.size(), 72u);
        TFSResumeRecord record;
        record.Load(reinterpret_cast<const unsigned char*>(side.data()));
        // The record names the block to ask for next, not the last one received. Its digest is
        // that of the whole file, not of the 5120 bytes so far.
        EXPECT_EQ(record.nextBlock, 5u);
        EXPECT_EQ(record.blockCount, 8u);
        EXPECT_EQ(record.received, 5u * 1024);
        EXPECT_EQ(std::string(record.digest), FileService::Md5Hex(data));

        // Both switches go back to -1, or the resumed download would be broken off as well.
        service.cutAfterBlock = service.closeAfterBlock = -1;
        // The error answer left the link open, so only the closed one has to be connected again.
        if (closes) {
            ASSERT_TRUE(Connect(client));
        }
        job = Download("CTAJob_TFSDownLoadEx", "big.bin", local);
        EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
        job->Release();
        // The content alone would not show a resume, since a fresh download gives the same bytes.
        // The block number the server received does: it was asked to go on from 5 of 8.
        EXPECT_EQ(service.lastNextBlock, 5u);
        EXPECT_EQ(service.lastBlockCount, 8u);
        EXPECT_EQ(ReadFile(local), data);
        EXPECT_FALSE(Exists(local + ".cfg"));
    }
}

// A bad digest means the data on disk cannot be continued, so neither the file nor its record may
// stay behind for a later run to resume from.
TEST_F(TAFileServiceTest, DigestMismatchDeletesFileAndSideFile) {
    service.Put("d.bin", Pattern(3000));
    service.wrongDigest = true;
    Start();
    const std::string local = dir / "d.bin";
    IJob* job = Download("CTAJob_TFSDownLoadEx", "d.bin", local);
    EXPECT_EQ(ResultOf(job).code, 10003u);
    EXPECT_EQ(ResultOf(job).info, "DownLoad File Failed, 213");
    // Released before the files are looked for, because the side file is written when the job
    // goes.
    job->Release();
    EXPECT_FALSE(Exists(local));
    EXPECT_FALSE(Exists(local + ".cfg"));
}

TEST_F(TAFileServiceTest, OversizeBlockFromTheServerIsRefused) {
    service.Put("o.bin", Pattern(3000));
    service.oversizeBlock = true;
    Start();
    IJob* job = Download("CTAJob_TFSDownLoadEx", "o.bin", dir / "o.bin");
    EXPECT_EQ(ResultOf(job).code, 10003u);
    // The code 10003 is shared with the digest failure, so the text is what tells the two apart.
    EXPECT_EQ(ResultOf(job).info, "Data Error");
    job->Release();
}

TEST_F(TAFileServiceTest, PipelinedUploadKeepsToItsRate) {
    Start();
    const std::string data = Pattern(50 * 1000 + 7);
    const std::string local = dir / "up.bin";
    { std::ofstream(local, std::ios::binary) << data; }
    // Counted from 0, so this is the fourth block.
    service.failBlock = 3;
    service.failTimes = 2;  // two refusals in a row, then accepted
    IJob* job = NewJob("CTAJob_TFSUpLoadEx");
    job->Set("TFSParam", "up/load.bin", local.c_str(), 1);
    job->Set("RateControl", 4u);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    // The block size and the limit on unanswered requests are read from the concrete class, so the
    // interface pointer is cast down.
    auto* upload = dynamic_cast<CTAJob_TFSUpLoadEx*>(job);
    EXPECT_EQ(upload->BlockSize(), 2000u);  // the smaller of the server's and the request's
    EXPECT_EQ(upload->MaxUnanswered(), 4u);
    uint32_t full = 0, current = 0;
    job->Get("TFSFullSize", &full);
    job->Get("TFSCurrSize", &current);
    EXPECT_EQ(full, data.size());
    EXPECT_EQ(current, data.size());
    char path[64] = {};
    // Length goes in as the room in the buffer and comes back as the length of the path. The
    // string is built from it and does not rely on a terminator.
    uint32_t length = sizeof path;
    job->Get("TFSServerPath", path, &length);
    EXPECT_EQ(std::string(path, length), "up|load.bin");
    // A buffer shorter than the path gets what fits and nothing past it.
    char shortPath[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    length = 4;
    job->Get("TFSServerPath", shortPath, &length);
    EXPECT_EQ(length, 4u);
    // "up|l" fills the four bytes allowed and no terminator is added, so both 'x' behind it are
    // still there.
    EXPECT_EQ(std::string(shortPath, 6), "up|lxx");
    job->Release();
    // Copied before the download below, which would add its own calls to the list.
    auto calls = handlers.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "QORDFS.UpLoadHead");
    EXPECT_EQ(calls.front().body.size(), 337u);
    EXPECT_EQ(calls.back().name, "QORDFS.UpLoadOver");
    // 50007 bytes in blocks of 2000 are 25 full blocks and one of 7 bytes. The two refusals add
    // two more sends, 30 calls in all.
    EXPECT_EQ(calls.size(), 1 + 26 + 2 + 1u);  // head, 26 blocks, two retries, end

    // Downloading it back gives the same bytes.
    IJob* back = Download("CTAJob_TFSDownLoad", "up/load.bin", dir / "back.bin");
    EXPECT_EQ(ResultOf(back).type, 0u);
    EXPECT_EQ(ReadFile(dir / "back.bin"), data);
    back->Release();
}

// The counterpart of the test above: two refusals are survived, the third ends the job. The server
// must then hold no file under that name.
TEST_F(TAFileServiceTest, UploadGivesUpAfterItsRetries) {
    Start();
    const std::string local = dir / "up.bin";
    { std::ofstream(local, std::ios::binary) << Pattern(3000); }  // two blocks
    service.failBlock = 1;
    service.failTimes = 3;  // the last block refused three times in a row
    IJob* job = NewJob("CTAJob_TFSUpLoadEx");
    job->Set("TFSParam", "x.bin", local.c_str(), 0);
    job->Set("RateControl", 1u);
    job->Execute();
    EXPECT_EQ(ResultOf(job).code, 10003u);
    EXPECT_EQ(ResultOf(job).info, "UpLoad File Failed! 1, retry count=3");
    job->Release();
    EXPECT_FALSE(service.Has("x.bin"));

    job = NewJob("CTAJob_TFSUpLoadEx");
    job->Set("TFSParam", "y.bin", (dir / "missing.bin").c_str(), 0);
    job->Execute();
    EXPECT_EQ(ResultOf(job).info, "Can Not Open File");
    job->Release();
}

TEST_F(TAFileServiceTest, ChainedUploadRunsThroughTheClientFilter) {
    // Must come before Start, which creates the client.
    clientClass = RTCLASS(taapi_test::CTAClientMC);
    Start();
    const std::string data = Pattern(5000);  // blocks of 2046, 2046 and 908 bytes
    const std::string local = dir / "chain.bin";
    { std::ofstream(local, std::ios::binary) << data; }
    IJob* job = NewJob("CTAJob_TFSUpLoad");
    job->Set("TFSParam", "c/chain.bin", local.c_str(), 0);
    job->Execute();  // the head job is delivered once, at the end of the chain
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    job->Release();
    std::vector<std::string> names;
    for (auto& call : handlers.Calls()) names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"QORDFS.UpLoadHead", "QORDFS.UpLoadBody", "QORDFS.UpLoadBody",
                                               "QORDFS.UpLoadBody", "QORDFS.UpLoadOver"}));
    // Entry 3 is the third body request: 18 bytes ahead of the data, then the last 908 bytes of
    // the file.
    EXPECT_EQ(handlers.Calls()[3].body.size(), 18u + 908);
    PFN_TA_JOB_FILTER proc = nullptr;
    client->GetJobFilterProc(&proc, nullptr);
    EXPECT_EQ(proc, nullptr);  // the client has its filter back
    IJob* back = Download("CTAJob_TFSDownLoad", "c/chain.bin", dir / "back.bin");
    EXPECT_EQ(ReadFile(dir / "back.bin"), data);
    back->Release();
}

// Runs with the fixture's default client class. The local file exists, so the failure comes from
// the client, and it comes before any request is sent.
TEST_F(TAFileServiceTest, ChainedUploadNeedsAnINetClient) {
    Start();
    const std::string local = dir / "chain.bin";
    { std::ofstream(local, std::ios::binary) << "abc"; }
    IJob* job = NewJob("CTAJob_TFSUpLoad");
    job->Set("TFSParam", "c/x.bin", local.c_str(), 0);
    job->Execute();
    EXPECT_EQ(ResultOf(job).info, "Client is NULL");
    job->Release();
    EXPECT_TRUE(handlers.Calls().empty());
}

}  // namespace
