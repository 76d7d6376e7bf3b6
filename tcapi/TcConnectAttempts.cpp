/*
 * Collects the load answers of the servers being tried, scores them and names the one to keep. Add
 * opens a record with no end time, ReadLoadAnswer closes it with a result, and Select scores the
 * closed records and either asks to wait or gives the index of the best, which Report then prints.
 * All state between these calls sits in the records; the score, the needed count and the
 * reconnection index depend only on their arguments.
 */
#include "tcapi/TcConnectAttempts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "clib/GbkText.h"
#include "taapi/TAWire.h"
#include "tcapi/TcCliModel.h"

using ta_wire::Get32;

namespace {

const char* const kConnected = GbkText("服务器连接正常。");
const char* const kRefused = GbkText("网络通讯繁忙,服务被拒绝。");

// The limit of 260 is the size of errText, the field the callers fill; longer text is cut and
// stays terminated.
void Text(char* out, const char* text) { std::snprintf(out, 260, "%s", text); }

// Appends to the report as far as its room allows.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 1023 bytes, and the whole report stops at kReportSize - 1; once it is
// full, further calls change nothing.
void Append(std::string& out, const char* format, ...) {
    const size_t room = CTcConnectAttempts::kReportSize - 1;
    if (out.size() >= room) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out.append(line, std::min(std::strlen(line), room - out.size()));
}

}  // namespace

// Example: weights 0x14 (A 20, no delay, B 0), 50 ms, loader 100, cur 40 of max 100. d is 150, p
// is 40, x is 15, the base 40 + 135 = 175, and the result 175 x 80 / 100 = 140. A weight of 100 in
// either byte gives 0, the best possible score.
DWORD CTcConnectAttempts::ScoreByLoad(DWORD weights, INT64 elapsedMs, DWORD loader, DWORD cur, DWORD max) {
    const DWORD a = std::min<DWORD>(weights & 0xFF, 100);
    const DWORD idle = (weights >> 8) & 0xFF;
    const DWORD b = std::min<DWORD>((weights >> 16) & 0xFF, 100);
    // A negative time counts as 0, and the sum is kept in 64 bits because a large loader could
    // wrap a DWORD.
    uint64_t d = static_cast<uint64_t>(std::max<INT64>(elapsedMs, 0)) + loader;
    // Raising d to the delay first keeps the unsigned subtraction from wrapping: d 30 with a delay
    // of 50 gives 0.
    if (idle) d = std::max<uint64_t>(d, idle) - idle;
    const DWORD p = static_cast<DWORD>(uint64_t{cur} * 100 / (max ? max : 1));
    const double x = static_cast<double>(d) / 10.0;
    double base;
    // The score jumps where the band changes: with x = 10, p = 80 gives 170 but p = 81 gives 162 +
    // 80 = 242.
    if (p <= 80)
        base = p + 9 * x;
    else if (p <= 90)
        base = 2.0 * p + 8 * x;
    else
        base = 3.0 * p + 7 * x;
    // The cap keeps the value inside a DWORD, since converting a larger double is undefined.
    const DWORD whole = static_cast<DWORD>(std::min(base, 4294967295.0));
    return whole * (100 - a) / 100 * (100 - b) / 100;
}

// Without a setting, 8 attempts need 4 and 4 attempts need 3. A setting below 3 is raised to 3,
// and the result never exceeds n, so 2 attempts need 2.
int CTcConnectAttempts::UsableNeeded(int n, int setting) {
    if (setting != 0) return std::min(std::max(setting, 3), n);
    return std::min(n > 5 ? n / 2 : 3, n);
}

