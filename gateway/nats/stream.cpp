/*
 * Looks up the configured JetStream stream and reports in a StreamResult whether it can be used,
 * with one line for the log. EnsureStream is the entry: a stream that is found goes to
 * CheckExisting, which compares it with the settings and changes nothing; the server's not-found
 * error leads to CreateStream; another lookup failure comes back as a line with ready left false.
 * Both paths scale the settings' seconds to nanoseconds, and no state is kept between calls.
 */
#include "gateway/nats/stream.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace velmora::gateway::nats {
namespace {

// JetStream takes ages and windows in nanoseconds while the settings hold seconds: 120 s becomes
// 120000000000, which needs the 64-bit type.
constexpr std::int64_t kNanosPerSecond = 1000000000;

// Splits at every dot and keeps empty tokens: "a..b" gives three, and an empty subject gives one
// empty token, so the result is never empty.
std::vector<std::string> Tokens(const std::string& subject) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        const auto dot = subject.find('.', start);
        // For the last token dot is npos, and npos - start is at least what remains, so substr
        // takes the rest.
        tokens.push_back(subject.substr(start, dot - start));
        if (dot == std::string::npos) return tokens;
        start = dot + 1;
    }
}

std::string List(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const auto& item : items)
        text += (text.size() > 1 ? " " : "") + item;
    return text + "]";
}

// A negative limit means unlimited to JetStream; 0 is printed as a number.
std::string Limit(std::int64_t value) {
    return value < 0 ? "none" : std::to_string(value);
}

// The client's last error text says more than the status name, so it wins when there is one. The
// client keeps it per thread, so this has to run on the thread of the failed call and before
// another client call replaces it. A code of 0 means that the server gave no JetStream error, and
// the suffix is left out.
std::string ApiError(natsStatus status, jsErrCode code) {
    std::string text = natsStatus_GetText(status);
    const char* last = nats_GetLastError(nullptr);
    if (last != nullptr && *last != '\0') text = last;
    if (code != 0) text += " (JetStream error " + std::to_string(static_cast<int>(code)) + ")";
    return text;
}

}  // namespace

bool SubjectMatches(const std::string& filter, const std::string& subject) {
    const auto f = Tokens(filter);
    const auto s = Tokens(subject);
    for (std::size_t i = 0; i < f.size(); ++i) {
        // '>' needs at least one token of its own: "a.>" takes "a.b" and "a.b.c" but not "a".
        if (f[i] == ">") return i < s.size();
        if (i >= s.size()) return false;
        if (f[i] != "*" && f[i] != s[i]) return false;
    }
    // The filter is used up here, so a longer subject is not taken: "a.*" does not take "a.b.c".
    return f.size() == s.size();
}

