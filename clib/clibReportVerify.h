// Consistency checks. A failed check is reported and the caller carries on: the runtime never
// aborts on a broken invariant, it logs it and returns the safest result it can.
#pragma once

#include "clib/clibTypes.h"

// Formats "FILE:%s LINE:%d EXCEPTION: %s" behind "THREADID[%04X]CLIBVERIFY: \t" and hands the line
// to the verify sink. Returns normally.
void clibReportVerify(const char* source, int line, const char* expression);

// Formats "FILE:%s LINE:%d EXCEPTION: %s" (at most 1023 bytes) and hands it to the verify sink.
void ReportVerify(const char* source, int line, const char* expression);

// Where failed checks go. The default sink writes to stderr; the logger installs its own once it is
// initialised. nullptr restores the default. The sink may be called from any thread.
typedef void (*PFN_CLIB_VERIFY_SINK)(const char* line);
void clibSetVerifySink(PFN_CLIB_VERIFY_SINK sink);

// TRUE for a non-null pointer; the size and access are not probed.
BOOL clibIsValidAddress(const void* p, size_t size, BOOL writable = TRUE);

// Checks an expression and reports its own text when it is false; evaluates to the condition.
#define CLIB_VERIFY(expr) \
    ((expr) ? true : (clibReportVerify(__FILE__, __LINE__, #expr), false))
// The same with the reported text given explicitly.
#define CLIB_VERIFY_TEXT(expr, text) \
    ((expr) ? true : (clibReportVerify(__FILE__, __LINE__, text), false))
