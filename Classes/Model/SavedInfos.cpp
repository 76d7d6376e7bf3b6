/*
 * Copies the saved records and moves them to and from the keyed archive. Most fields pass straight
 * through under fixed keys; the password in RealGgInfo is sealed on the way out and opened on the
 * way in, and DataLitj stamps its own times.
 */
#include "Classes/Model/SavedInfos.h"

#include "Classes/Model/SecretBox.h"

using model::describe;

// describe turns an absent text into "(null)", so the copy always holds a text.
std::shared_ptr<Md5Info> Md5Info::deepcopy() const {
    auto copy = std::make_shared<Md5Info>();
    copy->mobilewtmd5 = describe(mobilewtmd5);
    return copy;
}
void Md5Info::encodeFields(ArchiveCoder& c) const { c.encodeText(mobilewtmd5, "Md5Info_mobilewtmd5"); }
void Md5Info::decodeFields(const ArchiveCoder& c) { mobilewtmd5 = c.decodeText("Md5Info_mobilewtmd5"); }

// The password goes through wipe, which zeroes its bytes before dropping them; the user name is
// simply reset.
void RealGgInfo::releasecontent() {
    username.reset();
    model::wipe(userpass);
}
std::shared_ptr<RealGgInfo> RealGgInfo::deepcopy() const {
    auto copy = std::make_shared<RealGgInfo>();
    copy->username = describe(username);
    copy->userpass = describe(userpass);
    copy->bsavepass = bsavepass;
    return copy;
}
void RealGgInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeText(username, "RealGgInfo_username");
    std::string stored;
    // The password is written only in sealed form and only when bsavepass is set. Otherwise, or
    // when sealing fails, an empty text is stored under the key.
    if (bsavepass && userpass) stored = model::sealSecret(*userpass).value_or("");
    c.encodeText(stored, "RealGgInfo_userpass");
    c.encodeBool(bsavepass, "RealGgInfo_bsavepass");
}
void RealGgInfo::decodeFields(const ArchiveCoder& c) {
    username = c.decodeText("RealGgInfo_username");
    Text stored = c.decodeText("RealGgInfo_userpass");
    // An absent entry stays absent and an empty one stays empty without being opened; a text that
    // cannot be opened also gives an empty password.
    userpass = stored ? Text(stored->empty() ? std::string() : model::openSecret(*stored).value_or("")) : std::nullopt;
    model::wipe(stored);
    bsavepass = c.decodeBool("RealGgInfo_bsavepass");
}

// Zeroes the four counters and records when that happened; savedate is left alone.
void DataLitj::clean() {
    Wifisndlen = Wifircvlen = g3sndlen = g3rcvlen = 0;
    cleandate = model::now();
}
std::shared_ptr<DataLitj> DataLitj::deepcopy() const {
    auto copy = std::make_shared<DataLitj>(*this);
    // The copy keeps the counters and cleandate but takes the moment of copying as its savedate,
    // so it differs from the source in that field.
    copy->savedate = model::now();
    return copy;
}
void DataLitj::encodeFields(ArchiveCoder& c) const {
    c.encodeFloat(Wifisndlen, "DataLitjWifisndlen");
    c.encodeFloat(Wifircvlen, "DataLitjWifircvlen");
    c.encodeFloat(g3sndlen, "DataLitjg3sndlen");
    c.encodeFloat(g3rcvlen, "DataLitjg3rcvlen");
    c.encodeDate(savedate, "DataLitjsavedate");
    c.encodeDate(cleandate, "DataLitjcleandate");
}
void DataLitj::decodeFields(const ArchiveCoder& c) {
    Wifisndlen = c.decodeFloat("DataLitjWifisndlen");
    Wifircvlen = c.decodeFloat("DataLitjWifircvlen");
    g3sndlen = c.decodeFloat("DataLitjg3sndlen");
    g3rcvlen = c.decodeFloat("DataLitjg3rcvlen");
    savedate = c.decodeDate("DataLitjsavedate");
    cleandate = c.decodeDate("DataLitjcleandate");
}

std::shared_ptr<MainInfo> MainInfo::deepcopy() const {
    auto copy = std::make_shared<MainInfo>();
    copy->mainqstag = describe(mainqstag);
    return copy;
}
void MainInfo::encodeFields(ArchiveCoder& c) const { c.encodeText(mainqstag, "MainInfomainqstag"); }
void MainInfo::decodeFields(const ArchiveCoder& c) { mainqstag = c.decodeText("MainInfomainqstag"); }
