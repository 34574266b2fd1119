// `velmora serve` as a process, killed with SIGKILL in the middle of heavy writes and
// started again on the same history: every visit the API had answered is still there, the
// database opens without repair, and the history goes on. On SQLite and on PostgreSQL.
#ifdef VELMORA_HISTORY_PROCESS_TESTS
#include <gmock/gmock.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engines.h"
#include "tests/cli/tool_process.h"

namespace velmora::gateway::history::test {
namespace {

using cli_testing::Background;

struct Seen {
    std::int64_t reads = 0;  // the most the API showed
};

std::string Port(const std::string& url) {
    const std::size_t colon = url.rfind(':');
    return url.substr(colon + 1, url.find('/', colon) - colon - 1);
}

nlohmann::json GetJson(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    auto result = client.Get(path);
    if (!result || result->status != 200) return nullptr;
    return nlohmann::json::parse(result->body, nullptr, false);
}

std::vector<std::string> ServeArguments(const Database& db) {
    std::vector<std::string> args = {"serve",    "--sim",         "4",
                                     "--listen", "127.0.0.1:0",   "--history",
                                     db.Text(),  "--history-raw", "--history-gateway-id",
                                     "killed"};
    if (!db.password_file().empty()) {
        args.push_back("--history-password-file");
        args.push_back(db.password_file());
    }
    return args;
}

class Restart : public ::testing::TestWithParam<Engine> {
  protected:
    Database db{GetParam()};
};

TEST_P(Restart, AGatewayKilledMidWriteLosesNoVisitItHadShown) {
    std::map<std::pair<std::string, std::int64_t>, Seen> shown;  // (gateway, id)
    std::int64_t highest = 0;
    {
        Background serve(ServeArguments(db));
        const std::string url = serve.ReadLine(20000);
        ASSERT_THAT(url, ::testing::StartsWith("http://127.0.0.1:"));
        const int port = std::stoi(Port(url));
        // Heavy writes: four simulated readers with every read kept; the API asked again and
        // again while they go in.
        for (int round = 0; round < 15; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const nlohmann::json page = GetJson(port, "/api/v1/history/visits?limit=1000");
            ASSERT_TRUE(page.is_object());
            for (const auto& visit : page["visits"]) {
                Seen& seen = shown[{visit["gateway"], visit["id"]}];
                seen.reads = std::max<std::int64_t>(seen.reads, visit["reads"].get<std::int64_t>());
                highest = std::max<std::int64_t>(highest, visit["id"].get<std::int64_t>());
            }
        }
        ASSERT_GT(shown.size(), 10u);
        serve.Signal(SIGKILL);
        serve.Wait(10000);
    }
    if (GetParam() == Engine::Sqlite) {
        // Opens as it is: no recovery step, and SQLite finds nothing wrong in it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(db.Text().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(raw);
    }
    {
        auto store = db.Open();
        Filter all;
        all.limit = 1000;
        std::map<std::pair<std::string, std::int64_t>, Visit> kept;
        for (;;) {
            const Page<Visit> page = store->Visits(all);
            for (const Visit& v : page.rows)
                kept[{v.gateway, v.id}] = v;
            if (!page.next) break;
            all.after = page.next;
        }
        for (const auto& [key, seen] : shown) {
            const auto found = kept.find(key);
            ASSERT_NE(found, kept.end()) << "visit " << key.second << " is gone";
            EXPECT_GE(found->second.reads, seen.reads) << "visit " << key.second;
        }
    }
    // The history goes on: the same gateway id again, its left-open visits ended at their
    // last read, new visits numbered after the old ones.
    Background again(ServeArguments(db));
    const std::string url = again.ReadLine(20000);
    ASSERT_THAT(url, ::testing::StartsWith("http://127.0.0.1:"));
    const int port = std::stoi(Port(url));
    bool newer = false;
    for (int round = 0; round < 100 && !newer; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const nlohmann::json page = GetJson(port, "/api/v1/history/visits?limit=1");
        newer = page.is_object() && !page["visits"].empty() &&
                page["visits"][0]["id"].get<std::int64_t>() > highest;
    }
    EXPECT_TRUE(newer);
    const nlohmann::json restarted =
        GetJson(port, "/api/v1/history/visits?gateway=killed&presence=gone&limit=1000");
    bool any_restart = false;
    for (const auto& visit : restarted["visits"])
        any_restart = any_restart || visit["ended"] == "restart";
    EXPECT_TRUE(any_restart);
    const cli_testing::Finished done = again.Interrupt(20000);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.err, ::testing::HasSubstr("visits left open by the last run"));
}

INSTANTIATE_TEST_SUITE_P(Engines, Restart, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineName);

// The history as `velmora serve` and `velmora history` see it: a file that is not ours is
// refused in one line; the tool reads what the gateway wrote.
TEST(ServeHistory, AFileThatIsNotOursIsRefusedInOneLine) {
    const std::string dir = TempDir("history-cli");
    const std::string path = dir + "/notes.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("shopping: milk, bread, tags\n", file);
    std::fclose(file);
    const auto refused =
        cli_testing::RunTool({"serve", "--sim", "--listen", "127.0.0.1:0", "--history", path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velmora serve: history " + path +
                               " is not a SQLite database (not a velmora history): give another "
                               "file\n");
    const auto url = cli_testing::RunTool({"serve", "--sim", "--listen", "127.0.0.1:0", "--history",
                                           "postgresql://u:secret@127.0.0.1/db"});
    EXPECT_EQ(url.status, 2);
    EXPECT_THAT(url.err, ::testing::HasSubstr("postgresql://u:***@127.0.0.1/db"));
    EXPECT_EQ(url.err.find("secret"), std::string::npos);
}

TEST(ServeHistory, TheToolReadsWhatTheGatewayWrote) {
    const std::string dir = TempDir("history-cli");
    const std::string path = dir + "/h.sqlite";
    {
        Background serve(
            {"serve", "--sim", "2", "--listen", "127.0.0.1:0", "--history", path, "--history-raw"});
        ASSERT_THAT(serve.ReadLine(20000), ::testing::StartsWith("http://"));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto done = serve.Interrupt(20000);
        ASSERT_EQ(done.status, 0) << done.err;
        EXPECT_THAT(done.err, ::testing::HasSubstr("history in " + path + " (SQLite"));
    }
    const auto text =
        cli_testing::RunTool({"history", "--history", path, "--reader", "sim1", "--limit", "5"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, ::testing::HasSubstr("sim1"));
    EXPECT_EQ(text.out.find("sim2"), std::string::npos);
    const auto csv =
        cli_testing::RunTool({"history", "--history", path, "--reads", "--csv", "--limit", "3"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_THAT(csv.out,
                ::testing::StartsWith("gateway,id,visit,reader,antenna,epc,time,rssi\r\n"));
    const auto json =
        cli_testing::RunTool({"history", "--history", path, "--json", "--limit", "2"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json first = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
    EXPECT_TRUE(first["visit"]["epc"].is_string());
    const auto bad = cli_testing::RunTool({"history", "--history", path, "--since", "noon"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, ::testing::HasSubstr("--since"));
    // The simulated readers' SGTINs by their company prefix, each line with its identity.
    const auto identity = cli_testing::RunTool(
        {"history", "--history", path, "--identity", "urn:epc:id:sgtin:0614141.", "--limit", "5"});
    ASSERT_EQ(identity.status, 0) << identity.err;
    std::istringstream lines(identity.out);
    int shown = 0;
    for (std::string line; std::getline(lines, line); ++shown)
        EXPECT_THAT(line, ::testing::HasSubstr("  urn:epc:id:sgtin:0614141."));
    EXPECT_GT(shown, 0);
    const auto bad_identity =
        cli_testing::RunTool({"history", "--history", path, "--identity", "sgtin:0614141."});
    EXPECT_EQ(bad_identity.status, 2);
    EXPECT_THAT(bad_identity.err, ::testing::HasSubstr("--identity: pure_uri_prefix must be"));
    const auto missing = cli_testing::RunTool({"history", "--history", dir + "/none.sqlite"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, ::testing::HasSubstr("cannot open history"));
}

}  // namespace
}  // namespace velmora::gateway::history::test
#endif
