#pragma once
// The receiving side of trade answers. Any object that registers for trade answers derives from it;
// the default takes the answer and does nothing, so only the screens that care override it.

#include <cstdint>
#include <memory>

class ParseRecv;  // one parsed trade answer (request hub)

class asyncrecv {
public:
    virtual ~asyncrecv() = default;
    // Called on the main thread with the request kind and the parsed answer (or a local failure
    // answer). Answers YES.
    virtual bool OnReceiveData(int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
        (void)reqIndex;
        (void)parser;
        return true;
    }
};
