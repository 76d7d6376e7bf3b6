/*
 * Collects facts about the device and joins them into one semicolon-separated text. Fill resets
 * the whole record and LoadDeviceIds adds the identifiers, so Fill has to run first. Compose then
 * merges the record with the connection's addresses and an optional JSON object whose members
 * replace the collected values. The fixed-size fields are cut to fit.
 */
#include "taapi/TAMachineInfo.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "clib/DeviceId.h"
#include "clib/Files.h"
#include "clib/IPAddr.h"
#include "clib/clibText.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "taapi/TAPrintLog.h"

namespace {

// Cuts the text to the field and keeps it terminated; null gives an empty field.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

template <size_t N>
void SetEscaped(char (&field)[N], const char* text) {
    clibEscapeText(TRUE, text ? text : "", field, static_cast<int>(N));
}

// Appends an entry to a ","-joined list, stopping at the list's size.
template <size_t N>
void AppendEntry(char (&list)[N], bool first, const char* entry) {
    // The list must already be terminated, as its length tells where to append. One byte is held
    // back for the terminator, so an entry that does not fit is cut short.
    size_t used = std::strlen(list);
    auto put = [&](const char* bytes, size_t n) {
        const size_t take = std::min(N - 1 - used, n);
        std::memcpy(list + used, bytes, take);
        used += take;
    };
    // The comma depends on the caller's flag and not on the list being empty, so an empty entry
    // still takes up its place.
    if (!first) put(",", 1);
    put(entry, std::strlen(entry));
    list[used] = '\0';
}

bool IsIPv4Text(const char* text) {
    unsigned a, b, c, d;
    char tail;
    return std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 && c < 256 &&
           d < 256;
}

bool IsIPv6Text(const char* text) { return std::strchr(text, ':') != nullptr; }

// The member's text when it is present and not null.
bool MemberText(JsonVariant* object, const char* name, std::string& out) {
    // On false, out is left as it was. A member holding an empty string counts as present, so it
    // can blank out a collected value.
    if (!object) return false;
    JsonVariantPtr member = JsonVariantGetMember(object, name, 0);
    if (!member.Get() || JsonVariantGetType(member.Get()) == JT_NULL) return false;
    const char* text = JsonVariantAsStr(member.Get(), 1);
    out = text ? text : "";
    return true;
}

}  // namespace

void CTAMachineInfo::Fill(TAMachineRecord& record) {
    record = TAMachineRecord();
    char text[256] = {};
    DWORD size = sizeof(text);
    if (GetComputerName(text, &size)) SetEscaped(record.szComputerName, text);
    size = sizeof(text);
    text[0] = '\0';
    SetEscaped(record.szUserName, GetUserName(text, &size) && text[0] ? text : "root");
    SetText(record.szMemInfo, "0M");
    GetSystemName(text, sizeof(text));
    SetEscaped(record.szOSVer, text);
    // The array is static and shared between calls, so two calls must not overlap.
    static ADAPTERINFO adapters[128];
    int count = GetNetAdapterList(adapters, 128);
    FillAdapters(record, adapters, count);
}

// Builds five parallel lists in which the same position means the same adapter. Each kept adapter
// must therefore add exactly one entry to every list.
void CTAMachineInfo::FillAdapters(TAMachineRecord& record, const ADAPTERINFO* adapters, int count) {
    record.szAdapterNames[0] = record.szAdapterDescs[0] = record.szMacs[0] = '\0';
    record.szIPv4s[0] = record.szIPv6s[0] = '\0';
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const ADAPTERINFO& a = adapters[i];
        // Loopback adapters are left out, as are those whose description contains one of the marks
        // below; the match is case-sensitive.
        if (a.nType == ADAPTER_LOOPBACK) continue;
        bool virtualAdapter = false;
        for (const char* mark : {"Hyper-V", "VMware", "Virtual", "VPN"}) {
            if (std::strstr(a.szDescription, mark)) virtualAdapter = true;
        }
        if (virtualAdapter) continue;
        char escaped[260];
        clibEscapeText(TRUE, a.szName, escaped, sizeof(escaped));
        AppendEntry(record.szAdapterNames, first, escaped);
        clibEscapeText(TRUE, a.szDescription, escaped, sizeof(escaped));
        AppendEntry(record.szAdapterDescs, first, escaped);
        char mac[16];
        // A trailing "*" marks an adapter that is neither Ethernet nor wireless, as in
        // "0A1B2C3D4E5F*".
        std::snprintf(mac, sizeof(mac), "%02X%02X%02X%02X%02X%02X%s", a.mac[0], a.mac[1], a.mac[2], a.mac[3],
                      a.mac[4], a.mac[5], a.nType == ADAPTER_ETHERNET || a.nType == ADAPTER_WIRELESS ? "" : "*");
        AppendEntry(record.szMacs, first, mac);
        const char* v4 = nullptr;
        const char* v6 = nullptr;
        for (int k = 0; k < a.nAddrCount && k < 5; ++k) {
            if (!v4 && IsIPv4Text(a.szAddrs[k])) v4 = a.szAddrs[k];
            if (!v6 && IsIPv6Text(a.szAddrs[k])) v6 = a.szAddrs[k];
        }
        // The first address of each family is used, and a placeholder fills the gap so that the
        // lists stay aligned.
        AppendEntry(record.szIPv4s, first, v4 ? v4 : "0.0.0.0");
        AppendEntry(record.szIPv6s, first, v6 ? v6 : "::");
        // Cleared only after an adapter has been kept, so skipped ones at the start leave no
        // leading comma.
        first = false;
    }
}

