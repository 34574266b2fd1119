// What a client without the token can send the HTTP server: bytes that are not UTF-8,
// bodies nested deep or with a key twice, framing tricks and oversized bodies in any
// transfer coding. Every answer is a well-formed problem, and the server goes on serving.
#include <unistd.h>

#include "api_fixture.h"
#include "gateway/http/text.h"
#include "raw_http.h"

namespace velmora::gateway::testing {
namespace {

using ::testing::HasSubstr;

// Sends a running server requests as raw bytes and checks that each refusal has the right status
// and a body that is a JSON object. RawGet and RawPost build whole requests that ask for the
// connection to be closed, while the framing test joins its own heads, since a builder would only
// give it correct lengths. Most tests place tags if they need them, call Serve(), and then walk a
// table through RawRequest on the fixture's port. A plain request at the end of several tests
// shows that the server outlived what came before.
std::string RawGet(const std::string& target, const std::string& extra_headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers +
           "Connection: close\r\n\r\n";
}

// The length is counted from the body in bytes, so the framing is right whatever the body holds:
// "a=b" announces 3 and an empty body 0. A refusal of such a request is therefore about its
// content or its type.
std::string RawPost(const std::string& target, const std::string& body,
                    const std::string& type = "application/json") {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// The body parses as JSON under the strict rules (invalid UTF-8 is an error).
void ExpectStrictJson(const RawAnswer& answer) {
    // A parse error is turned into a test failure that shows the body, so a loop over cases goes
    // on to the next one. An array or a bare string parses too, which is why the object check
    // follows.
    try {
        const nlohmann::json body = nlohmann::json::parse(answer.body);
        EXPECT_TRUE(body.is_object());
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not valid JSON: " << error.what() << "\n  " << answer.body;
    }
}

// One row of a table: the name only labels failures, the request is sent as it stands, and the
// status is the one expected in the answer.
struct Case {
    const char* name;
    std::string request;
    int status;
};

TEST(HttpText, WhatIsNotUtf8IsReplacedAndWhatIsStaysAsItIs) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements matters. A sequence that starts validly and is cut short gives
    // one, so E2 82 becomes one. Where the second byte is not allowed after the lead, each byte is
    // replaced alone: E0 80 AF gives three. The literal after "a\xFF" is split because a hex
    // escape takes in all hex digits that follow, and "b" is one. The NUL case needs its explicit
    // length, as a conversion from a plain literal would stop at the NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA6", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA6"},
        {"\xFF", r},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAE\xC0\xAE", r + r + r + r},  // overlong '.': lead byte never valid
        {"\xE0\x80\xAF", r + r + r},          // overlong '/'
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xE2\x82", r},                      // cut short
        {"\xE2\x82"
         "x",
         r + "x"},
        {"\x80", r},
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(http::ValidUtf8(in), out) << http::Printable(in);
        // By default dump() throws on a string that is not UTF-8, so this shows that the result
        // can be put into a JSON answer.
        EXPECT_NO_THROW(nlohmann::json(http::ValidUtf8(in)).dump()) << http::Printable(in);
    }
    // Decoding gives bytes, not checked text: %ff becomes the byte FF. Escapes that are malformed
    // (%zz) or cut short (%4) stay as written. The second argument decides whether a plus sign
    // means a space, as the next check shows.
    EXPECT_EQ(http::PercentDecode("%ff%2F+%zz%4", false), "\xFF/+%zz%4");
    EXPECT_EQ(http::PercentDecode("a+b", true), "a b");
    // Control characters are escaped as well as non-ASCII bytes, so a logged request line stays on
    // one line.
    EXPECT_EQ(http::Printable("GET /\xFF\r\n"), "GET /\\xff\\x0d\\x0a");
}

TEST_F(ApiTest, BytesThatAreNotUtf8AreAnsweredWithValidJsonAndTheServerGoesOn) {
    door->Place("E2003412013050001000A001");
    Serve();
    // The status tells where the bytes were met: an unknown path or reader name is 404, an unknown
    // query parameter or a bad body 400, a foreign origin 403. The same kind of bytes comes both
    // percent-encoded and raw, because the two reach the server's text handling by different ways.
    const std::vector<Case> cases = {
        {"path", RawGet("/%ff"), 404},
        {"api path", RawGet("/api/v1/%ff"), 404},
        {"overlong dots", RawGet("/%c0%ae%c0%ae/x"), 404},
        {"reader name", RawGet("/api/v1/readers/%ff%fe/tags"), 404},
        {"query name", RawGet("/api/v1/readers?%ff=1"), 400},
        {"query value", RawGet("/api/v1/tags?reader=%ff"), 404},
        {"stream filter", RawGet("/api/v1/events?reader=%ff"), 404},
        {"origin", RawGet("/api/v1/readers", "Origin: http://\xff\xfe.example\r\n"), 403},
        {"body value",
         RawPost("/api/v1/readers/door/tags/read",
                 "{\"tag\": {\"any\": true}, \"bank\": \"\xff\", \"words\": 2}"),
         400},
        {"body key", RawPost("/api/v1/readers/door/tags/read", "{\"\xc0\xae\": true}"), 400},
        {"raw path", RawGet("/\xff\xfe"), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswer answer = RawRequest(port, c.request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.headers["content-type"], "application/problem+json");
        ExpectStrictJson(answer);
    }
    EXPECT_EQ(Get("/api/v1/readers").status, 200);  // still serving
}

TEST_F(ApiTest, JsonBodiesAreBoundedInDepthAndMayNotGiveAKeyTwice) {
    door->Place("E2003412013050001000A001");
    Serve();
    const std::string path = "/api/v1/readers/door/trace";
    // The object is itself one level, so levels - 1 arrays go inside it: nested(3) gives
    // {"enabled": [[]]}. levels must be at least 1, since a negative count would turn into a huge
    // string size.
    auto nested = [](int levels) {
        return "{\"enabled\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // 64 arrays inside the object make 65 levels, one more than the limit.
    const Answer deep = Call("PUT", path, nested(65));
    EXPECT_EQ(deep.status, 400);
    EXPECT_EQ(deep.json["field"], "body");
    EXPECT_THAT(deep.json["detail"].get<std::string>(), HasSubstr("deeper than 64"));
    // Thousands of brackets that are never closed are both too deep and malformed, so only the
    // field is checked here and not the wording.
    const Answer very_deep = Call("PUT", path, std::string(30000, '['));
    EXPECT_EQ(very_deep.status, 400);
    EXPECT_EQ(very_deep.json["field"], "body");
    // 64 levels are parsed: the answer is about the field, not the depth.
    const Answer allowed = Call("PUT", path, nested(64));
    EXPECT_EQ(allowed.status, 400);
    EXPECT_EQ(allowed.json["field"], "enabled");
    // Brackets inside strings are text.
    EXPECT_EQ(Call("PUT", path, "{\"enabled\": true, \"x\": \"" + std::string(100, '[') + "\"}")
                  .json["field"],
              "x");

    // The two values of confirm differ on purpose. A parser that keeps the last one would see true
    // and let the kill go ahead, so the repeated key has to be refused before the values are used.
    const Answer twice = Call("POST", "/api/v1/readers/door/tags/kill",
                              R"({"tag": {"any": true}, "password": "00000000",
                                  "confirm": false, "confirm": true})");
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(twice.json["field"], "confirm");
    EXPECT_THAT(twice.json["detail"].get<std::string>(), HasSubstr("twice"));
    // A key repeated in an inner object is found too, and the field is the bare key, without the
    // "tag" around it.
    const Answer nested_twice = Call("POST", "/api/v1/readers/door/tags/read",
                                     R"({"tag": {"epc": "E200", "epc": "E201"}, "bank": "tid",
                                         "words": 2})");
    EXPECT_EQ(nested_twice.status, 400);
    EXPECT_EQ(nested_twice.json["field"], "epc");
    EXPECT_EQ(door->tags.count("E2003412013050001000A001"), 1u);  // the kill never ran
}

TEST_F(ApiTest, TheBodyBoundHoldsForEveryTransferCodingAndFramingIsUnambiguous) {
    HttpOptions http;
    http.limits.max_body_bytes = 4096;
    Serve(http);
    // The head stops short of the blank line, so that each case can add its own framing fields and
    // then end the head itself.
    const std::string head =
        "PUT /api/v1/readers/door/trace HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\n";
    // Chunk sizes are hexadecimal: 400 is 1024 bytes.
    const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Eight chunks are 8192 bytes, twice the bound of 4096. No length is announced, so the server
    // can only notice by counting what arrives; the fifth chunk takes it to 5120.
    for (int i = 0; i < 8; ++i)
        chunked += chunk;
    // The closing chunk of size 0 makes the framing complete, which leaves the size as the only
    // ground for refusal.
    chunked += "0\r\n\r\n";
    // A billion bytes are announced but none are sent, so that 413 has to come from the head
    // alone. A length together with a coding is refused in both orders, because two readers of the
    // same bytes could disagree on where the request ends.
    const std::vector<Case> cases = {
        {"chunked past the bound", chunked, 413},
        {"length past the bound (before the body)", head + "Content-Length: 1000000000\r\n\r\n",
         413},
        {"other coding", head + "Transfer-Encoding: gzip\r\n\r\n{}", 400},
        {"chunked, then another coding", head + "Transfer-Encoding: chunked, gzip\r\n\r\n", 400},
        {"two codings fields",
         head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"length and coding",
         head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"coding and length",
         head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        {"two lengths", head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ", 400},
        {"a list of lengths", head + "Content-Length: 2, 3\r\n\r\n{} ", 400},
        {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400},
        {"head past its bound", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswer answer = RawRequest(port, c.request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // None of these requests asks for the connection to be closed. The server has to do it by
        // itself, because after a refused framing it cannot tell where a next request would begin.
        EXPECT_EQ(answer.headers["connection"], "close");
        ExpectStrictJson(answer);
    }
    // Within the bound, chunked is fine.
    const RawAnswer small =
        RawRequest(port, head +
                             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                             "8\r\n{\"enable\r\n9\r\nd\": true}\r\n0\r\n\r\n");
    // The object is cut in the middle of its key, into 8 and 9 bytes, so the chunks must be joined
    // before the JSON is parsed.
    EXPECT_EQ(small.status, 200) << small.body;
    // Two equal lengths say one thing.
    const RawAnswer same = RawRequest(port, head +
                                                "Content-Length: 17\r\nContent-Length: 17\r\n"
                                                "Connection: close\r\n\r\n"
                                                "{\"enabled\": true}");
    // {"enabled": true} is 17 bytes long, so the repeated length is also the true one.
    EXPECT_EQ(same.status, 200) << same.body;
}

TEST_F(ApiTest, ABodyLessPostIsTakenWhereTheRouteTakesNoBody) {
    Serve();
    // The start below needs the reader up (else 503, whatever the body).
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("door").state == "connected"; }));
    const std::string path = "/api/v1/readers/door/inventory/stop";
    // As `curl -X POST URL` sends it: no Content-Type, no Content-Length.
    const RawAnswer bare = RawRequest(
        port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 3000);
    // A request with neither a length nor a transfer coding has no body, so the server must answer
    // without waiting for one.
    EXPECT_EQ(bare.status, 200) << bare.body;
    // As `curl -d '' URL` sends it: a form type and a length of 0.
    const RawAnswer empty_form = RawRequest(port, RawPost("/api/v1/readers/door/inventory/start",
                                                          "", "application/x-www-form-urlencoded"));
    // With an empty body the form type does not count; the next request sends the same type with
    // three bytes and gets 415.
    EXPECT_EQ(empty_form.status, 200) << empty_form.body;
    // A body there must still be JSON, and a route that takes a body still wants JSON.
    EXPECT_EQ(RawRequest(port, RawPost(path, "a=b", "application/x-www-form-urlencoded")).status,
              415);
    // The body is empty here as well, but this route needs one, so the wrong type is refused.
    EXPECT_EQ(RawRequest(port, RawPost("/api/v1/readers/door/tags/read", "", "text/plain")).status,
              415);
}

TEST_F(ApiTest, AWrongMethodOnAKnownPathIsToldTheMethodsItTakes) {
    Serve();
    // Method, path and the expected Allow value. The value is compared as one string, so the order
    // of the methods and the comma with its space count too.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"DELETE", "/api/v1/readers", "GET, HEAD"},
        {"POST", "/api/v1/readers/door", "GET, HEAD"},
        {"PUT", "/api/v1/readers/door/settings", "PATCH"},
        {"GET", "/api/v1/readers/door/tags/read", "POST"},
        {"PATCH", "/api/v1/readers/door/trace", "GET, HEAD, PUT"},
    };
    for (const auto& [method, path, allow] : cases) {
        SCOPED_TRACE(method + " " + path);
        RawAnswer answer =
            RawRequest(port, method + " " + path +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json"
                                 "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        // The request carries a JSON type and a small JSON body, which leaves the method as the
        // thing to refuse.
        EXPECT_EQ(answer.status, 405);
        EXPECT_EQ(answer.headers["allow"], allow);
        ExpectStrictJson(answer);
    }
    // An unknown path has no methods to offer and stays a 404.
    EXPECT_EQ(RawRequest(port, RawGet("/api/v1/no-such-thing")).status, 404);
}

TEST_F(ApiTest, TheBearerSchemeAndMediaTypesAreComparedWithoutRegardToCase) {
    token = "correct-horse-battery-staple";
    Serve();
    for (const char* scheme : {"Bearer", "bearer", "BEARER", "bEaReR"}) {
        EXPECT_EQ(
            Get("/api/v1/readers", {{"Authorization", std::string(scheme) + " " + token}}).status,
            200)
            << scheme;
    }
    // The token itself is compared exactly.
    std::string upper = token;
    // toupper() is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Get("/api/v1/readers", {{"Authorization", "Bearer " + upper}}).status, 401);
    for (const char* type :
         {"application/json", "Application/JSON", "APPLICATION/JSON; charset=UTF-8",
          "application/json ;charset=utf-8"}) {
        EXPECT_EQ(
            Call("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})", {}, type).status, 200)
            << type;
    }
    // The JSON type is only the beginning of this one, so a comparison by prefix would wrongly
    // take it.
    EXPECT_EQ(
        Call("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})", {}, "application/jsonp")
            .status,
        415);
}

TEST_F(ApiTest, ASecondServerOnAnAddressInUseIsRefused) {
    Serve();
    HttpOptions second;
    second.port = port;
    // The second server shares the gateway and asks for the port on which the first one is already
    // listening.
    HttpServer other(*gateway, second);
    // The error has to come out of Start() on the caller's own thread; building the server does
    // not throw.
    EXPECT_THAT([&] { other.Start(); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("address in use")));
    EXPECT_EQ(Get("/api/v1/readers").status, 200);
}

TEST_F(ApiTest, ARouteThatFailsUnexpectedlyAnswers500WithoutItsMessage) {
    door->Place("E2003412013050001000A001");
    Serve();
    // The read needs a tag in view. The failure is switched on only after that, so the 500 comes
    // from the read and not from a missing tag.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("door").tags_present == 1; }));
    door->fail_unexpectedly = true;
    const Answer failed = Post("/api/v1/readers/door/tags/read",
                               {{"tag", {{"any", true}}}, {"bank", "tid"}, {"words", 2}});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.json["type"], "urn:velmora:problem:internal");
    // The client learns the general problem type, but no text from the inner error.
    EXPECT_THAT(failed.body, ::testing::Not(HasSubstr("deadbeef")));
    door->fail_unexpectedly = false;
    EXPECT_EQ(Get("/api/v1/readers").status, 200);
}

TEST_F(ApiTest, RequestsFedAsBytesGoThroughTheParsingGuardsAndRoutesOfAConnection) {
    Serve();
    // Two requests in one piece, as a pipelining client sends them; then a stream's start.
    const std::string answer = server->Exchange(
        "GET /api/v1/readers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        "GET /api/v1/nothing HTTP/1.1\r\nHost: evil.example\r\n\r\n"
        "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The answers come back as one string in the order of the requests. The second is 421 for its
    // foreign Host, although its path is unknown too, so the host is checked before the route.
    const std::size_t first = answer.find("HTTP/1.1 200");
    const std::size_t second = answer.find("HTTP/1.1 421");
    // The search starts at the second answer, as it would otherwise find the first 200 again.
    const std::size_t third = answer.find("HTTP/1.1 200", second);
    EXPECT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // substr() throws when its start is npos, so the test has to end here if there is no third
    // answer.
    ASSERT_NE(third, std::string::npos);
    EXPECT_THAT(answer.substr(third), HasSubstr("Content-Type: text/event-stream"));
    // In an event stream, retry gives the client's delay before it reconnects, in milliseconds: 2
    // seconds here.
    EXPECT_THAT(answer.substr(third), HasSubstr("retry: 2000"));
}

}  // namespace
}  // namespace velmora::gateway::testing
