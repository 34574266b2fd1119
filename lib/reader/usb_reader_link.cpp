// A reader attached by USB, reached through the USB driver seam by its index in the
// driver's enumeration.
#include <string>

#include "link/result_codes.h"
#include "link/usb_driver.h"
#include "link/usb_link.h"
#include "reader/reader_link.h"

namespace velmora::reader {
namespace {

// Holds two things until it is destroyed: the open device and the claim on its interface index.
// OpenUsbLink obtains both before it builds the object.
class UsbReaderLink final : public ReaderLink {
  public:
    UsbReaderLink(os::NativeHandle device, int index) : device_(device), index_(index) {}
    ~UsbReaderLink() override {
        // The device is closed before the index is released, so another opener cannot claim the
        // index while this handle is still open. The claim is given back even when no driver is
        // installed any more.
        if (const VelmoraUsbDriver* driver = link::UsbDriver(); driver != nullptr) {
            (void)driver->close_device(driver->context, device_);
        }
        link::ReleaseUsbInterface(index_);
    }

    LinkKind type() const noexcept override { return LinkKind::Usb; }

    int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept override {
        const int result = link::SendUsbFrame(device_, bytes, count);
        // Just these results mark the link lost; another failure goes back to the caller with the
        // link still in use.
        if (result == -1 || result == -3 || result == link::kCommError) MarkLost();
        return result;
    }

    long ReadChunk(std::uint8_t* bytes, std::size_t max,
                   std::uint32_t max_wait_ms) noexcept override {
        // The result is passed on unchanged, so the caller still sees the driver's code after the
        // link is marked lost.
        const long read = link::ReadUsbChunk(device_, bytes, max, max_wait_ms);
        if (read == -3) MarkLost();  // the driver refused: the device is gone
        return read;
    }

    std::size_t ChunkBytes() const noexcept override { return link::kUsbChunkBytes; }

  private:
    os::NativeHandle device_;
    int index_;  // the interface index it claimed
};

}  // namespace

// Works in a fixed order: begin the enumeration, claim the index, open the device, end the
// enumeration. Each failure undoes the steps that came before it, and the caller gets nullptr with
// the reason in `detail`.
std::unique_ptr<ReaderLink> OpenUsbLink(const ReaderUri& uri, velmora_error_detail* detail) {
    const VelmoraUsbDriver* driver = link::UsbDriver();
    const std::string where = "usb:" + std::to_string(uri.usbIndex) + ": ";
    if (driver == nullptr) {
        DescribeOpenFailure(
            VELMORA_ERROR_UNSUPPORTED,
            (where + "no USB driver on this system (SetUsbDriver installs one)").c_str(), detail);
        return nullptr;
    }
    if (driver->begin_enumeration(driver->context) != 0) {
        DescribeOpenFailure(VELMORA_ERROR_NOT_FOUND,
                            (where + "the USB devices cannot be listed").c_str(), detail);
        return nullptr;
    }
    // The C interface's USB links, and other readers, hold their devices: one user each.
    if (!link::ClaimUsbInterface(uri.usbIndex)) {
        // The claim belongs to someone else here, so the enumeration is ended but the index is not
        // released.
        driver->end_enumeration(driver->context);
        DescribeOpenFailure(
            VELMORA_ERROR_BUSY,
            (where + "this USB reader is open already (another reader, or a link of "
                     "the C interface); close that one first")
                .c_str(),
            detail);
        return nullptr;
    }
    os::NativeHandle device = os::kInvalidHandle;
    const int opened = link::OpenUsbInterface(*driver, uri.usbIndex, &device);
    // Done before the result is looked at, so the enumeration ends whether or not the device
    // opened.
    driver->end_enumeration(driver->context);
    if (opened != link::kOk) {
        // Without this the index would stay claimed and later tries would report the reader as
        // busy.
        link::ReleaseUsbInterface(uri.usbIndex);
        DescribeOpenFailure(
            VELMORA_ERROR_NOT_FOUND,
            (where + "no reader at this index, or it is in use; check the cable").c_str(), detail);
        return nullptr;
    }
    // From here the link owns the device and the claim, and its destructor gives both back.
    return std::make_unique<UsbReaderLink>(device, uri.usbIndex);
}

}  // namespace velmora::reader
