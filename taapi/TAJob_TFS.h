// File service jobs: named calls "QORDFS.*" that move files between the device and the server.
//   CTAJob_TFSDelete      removes a remote file ("QORDFS.Delete").
//   CTAJob_TFSDownLoad    fetches a remote file into a local one ("QORDFS.DownLoad"): a head with
//                         the digest, size and block count, then the blocks in order; the whole
//                         file's MD5 must match the head's digest.
//   CTAJob_TFSDownLoadEx  the same with numbered blocks ("QORDFS.DownLoadEX"); an interrupted
//                         download leaves a side file (the local path followed by ".cfg") from
//                         which the next job for that path resumes at the next block.
// Remote paths are sent with '|' for every '/' and '\'; local paths are GB18030 and opened as
// UTF-8. Failures are type 7, code 10003 with the texts of the service.
#pragma once

#include <cstdio>
#include <string>

#include "taapi/TAJob_InetTQL.h"

class CTAJob_TFSDelete : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_TFSDelete)
public:
    static constexpr int kRecordSize = 259;

    CTAJob_TFSDelete();
    ~CTAJob_TFSDelete() override;

    int _set(const char* name, va_list args) override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;

private:
    std::string m_strRemote;
    bool m_bOnlyCache = false;
};

// What the two downloads share: their paths and the local file.
class CTAJob_TFSDownBase : public CTAJob_InetTQL {
    RT_DECLARE_CLASS(CTAJob_TFSDownBase)
public:
    CTAJob_TFSDownBase();
    ~CTAJob_TFSDownBase() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

protected:
    virtual uint32_t CurrentSize() const = 0;
    virtual uint32_t FullSize() const = 0;
    // Opens the local path (or its side file) in the stdio mode; null when the name does not
    // convert or the file does not open.
    static FILE* OpenLocal(const std::string& path, const char* mode);
    static void RemoveLocal(const std::string& path);
    void CloseFile();
    // Gives the fragments back and leaves the job without option and body.
    void EndFragments();

    std::string m_strRemote;
    std::string m_strLocal;
    FILE* m_pFile = nullptr;
};

class CTAJob_TFSDownLoad : public CTAJob_TFSDownBase {
    RT_DECLARE_CLASS(CTAJob_TFSDownLoad)
public:
    static constexpr int kRecordSize = 290;

    CTAJob_TFSDownLoad();
    ~CTAJob_TFSDownLoad() override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    uint32_t CurrentSize() const override;
    uint32_t FullSize() const override { return static_cast<uint32_t>(m_nFileSize); }

private:
    std::string m_strDigest;
    uint64_t m_nFileSize = 0;
    uint32_t m_nLastBlock = 0;
    uint32_t m_nCurBlock = 0;
    bool m_bFailed = false;
};

// The resume record of a resumable download, as its side file holds it (72 bytes).
struct TFSResumeRecord {
    char digest[33] = {};
    uint64_t fileSize = 0;
    uint64_t received = 0;
    uint32_t blockCount = 0;
    uint32_t nextBlock = 0;
    uint32_t blockSize = 0;

    static constexpr size_t kSize = 72;
    void Store(unsigned char* out) const;
    void Load(const unsigned char* in);
};

class CTAJob_TFSDownLoadEx : public CTAJob_TFSDownBase {
    RT_DECLARE_CLASS(CTAJob_TFSDownLoadEx)
public:
    static constexpr int kRecordSize = 298;

    CTAJob_TFSDownLoadEx();
    ~CTAJob_TFSDownLoadEx() override;

    const TFSResumeRecord& Resume() const { return m_resume; }

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    uint32_t CurrentSize() const override { return static_cast<uint32_t>(m_resume.received); }
    uint32_t FullSize() const override { return static_cast<uint32_t>(m_resume.fileSize); }

private:
    // One fragment's body; false when the job failed on it.
    bool TakeFragment(const unsigned char* body, int length);
    void FailResult(unsigned result);
    std::string SidePath() const { return m_strLocal + ".cfg"; }

    bool m_bHeadPending = true;
    bool m_bSideDirty = false;
    TFSResumeRecord m_resume;
};

// MD5 of a whole open file as 32 upper-case hex characters; empty when it cannot be read.
std::string TFSFileDigest(FILE* file);

// A path as the file service names it: both kinds of slash become "|".
std::string TFSRemoteForm(const char* path);
