/*
 * Sorts a quote answer by its status and passes 0, -1 and -2 to the hub's matching handler; a
 * result without a dictionary counts as -1.
 */
#include "Classes/Shell/Bars/QuoteStatus.h"

#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Dictionary.h"

bool quoteAnswerOk(EGetData* hub, const ns::Value& result) {
    auto d = result.dictionary();
    const int status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status >= 1) return true;
    if (!hub) return false;
    if (status == 0) hub->dealHqTimeout();
    else if (status == -1) hub->dealNetError();
    else if (status == -2) hub->dealConnError();
    return false;
}
