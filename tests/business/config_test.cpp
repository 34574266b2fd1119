// The configuration of the business events: a worked file is read whole, and each mistake is
// refused with the file, the line and the key (a zone naming an antenna no reader has, a door
// with one side, an unknown bizStep, ...).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gateway/serve_options.h"
#include "gateway/serve_runner.h"

namespace velmora::gateway {
namespace {

namespace fs = std::filesystem;

const char* kReaders = R"([[readers]]
name = "dock"
uri = "sim:?seed=1"
[readers.inventory]
antennas = [1, 2, 3]
)";

class ConfigFile : public ::testing::Test {
  protected:
    std::string Write(const std::string& text) {
        path_ = (fs::temp_directory_path() / ("velmora-business-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(n_++) + ".toml"))
                    .string();
        std::ofstream(path_) << text;
        return path_;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(path_, ignored);
        fs::remove(secret_, ignored);
    }
    std::string Secret() {
        secret_ =
            (fs::temp_directory_path() / ("velmora-business-secret-" + std::to_string(::getpid())))
                .string();
        std::ofstream(secret_) << "s3cret\n";
        return secret_;
    }
    std::string path_, secret_;
    int n_ = 0;
};

TEST_F(ConfigFile, AWorkedConfigurationIsReadWhole) {
    const std::string secret = Secret();
    const std::string path = Write(std::string(kReaders) + R"(
[business]
enter_reads = 3
time_zone = "+01:00"
epc_format = "digital_link"
[[zones]]
name = "yard"
antennas = ["dock:1"]
read_point = "urn:epc:id:sgln:0614141.00777.1"
biz_location = "urn:epc:id:sgln:0614141.00777.0"
leave_after_ms = 5000
[[zones]]
name = "dock"
antennas = ["dock:2"]
biz_step = "storing"
disposition = "in_progress"
[[doors]]
name = "door3"
outside = "yard"
inside = "dock"
inward_biz_step = "receiving"
inward_disposition = "in_progress"
read_point = "urn:epc:id:sgln:0614141.00777.3"
pass_ms = 4000
[epcis]
url = "http://127.0.0.1:9/epcis"
spool = "/tmp/velmora-epcis-spool"
[[webhooks]]
url = "https://hooks.example/velmora"
secret_file = ")" + secret + R"("
events = ["door_passed"]
)");
    ServeOptions options;
    ReadConfigFile(path, options);
    EXPECT_NO_THROW(CheckServeOptions(options));
    const business::Options& b = options.business;
    ASSERT_EQ(b.places.zones.size(), 2u);
    EXPECT_EQ(b.places.smoothing.enter_reads, 3);
    EXPECT_TRUE(b.places.digital_link);
    EXPECT_EQ(b.places.zones[0].antennas[0], (business::AntennaRef{"dock", 1}));
    EXPECT_EQ(b.places.zones[0].smoothing.leave_after_ms, 5000);
    EXPECT_EQ(b.places.zones[1].biz_step, "storing");
    ASSERT_EQ(b.places.doors.size(), 1u);
    EXPECT_EQ(b.places.doors[0].outside.zone, "yard");
    EXPECT_EQ(b.places.doors[0].inward_step, "receiving");
    EXPECT_EQ(b.places.doors[0].outward_step, "departing");  // the default
    EXPECT_EQ(b.places.doors[0].pass_ms, 4000);
    EXPECT_EQ(b.epcis.delivery.url, "http://127.0.0.1:9/epcis");
    ASSERT_EQ(b.webhooks.size(), 1u);
    EXPECT_EQ(b.webhooks[0].events, std::vector<std::string>{"door_passed"});
}

TEST_F(ConfigFile, MistakesAreRefusedWithTheFileTheLineAndTheKey) {
    struct Case {
        const char* text;  // the line marked "# <-" is the one the message must name
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:4\"]  # <-\n", "zones[0].antennas",
         "reader 'dock' has no antenna 4"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"gate:1\"]  # <-\n", "zones[0].antennas",
         "no reader is named 'gate'"},
        {"[[doors]]  # <-\nname = \"d\"\noutside = [\"dock:1\"]\n", "doors[0].inside",
         "a door needs two sides"},
        {"[[doors]]\nname = \"d\"\noutside = [\"dock:1\"]\ninside = [\"dock:2\"]\n"
         "inward_biz_step = \"arrivng\"  # <-\n",
         "doors[0].inward_biz_step", "unknown bizStep \"arrivng\""},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:1\"]\nbiz_step = \"shelving\"  # <-\n",
         "zones[0].biz_step", "unknown bizStep"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:1\"]\ndisposition = \"lost\"  # <-\n",
         "zones[0].disposition", "unknown disposition"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:1\"]\nantenas = 2  # <-\n",
         "zones[0].antenas", "unknown key"},
        {"[[doors]]\nname = \"d\"\noutside = \"yard\"  # <-\ninside = [\"dock:2\"]\n",
         "doors[0].outside", "no zone is named 'yard'"},
        {"[[doors]]\nname = \"d\"\noutside = [\"dock:1\"]\ninside = [\"dock:1\"]  # <-\n",
         "doors[0].inside", "on both sides"},
        {"[[zones]]\nname = \"a\"\nantennas = [\"dock:1\"]\n[[zones]]\nname = \"b\"\n"
         "antennas = [\"dock\"]  # <-\n",
         "zones[1].antennas", "is in zone 'a' already"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:1\"]\ntime_zone = \"CET\"  # <-\n",
         "zones[0].time_zone", "+HH:MM"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:9\"]  # <-\n", "zones[0].antennas",
         "antennas are 1 to 8"},
        {"[[webhooks]]\nurl = \"http://127.0.0.1:9/\"\nsecret_file = \"/x\"\n"
         "events = [\"door_pased\"]  # <-\n",
         "webhooks[0].events", "unknown event type \"door_pased\""},
        {"[[webhooks]]  # <-\nurl = \"http://127.0.0.1:9/\"\n", "webhooks[0].secret_file",
         "is required"},
        {"[epcis]\nurl = \"ftp://repository\"  # <-\n", "epcis.url", "no http:// or https://"},
        {"[[zones]]\nname = \"z\"\nantennas = [\"dock:1\"]\nread_point = \"dock one\"  # <-\n",
         "zones[0].read_point", "is no URI"},
        {"[business]\nepc_format = \"sgtin\"  # <-\n", "business.epc_format", "\"pure\""},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kReaders) + c.text;
        const std::size_t marker = text.find("# <-");
        ASSERT_NE(marker, std::string::npos) << c.text;
        const int line = 1 + int(std::count(text.begin(), text.begin() + long(marker), '\n'));
        const std::string path = Write(text);
        std::string message;
        try {
            ServeOptions options;
            ReadConfigFile(path, options);
            CheckServeOptions(options);
        } catch (const std::exception& error) {
            message = error.what();
        }
        const std::string where = path + ":" + std::to_string(line) + ": " + c.key + ": ";
        EXPECT_EQ(message.rfind(where, 0), 0u) << c.text << "\n-> " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n-> " << message;
    }
}

}  // namespace
}  // namespace velmora::gateway