int CTcConnectAttempts::ReconnectIndex(int count, int lastIndex, int preferred, int reconnects, int mode,
                                       unsigned random) {
    if (count <= 0) return 0;
    int index = lastIndex >= 0 && lastIndex < count ? lastIndex : preferred >= 0 && preferred < count ? preferred : 0;
    // Mode 2 moves on by 1 to count - 1 places, so it never picks the same server again: count 4,
    // index 1, random 5 gives (1 + 1 + 2) % 4 = 0. The test for more than one server also keeps
    // the modulus from being zero.
    if (count > 1 && reconnects > 0) {
        if (mode == 2)
            index = (index + 1 + static_cast<int>(random % static_cast<unsigned>(count - 1))) % count;
        else if (mode == 3)
            index = (index + 1) % count;
    }
    return index;
}

void CTcConnectAttempts::ReadLoadAnswer(TCCONNATTEMPT& a, const BYTE* answer, int length, INT64 now) {
    // The record is closed as failed before anything is checked, so the early returns below leave
    // it finished and unusable.
    a.end = now;
    a.ok = 0;
    // The three load values end at byte 28, so a shorter packet can't be read.
    if (!answer || length < 28) {
        a.errType = 7;
        a.errCode = 10010;
        Text(a.errText, GbkText("应答返回的数据缓冲区长度非法。"));
        return;
    }
    const WORD request = static_cast<WORD>(answer[10] | (answer[11] << 8));
    const DWORD cur = Get32(answer + 16), max = Get32(answer + 20), third = Get32(answer + 24);
    switch (request) {
    case 3000:
    case 3100:
    case 3130:
        a.ok = 1;
        Text(a.errText, kConnected);
        a.cur = cur;
        a.max = max;
        // These answers carry no loader value; the third number holds the refusal in its lowest
        // bit, and a fixed 100 goes into the score. A refused server keeps ok = 1, so readers must
        // test except as well.
        a.loader = 100;
        a.except = third & 1;
        if (a.except) {
            a.errType = 7;
            a.errCode = 10013;
            Text(a.errText, kRefused);
        }
        break;
    case 3010:
    case 3101:
    case 3131:
        a.cur = cur;
        a.max = max;
        a.loader = third;
        // Here the third number is the loader itself, and its highest value means refusal.
        if (third == kRefusedLoader) {
            a.ok = 0;
            a.except = 1;
            a.errType = 7;
            a.errCode = 10013;
            Text(a.errText, kRefused);
        } else {
            a.ok = 1;
            a.except = 0;
            Text(a.errText, kConnected);
        }
        break;
    default:
        a.errType = 7;
        a.errCode = 10001;
        Text(a.errText, GbkText("客户机内部错误。"));
        return;
    }
    // The body length (16-bit at 14) tells whether the channel details follow.
    const int body = answer[14] | (answer[15] << 8);
    // The last byte read below is at offset 104, hence the 105. The host field spans bytes 66 to
    // 97 and may fill them without a terminator, so its length is bounded and the zero added by
    // hand.
    if (body >= 89 && length >= 105) {
        const size_t n = strnlen(reinterpret_cast<const char*>(answer + 66), std::min(259, 98 - 66));
        std::memcpy(a.sslHost, answer + 66, n);
        a.sslHost[n] = 0;
        a.channelMode = static_cast<int>(Get32(answer + 98));
        std::memcpy(a.channelOptions, answer + 102, 3);
    } else {
        a.sslHost[0] = 0;
        a.channelMode = 1;
        a.channelOptions[0] = 1, a.channelOptions[1] = 0, a.channelOptions[2] = 0;
    }
}

// The returned reference points into the vector, so the next Add may invalidate it.
TCCONNATTEMPT& CTcConnectAttempts::Add(DWORD serverId, const char* name, const char* host, int port, DWORD weights,
                                       INT64 start) {
    TCCONNATTEMPT a;
    a.serverId = serverId;
    std::snprintf(a.site, sizeof(a.site), "%s(%s:%d)", name ? name : "", host ? host : "", port);
    a.weights = weights;
    a.start = start;
    m_items.push_back(a);
    return m_items.back();
}

