/*
 * Runs one request only to learn whether its server is accepted, and reports that once through the
 * callback. A trust challenge is answered on the way, then the first response or an error ends in
 * finish.
 */
#include "Classes/Views/Web/TrustProbe.h"

#include <cstdio>

std::shared_ptr<TrustProbe> TrustProbe::start(const ns::URLRequest& request, Done done) {
    auto probe = std::make_shared<TrustProbe>();
    probe->m_done = std::move(done);
    probe->m_connection = ns::URLConnection::make(request, probe);
    return probe;
}

bool TrustProbe::canAuthenticateAgainstProtectionSpace(ns::URLConnection&, const ns::ProtectionSpace& space) {
    return space.authenticationMethod == ns::kServerTrustMethod;
}

void TrustProbe::didReceiveAuthenticationChallenge(ns::URLConnection&, ns::AuthChallenge& challenge) {
    if (challenge.previousFailureCount() != 0) {
        challenge.cancel();
        return;
    }
    // The challenge only comes after the certificate chain and host name verified.
    challenge.useCredential(ns::Credential::forTrust(challenge.serverTrust()));
}

void TrustProbe::didReceiveResponse(ns::URLConnection& connection, const ns::URLResponse&) {
    connection.cancel();
    finish(true);
}

void TrustProbe::didFailWithError(ns::URLConnection&, const ns::URLError& error) {
    std::fprintf(stderr, "qor: the secure page's server was not accepted (%d %s)\n", error.code, error.text.c_str());
    finish(false);
}

void TrustProbe::cancel() {
    // Dropped before the connection is cancelled, so that nothing is reported after a cancel.
    m_done = nullptr;
    if (m_connection) m_connection->cancel();
    m_connection.reset();
}

void TrustProbe::finish(bool accepted) {
    // Moved to a local first: a second event finds no callback, and the call below touches no
    // member, so the callback may release the probe.
    Done done = std::move(m_done);
    m_done = nullptr;
    m_connection.reset();
    if (done) done(accepted);
}
