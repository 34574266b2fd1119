/*
 * Sends records to one HTTP URL from a thread of its own. Push puts them into a queue in memory;
 * Run takes a batch with Collect, which passes it through the spool on disk if there is one,
 * formats it and posts it until the server accepts or refuses it. mutex_ guards the queue and
 * stopping_, while the spool is used by the thread alone once that has started. Stop lets Run go
 * on until nothing is left or a deadline has passed, then joins it.
 */
#include "gateway/business/delivery.h"

#include <httplib.h>

#include <chrono>
#include <deque>
#include <optional>
#include <regex>
#include <stdexcept>

namespace velmora::gateway::business {
namespace {

using Clock = std::chrono::steady_clock;

// Answers that the same bytes would meet again, such as 413 for a body that is too large. Run
// gives such a batch up; other answers outside 200 to 299, such as 401, 404 or 503, are tried
// again.
bool Refused(int status) {
    return status == 400 || status == 413 || status == 415 || status == 422;
}

}  // namespace

UrlParts ParseHttpUrl(const std::string& url) {
    static const std::regex kUrl(
        R"((https?)://([A-Za-z0-9._~-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?(/[^\s#]*)?)");
    std::smatch match;
    if (url.size() > 2048 || !std::regex_match(url, match, kUrl)) {
        throw std::invalid_argument("\"" + url +
                                    "\" is no http:// or https:// URL (http://host:port/path)");
    }
    UrlParts parts;
    parts.https = match[1] == "https";
    if (match[3].matched) {
        // The pattern allows five digits at most, so stoi cannot overflow and only the range is
        // left to test.
        const int port = std::stoi(match[3].str().substr(1));
        if (port < 1 || port > 65535) {
            throw std::invalid_argument("\"" + url + "\": the port must be 1 to 65535");
        }
    }
    parts.origin = match[1].str() + "://" + match[2].str() + match[3].str();
    parts.path = match[4].matched && !match[4].str().empty() ? match[4].str() : "/";
    return parts;
}

// url_ is parsed from options_, not from the moved argument, so options_ must be declared before
// it in the class. A bad URL throws before the thread exists.
Delivery::Delivery(DeliveryOptions options, BatchFormatter format,
                   std::function<void(const std::string&)> log)
    : options_(std::move(options)),
      url_(ParseHttpUrl(options_.url)),
      format_(std::move(format)),
      log_(std::move(log)),
      intake_(options_.queue_events, options_.queue_bytes) {
    if (!options_.spool_dir.empty()) {
        spool_ = std::make_unique<spool::Spool>(options_.spool_dir, options_.spool_bytes,
                                                options_.name + " spool");
        if (spool_->CutBytes() > 0) {
            log_(options_.name + ": spool " + options_.spool_dir + ": skipped " +
                 std::to_string(spool_->CutBytes()) + " torn or damaged bytes");
        }
        if (spool_->Recovered() > 0) {
            log_(options_.name + ": spool " + options_.spool_dir + ": " +
                 std::to_string(spool_->Recovered()) + " events from before are sent first");
        }
        // Set before the thread starts, so Run finds the recovered events without waiting for a
        // Push.
        spool_waiting_ = spool_->Unsent();
        spool_bytes_ = spool_->Bytes();
    }
    thread_ = std::thread([this] { Run(); });
}

Delivery::~Delivery() {
    Stop();
}

// Does no network or disk work itself. intake_.Push returns how many events were dropped; records
// pushed after Stop are ignored and not counted.
void Delivery::Push(spool::Record record) {
    std::uint64_t dropped = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        dropped = intake_.Push(std::move(record));
    }
    dropped_ += dropped;
    wake_.notify_one();
}

// The flag is set under the mutex, so Run cannot miss it between testing its condition and going
// to sleep. joinable() allows a second call, such as the destructor's.
void Delivery::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

DeliveryStats Delivery::Snapshot() const {
    DeliveryStats stats;
    stats.delivered = delivered_;
    stats.batches = batches_;
    stats.failures = failures_;
    stats.rejected = rejected_;
    stats.dropped = dropped_;
    {
        const std::lock_guard lock(mutex_);
        stats.waiting = intake_.Count();
    }
    // With 3 in the queue, 100 in the batch and 50 unsent in the spool, 153 are waiting.
    stats.waiting += in_flight_ + spool_waiting_;
    stats.spool_bytes = spool_bytes_;
    stats.last_status = last_status_;
    stats.failing = failing_;
    return stats;
}

