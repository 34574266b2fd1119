/*
 * Picks the text for a failed or lost broker connection, going from the most specific cause to the
 * most general. A refusal by the broker comes first, then the client library's result, with the
 * saved errno consulted for MOSQ_ERR_ERRNO. Whatever has no text of its own ends in the closing
 * line with mosquitto_strerror.
 */
#include "gateway/mqtt/broker_errors.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace velmora::gateway::mqtt {

std::string LossReason(const Settings& settings, int rc, int connack, int error, bool connected) {
    const std::string broker = settings.broker.Text();
    // Either sign of a refusal is enough; MOSQ_ERR_CONN_REFUSED with a connack of 0 gets the
    // default text.
    if (connack != 0 || rc == MOSQ_ERR_CONN_REFUSED) {
        switch (connack) {
            case 2:
                return broker + " refused the client id '" + settings.client_id +
                       "': give another --mqtt-client-id";
            // Bad credentials (4) and not authorized (5) share one text. Its hint depends on
            // whether a user name was set: without one the user is told to give a login, with one
            // to check it.
            case 4:
            case 5:
                return broker + " refused the login (" + mosquitto_connack_string(connack) +
                       (settings.username.empty()
                            ? "): the broker wants a user; give --mqtt-user and "
                              "--mqtt-password-file"
                            : "): check --mqtt-user '" + settings.username +
                                  "' and the password in --mqtt-password-file");
            default:
                return broker + " refused the connection (" + mosquitto_connack_string(connack) +
                       ")";
        }
    }
    switch (rc) {
        case MOSQ_ERR_EAI:
            return "the broker address '" + settings.broker.host +
                   "' does not resolve: check the host name in --mqtt";
        case MOSQ_ERR_TLS:
            return broker + ": the TLS connection failed (is the broker's certificate signed by " +
                   (settings.ca_file.empty() ? std::string("a CA this system trusts")
                                             : "--mqtt-ca " + settings.ca_file) +
                   ", and for this host name?)";
        case MOSQ_ERR_ERRNO:
            if (error == ECONNREFUSED) {
                return broker + ": connection refused (is the broker running on that port?)";
            }
            // An errno of 0 explains nothing, so that case leaves the switch for the general text.
            // A reset after the connection was up gives the system's error text plus "(connection
            // lost)".
            if (error != 0) {
                return broker + ": " + std::strerror(error) +
                       (connected ? " (connection lost)" : "");
            }
            break;
        case MOSQ_ERR_KEEPALIVE:
            return broker + ": no answer within the keepalive time (connection lost)";
        default:
            break;
    }
    return broker + (connected ? ": connection lost (" : ": cannot connect (") +
           mosquitto_strerror(rc) + ")";
}

}  // namespace velmora::gateway::mqtt
