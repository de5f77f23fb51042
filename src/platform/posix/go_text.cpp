// The numbers are Linux's; the texts are Go's syscall tables for Linux.

#include "platform/posix/go_text.h"

#include <array>
#include <string_view>

namespace vellumo::platform::posix {
namespace {

// Indexed by errno value, so an entry's place in the list is its number and the trailing comments
// record it; adding or removing one line shifts every later text onto the wrong number. The
// declared length, 133, covers 0 to 132; were it larger, the extra slots would be empty views and
// read as unknown numbers. Entries left empty, at 0, 41 and 58, have no text of their own, and
// lookUp treats them like numbers past the end: errnoText(41) gives "errno 41", errnoText(200)
// gives "errno 200".
constexpr std::array<std::string_view, 133> errnoTexts = {
    "",  // 0
    "operation not permitted",  // 1
    "no such file or directory",  // 2
    "no such process",  // 3
    "interrupted system call",  // 4
    "input/output error",  // 5
    "no such device or address",  // 6
    "argument list too long",  // 7
    "exec format error",  // 8
    "bad file descriptor",  // 9
    "no child processes",  // 10
    "resource temporarily unavailable",  // 11
    "cannot allocate memory",  // 12
    "permission denied",  // 13
    "bad address",  // 14
    "block device required",  // 15
    "device or resource busy",  // 16
    "file exists",  // 17
    "invalid cross-device link",  // 18
    "no such device",  // 19
    "not a directory",  // 20
    "is a directory",  // 21
    "invalid argument",  // 22
    "too many open files in system",  // 23
    "too many open files",  // 24
    "inappropriate ioctl for device",  // 25
    "text file busy",  // 26
    "file too large",  // 27
    "no space left on device",  // 28
    "illegal seek",  // 29
    "read-only file system",  // 30
    "too many links",  // 31
    "broken pipe",  // 32
    "numerical argument out of domain",  // 33
    "numerical result out of range",  // 34
    "resource deadlock avoided",  // 35
    "file name too long",  // 36
    "no locks available",  // 37
    "function not implemented",  // 38
    "directory not empty",  // 39
    "too many levels of symbolic links",  // 40
    "",  // 41
    "no message of desired type",  // 42
    "identifier removed",  // 43
    "channel number out of range",  // 44
    "level 2 not synchronized",  // 45
    "level 3 halted",  // 46
    "level 3 reset",  // 47
    "link number out of range",  // 48
    "protocol driver not attached",  // 49
    "no CSI structure available",  // 50
    "level 2 halted",  // 51
    "invalid exchange",  // 52
    "invalid request descriptor",  // 53
    "exchange full",  // 54
    "no anode",  // 55
    "invalid request code",  // 56
    "invalid slot",  // 57
    "",  // 58
    "bad font file format",  // 59
    "device not a stream",  // 60
    "no data available",  // 61
    "timer expired",  // 62
    "out of streams resources",  // 63
    "machine is not on the network",  // 64
    "package not installed",  // 65
    "object is remote",  // 66
    "link has been severed",  // 67
    "advertise error",  // 68
    "srmount error",  // 69
    "communication error on send",  // 70
    "protocol error",  // 71
    "multihop attempted",  // 72
    "RFS specific error",  // 73
    "bad message",  // 74
    "value too large for defined data type",  // 75
    "name not unique on network",  // 76
    "file descriptor in bad state",  // 77
    "remote address changed",  // 78
    "can not access a needed shared library",  // 79
    "accessing a corrupted shared library",  // 80
    ".lib section in a.out corrupted",  // 81
    "attempting to link in too many shared libraries",  // 82
    "cannot exec a shared library directly",  // 83
    "invalid or incomplete multibyte or wide character",  // 84
    "interrupted system call should be restarted",  // 85
    "streams pipe error",  // 86
    "too many users",  // 87
    "socket operation on non-socket",  // 88
    "destination address required",  // 89
    "message too long",  // 90
    "protocol wrong type for socket",  // 91
    "protocol not available",  // 92
    "protocol not supported",  // 93
    "socket type not supported",  // 94
    "operation not supported",  // 95
    "protocol family not supported",  // 96
    "address family not supported by protocol",  // 97
    "address already in use",  // 98
    "cannot assign requested address",  // 99
    "network is down",  // 100
    "network is unreachable",  // 101
    "network dropped connection on reset",  // 102
    "software caused connection abort",  // 103
    "connection reset by peer",  // 104
    "no buffer space available",  // 105
    "transport endpoint is already connected",  // 106
    "transport endpoint is not connected",  // 107
    "cannot send after transport endpoint shutdown",  // 108
    "too many references: cannot splice",  // 109
    "connection timed out",  // 110
    "connection refused",  // 111
    "host is down",  // 112
    "no route to host",  // 113
    "operation already in progress",  // 114
    "operation now in progress",  // 115
    "stale NFS file handle",  // 116
    "structure needs cleaning",  // 117
    "not a XENIX named type file",  // 118
    "no XENIX semaphores available",  // 119
    "is a named type file",  // 120
    "remote I/O error",  // 121
    "disk quota exceeded",  // 122
    "no medium found",  // 123
    "wrong medium type",  // 124
    "operation canceled",  // 125
    "required key not available",  // 126
    "key has expired",  // 127
    "key has been revoked",  // 128
    "key was rejected by service",  // 129
    "owner died",  // 130
    "state not recoverable",  // 131
    "operation not possible due to RF-kill",  // 132
};

// Built the same way for signal numbers 0 to 31. Number 0 is empty, so signalText(0) yields
// "signal 0", and any number from 32 up, such as 34, falls outside the array and yields "signal
// 34" rather than a name.
constexpr std::array<std::string_view, 32> signalTexts = {
    "",  // 0
    "hangup",  // 1
    "interrupt",  // 2
    "quit",  // 3
    "illegal instruction",  // 4
    "trace/breakpoint trap",  // 5
    "aborted",  // 6
    "bus error",  // 7
    "floating point exception",  // 8
    "killed",  // 9
    "user defined signal 1",  // 10
    "segmentation fault",  // 11
    "user defined signal 2",  // 12
    "broken pipe",  // 13
    "alarm clock",  // 14
    "terminated",  // 15
    "stack fault",  // 16
    "child exited",  // 17
    "continued",  // 18
    "stopped (signal)",  // 19
    "stopped",  // 20
    "stopped (tty input)",  // 21
    "stopped (tty output)",  // 22
    "urgent I/O condition",  // 23
    "CPU time limit exceeded",  // 24
    "file size limit exceeded",  // 25
    "virtual timer expired",  // 26
    "profiling timer expired",  // 27
    "window changed",  // 28
    "I/O possible",  // 29
    "power failure",  // 30
    "bad system call",  // 31
};

// Shared by both tables through an abbreviated template parameter. The sign test comes first,
// since a negative number cast to size_t would wrap to a huge value; together the three tests keep
// texts[number] in range. A known number returns its text copied into a new string; otherwise the
// result is the prefix, a space and the decimal number, as in "errno -1".
std::string lookUp(const auto& texts, int number, std::string_view unknown) {
    if (number >= 0 && static_cast<std::size_t>(number) < texts.size() && !texts[number].empty()) {
        return std::string(texts[number]);
    }
    return std::string(unknown) + " " + std::to_string(number);
}

}  // namespace

// Supplies the wording after the colon in File's errors: failure() turns errnoText(2) into "open
// <path>: no such file or directory".
std::string errnoText(int error) { return lookUp(errnoTexts, error, "errno"); }

// signalText(9) returns "killed" and signalText(64) returns "signal 64"; no check is made that the
// number names a real signal.
std::string signalText(int signal) { return lookUp(signalTexts, signal, "signal"); }

}  // namespace vellumo::platform::posix