CTcConnectAttempts::Outcome CTcConnectAttempts::Select(const TCMODELSETTINGS& s, INT64 now, INT64 lastRun, int* kept) {
    *kept = -1;
    int finished = 0, usable = 0;
    DWORD best = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        TCCONNATTEMPT& a = m_items[i];
        // An end time of 0 marks an attempt that is still open.
        if (!a.end) continue;
        ++finished;
        if (!a.ok || a.except || a.loader == kRefusedLoader) continue;
        ++usable;
        a.metric = ScoreByLoad(a.weights, a.end - a.start, a.loader, a.cur, a.max);
        // The strict comparison lets the earlier server win a tie.
        if (*kept < 0 || a.metric < best) {
            *kept = static_cast<int>(i);
            best = a.metric;
        }
    }
    const int n = static_cast<int>(m_items.size());
    // Once every attempt has finished there is nothing to wait for, and the answer is DECIDED even
    // when no server was usable and *kept is -1.
    if (finished < n) {
        if (*kept < 0) return WAIT;
        if (!s.bFirstUsableSite) {
            const int needed = UsableNeeded(n, s.nUsableNeeded);
            // With 8 attempts and 4 needed, no window means waiting for the 4th usable answer.
            // With a window, the wait ends at the 5th usable answer or when the window has passed
            // since lastRun, whichever comes first.
            if (s.nSelectWindow == 0) {
                if (usable < needed) return WAIT;
            } else if (usable <= needed && now - lastRun < s.nSelectWindow) {
                return WAIT;
            }
        }
    }
    return DECIDED;
}

std::string CTcConnectAttempts::Report(int kept) const {
    std::string out;
    if (m_items.empty()) {
        Append(out, "%s", "连接主站\r\n连接交易中心失败,没有配置交易中心地址。\r\n\r\n");
        return out;
    }
    if (m_items.size() == 1) {
        const TCCONNATTEMPT& a = m_items[0];
        if (kept == 0)
            Append(out, "连接主站\r\n已经成功连接到主站[%s]。\r\n\r\n", a.site);
        else
            Append(out, "连接主站\r\n连接主站[%s]失败,错误状态=%d,%d,%s!\r\n\r\n", a.site, a.errType, a.errCode, a.errText);
        return out;
    }
    if (kept >= 0)
        Append(out, "连接主站\r\n已经成功连接到%s\r\n", m_items[static_cast<size_t>(kept)].site);
    else
        Append(out, "%s", "连接主站\r\n无法找到可用站点\r\n");
    // The head line has eleven columns: "EXCEPT" stands over the site column and "SITE" over the
    // results, as the report has always been printed.
    Append(out, "%3s %6s %5s %4s %6s %5s %5s %5s %6s %-40s %s\r\n", "ID", "METRIC", "DELAY", "STAT", "WEIGHTS",
           "IDELAY", "CUR", "MAX", "LOADER", "EXCEPT", "SITE");
    // An open attempt prints 99999 for score and delay, while a finished one that Select didn't
    // score shows its initial metric of 0.
    for (const TCCONNATTEMPT& a : m_items) {
        const bool done = a.end != 0;
        const size_t before = out.size();
        Append(out, "%3d %6d %5d %4s %3d/%-3d %6d %5d %5d %6d %6s %-40s %d,%d,%s", static_cast<int>(a.serverId),
               done ? static_cast<int>(a.metric) : 99999, done ? static_cast<int>(a.end - a.start) : 99999,
               a.ok ? "OK" : "--", static_cast<int>(std::min<DWORD>(a.weights & 0xFF, 100)),
               static_cast<int>(std::min<DWORD>((a.weights >> 16) & 0xFF, 100)), static_cast<int>((a.weights >> 8) & 0xFF),
               static_cast<int>(a.cur), static_cast<int>(a.max), static_cast<int>(a.loader), a.except ? "YES" : "NO",
               a.site, a.errType, a.errCode, a.errText);
        // The line end is added only when the row added text and doesn't already end in a line
        // feed, as an error text may.
        if (out.size() > before && out.back() != '\n') Append(out, "%s", "\r\n");
    }
    Append(out, "%s", "\r\n");
    return out;
}
