// Writes the seed corpora of the fuzz targets: valid answers, in the input layout of each
// target, so that mutation starts from frames that pass every check.
//   make_fuzz_seeds <directory>   creates <directory>/receive_fuzz, command_fuzz,
//                                 sim_parser_fuzz, reader_parse_fuzz, llrp_fuzz, http_fuzz,
//                                 epc_fuzz, spool_fuzz, business_fuzz and history_query_fuzz
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "codecs/frame/crc.h"
#include "fuzz/command_table.h"
#include "tests/support/frames.h"

namespace velmora::fuzz {
void LlrpSeeds(const std::filesystem::path& dir);      // llrp_seeds.cpp
void HttpSeeds(const std::filesystem::path& dir);      // http_seeds.cpp
void EpcSeeds(const std::filesystem::path& dir);       // epc_seeds.cpp
void SpoolSeeds(const std::filesystem::path& dir);     // spool_seeds.cpp
void BusinessSeeds(const std::filesystem::path& dir);  // business_seeds.cpp
}  // namespace velmora::fuzz

namespace {

using velmora::fuzz::Bytes;
using velmora::testing::Request;
using velmora::testing::Response;
namespace fs = std::filesystem;

// One record of an answer script: size - 1, timing, the bytes.
void AppendRecord(Bytes& out, const Bytes& frame, std::uint8_t timing = 0) {
    // The size byte holds size - 1, so a record carries 1 to 256 bytes: 256 is stored as 0xFF. An
    // empty or longer frame adds nothing at all, which keeps the records after it aligned.
    if (frame.empty() || frame.size() > 256) return;
    out.push_back(static_cast<std::uint8_t>(frame.size() - 1));
    out.push_back(timing);
    out.insert(out.end(), frame.begin(), frame.end());
}

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream file(dir / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// Gives count * 13 + 1 bytes, so Tags(2) is 27. The step of 16 between tags is wider than the 12
// bytes of an EPC, so the EPCs differ in every byte: tag 0 holds 00 to 0B, tag 1 holds 10 to 1B.
Bytes Tags(std::size_t count) {
    // Inventory Data: tag count, then per tag an EPC length and the EPC.
    Bytes data{static_cast<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        data.push_back(12);
        for (std::uint8_t b = 0; b < 12; ++b)
            data.push_back(static_cast<std::uint8_t>(i * 16 + b));
    }
    return data;
}

void ReceiveSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<std::vector<Bytes>> answers = {
        {Response(0x00, 0x21, 0x00, Bytes(12, 0x11))},
        {Response(0x00, 0x01, 0x03, Tags(2)), Response(0x00, 0x01, 0x03, Tags(3)),
         Response(0x00, 0x01, 0x01, Tags(1))},
        {Response(0x00, 0x72, 0x03, Tags(4)), Response(0x00, 0x72, 0x01, Tags(1))},
        {Response(0x00, 0x18, 0x00, {0x00, 0x05, 0x00, 0x20})},
        {Response(0x00, 0x43, 0x01, Bytes(8, 0x22)), Response(0x00, 0x43, 0x00, Bytes(8, 0x23))},
        {Response(0x00, 0x63, 0x00)},
        {Bytes{0x01, 0x02, 0x03}, Response(0x00, 0x4D, 0x00)},
        {Bytes{0x41, 0x54, 0x0D}, Response(0x00, 0x4E, 0x00, {0x10, 0x20, 0x30})},
    };
    int n = 0;
    for (std::uint8_t op = 0; op < 7; ++op) {
        for (std::size_t a = 0; a < answers.size(); ++a) {
            // In turn: nothing set; frame repair; repair with frame log and scan time limits;
            // repair over TCP; repair over USB. With 7 operations and 8 answers this makes 280
            // files.
            for (const std::uint8_t flags : {0x00, 0x01, 0x0D, 0x11, 0x21}) {
                // The header is flags, operation, scan time (10 * 100 ms = 1 s) and AT selector.
                // The selector is 2 only for the last answer, the one that starts with raw bytes
                // 41 54 0D, so adding or moving answers means changing the 7 as well.
                Bytes input{flags, op, 10, static_cast<std::uint8_t>(a == 7 ? 2 : 1)};
                // The first frame comes at once and whole. Timing 0x41 gives each later one a 40
                // ms wait (low bits 1) and cuts it into two halves (high bits 01).
                for (std::size_t i = 0; i < answers[a].size(); ++i)
                    AppendRecord(input, answers[a][i], i == 0 ? 0 : 0x41);
                Write(dir, "seed-" + std::to_string(n++), input);
            }
        }
    }
}

void CommandSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const auto& commands = velmora::fuzz::Commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& command = commands[i];
        std::vector<Bytes> frames;
        // A table entry may bring its own frames; without them one frame with answerData zero
        // bytes stands in.
        if (command.seedFrames != nullptr) {
            frames = command.seedFrames();
        } else {
            frames.push_back(Response(0x00, command.cmd, 0x00, Bytes(command.answerData, 0x00)));
        }
        for (const std::uint8_t flags : {0x03, 0x00, 0x07, 0x13, 0x23}) {
            // The command is named by its position in the table, low byte first. Reordering the
            // table therefore changes what an already written seed refers to, and the seeds have
            // to be made again.
            Bytes input{flags, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
            Bytes parameters(velmora::fuzz::kParameterBytes, 0x00);
            parameters[0] = 10;  // scan time, and the first parameter byte
            parameters[1] = 2;
            input.insert(input.end(), parameters.begin(), parameters.end());
            for (const Bytes& frame : frames)
                AppendRecord(input, frame);
            Write(dir, std::string(command.name) + "-" + std::to_string(flags), input);
        }
    }
}

void SimParserSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<Bytes> requests = {
        Request(0xFF, 0x21), Request(0x00, 0x01, {0x04, 0x00, 0x00, 0x01, 0x0A}),
        Request(0x00, 0x02, {0x01, 0x0C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                             0x0A, 0x0B, 0x0C, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}),
        Request(0x00, 0x4E, {0x01, 0x02, 0x03}), Bytes{0xA5}};
    int n = 0;
    for (const Bytes& request : requests) {
        for (const std::uint8_t flags : {0x00, 0x01, 0x21}) {
            // 0x21 is frame repair plus an end of message after every chunk. The request is sent
            // twice, the second time 40 ms later and in two halves, so the parser also has to
            // carry on after a first request.
            Bytes input{flags};
            AppendRecord(input, request);
            AppendRecord(input, request, 0x41);
            Write(dir, "seed-" + std::to_string(n++), input);
        }
    }
}

}  // namespace

// The reader API's parsers: URIs (selector 0), Gen2 tag data (1), active-mode frames (2).
void ReaderParseSeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const char* uris[] = {"serial:/dev/ttyUSB0?baud=57600&address=0x00",
                          "tcp://192.168.1.190:6000",
                          "tcp://[fe80::1%eth0]:6000",
                          "tcp://reader-7.local:6000?address=0",
                          "usb:0",
                          "sim:?tags=a%20b.json&fault=cmd=0x21,silent"};
    int n = 0;
    for (const char* uri : uris) {
        Bytes bytes{0};
        // strlen leaves out the terminating zero, so the parser gets only the characters of the
        // URI.
        bytes.insert(bytes.end(), uri, uri + std::strlen(uri));
        Write(dir, "uri_" + std::to_string(n++), bytes);
    }
    Bytes gen2{1, 0x01};
    const Bytes records = velmora::testing::FromHex("0CE2003412013050001000A000A002AABB7F");
    gen2.insert(gen2.end(), records.begin(), records.end());
    Write(dir, "gen2", gen2);
    Bytes active{2};
    Bytes frame = velmora::testing::FromHex(
        "1100EE00"
        "01021A0C17080910B50102"
        "04E2001122");
    // The length byte counts what follows it, including the two CRC bytes still to come: 20 bytes
    // so far give 21, and the finished frame has 22. It must be set before the CRC is computed,
    // and the resize must come first because AppendCrc gets only a pointer.
    frame[0] = static_cast<std::uint8_t>(frame.size() + 1);
    frame.resize(frame.size() + 2);
    velmora::link::AppendCrc(frame.data(), frame.size() - 2);
    // Two copies back to back make the parser find the start of a second frame.
    active.insert(active.end(), frame.begin(), frame.end());
    active.insert(active.end(), frame.begin(), frame.end());
    Write(dir, "active", active);
}

// The read history's query parameters and database texts.
void HistorySeeds(const fs::path& dir) {
    fs::create_directories(dir);
    const char* queries[] = {"epc=E2003412013050001000A001&reader=door&limit=10",
                             "epc_prefix=E200&antenna=2&presence=present",
                             "since=2027-01-02T10:00:00Z&until=2027-01-02T11:00:00.500+01:00",
                             "since=1798880000000&cursor=1798904650676_88_dock-7",
                             "gateway=dock-7&reader=door&reader=dock",
                             "type=door_passed,zone_moved&door=door3&direction=in",
                             "zone=yard&pure_uri_prefix=urn:epc:id:sgtin:0614141.&epc_prefix=3034",
                             "{\"epc\":\"3034257BF400B7800000A001\",\"door\":\"door1\","
                             "\"direction\":\"in\",\"antenna\":2,\"rssi\":196,"
                             "\"event_id\":\"urn:uuid:febd1980-8a6e-5b31-9d43-1f6c0f4b3a11\"}",
                             "postgresql://velmora:secret@db.example:5432/site?sslmode=verify-full",
                             "sqlite:/var/lib/velmora/history.sqlite"};
    int n = 0;
    for (const char* query : queries) {
        Write(dir, "query_" + std::to_string(n++), Bytes(query, query + std::strlen(query)));
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    ReceiveSeeds(root / "receive_fuzz");
    CommandSeeds(root / "command_fuzz");
    SimParserSeeds(root / "sim_parser_fuzz");
    ReaderParseSeeds(root / "reader_parse_fuzz");
    velmora::fuzz::LlrpSeeds(root / "llrp_fuzz");
    velmora::fuzz::HttpSeeds(root / "http_fuzz");
    velmora::fuzz::EpcSeeds(root / "epc_fuzz");
    velmora::fuzz::SpoolSeeds(root / "spool_fuzz");
    velmora::fuzz::BusinessSeeds(root / "business_fuzz");
    HistorySeeds(root / "history_query_fuzz");
    return 0;
}
