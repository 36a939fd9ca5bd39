#pragma once
// Runs the staged glimmora-tool in a child process under an address-space limit and reports
// how it ended and the most memory it held. A bomb must end the tool normally (never a
// signal), whatever the limit makes an allocation do.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace hostile {

struct LimitedRun {
    bool exited = false;   // ended by exit(), not by a signal or the time limit
    int exitCode = -1;
    int signal = 0;        // the signal that ended it, 0 when none
    bool timedOut = false;
    std::int64_t peakRssKb = 0;
    double seconds = 0;
};

// True when this build runs under AddressSanitizer, whose shadow memory rules out an
// address-space limit and inflates the resident size.
bool UnderSanitizer();

// `args` for glimmora-tool; `addressSpaceBytes` 0 for no limit. Killed after `timeoutSeconds`.
LimitedRun RunToolLimited(const QStringList& args, std::uint64_t addressSpaceBytes, int timeoutSeconds = 60);

}  // namespace hostile
