// Serial ports on POSIX: termios in raw 8N1, exclusive use, and reads that return as soon
// as bytes are there. The descriptor is non-blocking with VMIN = VTIME = 0; poll() alone
// does the waiting, against the bound that the port's time-outs give.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "link/posix/posix_platform.h"

namespace velmora::os {
namespace {

bool SpeedOf(std::uint32_t baud, speed_t* speed) {
    switch (baud) {
        case 9600:
            *speed = B9600;
            return true;
        case 19200:
            *speed = B19200;
            return true;
        case 38400:
            *speed = B38400;
            return true;
        case 57600:
            *speed = B57600;
            return true;
        case 115200:
            *speed = B115200;
            return true;
        default:
            return false;
    }
}

int Fd(NativeHandle port) {
    return static_cast<int>(port);
}

// USB-serial adapters hold short answers back for up to 16 ms unless asked for low
// latency; a driver that does not know the request is left as it is.
void AskLowLatency(int fd) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return;
    // The flag is an unsigned constant, the field a plain int.
    settings.flags =
        static_cast<int>(static_cast<unsigned int>(settings.flags) | ASYNC_LOW_LATENCY);
    (void)ioctl(fd, TIOCSSERIAL, &settings);
}

}  // namespace

void NativePlatform::DefaultSerialDevice(int port, char* path, std::size_t size) {
    std::snprintf(path, size, "/dev/ttyS%d", port - 1);
}

NativeHandle NativePlatform::SerialOpen(const char* path) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        RecordErrno(errno);
        return kInvalidHandle;
    }
    // No sharing: a port another process (or another link) holds is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        RecordError(Failure::Busy, errno);
        close(fd);
        return kInvalidHandle;
    }
    (void)ioctl(fd, TIOCEXCL);
    AskLowLatency(fd);
    return fd;
}

bool NativePlatform::SerialSetLine(NativeHandle port, std::uint32_t baud) {
    termios settings{};
    if (tcgetattr(Fd(port), &settings) != 0) return false;
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    speed_t speed{};
    if (baud != 0) {
        if (!SpeedOf(baud, &speed)) return false;
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
    }
    return tcsetattr(Fd(port), TCSANOW, &settings) == 0;
}

bool NativePlatform::SerialSetTimeouts(NativeHandle, const SerialTimeouts&) {
    // The time-outs are applied per read and write from the link table.
    return true;
}

void NativePlatform::SerialSetupQueues(NativeHandle) {
    // The kernel's tty queues are fixed; nothing to set.
}

void NativePlatform::SerialPurge(NativeHandle port, Purge) {
    (void)tcflush(Fd(port), TCIOFLUSH);
}

bool NativePlatform::SerialClose(NativeHandle port) {
    // Lift the exclusive mode the open set: it belongs to the tty, not to this descriptor, so
    // a line that stays up after this close (a pseudo-terminal whose other side holds it open)
    // would otherwise refuse every later open by an unprivileged process.
    (void)ioctl(Fd(port), TIOCNXCL);
    return close(Fd(port)) == 0;
}

std::size_t NativePlatform::SerialWrite(NativeHandle port, const std::uint8_t* bytes,
                                        std::size_t count, const SerialTimeouts& timeouts) {
    const std::uint32_t limit =
        timeouts.writeTotalMultiplierMs * static_cast<std::uint32_t>(count) +
        timeouts.writeTotalConstantMs;
    const std::uint32_t start = TickMs();
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = write(Fd(port), bytes + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        const std::uint32_t spent = TickMs() - start;
        if (spent >= limit || PollFor(Fd(port), POLLOUT, limit - spent) != Wait::Ready) break;
    }
    return written;
}

long NativePlatform::SerialRead(NativeHandle port, std::uint8_t* bytes, std::size_t max,
                                std::uint32_t wait_ms) {
    // Bytes already there are taken at once; only an empty queue is waited on. An answer
    // that arrives faster than it is read thus costs one system call per read.
    const ssize_t ready = read(Fd(port), bytes, max);
    if (ready > 0) return static_cast<long>(ready);
    if (ready < 0 && errno != EAGAIN && errno != EINTR) return -1;
    const Wait wait = PollFor(Fd(port), POLLIN, wait_ms);
    if (wait == Wait::TimedOut) return 0;
    if (wait == Wait::Failed) return -1;
    const ssize_t n = read(Fd(port), bytes, max);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

long NativePlatform::SerialReadQueued(NativeHandle port, std::uint8_t* bytes, std::size_t max) {
    int queued = 0;
    if (ioctl(Fd(port), FIONREAD, &queued) != 0) return -1;
    if (queued <= 0) return 0;
    const std::size_t wanted =
        static_cast<std::size_t>(queued) < max ? static_cast<std::size_t>(queued) : max;
    const ssize_t n = read(Fd(port), bytes, wanted);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

}  // namespace velmora::os
