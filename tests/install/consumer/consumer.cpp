// A C++ program using the installed library: the decorated link-layer names resolve.
#include <velmora.h>

#include <cstdio>

int main() {
    unsigned char frame[5] = {0x04, 0xFF, 0x21, 0, 0};
    GetCRC(frame, 3);
    if (frame[3] != 0x19 || frame[4] != 0x95) return 1;
    unsigned char intact[7] = {0x04, 0xFF, 0x21, 0x19, 0x95, 0, 0};
    if (CheckCRC(intact, 5) != 0) return 3;
    CVelmora a;
    CVelmora b;
    a = b;
    std::puts("C++ consumer ok");
    return 0;
}
