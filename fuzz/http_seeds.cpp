// Seeds of http_fuzz: requests that pass every check, and a few that each guard refuses.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::fuzz {

void HttpSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string auth = "Authorization: Bearer fuzz-token-0123456789\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    auto body = [&](const std::string& method, const std::string& path, const std::string& b) {
        return method + " " + path + " HTTP/1.1\r\n" + host + auth + json +
               "Content-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
    };
    const std::vector<std::string> requests = {
        "GET / HTTP/1.1\r\n" + host + "\r\n",
        "GET /api/v1/readers HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/v1/readers/door HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/v1/tags?epc=E2&reader=door&seen_within_ms=1000&present=true HTTP/1.1\r\n" + host +
            auth + "\r\n",
        "GET /api/v1/readers/door/tags?present=false HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/v1/readers/door/trace?after=3 HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/v1/rates?seconds=10 HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/v1/events?types=appeared,gone&summary_ms=0 HTTP/1.1\r\n" + host + auth +
            "Last-Event-ID: 4\r\n\r\n",
        "HEAD /metrics HTTP/1.0\r\n" + host + auth + "\r\n",
        "OPTIONS /api/v1/readers HTTP/1.1\r\n" + host +
            "Origin: https://dashboard.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
        "GET /api/v1/readers HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n",
        "POST /api/v1/readers/door/inventory/stop HTTP/1.1\r\n" + host + auth + "\r\n",
        body("PATCH", "/api/v1/readers/door/settings",
             R"({"power_dbm": 20, "region": {"region": 2, "lowest_channel": 1,)"
             R"( "highest_channel": 9}, "antennas": [1, 2], "beep": false,)"
             R"( "inventory": {"q": 4, "session": 1, "target": "B", "fast": true}})"),
        body("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})"),
        body("POST", "/api/v1/readers/door/tags/read",
             R"({"tag": {"epc": "E2003412"}, "bank": "tid", "address": 0, "words": 6})"),
        body("POST", "/api/v1/readers/door/tags/write",
             R"({"tag": {"mask": {"bank": "epc", "bit_address": 32, "bits": "E2",)"
             R"( "bit_length": 8}}, "bank": "user", "data": "0102", "password": "00000000"})"),
        body("POST", "/api/v1/readers/door/tags/lock",
             R"({"tag": {"any": true}, "area": "epc", "action": "permanent_lock",)"
             R"( "confirm": true})"),
        "POST /api/v1/readers/door/tags/kill HTTP/1.1\r\n" + host + auth + json +
            "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n"
            "10\r\n{\"tag\": {\"any\":\r\n1f\r\n true}, \"password\": \"00000001\"}\r\n0\r\n\r\n",
        "GET /api/v1/readers HTTP/1.1\r\n" + host + auth + "\r\nGET /api/v1/tags HTTP/1.1\r\n" +
            host + auth + "\r\n",
    };
    int n = 0;
    for (const std::string& request : requests) {
        for (const char server : {'\0', '\1'}) {
            std::ofstream file(dir / ("seed-" + std::to_string(n++)), std::ios::binary);
            file << server << request;
        }
    }
}

}  // namespace velmora::fuzz