namespace {

// What of the stream's configuration differs from the one asked for, one phrase each.
std::vector<std::string> Differences(const jsStreamConfig& c,
                                     const std::vector<std::string>& subjects,
                                     const Settings& settings) {
    std::vector<std::string> differences;
    // Compared as sets, so the order of the subjects and repeats among them make no difference.
    if (std::set<std::string>(subjects.begin(), subjects.end()) !=
        std::set<std::string>(settings.stream_subjects.begin(), settings.stream_subjects.end())) {
        differences.push_back("subjects " + List(subjects) + " (configured " +
                              List(settings.stream_subjects) + ")");
    }
    // A stream reported with 0 replicas counts as one with 1, so that pair is no difference; 0
    // against 3 still is.
    if (c.Replicas != settings.replicas && !(c.Replicas == 0 && settings.replicas == 1)) {
        differences.push_back("replicas " + std::to_string(c.Replicas) + " (configured " +
                              std::to_string(settings.replicas) + ")");
    }
    if (c.MaxBytes != settings.max_bytes) {
        differences.push_back("max_bytes " + Limit(c.MaxBytes) + " (configured " +
                              Limit(settings.max_bytes) + ")");
    }
    if (c.MaxMsgs != settings.max_msgs) {
        differences.push_back("max_msgs " + Limit(c.MaxMsgs) + " (configured " +
                              Limit(settings.max_msgs) + ")");
    }
    // Compared in nanoseconds but printed in whole seconds, the rest cut off: an age of 1.5 s is
    // printed as 1 s.
    if (c.MaxAge != settings.max_age_s * kNanosPerSecond) {
        differences.push_back("max_age " + std::to_string(c.MaxAge / kNanosPerSecond) +
                              " s (configured " + std::to_string(settings.max_age_s) + " s)");
    }
    if (c.Duplicates != settings.duplicate_window_s * kNanosPerSecond) {
        differences.push_back("duplicate window " + std::to_string(c.Duplicates / kNanosPerSecond) +
                              " s (configured " + std::to_string(settings.duplicate_window_s) +
                              " s)");
    }
    if ((c.Storage == js_FileStorage) != settings.file_storage) {
        differences.push_back(std::string("storage ") +
                              (c.Storage == js_FileStorage ? "file" : "memory") + " (configured " +
                              (settings.file_storage ? "file" : "memory") + ")");
    }
    return differences;
}

// The stream that is there: used as it is, with a line that says whether it takes the
// gateway's subjects and how it differs from the configuration.
StreamResult CheckExisting(const jsStreamInfo& info, const Settings& settings) {
    StreamResult result;
    const jsStreamConfig& c = *info.Config;
    std::vector<std::string> subjects;
    // A negative length cast to size_t would ask for a huge block, so reserve gets 0 then.
    subjects.reserve(c.SubjectsLen > 0 ? static_cast<std::size_t>(c.SubjectsLen) : 0);
    for (int i = 0; i < c.SubjectsLen; ++i)
        subjects.emplace_back(c.Subjects[i]);
    const std::vector<std::string> differences = Differences(c, subjects, settings);
    // The sample has the shape of a real events subject with made-up names. With the prefix
    // velmora, the filters velmora.> and velmora.*.*.events take it, while velmora.dock1.> does
    // not, since it covers one gateway only.
    const std::string sample = settings.prefix + "." + "gateway.reader.events";
    const bool takes = std::any_of(subjects.begin(), subjects.end(),
                                   [&](const auto& f) { return SubjectMatches(f, sample); });
    // Set before the checks: a stream that is there counts as ready whatever they find, and only
    // the line tells the cases apart. Subjects that do not fit come first, and other differences
    // are then not listed.
    result.ready = true;
    if (!takes) {
        result.line = "stream " + settings.stream + " exists but its subjects " + List(subjects) +
                      " do not take " + settings.prefix +
                      ".<gateway>.<reader>.events: add them to the stream or give "
                      "another --nats-stream";
    } else if (!differences.empty()) {
        std::string line =
            "stream " + settings.stream + " exists and differs from the configuration: ";
        for (std::size_t i = 0; i < differences.size(); ++i)
            line += (i > 0 ? ", " : "") + differences[i];
        result.line = line + "; using it as it is";
    } else {
        result.line = "stream " + settings.stream + " checked: " + std::to_string(c.Replicas) +
                      " replicas, subjects " + List(subjects);
    }
    return result;
}

StreamResult CreateStream(jsCtx* js, const Settings& settings) {
    StreamResult result;
    jsStreamInfo* info = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    jsStreamConfig config;
    // Fills in the library's defaults, so it has to come before the fields are set.
    jsStreamConfig_Init(&config);
    config.Name = settings.stream.c_str();
    // The configuration only points at these strings, so this vector and settings must stay
    // unchanged until js_AddStream returns.
    std::vector<const char*> subjects;
    for (const auto& subject : settings.stream_subjects)
        subjects.push_back(subject.c_str());
    // Taken after the loop, because push_back may move the array.
    config.Subjects = subjects.data();
    config.SubjectsLen = static_cast<int>(subjects.size());
    config.Replicas = settings.replicas;
    config.MaxBytes = settings.max_bytes;
    config.MaxMsgs = settings.max_msgs;
    config.MaxAge = settings.max_age_s * kNanosPerSecond;
    config.Duplicates = settings.duplicate_window_s * kNanosPerSecond;
    config.Storage = settings.file_storage ? js_FileStorage : js_MemoryStorage;
    const natsStatus status = js_AddStream(&info, js, &config, nullptr, &code);
    if (status != NATS_OK) {
        result.line = "cannot create the stream " + settings.stream + " (" +
                      std::to_string(settings.replicas) + " replicas): " + ApiError(status, code);
        return result;
    }
    // The reply is not read, but the caller owns it and has to free it.
    jsStreamInfo_Destroy(info);
    result.ready = true;
    result.created = true;
    result.line = "created the stream " + settings.stream + ": " +
                  std::to_string(settings.replicas) + " replicas, subjects " +
                  List(settings.stream_subjects) + ", duplicate window " +
                  std::to_string(settings.duplicate_window_s) + " s";
    return result;
}

}  // namespace

StreamResult EnsureStream(jsCtx* js, const Settings& settings) {
    jsStreamInfo* info = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    const natsStatus status = js_GetStreamInfo(&info, js, settings.stream.c_str(), nullptr, &code);
    if (status == NATS_OK && info != nullptr) {
        // Frees the reply on return, and also when building the strings in CheckExisting throws.
        const std::unique_ptr<jsStreamInfo, decltype(&jsStreamInfo_Destroy)> held(
            info, jsStreamInfo_Destroy);
        return CheckExisting(*info, settings);
    }
    // Only a definite not-found leads to creation; a timeout or a lost connection does not tell
    // whether the stream exists.
    if (code != JSStreamNotFoundErr) {
        StreamResult result;
        result.line =
            "cannot look up the stream " + settings.stream + ": " + ApiError(status, code);
        return result;
    }
    return CreateStream(js, settings);
}

}  // namespace velmora::gateway::nats
