/*
 * Formats a failed check into fixed buffers on the stack and passes the line to the installed
 * sink, or to standard error when none is set.
 */
#include "clib/clibReportVerify.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<PFN_CLIB_VERIFY_SINK> g_sink{nullptr};

void emit(const char* line) {
    // Loaded once into a local, so a sink reset between the test and the call cannot lead to a
    // call through nullptr.
    if (PFN_CLIB_VERIFY_SINK sink = g_sink.load(std::memory_order_acquire)) {
        sink(line);
        return;
    }
    std::fputs(line, stderr);
}

}  // namespace

void clibSetVerifySink(PFN_CLIB_VERIFY_SINK sink) { g_sink.store(sink, std::memory_order_release); }

void clibReportVerify(const char* source, int line, const char* expression) {
    char what[1024];
    std::snprintf(what, sizeof what, "FILE:%s LINE:%d EXCEPTION: %s", source ? source : "", line,
                  expression ? expression : "");
    char text[1200];
    std::snprintf(text, sizeof text, "THREADID[%04X]CLIBVERIFY: \t%s\n",
                  static_cast<unsigned>(pthread_self() & 0xFFFF), what);
    emit(text);
}

void ReportVerify(const char* source, int line, const char* expression) {
    char what[1024];
    std::snprintf(what, sizeof what, "FILE:%s LINE:%d EXCEPTION: %s", source ? source : "", line,
                  expression ? expression : "");
    // Room for the 1023 characters that what can hold, the newline and the terminator.
    char text[1026];
    std::snprintf(text, sizeof text, "%s\n", what);
    emit(text);
}

BOOL clibIsValidAddress(const void* p, size_t, BOOL) { return p != nullptr; }
