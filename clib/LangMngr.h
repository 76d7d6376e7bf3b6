// Message texts by number, read from the language file: an INI profile whose section is the
// manager's section ("taapi" for the engine, "tcapi" for the trade-centre library) and whose keys
// are the decimal message numbers, with GBK texts as values. The file is the setting
// "language_file", default clibGetHomeDir() + "qor-client.res"; the program passes the setting in
// through SetLanguageFile.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "clib/TClibByteArray.h"
#include "clib/WinTypes.h"

class CMLangMngr {
public:
    CMLangMngr() = default;
    CMLangMngr(const CMLangMngr&) = delete;
    CMLangMngr& operator=(const CMLangMngr&) = delete;

    // Makes manager the process-wide source of texts, reading the given section (NULL keeps
    // "taapi"); NULL as manager resets to none. The language id is kept for callers that ask.
    // poolSize is the number of text bytes the manager expects to hold; texts are kept for the
    // manager's life either way, so every pointer LoadString gave stays valid.
    static void SetCurrent(CMLangMngr* manager, int languageId, const char* section, int poolSize);
    static CMLangMngr* GetCurrent();

    // The text of the number from manager (NULL: the current one); "" when there is none.
    static const char* LoadString(CMLangMngr* manager, int number);

    // Converts length bytes (length < 0: a terminated text) between the code pages 936, 950, 1200,
    // 1201 and 65001 (0, 1252 and 54936 read as 936). *converted tells whether the bytes changed
    // code page; the same code page copies them. FALSE for an unknown code page. Script (language)
    // flags are accepted: simplified and traditional texts are not mapped onto each other.
    static BOOL ConvertBuffer(int sourceLanguage, int sourceCodePage, int targetLanguage, int targetCodePage,
                              const void* data, int length, BOOL* converted, TClibByteArray& out);

    static void SetLanguageFile(const char* path);
    static std::string GetLanguageFile();

    int GetLanguageId() const;
    std::string GetSection() const;

private:
    mutable std::mutex mutex_;
    int languageId_ = 0;
    std::string section_ = "taapi";
    std::map<int, std::string> texts_;
};
