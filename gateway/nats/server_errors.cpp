/*
 * Turns a failed NATS client call into one line for the log, naming the setting to look at. The
 * status code alone is often too coarse, so SetupReason and ConnectReason also search the client's
 * last error text, lowercased, for telling words. Their tests run from specific to general and the
 * first match wins, so reordering them changes the reported reason.
 */
#include "gateway/nats/server_errors.h"

#include <algorithm>
#include <cctype>

namespace velmora::gateway::nats {
namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string LastError() {
    // The client keeps this text per thread, so ask on the thread whose call failed, before
    // another client call replaces it.
    const char* text = nats_GetLastError(nullptr);
    return text == nullptr ? "" : text;
}

// Completes the phrase "check ..." in ConnectReason. The first setting present wins, and the text
// names files, the user or the public key, not the contents of a secret file.
std::string Login(const Settings& settings) {
    if (!settings.creds_file.empty())
        return "the credentials in --nats-creds " + settings.creds_file;
    if (!settings.nkey_seed_file.empty()) {
        return "the NKey " + settings.nkey_public + " (--nats-nkey-seed " +
               settings.nkey_seed_file + ")";
    }
    if (!settings.username.empty()) {
        return "--nats-user '" + settings.username + "' and the password in --nats-password-file";
    }
    if (!settings.token.empty()) return "the token in --nats-token-file";
    return "a login: the servers want one; give --nats-creds, --nats-nkey-seed, --nats-user or "
           "--nats-token-file";
}

}  // namespace

std::string RedactedUrl(const std::string& url) {
    const auto scheme = url.find("://");
    const auto at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
    return url.substr(0, scheme + 3) + url.substr(at + 1);
}

std::string SetupReason(const Settings& settings, natsStatus status) {
    const std::string detail = LastError();
    const std::string lower = Lower(detail);
    // Without a CA file a certificate error falls through, since blaming --nats-ca would point at
    // an option nobody gave.
    if (!settings.ca_file.empty() &&
        (lower.find("certificate") != std::string::npos || lower.find("ssl") != std::string::npos ||
         lower.find("pem") != std::string::npos)) {
        return "--nats-ca " + settings.ca_file + ": not PEM CA certificates (" + detail + ")";
    }
    if (!settings.creds_file.empty() && lower.find("cred") != std::string::npos) {
        return "--nats-creds " + settings.creds_file + ": " + detail;
    }
    return std::string("the NATS client refused its options: ") + natsStatus_GetText(status) +
           (detail.empty() ? "" : " (" + detail + ")");
}

std::string ConnectReason(const Settings& settings, natsStatus status) {
    const std::string servers = settings.ServersText();
    const std::string detail = LastError();
    const std::string lower = Lower(detail);
    if (status == NATS_CONNECTION_AUTH_FAILED || lower.find("authorization") != std::string::npos ||
        lower.find("authentication") != std::string::npos) {
        return servers + " refused the login (" + detail + "): check " + Login(settings);
    }
    // Tested before the timeout case below, so a NATS_TIMEOUT whose text mentions TLS is still
    // reported as a TLS failure.
    if (status == NATS_SSL_ERROR || lower.find("ssl") != std::string::npos ||
        lower.find("certificate") != std::string::npos || lower.find("tls") != std::string::npos) {
        return servers + ": the TLS connection failed (" + detail +
               "); is the servers' certificate signed by " +
               (settings.ca_file.empty() ? std::string("a CA this system trusts")
                                         : "--nats-ca " + settings.ca_file) +
               ", and for this host name?";
    }
    if (status == NATS_NO_SERVER || status == NATS_TIMEOUT ||
        lower.find("refused") != std::string::npos) {
        return servers + ": no server answers (" +
               (detail.empty() ? natsStatus_GetText(status) : detail) +
               "); are the NATS servers running on those ports?";
    }
    return servers + ": cannot connect (" + natsStatus_GetText(status) +
           (detail.empty() ? "" : ": " + detail) + ")";
}

}  // namespace velmora::gateway::nats