void CTAMachineInfo::LoadDeviceIds(TAMachineRecord& record, const std::string& folder) {
    // Each identifier lives in its own file, bound to this machine; the texts only obscure it.
    struct IdFile {
        const char* name;
        const char* key;
        char* out;
    } files[] = {
        {".taapi-mid", "taapi machine identifier", record.szMachineId},
        {".taapi-did", "taapi device identifier", record.szDeviceId},
        {".taapi-iid", "taapi install identifier", record.szInstallId},
    };
    for (IdFile& f : files) {
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += f.name;
        BOOL created = FALSE;
        // A failure empties this identifier alone and the loop goes on. Each of the three fields
        // must hold the 64 bytes announced here.
        if (!clibGetDeviceId(path.c_str(), TRUE, "ID:", ":END", f.key, f.out, 64, &created)) f.out[0] = '\0';
    }
}

std::string CTAMachineInfo::Compose(const TAMachineRecord& r, const TAMachinePeerFacts& peer,
                                    const char* overrideText, const char* itemJson, const char* proxyServer,
                                    const char* programName, const char* logOwner) {
    // A caller's own text replaces the whole result and is returned unchanged.
    if (overrideText && *overrideText) return overrideText;
    // The device description is personal data: its size only.
    TAPrintLog(5, "%s MachineInfoItem %zu bytes", logOwner, itemJson ? std::strlen(itemJson) : size_t{0});
    JsonVariant* item = itemJson && *itemJson ? JsonVariantParse(itemJson, 936, 936) : nullptr;
    // Anything but a JSON object is dropped, and the collected values then stand.
    if (item && JsonVariantGetType(item) != JT_OBJECT) {
        JsonVariantRelease(item);
        item = nullptr;
    }
    std::string product, revision, serial;
    MemberText(item, "ProductId", product);
    MemberText(item, "ProductRevision", revision);
    MemberText(item, "SerialNumber", serial);
    char program[260] = {};
    clibEscapeText(TRUE, programName ? programName : "", program, sizeof(program));

    struct Field {
        const char* name;  // null: not overridable
        std::string value;
    };
    // The names are only used to look up overrides and do not appear in the text, so a value is
    // known by its position alone. Adding, removing or moving an entry shifts those after it.
    const Field fields[] = {
        {"LocalIp", peer.localAddress},
        {"OSComputerName", r.szComputerName},
        {"OSUserName", r.szUserName},
        {"MemInfo", r.szMemInfo},
        {"CpuInfo", r.szCpuInfo},
        {"CpuId", r.szCpuId},
        {"OSVer", r.szOSVer},
        {"Ip", peer.localIsIPv4 ? r.szIPv4s : r.szIPv6s},
        {"Macs", r.szMacs},
        {"DiskSns", r.szDiskSns},
        {"BiosSn", r.szBiosSn},
        {"Guid", r.szMachineId},
        {"InternetIp", peer.internetAddress},
        {"VolumeName", r.szVolumeName},
        {"FileSystemName", r.szFileSystemName},
        {"VolumeSerialNumber", r.szVolumeSerial},
        {"SystemDriverNo", r.szSystemDrive},
        {"SystemDriverSize", r.szSystemDriveSize},
        {nullptr, product},
        {nullptr, revision},
        {nullptr, serial},
        {nullptr, proxyServer ? proxyServer : ""},
        {"SocketName", peer.connectionText},
        {"DevGuid", r.szDeviceId},
        {"InstGuid", r.szInstallId},
        {"InternetPort", peer.internetPort},
        {"AMWTagInfo", program},
        {"DevManufacturer", r.szDevManufacturer},
        {"DevModel", r.szDevModel},
    };
    std::string text;
    for (const Field& f : fields) {
        if (&f != fields) text += ';';
        std::string overridden;
        // An empty value still keeps its separator, so "a", "" and "b" become "a;;b".
        text += f.name && MemberText(item, f.name, overridden) ? overridden : f.value;
    }
    // The item is released only here, after the last lookup, so a return added above would have to
    // release it too.
    if (item) JsonVariantRelease(item);
    return text;
}
