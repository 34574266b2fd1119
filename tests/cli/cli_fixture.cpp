/*
 * Runs the tool against a simulated reader and supplies the values that tests compare with. A
 * SimServer starts the simulator in the background, learns from its first output line where it can
 * be reached, and puts those connection options before the arguments of each Run. JsonLines parses
 * the output for single values, while SchemaProblems passes it through temporary files to a Python
 * validator. The expected tags come from the sample file, which is parsed once per process.
 */
#include "cli_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::cli_testing {

using json = nlohmann::json;

const json& TagFile() {
    static const json file = [] {
        std::ifstream in(VELMORA_SAMPLE_TAGS);
        return json::parse(in);
    }();
    return file;
}

std::vector<SampleTag> AnsweringGen2Tags() {
    std::vector<SampleTag> tags;
    for (const json& tag : TagFile()["gen2"]) {
        // A tag that states no antenna counts as being on antenna 1, and one without "killed" as
        // alive.
        if (tag.value("antenna", 1) != 1 || tag.value("killed", false)) continue;
        tags.push_back({tag["epc"], tag.value("tid", ""), tag.value("access_password", ""),
                        tag.value("kill_password", "")});
    }
    return tags;
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank lines are skipped; other text that is not JSON makes parse throw, which fails the
        // test.
        if (!line.empty()) lines.push_back(json::parse(line));
    }
    return lines;
}

TempFile::TempFile(const std::string& content) {
    char name[] = "/tmp/velmora-cli-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    // Copied after mkstemp, which replaces the X characters in the array with the real name.
    path_ = name;
    const ssize_t written = write(fd, content.data(), content.size());
    close(fd);
    if (written != static_cast<ssize_t>(content.size())) std::abort();
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

std::string SchemaProblems(const std::string& definition, const std::string& text) {
    const TempFile lines(text);
    // Created just to reserve a path for the shell to redirect the validator's output to.
    const TempFile report("");
    const std::string command = std::string("/usr/bin/python3 ") + VELMORA_JSON_VALIDATOR + " " +
                                VELMORA_JSON_SCHEMA + " " + definition + " " + lines.path() +
                                " > " + report.path() + " 2>&1";
    const int status = std::system(command.c_str());
    if (status == 0) return {};
    std::ifstream in(report.path());
    std::stringstream said;
    said << in.rdbuf();
    return "schema check failed (" + std::to_string(status) + "): " + said.str();
}

SimServer::SimServer(bool tcp, std::vector<std::string> extra, int port) {
    std::vector<std::string> args = {"sim"};
    if (tcp) args.insert(args.end(), {"--tcp", std::to_string(port)});
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Background>(args);
    const std::string line = process_->ReadLine();
    if (line.rfind("pty ", 0) == 0) connection_ = {"--port", line.substr(4)};
    if (line.rfind("tcp ", 0) == 0) connection_ = {"--tcp", line.substr(4)};
}

SimServer::~SimServer() {
    // Stop() resets process_, so a server stopped by hand is not interrupted again.
    if (process_) Stop();
}

void SimServer::Stop() {
    const Finished done = process_->Interrupt();
    process_.reset();
    EXPECT_EQ(done.status, 0) << done.err;
}

int SimServer::port() const {
    const std::string& where = connection_.at(1);
    return std::stoi(where.substr(where.rfind(':') + 1));
}

Finished SimServer::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> full = connection_;
    full.insert(full.end(), args.begin(), args.end());
    return RunTool(full);
}

}  // namespace velmora::cli_testing
