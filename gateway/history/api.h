// The history's part of the HTTP API, independent of the HTTP library: a request's path
// parameters, query and Accept header in, an answer out. gateway/history_routes.cpp registers
// these on the server.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "gateway/history/open_store.h"
#include "gateway/history/query.h"

namespace velmora::gateway::history {

// The store the API and the tool query: its own connection beside the writer's, opened on
// first use and again after the database was away. Thread-safe (one query at a time).
class QueryStore {
  public:
    explicit QueryStore(Target target) : target_(std::move(target)) {}
    template <class F>
    auto With(F&& query) {
        const std::lock_guard lock(mutex_);
        try {
            if (!store_) {
                OpenOptions options;
                options.migrate = false;
                store_ = OpenStore(target_, options);
            }
            return query(*store_);
        } catch (const StoreError& error) {
            if (error.kind() == StoreError::Kind::Unavailable) store_.reset();
            throw;
        }
    }
    const Target& target() const { return target_; }

  private:
    Target target_;
    std::mutex mutex_;
    std::unique_ptr<Store> store_;
};

struct Answer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// Accept: text/csv picks CSV; anything else JSON.
bool WantsCsv(const std::string& accept);

Answer VisitsAnswer(QueryStore* store, const Params& params, bool csv);
Answer ReadsAnswer(QueryStore* store, const Params& params, bool csv);
Answer ReaderEventsAnswer(QueryStore* store, const Params& params, bool csv);
Answer BusinessEventsAnswer(QueryStore* store, const Params& params, bool csv);
// The visits of one tag, newest first, with when and where it was last seen.
Answer TagHistoryAnswer(QueryStore* store, const std::string& epc, const Params& params, bool csv);

}  // namespace velmora::gateway::history
