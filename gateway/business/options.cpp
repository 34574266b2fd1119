/*
 * Checks the configured business outputs and refuses a bad place, URL or secret file with an
 * exception. CheckOptions takes the places first, then the EPCIS output, then the webhooks, and
 * stops at the first mistake. On the way it names the outputs and gathers their spool directories,
 * which must differ.
 */
#include "gateway/business/options.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace velmora::gateway::business {

bool IsBusinessType(const std::string& type) {
    return std::find(kEventTypes.begin(), kEventTypes.end(), type) != kEventTypes.end();
}

std::string ReadSecretFile(const std::string& path, const std::string& what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::invalid_argument(what + ": cannot read " + path);
    std::string line;
    // One byte over the limit, to tell a full line from a longer one: 4096 bytes and a newline are
    // cut back to 4096 and pass, 4097 bytes without a line end do not.
    line.resize(4097);
    file.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(file.gcount()));
    if (const auto end = line.find_first_of("\r\n"); end != std::string::npos) line.resize(end);
    if (line.empty()) throw std::invalid_argument(what + ": " + path + " is empty");
    if (line.size() > 4096) {
        throw std::invalid_argument(what + ": the first line of " + path +
                                    " is longer than 4096 bytes");
    }
    return line;
}

namespace {

std::string Where(const Origin& origin, const std::string& fallback) {
    if (origin.file.empty()) return fallback;
    return origin.file + ":" + std::to_string(origin.line) + ": " + origin.key;
}

// Parses the URL only for the exception; the catch puts the file, line and key, or the option's
// name, in front of the message.
void CheckDelivery(DeliveryOptions& delivery, const Origin& origin, const std::string& what) {
    try {
        ParseHttpUrl(delivery.url);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(Where(origin, what) + ": " + error.what());
    }
}

}  // namespace

void CheckOptions(Options& options, const std::vector<ReaderAntennas>& readers) {
    CheckPlaces(options.places, readers);
    if (!options.epcis.delivery.url.empty()) {
        EpcisOptions& epcis = options.epcis;
        epcis.delivery.name = "epcis";
        CheckDelivery(epcis.delivery, epcis.origin, "--epcis");
        // The token is dropped here; reading it only proves that the file yields one.
        if (!epcis.token_file.empty()) ReadSecretFile(epcis.token_file, "epcis token_file");
    }
    std::vector<std::string> spools;
    if (!options.epcis.delivery.url.empty() && !options.epcis.delivery.spool_dir.empty()) {
        spools.push_back(options.epcis.delivery.spool_dir);
    }
    for (std::size_t i = 0; i < options.webhooks.size(); ++i) {
        WebhookOptions& hook = options.webhooks[i];
        hook.delivery.name = "webhook " + std::to_string(i + 1);
        CheckDelivery(hook.delivery, hook.origin, "--webhook");
        // Tested before the read, so that a missing setting is reported as such and not as an
        // unreadable file.
        if (hook.secret_file.empty()) {
            throw std::invalid_argument(
                Where(hook.origin, "--webhook") +
                ": a webhook needs its secret_file (--webhook-secret-file)");
        }
        ReadSecretFile(hook.secret_file, hook.delivery.name + " secret_file");
        if (!hook.delivery.spool_dir.empty()) spools.push_back(hook.delivery.spool_dir);
    }
    // Sorting puts equal paths side by side, which adjacent_find needs to see them.
    std::sort(spools.begin(), spools.end());
    if (std::adjacent_find(spools.begin(), spools.end()) != spools.end()) {
        throw std::invalid_argument("two outputs share the spool directory " +
                                    *std::adjacent_find(spools.begin(), spools.end()) +
                                    ": give each its own");
    }
}

}  // namespace velmora::gateway::business
