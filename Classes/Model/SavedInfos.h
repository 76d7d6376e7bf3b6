#pragma once
// Small records kept between runs: the trade page package digest, the Hong Kong real-time quote
// login, the traffic counters and a tag text with a staged next value.

#include "Classes/Model/Codable.h"

// The digest text of the trade web package last installed.
class Md5Info : public Codable {
public:
    QOR_CODABLE(Md5Info)
    Text mobilewtmd5;
    void releasecontent() { mobilewtmd5.reset(); }
    std::shared_ptr<Md5Info> deepcopy() const;
};

// The Hong Kong real-time quote login. The password reaches the disk only when `bsavepass` is set,
// and then enciphered (AES-256-GCM under the installation's own key); otherwise an empty text is
// stored in its place.
class RealGgInfo : public Codable {
public:
    QOR_CODABLE(RealGgInfo)
    Text username;
    Text userpass;
    bool bsavepass = true;
    void releasecontent();
    std::shared_ptr<RealGgInfo> deepcopy() const;
    ~RealGgInfo() override { model::wipe(userpass); }
};

// Traffic counters in bytes.
class DataLitj : public Codable {
public:
    QOR_CODABLE(DataLitj)
    float Wifisndlen = 0;
    float Wifircvlen = 0;
    float g3sndlen = 0;
    float g3rcvlen = 0;
    DateValue savedate;
    DateValue cleandate;
    // Zeroes the counters and sets `cleandate` to now.
    void clean();
    // Copies the counters and `cleandate`; the copy's `savedate` is now.
    std::shared_ptr<DataLitj> deepcopy() const;
};

// A committed tag text with a staged next value (not archived).
class MainInfo : public Codable {
public:
    QOR_CODABLE(MainInfo)
    Text mainqstag;
    Text tmpqstag;
    // Stages "%@" of the argument.
    void SetInfo(const Text& tag) { tmpqstag = model::describe(tag); }
    // Commits the staged text.
    void SetInfo2() { setqstags(tmpqstag); }
    // "%@" of the argument, or absent for none.
    void setqstags(const Text& tag) { mainqstag = tag ? Text(model::describe(tag)) : std::nullopt; }
    std::shared_ptr<MainInfo> deepcopy() const;
};
