// The short links' host lookup over any engine configuration text, as the core reads the file in
// the home: for each cluster id it is asked for, the answer is empty or the number of one of that
// cluster's hosts, never a crash or a read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SessionManager/QuoteServices/CMoreLinkSvc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* cluster : {"100", "102", "", "x"}) {
        const std::string host = qor::mobile::RandomClusterHost(text, cluster);
        // A host is what std::to_string made of a number read from an "ID".
        for (size_t i = 0; i < host.size(); ++i)
            if (!((host[i] >= '0' && host[i] <= '9') || (i == 0 && host[i] == '-'))) abort();
    }
    return 0;
}
