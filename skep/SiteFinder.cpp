#include "skep/SiteFinder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void AppendCut(char* buffer, int size, const char* format, ...) {
    if (!buffer || size <= 0) return;
    const size_t used = strnlen(buffer, static_cast<size_t>(size - 1));
    buffer[used] = '\0';
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, static_cast<size_t>(size) - used, format, args);
    va_end(args);
}

void FormatTiming(char* out, size_t size, int64_t searchStart, const FINDINFO& f) {
    const int64_t times[5] = {searchStart, f.nThreadStart, f.nConnectStart, f.nConnectEnd, f.nProbeEnd};
    out[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < 4; i++) {
        char part[24];
        if (times[i] == 0) {
            std::snprintf(part, sizeof(part), "--");
        } else if (times[i + 1] == 0) {
            std::snprintf(part, sizeof(part), "->");
        } else {
            std::snprintf(part, sizeof(part), "%02d", static_cast<int>((times[i + 1] - times[i]) / 1000));
        }
        used += static_cast<size_t>(std::snprintf(out + used, size - used, i ? "|%s" : "%s", part));
        if (used >= size) return;
    }
}

}  // namespace

void AppendSiteTable(char* buffer, int size, int64_t searchStart, const SITEINFO* sites,
                     const FINDINFO* infos, int count) {
    AppendCut(buffer, size, "%3s %11s %6s %7s %6s %3s %6s %6s %6s %8s %6s %6s %-40s\r\n", "ID", "CR|WT|CO|DT",
              "DELAY", "IDELAY", "METRIC", "FIN", "ERRNO", "F-EXCP", "B-EXCP", "BE-DELAY", "CUR", "MAX", "STATUS");
    for (int i = 0; i < count; i++) {
        const FINDINFO& f = infos[i];
        char timing[64];
        FormatTiming(timing, sizeof(timing), searchStart, f);
        char status[sizeof(f.szStatus)];
        std::memcpy(status, f.szStatus, sizeof(status));
        status[sizeof(status) - 1] = '\0';
        char row[512];
        std::snprintf(row, sizeof(row), "%11s %6d %7d %6d %3s %6d %6s %6s %8d %6d %6d %-40s\r\n", timing, f.nDelay,
                      (sites[i].nParam1 >> 8) & 0xff, f.nMetric, f.bFound ? "Y" : "-", f.nErrno,
                      f.bFrontException ? "Y" : "-", f.bBackException ? "Y" : "-", f.nBackDelay, f.nCur, f.nMax,
                      status);
        const size_t len = std::strlen(row);
        AppendCut(buffer, size, "%3d %s%s", i, row, len && row[len - 1] == '\n' ? "" : "\r\n");
    }
    const size_t used = strnlen(buffer, static_cast<size_t>(size));
    if (used + 2 < static_cast<size_t>(size)) AppendCut(buffer, size, "\r\n");
}
