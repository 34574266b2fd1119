// Watches two readers at once and prints every tag that appears or goes, with the reader's
// URI and the tag's first and last seen times.
//   watch_two URI1 URI2 [seconds]      e.g. watch_two tcp://10.0.0.7:6000 serial:/dev/ttyUSB0
// A third argument given in milliseconds ends the watches after that long (for tests).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <velmora/reader.hpp>

namespace {

// Keeps the output of the two watches from mixing; at namespace scope it outlives both Watch
// objects in main.
std::mutex g_print;

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // High half first: 0xA7 >> 4 is 10, which gives A, and 0xA7 & 15 is 7, so the text is A7.
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::string Clock(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
#ifdef _WIN32
    // The two platforms take the arguments in opposite order. Both calls fill the local struct
    // rather than a static one shared by the process.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

velmora::Watch::Callback Printer(std::string uri) {
    // uri is captured by copy because the callback is called after Printer has returned.
    return [uri](const velmora::Event& event) {
        const std::lock_guard lock(g_print);
        switch (event.type) {
            case velmora::EventType::Appeared:
                std::printf("%-28s appeared %s  first seen %s\n", uri.c_str(),
                            Hex(event.tag->id).c_str(), Clock(event.entry->first_seen).c_str());
                break;
            case velmora::EventType::Gone:
                std::printf("%-28s gone     %s  first seen %s, last seen %s, %llu reads\n",
                            uri.c_str(), Hex(event.tag->id).c_str(),
                            Clock(event.entry->first_seen).c_str(),
                            Clock(event.entry->last_seen).c_str(),
                            static_cast<unsigned long long>(event.entry->count));
                break;
            case velmora::EventType::Lost:
            case velmora::EventType::Error:
                std::printf("%-28s %s: %s\n", uri.c_str(),
                            event.type == velmora::EventType::Lost ? "lost" : "error",
                            event.error.message().c_str());
                break;
            case velmora::EventType::Reconnected:
                std::printf("%-28s reconnected\n", uri.c_str());
                break;
            default:
                break;
        }
        // Output to a pipe or file is usually block-buffered, so without the flush an event could
        // appear much later.
        std::fflush(stdout);
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: watch_two URI1 URI2 [milliseconds]\n");
        return 2;
    }
    try {
        velmora::Reader first = velmora::Reader::Open(argv[1]);
        velmora::Reader second = velmora::Reader::Open(argv[2]);
        velmora::WatchOptions options;
        // 100 ms against 3 s: a tag has to be missed for about 30 intervals before it counts as
        // gone.
        options.Interval(std::chrono::milliseconds(100)).GoneAfter(std::chrono::seconds(3));
        // Locals are destroyed in reverse order: the watches b and a first, then the readers they
        // were started from. Keep the readers declared above the watches; an exception unwinds in
        // the same order.
        velmora::Watch a = first.StartWatch(options, Printer(argv[1]));
        velmora::Watch b = second.StartWatch(options, Printer(argv[2]));
        if (argc > 3) {
            // The argument is in milliseconds: 1500 watches for one and a half seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
        } else {
            std::puts("watching; press Enter to stop");
            std::getchar();
        }
    } catch (const velmora::Error& e) {
        std::fprintf(stderr, "watch_two: %s\n", e.what());
        return 1;
    }
    return 0;
}