// With a spool, the queue is first emptied to disk and the batch then read back, so older events
// go first and new ones are written before they are sent. last_index becomes the spool index of
// the batch's last record; without a spool it is not touched.
bool Delivery::Collect(std::vector<spool::Record>& batch, std::uint64_t& last_index) {
    batch.clear();
    if (spool_) {
        std::deque<spool::Record> arrived;
        {
            // Only moves records while the lock is held; the disk writes follow without it, so
            // Push does not wait for them.
            const std::lock_guard lock(mutex_);
            spool::Record record;
            while (intake_.Pop(record))
                arrived.push_back(std::move(record));
        }
        for (const spool::Record& record : arrived) {
            try {
                dropped_ += spool_->Append(record);
            } catch (const spool::SpoolError& error) {
                ++dropped_;
                log_(options_.name + ": " + error.what());
            }
        }
        spool::Record record;
        std::uint64_t index = 0;
        try {
            // The size is tested first: Next on a full batch would take out a record that is then
            // not sent.
            while (batch.size() < options_.batch_events && spool_->Next(record, index)) {
                batch.push_back(std::move(record));
                last_index = index;
            }
        } catch (const spool::SpoolError& error) {
            log_(options_.name + ": " + error.what());
        }
        spool_waiting_ = spool_->Unsent();
        spool_bytes_ = spool_->Bytes();
    } else {
        const std::lock_guard lock(mutex_);
        spool::Record record;
        while (batch.size() < options_.batch_events && intake_.Pop(record))
            batch.push_back(std::move(record));
    }
    in_flight_ = batch.size();
    return !batch.empty();
}

// Returns the HTTP status, or 0 if no answer came; error is set for both 0 and a status outside
// 200 to 299. timeout_ms applies to connecting, reading and writing separately, so one attempt can
// last longer than that.
int Delivery::Post(const HttpRequest& request, std::string& error) {
    httplib::Client client(url_.origin);
    client.set_connection_timeout(std::chrono::milliseconds(options_.timeout_ms));
    client.set_read_timeout(std::chrono::milliseconds(options_.timeout_ms));
    client.set_write_timeout(std::chrono::milliseconds(options_.timeout_ms));
    if (url_.https) {
        client.enable_server_certificate_verification(true);
        if (!options_.ca_file.empty()) client.set_ca_cert_path(options_.ca_file.c_str());
    }
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers)
        headers.emplace(name, value);
    const auto result =
        client.Post(url_.path.c_str(), headers, request.body, request.content_type.c_str());
    if (!result) {
        error = httplib::to_string(result.error());
        return 0;
    }
    if (result->status < 200 || result->status > 299) {
        error = "answered " + std::to_string(result->status);
    }
    return result->status;
}

