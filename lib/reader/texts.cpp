// The reader API's fixed texts: status kinds, Gen2 tag error codes, the version.
#include <velmora/reader.h>

// Two steps are needed because # does not expand its argument. With a macro V defined as 1.2, the
// outer macro expands V first and yields "1.2"; the inner one used alone would yield "V".
#define VELMORA_STRINGIFY2(x) #x
#define VELMORA_STRINGIFY(x) VELMORA_STRINGIFY2(x)

// Returns string literals, so the caller frees nothing and the pointer stays valid for the life of
// the program. The result is never null, even for a number that is no status.
const char* velmora_strerror(int status) {
    switch (status) {
        case VELMORA_SUCCESS:
            return "success";
        case VELMORA_ERROR_NO_ANSWER:
            return "no byte from the reader within the time limit";
        case VELMORA_ERROR_INCOMPLETE:
            return "bytes came, but no complete answer within the time limit";
        case VELMORA_ERROR_CRC:
            return "an answer frame failed its CRC check";
        case VELMORA_ERROR_COMMAND_MISMATCH:
            return "the answer echoes another command";
        case VELMORA_ERROR_READER_STATUS:
            return "the reader refused the request";
        case VELMORA_ERROR_TAG:
            return "the tag reported an error";
        case VELMORA_ERROR_NO_TAG:
            return "no tag answered";
        case VELMORA_ERROR_PARAMETER:
            return "a parameter was refused before anything was sent";
        case VELMORA_ERROR_URI:
            return "the reader URI is malformed";
        case VELMORA_ERROR_LINK_CLOSED:
            return "the link was closed or lost";
        case VELMORA_ERROR_BUSY:
            return "the device is held by another program";
        case VELMORA_ERROR_NOT_FOUND:
            return "no such device, host or address";
        case VELMORA_ERROR_PERMISSION:
            return "the operating system refused access to the device";
        case VELMORA_ERROR_UNSUPPORTED:
            return "not available in this build or on this link";
        // A watch counts this as a completed round and takes the tags that did fit.
        case VELMORA_ERROR_BUFFER_TOO_SMALL:
            return "the results did not fit the buffer given";
        case VELMORA_ERROR_STOPPED:
            return "the watch was stopped";
        case VELMORA_ERROR_NO_MEMORY:
            return "out of memory";
        // This is about waiting for a watch to end; a reader that stays silent is
        // VELMORA_ERROR_NO_ANSWER.
        case VELMORA_ERROR_TIMEOUT:
            return "the watch is still running";
        default:
            return "unknown status";
    }
}

// The known codes have gaps: 0x04 and 0x0B have texts, while 0x05 between them falls to the
// default. As above, the result is a literal and never null.
const char* velmora_tag_error_text(int code) {
    switch (code) {
        case 0x00:
            return "other error (for example a kill with a zero kill password)";
        case 0x01:
            return "not supported by the tag's chip";
        case 0x02:
            return "wrong or missing access password";
        case 0x03:
            return "address or length past the end of the memory";
        case 0x04:
            return "memory locked";
        case 0x0B:
            return "the tag has too little power for the operation";
        case 0x0F:
            return "non-specific tag error";
        default:
            return "unknown tag error code";
    }
}

const char* velmora_version(void) {
    // Put together at compile time, so this too is a literal the caller must not free.
    return VELMORA_STRINGIFY(VELMORA_VERSION_STRING);
}
