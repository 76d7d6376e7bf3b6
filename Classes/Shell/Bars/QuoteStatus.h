#pragma once
// The screens' one reading of a quote answer's "RESULTSTAT": 1 and above is an answer; 0 (time-out),
// -1 (network error) and -2 (connection error) go to the hub's shared failure handling, which
// counts them and may switch the quote site; other values below 1 are dropped.

#include "platform/foundation/Value.h"

class EGetData;

// True when the answer carries data; otherwise reports the failure to `hub` (when there is one).
bool quoteAnswerOk(EGetData* hub, const ns::Value& result);
