/*
 * Draws an elapsed-time line from a background thread that lives no longer than its Spinner: the
 * destructor raises done_ and joins, which can take the rest of one 100 ms sleep.
 */
#include "support/spinner.h"

#include <chrono>
#include <cstdio>

#include "support/terminal.h"
#include "support/trace.h"

namespace velmora::tool {

Spinner::Spinner(std::string label) : label_(std::move(label)) {
    if (!StderrIsTerminal() || TracePrinting()) return;
    thread_ = std::thread([this] {
        static constexpr char kFrames[] = {'|', '/', '-', '\\'};
        const auto start = std::chrono::steady_clock::now();
        // Stay quiet for the first moment: short calls should not flicker.
        for (int tick = 0; !done_.load(); ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Ticks 0 to 2 draw nothing, so the first frame comes after about 400 ms; done_ may
            // have changed during the sleep.
            if (tick < 3 || done_.load()) continue;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\r%c %s %.1f s ", kFrames[tick % 4], label_.c_str(), seconds);
            std::fflush(stderr);
        }
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    });
}

Spinner::~Spinner() {
    done_.store(true);
    // No thread exists when the constructor returned early.
    if (thread_.joinable()) thread_.join();
}

}  // namespace velmora::tool
