// Plain joinable threads. A handle is released by exactly one of clibJoinThread or
// clibDetachThread.
#pragma once

#include "clib/clibTypes.h"

typedef DWORD (*PFN_CLIB_THREAD)(void* param);

// Starts proc(param) on a new thread. Returns its handle, or NULL when no thread could be made;
// threadId (optional) receives the system thread id.
HANDLE clibCreateThread(PFN_CLIB_THREAD proc, void* param, DWORD* threadId);
// Waits for the thread to end, gives its exit code and releases the handle. FALSE for NULL or when
// the thread could not be joined (e.g. a thread joining itself); the handle stays valid then.
BOOL clibJoinThread(HANDLE thread, DWORD* exitCode);
// Lets the thread run on unjoined; the handle is released at once.
void clibDetachThread(HANDLE thread);
// The calling thread's system id.
DWORD clibGetCurrentThreadId();
