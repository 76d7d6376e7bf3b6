/*
 * Collects the helpers the app shares: text conversion, skins, market tests, paths, device facts
 * and ciphers. The skin scheme, skin list, path flag and traditional-text flag live in one
 * Settings object that the setters change and the later calls read; most other helpers work from
 * their arguments, files or platform calls. Text is UTF-8 at the interface and becomes GBK inside
 * the helpers that need bytes. InitJTFTDict loads the table JT2FT looks characters up in, and
 * SetSkinCfg has to come before the first use of the colour set, which copies what it needs from
 * the list.
 */
#include "SessionManager/SessionMgrBridge/QorUtil.h"

#include <iconv.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/MarketTables.h"
#include "SessionManager/SessionMgrBridge/QorQsCfg.h"
#include "SessionManager/SessionMgrBridge/QorStyleSets.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLConnection.h"
#include "platform/sys/Device.h"
#include "platform/uikit/Image.h"

namespace {

struct Settings {
    // Used as an index from zero, so until SetSkinScheme is called the second skin of the list is
    // the current one.
    int32_t skinScheme = 1;
    std::vector<std::shared_ptr<QorColorCfg>> skins;
    // Chooses between the Documents home and the app bundle for the skin and web folders; the
    // files under GetHomePath() are not affected by it.
    bool useDocumentPath = true;
    bool traditional = false;
};
Settings& settings() {
    // A local static is built at its first use, so it is ready even for a call made while other
    // statics are still being set up.
    static Settings s;
    return s;
}

struct ModelRow {
    const char* machine;
    const char* name;
};
// Looked up by exact machine text, first match first. Several machines may share a name, but a
// machine listed twice would have its second row ignored.
constexpr ModelRow kModels[] = {
    {"iPhone1,1", "iPhone2G"},
    {"iPod1,1", "iPodTouch1G"},
    {"iPhone1,2", "iPhone3G"},
    {"iPod2,1", "iPodTouch2G"},
    {"iPhone2,1", "iPhone3GS"},
    {"iPod3,1", "iPodTouch3G"},
    {"iPhone3,1", "iPhone4"},
    {"iPhone3,2", "iPhone4"},
    {"iPhone3,3", "iPhone4"},
    {"iPod4,1", "iPodTouch4G"},
    {"iPhone4,1", "iPhone4S"},
    {"iPod5,1", "iPodTouch5G"},
    {"iPhone5,1", "iPhone5"},
    {"iPhone5,2", "iPhone5"},
    {"zEzo1,1", "zEzo1G"},
    {"iPhone5,3", "iPhone5c"},
    {"iPhone5,4", "iPhone5c"},
    {"zEzo2,1", "zEzo2"},
    {"zEzo2,2", "zEzo2"},
    {"zEzo2,3", "zEzo2"},
    {"zEzo2,4", "zEzo2"},
    {"iPhone6,1", "iPhone5s"},
    {"iPhone6,2", "iPhone5s"},
    {"zEzo2,5", "zEzoMini1G"},
    {"zEzo2,6", "zEzoMini1G"},
    {"zEzo2,7", "zEzoMini1G"},
    {"iPhone7,1", "iPhone6Plus"},
    {"zEzo3,1", "zEzo3"},
    {"zEzo3,2", "zEzo3"},
    {"zEzo3,3", "zEzo3"},
    {"iPhone7,2", "iPhone6"},
    {"zEzo3,4", "zEzo4"},
    {"zEzo3,5", "zEzo4"},
    {"zEzo3,6", "zEzo4"},
    {"iPhone8,1", "iPhone6s"},
    {"zEzo4,1", "zEzoAir"},
    {"zEzo4,2", "zEzoAir"},
    {"zEzo4,3", "zEzoAir"},
    {"iPhone8,2", "iPhone6sPlus"},
    {"zEzo4,4", "zEzoMini2G"},
    {"zEzo4,5", "zEzoMini2G"},
    {"zEzo4,6", "zEzoMini2G"},
    {"iPhone8,4", "iPhoneSE"},
    {"zEzo4,7", "zEzoMini3"},
    {"zEzo4,8", "zEzoMini3"},
    {"zEzo4,9", "zEzoMini3"},
    {"iPhone9,1", "iPhone7"},
    {"iPhone9,3", "iPhone7"},
    {"zEzo5,1", "zEzoMini4(WiFi)"},
    {"iPhone9,2", "iPhone7Plus"},
    {"iPhone9,4", "iPhone7Plus"},
    {"zEzo5,2", "zEzoMini4(LTE)"},
    {"iPhone10,1", "iPhone8"},
    {"iPhone10,4", "iPhone8"},
    {"zEzo5,3", "zEzoAir2"},
    {"zEzo5,4", "zEzoAir2"},
    {"iPhone10,2", "iPhone8Plus"},
    {"iPhone10,5", "iPhone8Plus"},
    {"zEzo6,3", "zEzoPro9.7"},
    {"zEzo6,4", "zEzoPro9.7"},
    {"iPhone10,3", "iPhoneX"},
    {"iPhone10,6", "iPhoneX"},
    {"zEzo6,7", "zEzoPro12.9"},
    {"zEzo6,8", "zEzoPro12.9"},
    {"iPhone11,2", "iPhoneXS"},
    {"zEzo6,11", "zEzo5(WiFi)"},
    {"iPhone11,4", "iPhoneXSMax"},
    {"iPhone11,6", "iPhoneXSMax"},
    {"zEzo6,12", "zEzo5(Cellular)"},
    {"iPhone11,8", "iPhoneXR"},
    {"zEzo7,1", "zEzoPro12.9inch2ndgen(WiFi)"},
    {"iPhone12,1", "iPhone11"},
    {"zEzo7,2", "zEzoPro12.9inch2ndgen(Cellular)"},
    {"iPhone12,3", "iPhone11Pro"},
    {"zEzo7,3", "zEzoPro10.5inch(WiFi)"},
    {"iPhone12,5", "iPhone11ProMax"},
    {"zEzo7,4", "zEzoPro10.5inch(Cellular)"},
    {"iPhone12,8", "iPhoneSE2"},
    {"zEzo11,1", "zEzoMini5"},
    {"zEzo11,2", "zEzoMini5"},
    {"i386", "iPhoneSimulator"},
    {"x86_64", "iPhoneSimulator"},
    {"zEzo11,3", "zEzoAir3"},
    {"zEzo11,4", "zEzoAir3"},
    {"zEzo8,1", "zEzoPro11inch"},
    {"zEzo8,2", "zEzoPro11inch"},
    {"zEzo8,3", "zEzoPro11inch"},
    {"zEzo8,4", "zEzoPro11inch"},
    {"zEzo8,5", "zEzoPro12.9inch3ndgen"},
    {"zEzo8,6", "zEzoPro12.9inch3ndgen"},
    {"zEzo8,7", "zEzoPro12.9inch3ndgen"},
    {"zEzo8,8", "zEzoPro12.9inch3ndgen"},
};

// One renaming for DPYDTransform: the value under the source key is put under the target key
// unchanged.
struct KeyPair {
    const char* source;
    const char* target;
};
// Down the left column of the key table, then down the right.
constexpr KeyPair kDPYDKeys[] = {
    {"BkType", "BT"},  {"SignalDesc", "SD"}, {"Bkzscode", "BC"}, {"SignalType", "TY"}, {"SignalTime", "TI"},
    {"Name", "N"},     {"Data", "D"},        {"SetCode1", "S1"}, {"Code1", "C1"},      {"Name1", "N1"},
    {"Zaf1", "Z1"},    {"SetCode2", "S2"},   {"Code2", "C2"},    {"Name2", "N2"},      {"Zaf2", "Z2"},
    {"SetCode3", "S3"}, {"Code3", "C3"},     {"Name3", "N3"},    {"Zaf3", "Z3"},
};

// substr stops at the end of the text, so a code shorter than the prefix compares unequal instead
// of reading past its end.
bool Begins(std::string_view code, std::string_view prefix) { return code.substr(0, prefix.size()) == prefix; }

// UTF-8 to GBK; nullopt when the converter cannot be opened or a character has no GBK form.
std::optional<std::string> StrictGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Generous room, so the conversion cannot stop for lack of space: a GBK character takes at
    // most two bytes, while 3 bytes of input already get 16 here.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // iconv returns the number of characters it could convert only inexactly, or -1 on an error.
    // Accepting 0 alone rejects both.
    if (result != 0) return std::nullopt;
    // iconv has moved dst past the last byte written, so the distance from the start is the real
    // length.
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace

// ---- Chinese text --------------------------------------------------------------------------------

void QorUtil::InitJTFTDict() {
    std::string path = GetHomePath() + "/misc/FT2JT.dat";
    // A table in the home folder takes precedence; the one in the app's resources is the fallback.
    if (!ns::FileManager::defaultManager().fileExists(path)) path = ns::Bundle::main().resourcePath() + "/FT2JT.dat";
    market_tables::LoadJTFTDict(path);
    market_tables::InitMarketNames();
}

QorUtil::Text QorUtil::JT2FT(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::optional<std::string> gbk = StrictGbk(text);
    if (!gbk) return std::nullopt;
    // Each character is replaced by one of the same width, so the output never needs more bytes
    // than the input.
    std::string out(gbk->size(), '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(gbk->data());
    for (size_t i = 0; i < gbk->size() && in[i];) {
        // Bytes below 0x80 are single-byte characters and pass unchanged; any other byte starts a
        // pair.
        if (in[i] < 0x80) {
            out[i] = static_cast<char>(in[i]);
            ++i;
            continue;
        }
        // A lead byte without its second byte ends the text at this point; what was converted
        // before it is kept.
        if (i + 1 >= gbk->size() || !in[i + 1]) {
            out[i] = 0;
            break;
        }
        uint8_t hi = in[i], lo = in[i + 1];
        // The pair forms the table key, high byte first: 0xB9 and 0xFA give 0xB9FA, or 47610. An
        // entry of 0 means that there is no replacement and the pair stays. The pair 0xFFFF is
        // never looked up.
        if (!(hi == 0xFF && lo == 0xFF))
            if (const uint16_t t = market_tables::JTFTEntry(static_cast<uint16_t>(hi * 256 + lo))) {
                hi = static_cast<uint8_t>(t >> 8);
                lo = static_cast<uint8_t>(t & 0xFF);
            }
        out[i] = static_cast<char>(hi);
        out[i + 1] = static_cast<char>(lo);
        i += 2;
    }
    // The string was sized for the whole input, so the zeros after an early stop are cut off
    // before decoding.
    out.resize(::strnlen(out.c_str(), out.size()));
    // GB18030 contains GBK, so it decodes the replaced pairs as well.
    return ns::decode(out, ns::Encoding::GB18030);
}

void QorUtil::SetFTFlag(bool on) { settings().traditional = on; }
bool QorUtil::GetFTFlag() { return settings().traditional; }
std::string QorUtil::F(const std::string& text) {
    if (!settings().traditional) return text;
    // With the flag on, a text that JT2FT cannot convert becomes ""; with it off, the text is
    // returned untouched.
    return JT2FT(text).value_or("");
}

// ---- skins ---------------------------------------------------------------------------------------

void QorUtil::SetSkinScheme(uint64_t scheme) { settings().skinScheme = static_cast<int32_t>(scheme); }
// Widening through the signed type turns a stored -1 into the largest 64-bit number, which the
// range tests in GetSkinCfg and the colour set then reject.
uint64_t QorUtil::GetSkinScheme() { return static_cast<uint64_t>(static_cast<int64_t>(settings().skinScheme)); }
// The list is copied, but a colour set that has already loaded keeps its old skins until its
// initialize() runs again.
void QorUtil::SetSkinCfg(const std::vector<std::shared_ptr<QorColorCfg>>& list) { settings().skins = list; }
// This refers to the live list, which the next SetSkinCfg replaces; copy it if it has to outlast
// that.
const std::vector<std::shared_ptr<QorColorCfg>>& QorUtil::GetAllSkinCfg() { return settings().skins; }

std::shared_ptr<QorColorCfg> QorUtil::GetSkinCfg(int64_t index) {
    const auto& skins = settings().skins;
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    if (static_cast<uint64_t>(index) >= skins.size()) return nullptr;
    return skins[static_cast<size_t>(index)];
}

std::string QorUtil::GetSkinPath() {
    return settings().useDocumentPath ? GetHomePath() + "/skin" : ns::Bundle::main().bundlePath() + "/home/skin";
}

std::string QorUtil::GetWebPath() {
    return settings().useDocumentPath ? GetHomePath() + "/webApp/app"
                                      : ns::Bundle::main().bundlePath() + "/home/webApp/app";
}

void QorUtil::SetUseDocumentPath(bool on) { settings().useDocumentPath = on; }

std::shared_ptr<const ui::Image> QorUtil::GetQorSkinImg2(const std::string& folder, const std::string& name) {
    const std::shared_ptr<QorColorCfg> skin = GetSkinCfg(static_cast<int64_t>(GetSkinScheme()));
    if (!skin) return nullptr;
    // Names come from the screens' own tables; a name that climbs out of the skin folder is refused.
    for (const std::string* part : {&folder, &name, static_cast<const std::string*>(&skin->folderName)})
        if (part->find("..") != std::string::npos) return nullptr;
    // The name comes without its extension. Name "back" in folder "bar" is looked for as
    // bar/back.png inside the current skin's folder.
    return ui::Image::contentsOfFile(GetSkinPath() + "/" + skin->folderName + "/" + folder + "/" + name + ".png");
}

// ---- market and set-code tests -------------------------------------------------------------------

bool QorUtil::IsABGG(const std::string& code, int64_t setCode) {
    // The prefixes and the numeric range below are meant for six-character codes, so any other
    // length is refused first.
    if (code.size() != 6) return false;
    if (setCode == 0) {
        // For set code 0 everything passes except these prefixes: "000001" is accepted, "159001"
        // is refused because of "15".
        for (std::string_view p : {"15", "16", "17", "18", "39", "131"})
            if (Begins(code, p)) return false;
        return true;
    }
    if (setCode == 1) {
        // For set code 1 a leading 5 is refused unless it is "58", so "588000" goes on to the
        // tests below and "510050" does not.
        if (Begins(code, "5") && !Begins(code, "58")) return false;
        if (Begins(code, "880") || Begins(code, "20")) return false;
        const long value = std::strtol(code.c_str(), nullptr, 10);
        // Both ends are included: "000999" is too low, "001000" passes and "990001" is too high.
        // strtol stops at the first character that is not a digit, so "60A000" counts as 60 and is
        // refused.
        return value >= 1000 && value <= 989999;
    }
    return false;
}

bool QorUtil::IsABGG2(const std::string& breedType) {
    // The whole text must match, including upper case; a longer text that begins with one of these
    // is refused.
    for (std::string_view t : {"ABGG", "KCB", "AGG", "BGG", "CYB"})
        if (breedType == t) return true;
    return false;
}

int64_t QorUtil::GetSetcode(const std::string& code, int64_t setCode) {
    // The order decides: the prefixes are tested before the length, so "00700" gets as far as the
    // length test and gives 71, while a five-character code starting with 8 gives 44. A code that
    // meets no test, such as "600000", keeps the set code passed in.
    if (Begins(code, "4") || Begins(code, "8")) return 44;
    if (Begins(code, "900")) return 1;
    if (Begins(code, "200")) return 0;
    if (Begins(code, "299")) return 43;
    if (code.size() == 5) return 71;
    return setCode;
}

QorUtil::Text QorUtil::GetMarketDes(const std::string& code, int64_t setCode) {
    if (code.empty()) return std::nullopt;
    const char* name = market_tables::GetMarketDesc(static_cast<int32_t>(setCode), code.c_str());
    // The table may answer with null or with an empty name; callers see nullopt for both.
    if (!name || !*name) return std::nullopt;
    return std::string(name);
}

bool QorUtil::IsGgSetCode(int64_t setCode) {
    for (int64_t s : {26, 27, 31, 32, 48, 49, 71})
        if (setCode == s) return true;
    return false;
}

bool QorUtil::IsABzs(const std::string& code, int64_t setCode) {
    // This test and the four after it leave the decision to the market tables, which take the set
    // code as a 32-bit number.
    return market_tables::IsABIndexCode(static_cast<int32_t>(setCode), code.c_str());
}
bool QorUtil::IsZs(const std::string& code, int64_t setCode) {
    return market_tables::IsIndexCode(static_cast<int32_t>(setCode), code.c_str());
}
bool QorUtil::IsGzZs(const std::string& code, int64_t setCode) {
    return market_tables::IsGzIndexCode(static_cast<int32_t>(setCode), code.c_str());
}
bool QorUtil::IsSHZSAg(const std::string& code, int64_t setCode) {
    return market_tables::IsAShareCode(static_cast<int32_t>(setCode), code.c_str());
}
bool QorUtil::IsSHZSBg(const std::string& code, int64_t setCode) {
    return market_tables::IsBShareCode(static_cast<int32_t>(setCode), code.c_str());
}

// ---- paths and files -----------------------------------------------------------------------------

std::string QorUtil::GetUnZipPath() { return ns::searchPath(ns::Directory::Documents); }
// The syscfg, misc, tmp and log folders used here and by the configuration and style classes hang
// below this path, so a change moves them all together.
std::string QorUtil::GetHomePath() { return GetUnZipPath() + "/home"; }

bool QorUtil::CreatePath(const std::string& path) {
    // An existing path also gives false, so false does not by itself mean that the folder is
    // missing.
    if (path.empty() || ns::FileManager::defaultManager().fileExists(path)) return false;
    return ns::FileManager::defaultManager().createDirectory(path, true);
}

bool QorUtil::WriteFileAsGBK(const std::string& path, const std::string& content) {
    if (path.empty() || content.empty()) return false;
    // Converted before the file is opened: opening with "w" empties it, so a text without a GBK
    // form leaves the old content in place.
    const std::optional<std::string> gbk = Utf8ToGbkString(content);
    if (!gbk) return false;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fwrite(gbk->data(), 1, gbk->size(), file);
    // One newline is added after the content, so the file is a byte longer than the converted
    // text.
    std::fputc('\n', file);
    std::fclose(file);
    return true;
}

void QorUtil::deleteCache(const std::function<void()>& clearCore) {
    ns::FileManager::defaultManager().removeItem(GetHomePath() + "/tmp");
    ns::FileManager::defaultManager().removeItem(GetHomePath() + "/log");
    // Removes every cookie of the shared storage, not just those of one site, so web sessions that
    // rest on cookies end as well.
    for (const ns::Cookie& cookie : ns::CookieStorage::shared().cookies()) ns::CookieStorage::shared().deleteCookie(cookie);
    ns::URLCache::shared().removeAllCachedResponses();
    // Runs last, after the files, cookies and cached responses are gone; an empty function is
    // skipped.
    if (clearCore) clearCore();
}

std::string QorUtil::GetBindPhone() {
    const auto plist = ns::PropertyList::read(GetUnZipPath() + "/controllercustomsetting_userdata.plist");
    // A file that cannot be read and one whose root is not a dictionary both end in "".
    const ns::DictRef dict = plist ? plist->dictionary() : nullptr;
    return dict ? dict->objectForKey("bindphone").stringValue() : "";
}

// ---- text helpers --------------------------------------------------------------------------------

namespace {
// Characters, not bytes: account numbers may hold any text.
std::u32string Chars(const std::string& utf8) {
    std::u32string out;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    // ICU strings count 16-bit units, and a character outside the basic plane takes two. Stepping
    // by U16_LENGTH yields one entry per character, so the masking below never splits one.
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}
std::string Utf8(const std::u32string& chars) {
    icu::UnicodeString u;
    for (char32_t c : chars) u.append(static_cast<UChar32>(c));
    std::string out;
    u.toUTF8String(out);
    return out;
}
}  // namespace

std::string QorUtil::FormatAccountTitle(const std::string& account, uint64_t firstShow, uint64_t stars) {
    // Counts and cuts work on characters. Account "1234567890" with firstShow 3 and stars 4 keeps
    // "123", hides four and ends with "890": "123****890".
    const std::u32string chars = Chars(account);
    const uint64_t n = chars.size();
    // Too short for the head alone, so the account is returned unchanged and without stars.
    if (n < firstShow) return account;
    const std::u32string head = chars.substr(0, firstShow);
    std::u32string tail = n > firstShow + stars ? chars.substr(firstShow + stars) : std::u32string();
    const int64_t last =
        ns::Value(QorQsCfg::sharedInstance().GetValue("Frame", "JYACCSTARLASTSHOW", std::nullopt, ns::Encoding::UTF8))
            .longLongValue();
    // A setting of 1 or more fixes the length of the visible end instead: with 2, the account
    // above becomes "123****90". If the account is not longer than the setting, the tail computed
    // first stays.
    if (last >= 1 && n > static_cast<uint64_t>(last)) tail = chars.substr(n - static_cast<uint64_t>(last));
    return Utf8(head) + std::string(stars, '*') + Utf8(tail);
}

std::string QorUtil::transform(const std::string& text, bool mandarinLatinReverse, bool marksReverse) {
    // Both passes change this one string in turn: the first gives Latin letters with tone marks,
    // the second removes the marks. The character 中 becomes "zhōng" and then "zhong"; marksReverse
    // leaves out the second pass.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin(icu::Transliterator::createInstance(
        "Han-Latin", mandarinLatinReverse ? UTRANS_REVERSE : UTRANS_FORWARD, status));
    // A transliterator that cannot be created is passed over, which leaves the text as it was
    // before that pass.
    if (U_SUCCESS(status) && latin) latin->transliterate(u);
    if (!marksReverse) {
        // ICU calls do nothing when handed a status that already holds an error, so a failure of
        // the first pass would otherwise disable the second.
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> strip(
            icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
        if (U_SUCCESS(status) && strip) strip->transliterate(u);
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

QorUtil::Text QorUtil::GetRunParamValue(const std::string& name, const std::string& params) {
    size_t start = 0;
    while (start <= params.size()) {
        // The last item has no semicolon after it; min turns the failed search into the end of the
        // text. In "a:1;b:2" the second item runs from 4 to 7 and gives "2" for the name b.
        const size_t end = std::min(params.find(';', start), params.size());
        const std::string_view item(params.data() + start, end - start);
        const size_t colon = item.find(':');
        // An item needs exactly one colon, so "t:12:30" is passed over. The first item with the
        // name wins, and "b:" gives an empty text, not nullopt.
        if (colon != std::string_view::npos && item.find(':', colon + 1) == std::string_view::npos &&
            item.substr(0, colon) == name)
            return std::string(item.substr(colon + 1));
        start = end + 1;
    }
    return std::nullopt;
}

void QorUtil::Copy2Dict(const std::string& sourceKey, const std::string& targetKey, const ns::DictRef& source,
                        const ns::DictRef& target) {
    if (!source || !target) return;
    const ns::Value value = source->objectForKey(sourceKey);
    // A missing source key leaves the target without the key, so no nil is stored and a value
    // already there stays.
    if (!value.isNil()) target->setObject(value, targetKey);
}

ns::ArrayRef QorUtil::DPYDTransform(const ns::ArrayRef& list) {
    auto out = ns::Array::make();
    if (!list) return out;
    // One dictionary comes out per element, even if it found none of its keys, so positions in the
    // result match those in the list.
    for (const ns::Value& item : *list) {
        auto shortened = ns::Dictionary::make();
        for (const KeyPair& k : kDPYDKeys) Copy2Dict(k.source, k.target, item.dictionary(), shortened);
        out->add(ns::Value(shortened));
    }
    return out;
}

void QorUtil::GetGBKStr(const Text& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    // The whole buffer is cleared first, so a shorter text is followed by zeros, and a null or
    // inconvertible text leaves nothing but zeros.
    std::memset(buffer, 0, size);
    if (!text || text->empty()) return;
    const std::string gbk = Utf8ToGbkString(*text).value_or("");
    std::memcpy(buffer, gbk.data(), std::min(gbk.size(), size));
}

bool QorUtil::isPhoneNum(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        // Accepts the decimal digits of any script, not just 0 to 9, and checks neither length nor
        // prefix. An empty text has no character to fail on and gives true.
        if (!u_isdigit(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

QorUtil::Text QorUtil::ChangeZipBase64ToStr(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::optional<std::string> bytes = ChangeZipBase64ToString(text);
    // Failed unpacking and an empty result both become nullopt; anything else is taken as GB18030
    // bytes and decoded to UTF-8.
    if (!bytes || bytes->empty()) return std::nullopt;
    return ns::decode(*bytes, ns::Encoding::GB18030);
}

// ---- device facts --------------------------------------------------------------------------------

std::string QorUtil::ModelName(const std::string& machine) {
    if (machine.empty()) return "unknow";
    for (const ModelRow& row : kModels)
        if (machine == row.machine) return row.name;
    // A machine that is not in the table is named by its own text, without the characters | and ;,
    // so "New1|2;" becomes "New12".
    std::string out;
    for (char c : machine)
        if (c != '|' && c != ';') out += c;
    return out;
}

std::string QorUtil::iphoneType() { return ModelName(sys::machine()); }

QorUtil::Text QorUtil::getWifiName() { return sys::wifiName(); }

std::string QorUtil::getSysInfo2(uint32_t name) { return sys::sysctlText(1, static_cast<int>(name)); }

// ---- ciphers -------------------------------------------------------------------------------------

QorUtil::Text QorUtil::DesEncrypt(const Text& text, const std::string& key) {
    // Null stays null, but an empty text goes on to the cipher. The result is hex text, the form
    // DesDecrypt takes.
    if (!text) return std::nullopt;
    return DesHexCrypt(*text, key, true);
}

QorUtil::Text QorUtil::DesDecrypt(const Text& hex, const std::string& key) {
    if (!hex) return std::nullopt;
    return DesHexCrypt(*hex, key, false);
}

QorUtil::Text QorUtil::BlowfishCrypto(const std::string& text) {
    // Here an empty text is refused, unlike in DesEncrypt.
    if (text.empty()) return std::nullopt;
    return BlowfishScrambleText(text, true);
}

char* TrimSpacesInPlace(char* text) {
    // Works in the caller's buffer and returns the same pointer, so the text must be writable.
    // Spaces alone are trimmed; tabs and line ends stay.
    if (!text) return text;
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // Source and target overlap, which memmove allows and memcpy does not. The extra byte brings
    // the terminating zero along: "  ab " moves four bytes and becomes "ab ".
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    // The length is taken again after the move, and the loop then shortens "ab " to "ab". A text
    // of nothing but spaces is already empty here, and n > 0 keeps the loop from reading before
    // its start.
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' ';) text[--n] = 0;
    return text;
}
