/*
 * Reads the arguments in one pass, storing each value in the Request as it is met, and afterwards
 * checks that none of the six was left out. Numbers go through ParseNumber, while source and
 * version are taken as they stand, even when empty. After a false return the request may be partly
 * filled and must not be used.
 */
#include "request.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

namespace halvard {
namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blank or plus sign and reports a value too large for T.
    // Comparing next with end also refuses trailing text, as in "12x".
    const auto [next, error] = std::from_chars(text.data(), end, value, 10);
    return error == std::errc() && next == end;
}

}  // namespace

bool ParseRequest(int argc, const char* const* argv, Request& request, std::string& why) {
    enum { kPep, kPid, kTid, kSrc, kVer, kRep, kCount };
    // The order must match the enum, whose values index this table and seen. The "=" belongs to
    // the name, so "--pidx=1" matches nothing.
    static constexpr std::string_view kNames[kCount] = {"--pep=", "--pid=", "--tid=", "--src=", "--ver=", "--rep="};
    bool seen[kCount] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        int which = -1;
        for (int n = 0; n < kCount; ++n)
            if (argument.substr(0, kNames[n].size()) == kNames[n]) which = n;
        if (which < 0) {
            why = "unknown argument: " + std::string(argument);
            return false;
        }
        if (seen[which]) {
            // The last character is cut off, so "--pid=" is shown as "--pid".
            why = "given twice: " + std::string(kNames[which].substr(0, kNames[which].size() - 1));
            return false;
        }
        seen[which] = true;
        const std::string_view value = argument.substr(kNames[which].size());
        bool ok = true;
        switch (which) {
        case kPep: ok = ParseNumber(value, request.pep); break;
        // "--pid=0" is a readable number but no process, so it is refused like malformed text.
        case kPid: ok = ParseNumber(value, request.pid) && request.pid > 0; break;
        case kTid: ok = ParseNumber(value, request.tid) && request.tid > 0; break;
        case kSrc: request.source = value; break;
        case kVer: request.version = value; break;
        case kRep: ok = ParseNumber(value, request.reportFlag); break;
        }
        if (!ok) {
            why = "not a valid value: " + std::string(argument);
            return false;
        }
    }
    for (int n = 0; n < kCount; ++n) {
        if (!seen[n]) {
            why = "missing: " + std::string(kNames[n].substr(0, kNames[n].size() - 1));
            return false;
        }
    }
    return true;
}

}  // namespace halvard
