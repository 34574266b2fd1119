// One HTTP output of the business events (the EPCIS capture interface, a webhook): records in
// through Push (never blocking), batches out as POST requests, at least once. A record waits in
// a bounded memory queue, or, with a spool directory, on disk (gateway/spool/), until its batch
// is answered 2xx; a failed batch is sent again, the same bytes, after a pause that doubles up
// to retry_max_ms, so the peer sees repeats with the same ids and in the same order. A batch the
// peer refuses as malformed (400, 413, 415, 422) is not sent again: it is counted and logged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway/spool/bounded_queue.h"
#include "gateway/spool/spool.h"

namespace velmora::gateway::business {

struct DeliveryOptions {
    std::string name;     // in the log and /metrics: "epcis", "webhook 1"
    std::string url;      // http:// or https://, with the path the POSTs go to
    std::string ca_file;  // https: the CA to verify the peer with ("" : the system's)
    std::size_t batch_events = 500;
    int batch_ms = 100;  // how long a batch that is not full waits for more
    std::size_t queue_events = 100000;
    std::size_t queue_bytes = std::size_t{64} * 1024 * 1024;
    std::string spool_dir;  // "" for none
    std::uint64_t spool_bytes = 1ull << 30;
    int retry_initial_ms = 250;
    int retry_max_ms = 8000;
    int timeout_ms = 10000;
    int stop_ms = 2000;  // Stop: how long what is left may still take
};

struct HttpRequest {
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// Makes the request of a batch; the same records give the same bytes.
using BatchFormatter = std::function<HttpRequest(const std::vector<spool::Record>&)>;

struct DeliveryStats {
    std::uint64_t delivered = 0;  // records answered 2xx
    std::uint64_t batches = 0;
    std::uint64_t failures = 0;  // attempts that failed (no answer, or not 2xx)
    std::uint64_t rejected = 0;  // records of refused batches
    std::uint64_t dropped = 0;   // records lost to a bound (queue, spool) or the disk
    std::uint64_t waiting = 0;   // records not delivered yet
    std::uint64_t spool_bytes = 0;
    int last_status = 0;  // the last answer's status, 0 for none
    bool failing = false;
};

// A URL's parts: "http://host:port/path" -> scheme and authority, path.
struct UrlParts {
    std::string origin;  // "http://host:port"
    std::string path;    // "/capture"
    bool https = false;
};
// Throws std::invalid_argument saying what is wrong.
UrlParts ParseHttpUrl(const std::string& url);

class Delivery {
  public:
    // Opens the spool (throws spool::SpoolError) and starts the sending thread.
    Delivery(DeliveryOptions options, BatchFormatter format,
             std::function<void(const std::string&)> log);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void Push(spool::Record record);
    // Sends what is left for up to stop_ms, then ends; what is still not delivered stays in
    // the spool for the next start (without a spool it is counted as dropped).
    void Stop();
    DeliveryStats Snapshot() const;
    const DeliveryOptions& options() const { return options_; }

  private:
    void Run();
    bool Collect(std::vector<spool::Record>& batch, std::uint64_t& last_index);
    int Post(const HttpRequest& request, std::string& error);

    DeliveryOptions options_;
    UrlParts url_;
    BatchFormatter format_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<spool::Spool> spool_;  // used by the sending thread only

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    spool::BoundedQueue<spool::Record> intake_;
    bool stopping_ = false;

    std::atomic<std::uint64_t> delivered_{0}, batches_{0}, failures_{0}, rejected_{0}, dropped_{0},
        in_flight_{0}, spool_waiting_{0}, spool_bytes_{0};
    std::atomic<int> last_status_{0};
    std::atomic<bool> failing_{false};
    std::thread thread_;
};

}  // namespace velmora::gateway::business
