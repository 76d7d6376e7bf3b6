/*
 * Assembles the device texts that go with a login from figures kept once per process, figures read
 * per call, the login's identity and the engine's own text. Build ties these together: it makes
 * sure the kept figures are loaded, gives the engine its items, reads the engine's text back, and
 * takes a local address and a port from it for the long texts. The kept figures are the only
 * state, and the engine can change one of them, the local address. The text builders and parsers
 * are static and work on their arguments alone.
 */
#include "SessionManager/SessionMgrBridge/Families/MachineInfo.h"

#include <cstdio>
#include <cstdlib>

#include "clib/CodePage.h"
#include "clib/clibText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/UUID.h"
#include "platform/sys/Device.h"

namespace {

// The position plus one is the month number used by CompileDate.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Splits at ";" and keeps empty fields, because callers pick fields by position: "a;;b" gives
// three. An empty text gives one empty field, and a closing ";" adds an empty one at the end.
std::vector<std::string> Fields(std::string_view text) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', from)) {
        fields.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    fields.emplace_back(text.substr(from));
    return fields;
}

// A JSON string's content: a quote in a value must not change the structure the engine reads.
std::string JsonValue(const std::string& text) {
    // Leaves room for every byte to double, plus the terminator. If escaping fails, the value
    // becomes empty.
    std::vector<char> out(text.size() * 2 + 1);
    return clibJsonEscape(text.c_str(), out.data(), static_cast<int>(out.size())) < 0 ? std::string() : out.data();
}

std::string MachineGbk(const std::string& utf8) {
    std::string gbk;
    // Code page 65001 is UTF-8 and 936 is GBK. A failed conversion gives an empty text, not a
    // partial one.
    return clibConvertCodePage(65001, 936, utf8.c_str(), gbk) ? gbk : std::string();
}

}  // namespace

// Only stores the source; it is first called when a figure is needed.
MachineInfo::MachineInfo(std::function<Kept()> keptSource) : m_keptSource(std::move(keptSource)) {}

MachineInfo& MachineInfo::Shared() {
    // Created on first use and never destroyed, so it stays usable while the program shuts down.
    static MachineInfo* shared = new MachineInfo(&MachineInfo::LiveKept);
    return *shared;
}

MachineInfo::Kept MachineInfo::LiveKept() {
    // Figures not set below keep their defaults, so the long texts carry empty identifiers and "0
    // GB" of memory.
    Kept kept;
    kept.localAddress = AdapterAddresses(sys::interfaces());
    // The tablet hides its hardware identifiers and sizes from applications; so do we.
    kept.cpuBrand = sys::sysctlByName("machdep.cpu.brand_string");
    kept.cpuCount = static_cast<unsigned>(sys::sysctlInt(6, 3).value_or(0));
    kept.osType = sys::sysctlText(1, 1);
    return kept;
}

MachineInfo::Current MachineInfo::LiveCurrent(std::string internetAddress) {
    Current now;
    now.hostName = sys::sysctlText(1, 10);
    now.userName = ns::fullUserName();
    now.systemVersion = sys::productVersion();
    if (ns::DictRef info = ns::Bundle::main().infoDictionary())
        now.bundleName = info->objectForKey("CFBundleName").stringValue();
    now.internetAddress = std::move(internetAddress);
    return now;
}

void MachineInfo::KeepOnce() {
    // Must run before m_kept is read, which is why Build and LocalAddress both start with it.
    // Without a source the figures are the defaults. If the source throws, the flag stays unset
    // and the next call tries again.
    std::call_once(m_once, [this] { m_kept = m_keptSource ? m_keptSource() : Kept(); });
}

std::string MachineInfo::LocalAddress() {
    KeepOnce();
    return m_kept.localAddress;
}

std::string MachineInfo::Build(int flag, const Identity& who, const Current& now, const Engine& engine) {
    KeepOnce();
    // The items are handed over before the engine's text is asked for, and this happens for every
    // flag. Each engine function may be left unset and is then skipped.
    if (engine.setItems) engine.setItems(MachineGbk(ItemText(m_kept, now)));
    const std::string engineText = engine.text ? engine.text() : std::string();
    // Returns before the address is taken over, so flags 2 and 3 leave the kept local address as
    // it was.
    if (flag == 2 || flag == 3) return engineText;
    const std::vector<std::string> fields = Fields(engineText);
    // The change outlasts this call: later texts and LocalAddress use the engine's address. An
    // empty first field changes nothing. An unknown flag is turned away only afterwards, so it
    // updates the address too.
    if (!fields.empty() && !fields[0].empty()) m_kept.localAddress = fields[0];
    if (flag != 0 && flag != 1) return "taapi";
    const std::string port = EnginePort(engineText);
    const std::string text = flag == 0 ? FiveText(m_kept, now, who, port) : SevenText(m_kept, now, who, port);
    // The engine receives a GBK copy, while the caller gets the UTF-8 text.
    if (engine.setMobileText) engine.setMobileText(MachineGbk(text));
    return text;
}

std::string MachineInfo::ShortText(const Identity& who, const std::string& model, const std::string& systemVersion) {
    // The run of separators leaves fields 1 to 4 empty, which puts identity at field 5, counting
    // from 0. The mark lands at field 8, two empty fields follow, and the token is field 11.
    return "2;;;;;" + who.identity + ";" + who.udid + ";" + model + "_IOS" + systemVersion + ";" + kAddressMark +
           ";;;" + who.token + ";" + who.qsbs + ";" + who.ver + ";" + who.buildver + ";";
}

