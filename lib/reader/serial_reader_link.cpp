// A reader on a serial device of its own (POSIX path or Windows COM name).
#include <string>

#include "link/platform.h"
#include "link/result_codes.h"
#include "link/serial_link.h"
#include "reader/reader_link.h"

namespace velmora::reader {
namespace {

class SerialReaderLink final : public ReaderLink {
  public:
    explicit SerialReaderLink(os::NativeHandle device) : device_(device) {}
    ~SerialReaderLink() override { os::Current().SerialClose(device_); }

    LinkKind type() const noexcept override { return LinkKind::Serial; }

    int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept override {
        const int result = link::SendSerialFrame(device_, timeouts_, bytes, count);
        if (result != link::kOk) MarkLost();
        return result;
    }

    long ReadChunk(std::uint8_t* bytes, std::size_t max,
                   std::uint32_t max_wait_ms) noexcept override {
        const long read = link::ReadSerialChunk(device_, timeouts_, bytes, max, max_wait_ms);
        if (read < 0) MarkLost();  // the device is gone (unplugged) or the read failed
        return read;
    }

    int SetBaud(std::uint32_t baud) noexcept override {
        os::Platform& platform = os::Current();
        if (!platform.SerialSetLine(device_, baud) ||
            !platform.SerialSetTimeouts(device_, link::kBaudChangeTimeouts)) {
            return VELMORA_ERROR_LINK_CLOSED;
        }
        timeouts_ = link::kBaudChangeTimeouts;
        return VELMORA_SUCCESS;
    }

  private:
    os::NativeHandle device_;
    os::SerialTimeouts timeouts_ = link::kOpenTimeouts;
};

// "COM3" on Windows needs the device namespace form for ports above 9; the form works for all.
std::string DevicePath(const std::string& path) {
#ifdef _WIN32
    if (path.size() > 3 && (path.rfind("COM", 0) == 0 || path.rfind("com", 0) == 0)) {
        return "\\\\.\\" + path;
    }
#endif
    return path;
}

}  // namespace

std::unique_ptr<ReaderLink> OpenSerialLink(const ReaderUri& uri, velmora_error_detail* detail) {
    os::Platform& platform = os::Current();
    const std::string path = DevicePath(uri.path);
    const os::NativeHandle device = platform.SerialOpen(path.c_str());
    if (device == os::kInvalidHandle) {
        const os::OsError error = platform.LastError();
        const int kind = OpenKindOf(error);
        std::string message = "serial device '" + uri.path + "': ";
        switch (kind) {
            case VELMORA_ERROR_NOT_FOUND:
                message += "no such device; check the path and that the reader is plugged in";
                break;
            case VELMORA_ERROR_BUSY:
                message += "held by another program; close it and try again";
                break;
            case VELMORA_ERROR_PERMISSION:
                message +=
                    "permission denied; join the group that owns it (dialout) or see "
                    "contrib/60-velmora.rules";
                break;
            default:
                message += "cannot be opened";
                break;
        }
        DescribeOpenFailure(kind == VELMORA_ERROR_NO_ANSWER ? VELMORA_ERROR_NOT_FOUND : kind,
                            message.c_str(), detail);
        if (detail != nullptr) detail->os_error = error.code;
        return nullptr;
    }
    if (!platform.SerialSetLine(device, uri.baud) ||
        !platform.SerialSetTimeouts(device, link::kOpenTimeouts)) {
        platform.SerialClose(device);
        const std::string message = "serial device '" + uri.path + "': the line cannot be set to " +
                                    std::to_string(uri.baud) + " baud, 8N1; is it a serial port?";
        DescribeOpenFailure(VELMORA_ERROR_UNSUPPORTED, message.c_str(), detail);
        return nullptr;
    }
    platform.SerialSetupQueues(device);
    platform.SerialPurge(device, os::Purge::AbortAndClear);
    return std::make_unique<SerialReaderLink>(device);
}

}  // namespace velmora::reader
