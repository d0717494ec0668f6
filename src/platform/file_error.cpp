#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

const char* file_error_reason(int error) {
    switch (error) {
    case EISDIR:
        return "It is a folder";
    case 0:
        return std::strerror(EIO); // a failure that left no errno value
    default:
        return std::strerror(error);
    }
}
