// The registry of the core, kept in INI files of the work folder (clibGetWorkDir()):
// "<work>/<company>-<product>.cu.ini" for the current user and ".lm.ini" for the local machine.
// Values go through the profile functions (clib/Profile.h); binary values are stored as
// upper-case hexadecimal text. The files are kept to their owner (0600): they hold key pairs.
#pragma once

#include <string>

#include "clib/WinTypes.h"

class CRegistry {
public:
    explicit CRegistry(BOOL localMachine = FALSE) : localMachine_(localMachine) {}

    // Splits the key text at its first "/" or "\" into company and product; "/" and "\" inside
    // the product become "-". The tree ("SOFTWARE") is accepted for callers: every tree of one
    // key shares its file. FALSE for a NULL or empty key.
    BOOL SetRegistryKey(const char* key, const char* tree = "SOFTWARE");
    // The INI file of this registry ("" before SetRegistryKey).
    std::string GetFilePath() const;

    int GetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) const;
    BOOL WriteProfileString(const char* section, const char* key, const char* value) const;
    UINT GetProfileInt(const char* section, const char* key, int defaultValue) const;
    BOOL WriteProfileInt(const char* section, const char* key, int value) const;
    // TRUE only when exactly count bytes are stored.
    BOOL GetProfileBinary(const char* section, const char* key, void* buffer, int count) const;
    BOOL WriteProfileBinary(const char* section, const char* key, const void* bytes, int count) const;

private:
    // The file to write, made private to its owner first.
    std::string PrivateFile() const;

    BOOL localMachine_;
    std::string company_;
    std::string product_;
    bool set_ = false;
};
