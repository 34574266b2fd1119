// The exported receive operations: each is the one receive loop with its own policy.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/receive_engine.h"

using velmora::link::ApiLock;
using velmora::link::Receive;
using velmora::link::TableContext;
namespace policy = velmora::link::receive;

static_assert(sizeof(int) == sizeof(std::int32_t), "counts are 32-bit");

int GetDataFromPort(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kFrame, buffer, count, TableContext(handle));
}

int GetInventoryDataFromPort1(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kInventory, buffer, count, TableContext(handle));
}

int GetBufferDataFromPort(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kBuffer, buffer, count, TableContext(handle));
}

int GetDataFromPort_buff(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kBufferInventory, buffer, count, TableContext(handle));
}

int GetDataFromPort1(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kTagBufferInfo, buffer, count, TableContext(handle));
}

int GetDataFromPort2(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kLongRun, buffer, count, TableContext(handle));
}

int ATGetDataFromPort(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    return Receive(policy::kAt, buffer, count, TableContext(handle));
}