std::string MachineInfo::ItemText(const Kept& kept, const Current& now) {
    // Before 10.13 the system's disks were HFS+.
    const char* fileSystem = std::atof(now.systemVersion.c_str()) < 10.13 ? "HFS+" : "APFS";
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%.1f GB", static_cast<double>(kept.diskGB));
    // Closes one value and opens the next key, so the first key brings its own opening quote and
    // the last value its own closing one.
    const std::string j = "\",\"";
    return "{\"OSUserName\":\"" + JsonValue(now.userName) + j + "MemInfo\":\"" + std::to_string(kept.memoryGB) +
           " GB" + j + "CpuInfo\":\"" + JsonValue(kept.cpuBrand) + "*" + std::to_string(kept.cpuCount) + j +
           "CpuId\":\"" + JsonValue(kept.cpuId) + j + "OSVer\":\"OS X " + JsonValue(kept.osType) + " " +
           JsonValue(now.systemVersion) + j + "DiskSns\":\"" + JsonValue(kept.diskSerial) + j + "Guid\":\"" +
           JsonValue(kept.hardUuid) + j + "FileSystemName\":\"" + fileSystem + j + "SystemDriverSize\":\"" + sizes +
           j + "DevGuid\":\"" + JsonValue(kept.hardSerial) + j + "AMWTagInfo\":\"" + JsonValue(now.bundleName) + j +
           "SerialNumber\":\"" + JsonValue(kept.diskSerial) + "\"}";
}

std::string MachineInfo::FiveText(const Kept& kept, const Current& now, const Identity& who, const std::string& port) {
    // Eighteen fields in fixed order. The empty text at position 6, counting from 0, holds that
    // place so the later fields do not move.
    const std::vector<std::string> fields = {
        "5", kept.localAddress, now.hostName, now.userName, std::to_string(kept.memoryGB) + " GB",
        kept.cpuBrand + "*" + std::to_string(kept.cpuCount), "", "OS X " + kept.osType + " " + now.systemVersion,
        now.internetAddress, kept.mac, kept.hardSerial, kept.imei, kept.hardUuid, who.ver, kept.diskSerial,
        kept.cpuId, now.bundleName, port};
    std::string text;
    for (const std::string& field : fields) text += field + ";";
    return text;
}

std::string MachineInfo::SevenText(const Kept& kept, const Current& now, const Identity& who, const std::string& port) {
    // Also eighteen fields, but the order differs from the "5;" text after the memory size:
    // identity and the hardware serial come next, and there is no CPU brand.
    const std::vector<std::string> fields = {
        "7", kept.localAddress, now.hostName, now.userName, std::to_string(kept.memoryGB) + " GB", who.identity,
        kept.hardSerial, "OS X " + kept.osType + " " + now.systemVersion, now.internetAddress, kept.mac,
        kept.diskSerial, kept.imei, who.qsbs + "_IMAC", who.ver, who.buildver, kept.cpuId, now.bundleName, port};
    std::string text;
    // The last field gets a ";" as well, so a text of eighteen fields has eighteen separators.
    for (const std::string& field : fields) text += field + ";";
    return text;
}

std::string MachineInfo::EnginePort(std::string_view engineText) {
    const std::vector<std::string> fields = Fields(engineText);
    // The size is checked first because a short engine text has no such field; the port is then
    // empty unless field 22 gives one.
    std::string port = fields.size() >= 26 ? fields[25] : std::string();
    if (fields.size() >= 23) {
        const std::string& socketName = fields[22];
        if (const size_t comma = socketName.find(','); comma != std::string::npos) {
            const std::string after = socketName.substr(comma + 1);
            // With "x,8080-y" the port is "8080" and replaces field 25. The dash is looked for
            // only after the comma; if either is absent, field 25 stands.
            if (const size_t dash = after.find('-'); dash != std::string::npos) port = after.substr(0, dash);
        }
    }
    return port;
}

std::string MachineInfo::AdapterAddresses(const std::vector<sys::Interface>& adapters) {
    std::string text;
    for (const sys::Interface& adapter : adapters)
        for (const std::string& address : adapter.ipv4) {
            if (address == "127.0.0.1") continue;
            // The comma goes before every address but the first, so skipped loopback addresses
            // leave no stray separator.
            text += (text.empty() ? "" : ",") + address;
        }
    return text;
}

// Works in place and keeps the length. The bytes D6 D0 D6 become D6 D0 00, since the last lead has
// no trail; D6 31 becomes 00 31. A null pointer is accepted and nothing is done.
bool MachineInfo::CleanHalfCharacter(uint8_t* bytes, size_t length) {
    for (size_t i = 0; bytes && i < length;) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 < length && lead >= 0x81 && lead <= 0xFE) {
            const uint8_t trail = bytes[i + 1];
            // The trail range leaves out 0x7F and 0xFF, which never end a GBK character.
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) {
                i += 2;
                continue;
            }
        }
        // The zero now reads as a one-byte character: the scan goes on with the next byte.
        bytes[i] = 0;
    }
    return true;
}

std::string MachineInfo::CompileDate(std::string_view dateText) {
    if (dateText.size() < 11) return "";
    int month = 1;
    for (int m = 0; m < 12; ++m)
        if (dateText.substr(0, 3) == kMonths[m]) month = m + 1;
    // A day below 10 is padded with a blank, which atoi skips: "Jan  5 2024" gives day 5 and the
    // text "2024-01-05".
    const int day = std::atoi(std::string(dateText.substr(4, 2)).c_str());
    char text[32];
    std::snprintf(text, sizeof text, "%s-%02i-%02i", std::string(dateText.substr(7, 4)).c_str(), month, day);
    return text;
}
