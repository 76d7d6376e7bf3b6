#pragma once
// The blocking information requests the information screens run off the main thread: one quote
// exchange (4630 titles, 4631 files, port 3005, the hub's information target) or one page of the
// information web server, on a detached thread of its own. A screen's loader only computes; it
// hands its result to the main thread together with the identity of the request, and the screen
// drops a result that is no longer wanted. Tests replace both parts to run without threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"

// The port of the information server (news, announcements, company data).
inline constexpr int16_t kInfoServerPort = 3005;

struct InfoExchange {
    using Exchange = std::function<HqResultData(const std::vector<uint8_t>& body, int16_t reqNo)>;
    using LinkPage = std::function<std::vector<InfoUnit>(const std::string& address)>;
    using MinePage = std::function<ns::DictRef(const std::string& code, int32_t infoType)>;
    using Spawn = std::function<void(const std::string& name, std::function<void()> work)>;

    Exchange exchange;  // blocking; called on the loader thread
    LinkPage linkPage;  // blocking; called on the loader thread
    MinePage minePage;  // the information web server's mine notes ("CODE", "SIZE", "MINE"); blocking
    Spawn spawn;        // starts a loader

    // Over the hub's quote connection and its page fetch, on detached threads. Without a quote
    // connection an exchange answers status -2.
    static InfoExchange over(const std::weak_ptr<EGetData>& hub);

    // The information web server's page address for a path ("" when no server is set), and
    // whether a link may become an item: http(s) on that server's host.
    static std::string pageAddress(const std::string& path);
    static bool isInfoLink(const std::string& address);
};
