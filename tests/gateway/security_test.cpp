// The gateway's guards: a token for anything but loopback, Bearer on every API call and the
// event stream, no answer to a foreign Host or Origin, exact CORS origins only.
#include <fstream>

#include "api_fixture.h"
#include "gateway/listen_address.h"

namespace velmora::gateway::testing {
namespace {

using ::testing::HasSubstr;

TEST(Listen, AddressesAndWhichOfThemStayOnThisMachine) {
    EXPECT_EQ(ParseListen("127.0.0.1:8080").host, "127.0.0.1");
    EXPECT_EQ(ParseListen("[::1]:9000").port, 9000);
    EXPECT_EQ(ParseListen("[::1]:9000").host, "::1");
    // Without a host the address is loopback, not all interfaces.
    EXPECT_EQ(ParseListen(":8081").host, "127.0.0.1");
    // In turn: no colon, an empty port, a port above 65535, an IPv6 address without brackets, no
    // colon after the bracket, and a port that is not a number.
    for (const char* bad : {"8080", "host:", "host:99999", "::1:80", "[::1]80", "a:b"}) {
        EXPECT_THROW(ParseListen(bad), std::invalid_argument) << bad;
    }
    for (const char* inside : {"127.0.0.1", "127.3.2.1", "::1", "localhost"}) {
        EXPECT_TRUE(IsLoopback(inside)) << inside;
    }
    for (const char* outside :
         {"0.0.0.0", "::", "10.0.0.1", "192.168.1.4", "128.0.0.1", "example.org"}) {
        EXPECT_FALSE(IsLoopback(outside)) << outside;
    }
    // A wildcard address is one to listen on, not one to open in a browser, so the URL names
    // loopback. An IPv6 host gets its brackets back.
    EXPECT_EQ(ConsoleUrl(ParseListen("0.0.0.0:80")), "http://127.0.0.1:80/");
    EXPECT_EQ(ConsoleUrl(ParseListen("[::1]:80")), "http://[::1]:80/");
}

TEST(Listen, TokensAreReadFromAFileAndRefusedWhenWeak) {
    const std::string path = ::testing::TempDir() + "/velmora-token";
    // The blanks and the line end around the token must be trimmed, or it would never equal the
    // one a client sends.
    std::ofstream(path) << "  s3cret-token-of-some-length \n";
    EXPECT_EQ(ReadTokenFile(path), "s3cret-token-of-some-length");
    std::ofstream(path) << "short\n";
    EXPECT_THAT([&] { ReadTokenFile(path); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("at least 16 characters")));
    EXPECT_THAT(
        [&] { ReadTokenFile(path + ".missing"); },
        ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("cannot read the token file")));
    // Long enough with 26 characters, so it is the space that gets it refused.
    EXPECT_THROW(CheckToken("has a space in the middle!", "env"), std::runtime_error);
}

TEST(Listen, AnAddressBeyondLoopbackNeedsAToken) {
    Gateway gateway({}, {});
    HttpOptions open;
    open.host = "0.0.0.0";
    // The constructor itself refuses, so no port is ever opened without a token; the server is not
    // started in this test.
    EXPECT_THAT([&] { HttpServer server(gateway, open); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("give a token")));
    open.token = "a-token-long-enough-for-this";
    EXPECT_NO_THROW(HttpServer(gateway, open));
}

// A gateway with a token and one tag in the field. The token is set before Serve(), which starts
// the gateway with it.
class Guarded : public ApiTest {
  protected:
    void SetUp() override {
        token = "correct-horse-battery-staple";
        door->Place("E2003412013050001000A001");
        Serve();
    }
};

TEST_F(Guarded, EveryApiCallAndTheStreamNeedTheToken) {
    // The right token without its last letter, so a comparison of only the common prefix would be
    // caught.
    const std::string wrong = "Bearer correct-horse-battery-stapl";
    for (const char* path : {"/api/v1/readers", "/api/v1/tags", "/api/v1/events", "/metrics",
                             "/api/v1/openapi.json"}) {
        SCOPED_TRACE(path);
        // An empty header, a wrong token and another scheme must all end in the same 401. The
        // headers are given explicitly because the fixture sends the right token by itself, as the
        // plain Get() calls below show.
        for (const httplib::Headers& headers :
             {httplib::Headers{{"Authorization", ""}}, httplib::Headers{{"Authorization", wrong}},
              httplib::Headers{{"Authorization", "Basic Y29ycmVjdA=="}}}) {
            const Answer answer = Get(path, headers);
            EXPECT_EQ(answer.status, 401);
            EXPECT_EQ(answer.content_type, "application/problem+json");
            EXPECT_THAT(answer.headers.find("WWW-Authenticate")->second, HasSubstr("Bearer"));
        }
    }
    // A command to a reader is refused in the same way as the reads above.
    const Answer post =
        Call("POST", "/api/v1/readers/door/tags/read",
             R"({"tag": {"any": true}, "bank": "tid", "words": 2})", {{"Authorization", wrong}});
    EXPECT_EQ(post.status, 401);
    EXPECT_EQ(Get("/api/v1/readers").status, 200);
    EXPECT_EQ(Get("/metrics").status, 200);
    // The page itself holds nothing: it loads, then asks for the token.
    const Answer page = Get("/", {{"Authorization", ""}});
    EXPECT_EQ(page.status, 200);
    // With 'none' as the default, the browser loads only what the policy names explicitly.
    EXPECT_THAT(page.headers.find("Content-Security-Policy")->second,
                HasSubstr("default-src 'none'"));
}

TEST_F(ApiTest, WithoutATokenOnlyLoopbackHostNamesAreAnswered) {
    Serve();
    // Only the name counts: the port 8080 need not be the one the server listens on.
    EXPECT_EQ(Get("/api/v1/readers", {{"Host", "localhost:8080"}}).status, 200);
    EXPECT_EQ(Get("/api/v1/readers", {{"Host", "[::1]:8080"}}).status, 200);
    // The connection does come in over loopback, but the Host header still carries the foreign
    // name the browser was given. That is why the server must look at the header and not just at
    // the peer's address; 421 means a misdirected request.
    const Answer rebound = Get("/api/v1/readers", {{"Host", "attacker.example:8080"}});
    EXPECT_EQ(rebound.status, 421);
    EXPECT_EQ(Get("/", {{"Host", "attacker.example"}}).status, 421);
}

TEST_F(ApiTest, ForeignPagesGetNoAnswerAndNoWildcardCors) {
    HttpOptions http;
    http.allowed_origins = {"https://dashboard.example"};
    Serve(http);
    // The page's own origin is the one that equals the Host, port included. It passes without
    // being in allowed_origins and needs no CORS header.
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    const Answer same = Call("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})",
                             {{"Origin", self}, {"Host", "127.0.0.1:" + std::to_string(port)}});
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.headers.count("Access-Control-Allow-Origin"), 0u);
    // The same request as before, so the Origin alone makes the difference between 200 and 403.
    const Answer foreign = Call("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})",
                                {{"Origin", "https://evil.example"}});
    EXPECT_EQ(foreign.status, 403);
    const Answer allowed = Get("/api/v1/readers", {{"Origin", "https://dashboard.example"}});
    EXPECT_EQ(allowed.status, 200);
    // The one origin is echoed back, not "*", so the browser lets no other site read the answer.
    EXPECT_EQ(allowed.headers.find("Access-Control-Allow-Origin")->second,
              "https://dashboard.example");
    httplib::Client client("127.0.0.1", port);
    // Before a cross-origin call with a JSON body or an Authorization header, a browser asks by
    // OPTIONS. Unless the answer names Authorization among the allowed headers, it will not send
    // the token.
    const auto preflight = client.Options(
        "/api/v1/readers/door/tags/read",
        {{"Origin", "https://dashboard.example"}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Headers"),
                HasSubstr("Authorization"));
}

}  // namespace
}  // namespace velmora::gateway::testing