// batch, request and formatted live across turns of the loop: a failed attempt leaves them in
// place, and the next turn goes straight to sending.
void Delivery::Run() {
    std::vector<spool::Record> batch;
    HttpRequest request;
    bool formatted = false;
    std::uint64_t last_index = 0;
    int pause_ms = options_.retry_initial_ms;
    std::uint64_t failed_in_row = 0;
    auto last_sync = Clock::now();
    std::optional<Clock::time_point> deadline;
    const auto sync = [&] {
        if (!spool_) return;
        try {
            spool_->Sync();
        } catch (const spool::SpoolError& error) {
            log_(options_.name + ": " + error.what());
        }
        // Also set after a failure, so the loop tries a failing disk, and logs it, about five
        // times a second at most.
        last_sync = Clock::now();
    };

    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto work = [&] {
                return stopping_ || intake_.Count() > 0 || spool_waiting_ > 0;
            };
            if (batch.empty()) {
                // Wakes after 200 ms at the latest, so that an idle spool still gets its sync.
                wake_.wait_for(lock, std::chrono::milliseconds(200), work);
                // A batch that is not full waits a little for more.
                if (!stopping_ && spool_waiting_ == 0 && intake_.Count() > 0 &&
                    intake_.Count() < options_.batch_events) {
                    wake_.wait_for(lock, std::chrono::milliseconds(options_.batch_ms), [&] {
                        return stopping_ || intake_.Count() >= options_.batch_events;
                    });
                }
            }
            if (stopping_ && !deadline) {
                // Set once, when the stop is first seen, so later turns do not push it back.
                deadline = Clock::now() + std::chrono::milliseconds(options_.stop_ms);
            }
        }
        if (batch.empty() && !Collect(batch, last_index)) {
            if (spool_ && Clock::now() - last_sync > std::chrono::milliseconds(200)) sync();
            if (deadline) break;
            continue;
        }

        // A batch is formatted once: every attempt sends the same bytes.
        if (!formatted) {
            try {
                request = format_(batch);
                formatted = true;
            } catch (const std::exception& error) {
                // A batch that cannot be written cannot be sent either: it is not tried again.
                rejected_ += batch.size();
                log_(options_.name + ": a batch of " + std::to_string(batch.size()) +
                     " events could not be written (" + error.what() + "); they are dropped");
                // Takes the batch out of the spool, or it would come back at the next start.
                if (spool_) spool_->Acknowledge(last_index + 1);
                batch.clear();
                in_flight_ = 0;
                continue;
            }
        }
        std::string error;
        const int status = Post(request, error);
        last_status_ = status;
        if (status >= 200 && status <= 299) {
            delivered_ += batch.size();
            ++batches_;
            if (failed_in_row > 0) {
                log_(options_.name + ": " + options_.url + " takes events again, after " +
                     std::to_string(failed_in_row) + " failed attempt" +
                     (failed_in_row == 1 ? "" : "s"));
            }
            failed_in_row = 0;
            failing_ = false;
            pause_ms = options_.retry_initial_ms;
        } else if (Refused(status)) {
            // A refusal goes on to the acknowledgement below, as a success does; only the other
            // failures loop back with the batch.
            rejected_ += batch.size();
            log_(options_.name + ": " + options_.url + " refused a batch of " +
                 std::to_string(batch.size()) + " events (" + error + "); they are not sent again");
        } else {
            ++failures_;
            failing_ = true;
            // Only the first failure in a row is logged; their number follows when the URL takes
            // events again.
            if (failed_in_row++ == 0) {
                log_(options_.name + ": POST " + options_.url + " failed (" + error +
                     "); trying again, the events wait " +
                     (spool_ ? "in the spool " + options_.spool_dir : std::string("in memory")));
            }
            if (deadline && Clock::now() >= *deadline) {
                // With a spool the batch is not acknowledged, so it stays there for the next start
                // and does not count as dropped.
                if (!spool_) dropped_ += batch.size();
                break;
            }
            std::unique_lock lock(mutex_);
            auto until = Clock::now() + std::chrono::milliseconds(pause_ms);
            if (deadline) until = std::min(until, *deadline);
            // Stopping does not cut the pause short: the deadline bounds it.
            wake_.wait_until(lock, until, [&] { return deadline && Clock::now() >= *deadline; });
            // Starting at 1000 with a limit of 30000, the pauses are 1, 2, 4, 8, 16, 30 and again
            // 30 seconds.
            pause_ms = std::min(pause_ms * 2, options_.retry_max_ms);
            continue;
        }
        if (spool_) {
            // Takes the index after the last record done: a batch of 40 to 49 gives 50. This
            // follows the server's answer, so a crash in between can send the batch twice.
            spool_->Acknowledge(last_index + 1);
            if (Clock::now() - last_sync > std::chrono::milliseconds(200)) sync();
            spool_waiting_ = spool_->Unsent();
            spool_bytes_ = spool_->Bytes();
        }
        batch.clear();
        // Without this the next batch would go out with the old request.
        formatted = false;
        in_flight_ = 0;
        if (deadline && Clock::now() >= *deadline) break;
    }
    if (!spool_) {
        const std::lock_guard lock(mutex_);
        dropped_ += intake_.Count();
    } else {
        // What is still in memory goes to the spool for the next start.
        in_flight_ = 0;
        {
            const std::lock_guard lock(mutex_);
            spool::Record record;
            while (intake_.Pop(record)) {
                try {
                    dropped_ += spool_->Append(record);
                } catch (const spool::SpoolError&) {
                    ++dropped_;
                }
            }
        }
        sync();
        // Also counts a batch given up at the deadline, which was read but not acknowledged;
        // in_flight_ is 0 by now, so it is not counted twice.
        spool_waiting_ = spool_->Unacknowledged();
    }
}

}  // namespace velmora::gateway::business
