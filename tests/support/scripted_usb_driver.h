// A scripted USB driver for the USB transport: reader devices at interface indexes whose
// answers a test states, on the scripted platform's fake clock. Install it with
// SetUsbDriver(&driver.table()).
#pragma once

#include <velmora.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tests/support/scripted_platform.h"

namespace velmora::testing {

class ScriptedUsbDevice {
  public:
    // The next frame sent is answered with `answer`, `delay_ms` after the send; in chunks,
    // each `delays[i]` ms after the previous one.
    void AnswerNextSend(Bytes answer, std::uint32_t delay_ms = 0);
    void AnswerNextSendInChunks(std::vector<Bytes> chunks, std::vector<std::uint32_t> delays);

    struct Request {
        unsigned int code;
        Bytes input;
        unsigned int outputLength;
        unsigned int waitMs;
    };
    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Bytes> Sends() const;

    // Faults: the result of every request of this code (-1 and -2 let the wait run out).
    int sendResult = 0;
    int countResult = 0;
    int takeResult = 0;
    bool refuseOpen = false;

    bool isOpen = false;
    int opens = 0;
    int closes = 0;

  private:
    friend class ScriptedUsbDriver;
    using Chunk = ScriptedChunk;
    std::size_t Waiting() const;

    ScriptedPlatform* platform_ = nullptr;
    std::vector<Request> requests_;
    AnswerScript script_;
    std::deque<Chunk> pending_;
};

class ScriptedUsbDriver {
  public:
    explicit ScriptedUsbDriver(ScriptedPlatform& platform);
    ScriptedUsbDriver(const ScriptedUsbDriver&) = delete;
    ScriptedUsbDriver& operator=(const ScriptedUsbDriver&) = delete;

    // A device at the next interface index.
    ScriptedUsbDevice& AddDevice();
    // An interface index with no interface.
    void AddGap();

    const VelmoraUsbDriver& table() const { return table_; }

    bool enumerationFails = false;
    int enumerations = 0;
    bool enumerating = false;

  private:
    static int BeginEnumeration(void* context);
    static int OpenDevice(void* context, int index, intptr_t* device);
    static void EndEnumeration(void* context);
    static int CloseDevice(void* context, intptr_t device);
    static int Control(void* context, intptr_t device, unsigned int code, const void* input,
                       unsigned int input_length, void* output, unsigned int output_length,
                       unsigned int* transferred, unsigned int wait_ms);
    ScriptedUsbDevice* DeviceOf(intptr_t device);

    ScriptedPlatform& platform_;
    std::vector<std::unique_ptr<ScriptedUsbDevice>> devices_;  // null: a gap
    VelmoraUsbDriver table_{};
};

}  // namespace velmora::testing
