/*
 * Runs the reader's side of an LLRP connection as a state machine that does no socket work.
 * Receive cuts incoming bytes into messages, which go through Handle and Dispatch to the method
 * for each request; encoded output gathers in out_ until TakeOutput fetches it. Work moves time
 * forward: late reports, keepalives, scheduled starts, then one inventory round of the ROSpec in
 * run_, whose tags go to the report buffer and the AccessSpecs. One ROSpec runs at a time and
 * others wait in pending_. Open has to come first, while specs and configuration outlast Close.
 */
#include "llrp/endpoint.h"

#include <algorithm>

#include "codecs/llrp/status.h"
#include "llrp/capabilities.h"

namespace velmora::llrp {
namespace {

Element Invalid(std::string_view why) {
    return Status(status::AInvalid, why);
}

// The response type of a request, or 0 for a message that has none.
std::uint16_t ResponseOf(std::uint16_t request) {
    switch (request) {
        case msg::GetReaderCapabilities:
        case msg::GetReaderConfig:
        case msg::SetReaderConfig:
            // These responses are numbered ten above their requests, so request 1 is answered by
            // 11. CloseConnection does not follow that rule and has its own case.
            return static_cast<std::uint16_t>(request + 10);
        case msg::CloseConnection:
            return msg::CloseConnectionResponse;
        default:
            // The range test relies on the ROSpec requests, and likewise the AccessSpec requests,
            // having consecutive numbers from Add to Get.
            if ((request >= msg::AddROSpec && request <= msg::GetROSpecs) ||
                (request >= msg::AddAccessSpec && request <= msg::GetAccessSpecs)) {
                return static_cast<std::uint16_t>(request + 10);
            }
            return 0;
    }
}

Element EventMessage(Element what, std::uint64_t utc_us) {
    Element data(par::ReaderEventNotificationData);
    data.Add(Element(par::UTCTimestamp).Set("Microseconds", utc_us)).Add(std::move(what));
    return Element::Message(msg::ReaderEventNotification).Add(std::move(data));
}

}  // namespace

// The configuration is built from facts_, so facts_ has to be declared before config_ in the
// class: members are initialised in the order of declaration, not in the order of this list.
Endpoint::Endpoint(ReaderPort& reader, Clock& clock)
    : reader_(reader),
      clock_(clock),
      facts_(reader.Facts()),
      config_(ReaderConfig::FactoryDefault(facts_)) {
    buffer_.Select(*config_.report_spec.Find(par::TagReportContentSelector));
}

// Makes the complete message for a client turned away because another one is connected. It uses no
// member state, so the session in progress is not touched.
Endpoint::Bytes Endpoint::Refusal(Clock& clock) {
    Element event(par::ConnectionAttemptEvent);
    event.Set("Status", connection::FailedClientInitiatedConnectionExists);
    return EncodeMessage(EventMessage(std::move(event), clock.UtcMicros()), 0);
}

// Resets what belongs to one connection and leaves the ROSpecs, AccessSpecs and configuration as
// they were. The message counter next_id_ also runs on. open_ has to be true before the Send
// below, which drops messages while the endpoint is closed.
void Endpoint::Open() {
    framer_ = Framer();
    out_.clear();
    held_.clear();
    closing_ = false;
    open_ = true;
    opened_ms_ = clock_.SteadyMs();
    heard_ = false;
    begun_ms_.reset();
    holding_ = config_.hold_events;
    // Uses Send rather than Notify so that the connection event goes out at once, even when the
    // configuration says to hold events and reports.
    Send(EventMessage(Element(par::ConnectionAttemptEvent).Set("Status", connection::Success),
                      clock_.UtcMicros()),
         next_id_++);
    if (config_.keepalive_type == 1) next_keepalive_ms_ = clock_.SteadyMs() + config_.keepalive_ms;
}

void Endpoint::Close() {
    open_ = false;
    // The run is dropped without End, since there is no client left to take a last report or an
    // end event. The ROSpec goes back to Inactive, not Disabled, so it can be started again
    // without being enabled first.
    if (run_) {
        if (ROSpecPlan* plan = FindROSpec(run_->id)) plan->state = ROSpecState::Inactive;
        run_.reset();
    }
    pending_.clear();
    buffer_.Clear();
    backlog_ = 0;
    report_due_ = false;
    level_warned_ = false;
    overflow_told_ = false;
    // dropped() is compared with this remembered value, so losses from this connection do not
    // raise an overflow event in the next one.
    dropped_before_ = buffer_.dropped();
    out_.clear();
    held_.clear();
    next_keepalive_ms_.reset();
}

std::vector<Endpoint::Bytes> Endpoint::TakeOutput() {
    std::vector<Bytes> out;
    out.swap(out_);
    return out;
}

// Sends even while events are held; the connection event and keepalives take this way, and events
// and reports go through Notify.
void Endpoint::Send(const Element& message, std::uint32_t id) {
    if (open_) out_.push_back(EncodeMessage(message, id));
}

void Endpoint::Notify(const Element& message) {
    if (!open_) return;
    if (!holding_) {
        Send(message, next_id_++);
        return;
    }
    // The queue grows by one message at a time, so testing for equality is enough to keep it
    // within kMaxHeld. Messages are encoded when they are held, so they keep the ID and the
    // timestamp of that moment.
    if (held_.size() == kMaxHeld) held_.pop_front();  // the oldest goes first
    held_.push_back(EncodeMessage(message, next_id_++));
}

void Endpoint::Event(Element what) {
    Notify(EventMessage(std::move(what), clock_.UtcMicros()));
}

void Endpoint::Respond(const Element& message, std::uint32_t id) {
    if (!open_) return;
    // The answer goes out before the reports and events its request caused (a STOP_ROSPEC's
    // last report, for one), so that a client sees the answer first.
    const auto at = out_.begin() + static_cast<long>(std::min(answer_at_, out_.size()));
    // If two messages were waiting when the request arrived and stopping the ROSpec then added a
    // report and an event, the answer goes in at position 2, ahead of both. The min covers a queue
    // that has become shorter than the remembered position.
    out_.insert(at, EncodeMessage(message, id));
}

void Endpoint::Answer(std::uint16_t type, std::uint32_t id, Element status) {
    Respond(Element::Message(type).Add(std::move(status)), id);
}

// ---- requests ----------------------------------------------------------------------------

void Endpoint::Receive(std::span<const std::uint8_t> bytes) {
    // Once closing, further bytes are ignored. An empty chunk is ignored too, as it would
    // otherwise start the clock for a message that has not begun.
    if (closing_ || bytes.empty()) return;
    const std::uint64_t now = clock_.SteadyMs();
    // The time is set only when nothing is buffered, so later pieces of the same message do not
    // extend the limit that Overdue checks.
    if (framer_.buffered() == 0) begun_ms_ = now;
    framer_.Feed(bytes);
    for (;;) {
        switch (framer_.Next()) {
            case Framer::State::NeedMore:
                // Nothing is left over, so no message is under way and the time limit for a whole
                // message stops.
                if (framer_.buffered() == 0) begun_ms_.reset();
                return;
            case Framer::State::Message: {
                heard_ = true;
                // The next message's first bytes came with this chunk, now.
                begun_ms_ = now;
                // The framer's view holds until its next call; the message is decoded first.
                Handle(framer_.message());
                // After a CLOSE_CONNECTION, messages that came in the same chunk are not carried
                // out.
                if (closing_) return;
                break;
            }
            case Framer::State::Broken:
                // Handle is not reached on this path, so the position for the answer is set here.
                // The framing is lost, so the connection closes after the error message.
                answer_at_ = out_.size();
                Answer(msg::ErrorMessage, framer_.broken_id(),
                       Status(status::MParameterError, "cannot read the stream: " + framer_.why()));
                closing_ = true;
                return;
        }
    }
}

void Endpoint::Handle(std::span<const std::uint8_t> bytes) {
    const Decoded decoded = DecodeMessage(bytes);
    const std::uint32_t id = decoded.header.id;
    // Has to be noted before Dispatch runs, because Respond puts the answer here, ahead of what
    // the request itself adds to the queue.
    answer_at_ = out_.size();
    if (decoded.problem) {
        // A message that fails to decode is answered with its usual response type where it has
        // one. An unsupported version, or a type without a response, gets ERROR_MESSAGE instead.
        const std::uint16_t response = decoded.problem.status == status::MUnsupportedVersion
                                           ? 0
                                           : ResponseOf(decoded.header.type);
        Answer(response != 0 ? response : msg::ErrorMessage, id, Status(decoded.problem));
        return;
    }
    Dispatch(*decoded.message, id);
}

void Endpoint::Dispatch(const Element& request, std::uint32_t id) {
    const std::uint16_t response = ResponseOf(request.type());
    const auto number = [&](const char* field) {
        return static_cast<std::uint32_t>(request.Get(field));
    };
    switch (request.type()) {
        case msg::GetReaderCapabilities:
            Respond(CapabilitiesResponse(facts_,
                                         static_cast<std::uint8_t>(request.Get("RequestedData"))),
                    id);
            return;
        case msg::GetReaderConfig:
            Respond(GetConfigResponse(facts_, config_, request), id);
            return;
        case msg::SetReaderConfig: {
            // The settings are compared before and after, so that a SET_READER_CONFIG that leaves
            // the keepalive alone does not push back the next one.
            const auto keepalive = std::make_pair(config_.keepalive_type, config_.keepalive_ms);
            Respond(SetConfig(facts_, config_, request), id);
            if (std::make_pair(config_.keepalive_type, config_.keepalive_ms) != keepalive) {
                next_keepalive_ms_.reset();
                if (config_.keepalive_type == 1)
                    next_keepalive_ms_ = clock_.SteadyMs() + config_.keepalive_ms;
            }
            // During a run the buffer keeps the selector that Start gave it.
            if (!run_) buffer_.Select(*config_.report_spec.Find(par::TagReportContentSelector));
            return;
        }
        case msg::AddROSpec:
            Answer(response, id, AddROSpec(request));
            return;
        case msg::DeleteROSpec:
            Answer(response, id, DeleteROSpec(number("ROSpecID")));
            return;
        case msg::StartROSpec:
            Answer(response, id, StartROSpec(number("ROSpecID")));
            return;
        case msg::StopROSpec:
            Answer(response, id, StopROSpec(number("ROSpecID")));
            return;
        case msg::EnableROSpec:
            Answer(response, id, ForROSpecs(number("ROSpecID"), &Endpoint::Enable));
            return;
        case msg::DisableROSpec:
            Answer(response, id, ForROSpecs(number("ROSpecID"), &Endpoint::Disable));
            return;
        case msg::GetROSpecs: {
            Element answer = Element::Message(response);
            answer.Add(Status());
            for (const ROSpecPlan& plan : rospecs_)
                answer.Add(plan.Current());
            Respond(answer, id);
            return;
        }
        case msg::AddAccessSpec:
            Answer(response, id, AddAccessSpec(request));
            return;
        case msg::EnableAccessSpec:
            Answer(response, id, ForAccessSpecs(number("AccessSpecID"), AccessAction::Enable));
            return;
        case msg::DisableAccessSpec:
            Answer(response, id, ForAccessSpecs(number("AccessSpecID"), AccessAction::Disable));
            return;
        case msg::DeleteAccessSpec:
            Answer(response, id, ForAccessSpecs(number("AccessSpecID"), AccessAction::Delete));
            return;
        case msg::GetAccessSpecs: {
            Element answer = Element::Message(response);
            answer.Add(Status());
            for (const AccessSpecPlan& plan : access_)
                answer.Add(plan.Current());
            Respond(answer, id);
            return;
        }
        case msg::GetReport:
            // The report itself is the answer to GET_REPORT, sent under the request's ID.
            Report(id);
            return;
        case msg::KeepaliveAck:
            return;
        case msg::EnableEventsAndReports:
            // Held messages are moved out in the order they were queued, and from here on Notify
            // sends directly.
            holding_ = false;
            for (Bytes& message : held_)
                out_.push_back(std::move(message));
            held_.clear();
            return;
        case msg::CloseConnection:
            Answer(response, id, Status());
            // Receive and Work do nothing more from here on; the answer stays in out_ for
            // TakeOutput.
            closing_ = true;
            return;
        default:  // a message a reader sends, not one it takes
            Answer(msg::ErrorMessage, id,
                   Status(status::MUnsupportedMessage,
                          std::string(request.name()) + " is sent by readers, not to them"));
            return;
    }
}

// ---- ROSpecs -----------------------------------------------------------------------------

ROSpecPlan* Endpoint::FindROSpec(std::uint32_t id) {
    // The pointer leads into rospecs_, so it must not be kept across a call that adds or deletes
    // ROSpecs.
    const auto found = std::find_if(rospecs_.begin(), rospecs_.end(),
                                    [&](const ROSpecPlan& plan) { return plan.id == id; });
    return found == rospecs_.end() ? nullptr : &*found;
}

Element Endpoint::AddROSpec(const Element& request) {
    // The request has to carry an ROSpec parameter, as the result of Find is used directly. The
    // plan is stored after the checks below, so a refused request changes nothing.
    auto planned = PlanROSpec(*request.Find(par::ROSpec), facts_);
    if (auto* refused = std::get_if<Element>(&planned)) return std::move(*refused);
    ROSpecPlan& plan = std::get<ROSpecPlan>(planned);
    if (FindROSpec(plan.id) != nullptr)
        return Invalid("ROSpec " + std::to_string(plan.id) + " exists already");
    if (rospecs_.size() >= kMaxROSpecs)
        return Invalid("this reader keeps at most " + std::to_string(kMaxROSpecs) + " ROSpecs");
    rospecs_.push_back(std::move(plan));
    return Status();
}

// ID 0 means every ROSpec and succeeds even when there are none. The action runs inside a loop
// over rospecs_, so it may change a plan but must not add or remove one; that is why DeleteROSpec
// erases afterwards.
Element Endpoint::ForROSpecs(std::uint32_t id, void (Endpoint::*action)(ROSpecPlan&)) {
    if (id != 0 && FindROSpec(id) == nullptr)
        return Invalid("there is no ROSpec " + std::to_string(id));
    for (ROSpecPlan& plan : rospecs_) {
        if (id == 0 || plan.id == id) (this->*action)(plan);
    }
    return Status();
}

void Endpoint::Enable(ROSpecPlan& plan) {
    // Enabling twice does nothing the second time, which keeps a periodic ROSpec from getting a
    // second entry in schedule_.
    if (plan.state != ROSpecState::Disabled) return;
    plan.state = ROSpecState::Inactive;
    if (plan.start == StartTrigger::Immediate) {
        // When one request enables two ROSpecs that start immediately, the first runs and the
        // second waits in pending_.
        if (run_) {
            pending_.push_back(plan.id);
        } else {
            Start(plan);
        }
    } else if (plan.start == StartTrigger::Periodic) {
        std::uint64_t delay = plan.offset_ms;
        // A first start still ahead is added to the offset: 2,500,000 microseconds away with an
        // offset of 100 ms gives 2600 ms. One already past is ignored and the offset alone counts.
        // The result is kept on the steady clock, so a later change of the UTC clock does not move
        // it.
        if (plan.first_start_utc_us) {
            const std::uint64_t now_us = clock_.UtcMicros();
            if (*plan.first_start_utc_us > now_us)
                delay += (*plan.first_start_utc_us - now_us) / 1000;
        }
        schedule_.emplace_back(plan.id, clock_.SteadyMs() + delay);
    }
}

// End sets the state to Inactive, so Disabled has to be written last. Taking the ID out of
// pending_ and schedule_ keeps a disabled ROSpec from starting later.
void Endpoint::Disable(ROSpecPlan& plan) {
    if (run_ && run_->id == plan.id) End();
    std::erase(pending_, plan.id);
    std::erase_if(schedule_, [&](const auto& entry) { return entry.first == plan.id; });
    plan.state = ROSpecState::Disabled;
}

Element Endpoint::StartROSpec(std::uint32_t id) {
    ROSpecPlan* plan = FindROSpec(id);
    if (plan == nullptr) return Invalid("there is no ROSpec " + std::to_string(id));
    if (plan->state == ROSpecState::Disabled)
        return Invalid("ROSpec " + std::to_string(id) + " is disabled; enable it first");
    if (plan->state == ROSpecState::Active)
        return Invalid("ROSpec " + std::to_string(id) + " is running already");
    // With another ROSpec running, this one is queued and the client still gets success. It is
    // queued once, however often the request is repeated.
    if (run_) {
        if (std::find(pending_.begin(), pending_.end(), id) == pending_.end())
            pending_.push_back(id);
    } else {
        Start(*plan);
    }
    return Status();
}

Element Endpoint::StopROSpec(std::uint32_t id) {
    ROSpecPlan* plan = FindROSpec(id);
    if (plan == nullptr) return Invalid("there is no ROSpec " + std::to_string(id));
    if (run_ && run_->id == id) {
        End();
        return Status();
    }
    // An ROSpec that is still waiting is taken out of the queue without a report or an end event,
    // since it never began.
    const auto waiting = std::find(pending_.begin(), pending_.end(), id);
    if (waiting == pending_.end())
        return Invalid("ROSpec " + std::to_string(id) + " is not running");
    pending_.erase(waiting);
    return Status();
}

Element Endpoint::DeleteROSpec(std::uint32_t id) {
    // Disabling first ends the run and clears the queue and the schedule. Work and Round look
    // ROSpecs up by ID and use the result without a null check, so no entry may outlive its plan.
    Element status = ForROSpecs(id, &Endpoint::Disable);
    if (status.Get("StatusCode") != status::Success) return status;
    std::erase_if(rospecs_, [&](const ROSpecPlan& plan) { return id == 0 || plan.id == id; });
    return status;
}

// The ROSpec's own report settings win over the configured ones as a whole; the two are not
// merged.
const Element& Endpoint::ReportSpecOf(const ROSpecPlan& plan) const {
    return plan.report_spec ? *plan.report_spec : config_.report_spec;
}

// Callers make sure that nothing is running, since run_ is overwritten. The three times all begin
// at now, and a retry delay left by an earlier run is cleared so that the first round is not put
// off.
void Endpoint::Start(ROSpecPlan& plan) {
    plan.state = ROSpecState::Active;
    const std::uint64_t now = clock_.SteadyMs();
    run_ = Run{plan.id, 0, now, now, now, 0, 0, {}};
    retry_after_ms_ = 0;
    // A new selector takes effect once what was buffered under the old one is out.
    const Element& selector = *ReportSpecOf(plan).Find(par::TagReportContentSelector);
    if (buffer_.size() > 0 &&
        !(selector == *config_.report_spec.Find(par::TagReportContentSelector)))
        Report();
    buffer_.Select(selector);
    if (config_.events[event::ROSpec]) {
        Event(Element(par::ROSpecEvent)
                  .Set("EventType", 0)
                  .Set("ROSpecID", plan.id)
                  .Set("PreemptingROSpecID", 0));
    }
}

// Needs a run in progress. The ID is copied before run_ is cleared because the lookup and the
// event still need it. The last report is queued before the end event. The next waiting ROSpec is
// not started here but by Work, through StartNextPending.
void Endpoint::End() {
    const std::uint32_t id = run_->id;
    run_.reset();
    ROSpecPlan* plan = FindROSpec(id);
    if (plan != nullptr) {
        plan->state = ROSpecState::Inactive;
        if (static_cast<ReportTrigger>(ReportSpecOf(*plan).Get("ROReportTrigger")) !=
                ReportTrigger::None &&
            buffer_.size() > 0) {
            ReportWhenTaken();
        }
    }
    if (config_.events[event::ROSpec]) {
        Event(Element(par::ROSpecEvent)
                  .Set("EventType", 1)
                  .Set("ROSpecID", id)
                  .Set("PreemptingROSpecID", 0));
    }
}

void Endpoint::StartNextPending() {
    while (!run_ && !pending_.empty()) {
        const std::uint32_t id = pending_.front();
        pending_.pop_front();
        ROSpecPlan* plan = FindROSpec(id);
        // An ID whose ROSpec is gone or no longer Inactive is skipped, and the loop tries the next
        // one until something runs or the queue is empty.
        if (plan != nullptr && plan->state == ROSpecState::Inactive) Start(*plan);
    }
}

// While the client is behind in taking output, the report is put off, and Work sends it once the
// backlog has gone down.
void Endpoint::ReportWhenTaken() {
    if (backlog_ >= kMaxBacklog) {
        report_due_ = true;  // the tags wait in the buffer, merged per tag
        return;
    }
    Report();
}

void Endpoint::WatchBufferLevel() {
    const std::size_t percent = buffer_.size() * 100 / ReportBuffer::kMaxEntries;
    // The flag lets the warning through once per filling; Report clears it. It is set even when
    // the event is switched off, so switching it on midway brings no warning until after the next
    // report.
    if (percent >= kBufferWarningPercent && !level_warned_) {
        level_warned_ = true;
        if (config_.events[event::ReportBufferFillWarning]) {
            Event(Element(par::ReportBufferLevelWarningEvent)
                      .Set("ReportBufferPercentageFull", std::min<std::size_t>(percent, 100)));
        }
    }
    // Reports are lost: the client hears it whatever it asked for.
    if (buffer_.dropped() > dropped_before_ && !overflow_told_) {
        overflow_told_ = true;
        Event(Element(par::ReportBufferOverflowErrorEvent));
    }
}

// With an ID the report is an answer and goes out at once; without one it goes through Notify and
// may be held. Either way the warning flags and the baseline for lost reports start afresh.
void Endpoint::Report(std::optional<std::uint32_t> id) {
    const Element report = buffer_.TakeReport();
    report_due_ = false;
    level_warned_ = false;
    overflow_told_ = false;
    dropped_before_ = buffer_.dropped();
    if (id) {
        Respond(report, *id);  // the answer to GET_REPORT
    } else {
        Notify(report);
    }
}

bool Endpoint::AISpecDone(const AISpecPlan& aispec, std::uint64_t now) const {
    // Elapsed time counts from the start of this AISpec, not of the ROSpec.
    const std::uint64_t elapsed = now - run_->aispec_started_ms;
    switch (aispec.stop) {
        case AIStopTrigger::Duration:
            return elapsed >= aispec.duration_ms;
        case AIStopTrigger::TagObservation: {
            // A timeout of 0 means there is none. Otherwise it ends the AISpec whichever kind of
            // observation is set.
            if (aispec.timeout_ms != 0 && elapsed >= aispec.timeout_ms) return true;
            switch (aispec.observation) {
                case TagObservation::UponSeeingNTagsOrTimeout:
                    // seen holds distinct EPCs of this AISpec, so reading one tag ten times counts
                    // as one.
                    return run_->seen.size() >= aispec.tags;
                case TagObservation::UponSeeingNoMoreNewTagsForTmsOrTimeout:
                    // last_new_ms begins at the start of the AISpec, so a field without tags also
                    // ends it after the quiet time. With 500 ms and the last new tag at 1200, it
                    // is done at 1700.
                    return now - run_->last_new_ms >= aispec.quiet_ms;
                case TagObservation::NAttemptsToSeeAllTagsInFOVOrTimeout:
                    // Failed rounds count as attempts too.
                    return run_->rounds >= aispec.attempts;
            }
            return false;
        }
        default:
            return false;  // runs until the ROSpec stops
    }
}

// Called for each tag read, after the tag has gone into the buffer. Each AccessSpec that fits runs
// its whole list of operations and gives one TagReportData of its own, with a seen count of 1.
void Endpoint::Access(const TagRead& tag, const SeenIn& where, const Element& selector) {
    for (AccessSpecPlan& plan : access_) {
        if (!plan.Applies(tag.antenna, where.rospec) || !plan.Matches(tag)) continue;
        if (plan.operation_limit != 0 && plan.operations >= plan.operation_limit) continue;
        std::vector<Element> results = plan.Run(reader_, tag);
        // Counts one run of the whole list per tag, whatever the results were.
        ++plan.operations;
        Element data = ReportBuffer::TagData(selector, tag, where, where.utc_us, 1, tag.rssi_dbm);
        if (selector.Flag("EnableAccessSpecID"))
            data.Add(Element(par::AccessSpecID).Set("AccessSpecID", plan.id));
        for (Element& result : results)
            data.Add(std::move(result));
        // The AccessSpec's own trigger wins over the configured one. Value 1 sends the result at
        // once as a report of its own; otherwise it waits in the buffer for the next report.
        if (plan.report_trigger.value_or(config_.access_report_trigger) ==
            1) {  // End_Of_AccessSpec
            Notify(Element::Message(msg::ROAccessReport).Add(std::move(data)));
        } else {
            buffer_.AddAccess(std::move(data));
        }
    }
    // An AccessSpec whose operation count is reached is deleted.
    std::erase_if(access_, [](const AccessSpecPlan& plan) {
        return plan.operation_limit != 0 && plan.operations >= plan.operation_limit;
    });
}

void Endpoint::Round() {
    ROSpecPlan* plan = FindROSpec(run_->id);
    const AISpecPlan& aispec = plan->aispecs[run_->aispec];
    // Each round uses one antenna, in turn: with antennas 1 and 3 the rounds go 1, 3, 1. The list
    // must not be empty, because its size is the divisor.
    const std::uint16_t antenna = aispec.antennas[run_->antenna_cursor++ % aispec.antennas.size()];
    const InventoryRound round =
        config_.RoundFor(facts_, antenna, aispec.ConfigurationFor(antenna));
    std::vector<TagRead> tags;
    std::string error;
    const bool ok = reader_.Inventory(round, tags, error);
    // Taken after the inventory so that the time the round took counts towards the stop triggers
    // below.
    const std::uint64_t now = clock_.SteadyMs();
    ++run_->rounds;
    // A failed round does not end the run. It delays the next round and then goes on to the same
    // stop checks, so durations and attempt limits still end an ROSpec whose reader keeps failing.
    if (!ok) {
        retry_after_ms_ = now + kRetryAfterMs;
        if (config_.events[event::ReaderException]) {
            Event(Element(par::ReaderExceptionEvent)
                      .SetText("Message", "inventory failed: " + error)
                      .Add(Element(par::ROSpecID).Set("ROSpecID", run_->id))
                      .Add(Element(par::AntennaID).Set("AntennaID", antenna)));
        }
    }
    const Element& report_spec = ReportSpecOf(*plan);
    const Element& selector = *report_spec.Find(par::TagReportContentSelector);
    // Clients count AISpecs from 1, so position 0 is reported as SpecIndex 1.
    const SeenIn where{run_->id, static_cast<std::uint16_t>(run_->aispec + 1),
                       aispec.inventory_spec_id, clock_.UtcMicros()};
    const auto trigger = static_cast<ReportTrigger>(report_spec.Get("ROReportTrigger"));
    const std::uint64_t n = report_spec.Get("N");
    for (TagRead& tag : tags) {
        // A tag that comes without an antenna gets the one this round used, before the buffer and
        // the AccessSpecs see it.
        if (tag.antenna == 0) tag.antenna = antenna;
        buffer_.Add(tag, where);
        // insert says whether the EPC is new; repeated reads do not restart the quiet time.
        if (run_->seen.insert(tag.epc).second) run_->last_new_ms = now;
        Access(tag, where, selector);
        // Checked after every tag, so with N = 10 a report can leave in the middle of a round. N =
        // 0 switches this off and leaves reporting to the end of the AISpec or ROSpec.
        if (trigger != ReportTrigger::None && n > 0 && buffer_.size() >= n) ReportWhenTaken();
    }
    WatchBufferLevel();

    // The ROSpec's own duration comes first and ends the run without an AISpec event. run_ is
    // empty after End, so the method has to return at once.
    if (plan->stop == ROStopTrigger::Duration && now - run_->started_ms >= plan->duration_ms) {
        End();
        return;
    }
    if (!AISpecDone(aispec, now)) return;
    if (config_.events[event::AISpec] || config_.events[event::AISpecWithDetails]) {
        Event(Element(par::AISpecEvent)
                  .Set("EventType", 0)
                  .Set("ROSpecID", run_->id)
                  .Set("SpecIndex", run_->aispec + 1));
    }
    // Comes before the move to the next AISpec, so that this one's tags are reported by themselves
    // unless a backlog puts the report off.
    if (trigger == ReportTrigger::NTagsOrEndOfAISpec && buffer_.size() > 0) ReportWhenTaken();
    if (++run_->aispec == plan->aispecs.size()) {
        End();
        return;
    }
    // The next AISpec starts with fresh times, counts and tags and with its first antenna, while
    // started_ms runs on for the ROSpec's duration.
    run_->aispec_started_ms = run_->last_new_ms = now;
    run_->rounds = 0;
    run_->antenna_cursor = 0;
    run_->seen.clear();
}

// ---- AccessSpecs -------------------------------------------------------------------------

Element Endpoint::AddAccessSpec(const Element& request) {
    // As with ROSpecs, the plan is stored after the duplicate and limit checks, so a refused
    // request leaves the list as it was.
    auto planned = PlanAccessSpec(*request.Find(par::AccessSpec), facts_);
    if (auto* refused = std::get_if<Element>(&planned)) return std::move(*refused);
    AccessSpecPlan& plan = std::get<AccessSpecPlan>(planned);
    for (const AccessSpecPlan& other : access_) {
        if (other.id == plan.id)
            return Invalid("AccessSpec " + std::to_string(plan.id) + " exists already");
    }
    if (access_.size() >= kMaxAccessSpecs) {
        return Invalid("this reader keeps at most " + std::to_string(kMaxAccessSpecs) +
                       " AccessSpecs");
    }
    access_.push_back(std::move(plan));
    return Status();
}

// ID 0 means every AccessSpec and succeeds on an empty list too. Enabling or disabling leaves the
// count of operations done, so a limit carries on where it stood.
Element Endpoint::ForAccessSpecs(std::uint32_t id, AccessAction action) {
    const bool known =
        id == 0 || std::any_of(access_.begin(), access_.end(),
                               [&](const AccessSpecPlan& plan) { return plan.id == id; });
    if (!known) return Invalid("there is no AccessSpec " + std::to_string(id));
    if (action == AccessAction::Delete) {
        std::erase_if(access_,
                      [&](const AccessSpecPlan& plan) { return id == 0 || plan.id == id; });
    } else {
        for (AccessSpecPlan& plan : access_) {
            if (id == 0 || plan.id == id) plan.enabled = action == AccessAction::Enable;
        }
    }
    return Status();
}

// ---- time --------------------------------------------------------------------------------

void Endpoint::Work() {
    if (!open_ || closing_) return;
    // Sends the report that ReportWhenTaken put off, before a new round adds more tags.
    if (report_due_ && backlog_ < kMaxBacklog) {
        report_due_ = false;
        if (buffer_.size() > 0) Report();
    }
    const std::uint64_t now = clock_.SteadyMs();
    if (next_keepalive_ms_ && now >= *next_keepalive_ms_) {
        Send(Element::Message(msg::Keepalive), next_id_++);
        // Keeps to the fixed rhythm when slightly late: due at 1000 with a period of 500 and sent
        // at 1010, the next is due at 1500. Sent at 1800, it is due at 1801, so missed keepalives
        // are not sent in a burst.
        next_keepalive_ms_ = std::max(*next_keepalive_ms_ + config_.keepalive_ms, now + 1);
    }
    for (auto& [id, when] : schedule_) {
        if (now < when) continue;
        ROSpecPlan* plan = FindROSpec(id);
        // The next time is set before the state is looked at, so a skipped start still moves on by
        // a period. A period of 0 means a single start; UINT64_MAX marks the entry for removal
        // after the loop, as erasing it here would break the iteration.
        when = plan->period_ms == 0 ? UINT64_MAX : std::max(when + plan->period_ms, now + 1);
        if (plan->state != ROSpecState::Inactive) continue;  // still running from the last period
        if (run_) {
            if (std::find(pending_.begin(), pending_.end(), id) == pending_.end())
                pending_.push_back(id);
        } else {
            Start(*plan);
        }
    }
    std::erase_if(schedule_, [](const auto& entry) { return entry.second == UINT64_MAX; });
    // One round per call, so the caller can handle input and output between rounds.
    // StartNextPending follows because the round may have ended the run.
    if (run_ && now >= retry_after_ms_) Round();
    StartNextPending();
}

// Gives the reason to drop the client, or an empty string while it is within its limits.
std::string Endpoint::Overdue() const {
    if (!open_ || closing_) return {};
    const std::uint64_t now = clock_.SteadyMs();
    // Time counts from the message's first bytes, so a client sending a byte now and then still
    // runs into the limit.
    if (begun_ms_ && now - *begun_ms_ >= kWholeMessageMs) {
        return "sent " + std::to_string(framer_.buffered()) + " bytes of a message and not the " +
               "rest within " + std::to_string(kWholeMessageMs / 1000) + " s";
    }
    if (!heard_ && !begun_ms_ && now - opened_ms_ >= kFirstMessageMs) {
        return "sent no message within " + std::to_string(kFirstMessageMs / 1000) +
               " s of connecting";
    }
    return {};
}

// Says how long the caller may sleep, at most `most`, before a deadline of Work or Overdue comes
// up. A running ROSpec without a retry delay makes it 0, so its rounds follow one another
// directly.
std::uint64_t Endpoint::WaitMs(std::uint64_t most) const {
    const std::uint64_t now = clock_.SteadyMs();
    std::uint64_t due = now + most;
    if (open_ && begun_ms_) due = std::min(due, *begun_ms_ + kWholeMessageMs);
    if (open_ && !heard_ && !begun_ms_) due = std::min(due, opened_ms_ + kFirstMessageMs);
    if (run_) due = std::min(due, std::max(retry_after_ms_, now));
    if (next_keepalive_ms_) due = std::min(due, *next_keepalive_ms_);
    for (const auto& entry : schedule_)
        due = std::min(due, entry.second);
    // With due at 5000 and now at 4700 this gives 300. The comparison keeps the unsigned
    // subtraction from wrapping when a deadline has passed.
    return due > now ? due - now : 0;
}

}  // namespace velmora::llrp
