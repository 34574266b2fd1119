// What the tool's process tests share: the sample tags as the tag file states them, a
// `velmora sim` process and the connection options that reach it, JSON lines, the JSON
// schema check, and temporary files.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool_process.h"

namespace velmora::cli_testing {

struct SampleTag {
    std::string epc, tid, access_password, kill_password;
};

const nlohmann::json& TagFile();
// The Gen2 tags that answer on the reader's default antenna (1).
std::vector<SampleTag> AnsweringGen2Tags();
std::vector<nlohmann::json> JsonLines(const std::string& text);

// Empty when every line of `text` is valid against `definition` of
// docs/velmora-json.schema.json; else what the validator said.
std::string SchemaProblems(const std::string& definition, const std::string& text);

// A file that is removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string& content);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A `velmora sim` process (pty, or TCP on `port`, 0 for any free one) and the connection
// options that reach it.
class SimServer {
  public:
    explicit SimServer(bool tcp, std::vector<std::string> extra = {}, int port = 0);
    ~SimServer();
    // Stops the server; it must end cleanly.
    void Stop();
    bool up() const { return connection_.size() == 2; }
    // The TCP port it listens on (TCP only).
    int port() const;

    Finished Run(const std::vector<std::string>& args) const;
    const std::vector<std::string>& connection() const { return connection_; }

  private:
    std::unique_ptr<Background> process_;
    std::vector<std::string> connection_;
};

}  // namespace velmora::cli_testing
