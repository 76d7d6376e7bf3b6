#pragma once
// The first request to an https page is run once through a URL connection before the web view
// loads the page: the server's trust challenge is answered only after the standard certificate
// and host-name verification has passed (a server that fails it never gets that far and the
// probe reports failure), and the first response reports success. The statement view and the
// main screen's Hong Kong quote page use it.
#include <functional>
#include <memory>

#include "platform/foundation/URLConnection.h"

class TrustProbe : public ns::URLConnectionDelegate, public std::enable_shared_from_this<TrustProbe> {
public:
    // `done(true)` on the first response, `done(false)` when the load fails; once either way.
    using Done = std::function<void(bool accepted)>;
    static std::shared_ptr<TrustProbe> start(const ns::URLRequest& request, Done done);

    bool canAuthenticateAgainstProtectionSpace(ns::URLConnection&, const ns::ProtectionSpace& space) override;
    void didReceiveAuthenticationChallenge(ns::URLConnection&, ns::AuthChallenge& challenge) override;
    void didReceiveResponse(ns::URLConnection& connection, const ns::URLResponse&) override;
    void didFailWithError(ns::URLConnection&, const ns::URLError& error) override;
    void cancel();

private:
    void finish(bool accepted);
    std::shared_ptr<ns::URLConnection> m_connection;
    Done m_done;
};
