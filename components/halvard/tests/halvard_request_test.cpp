/*
 * Checks how halvard::ParseRequest fills a Request from an argument list, and what reason it gives
 * when it refuses one. One test compares the fields after a whole command line; the other walks a
 * table of lists, one accepted and the rest refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "request.h"

namespace {

struct Case {
    std::vector<const char*> arguments;
    bool ok;
    const char* why;  // a part of the reason when refused
};

TEST(HalvardRequest, ParsesTheFixedCommandLine) {
    const char* argv[] = {"Halvard", "--pep=140737488346112", "--pid=4242", "--tid=4243", "--src=glimmoramain",
                          "--ver=0.1.0.0", "--rep=0"};
    halvard::Request r;
    std::string why;
    ASSERT_TRUE(halvard::ParseRequest(7, argv, r, why)) << why;
    // Just under 2^47, so a 32-bit field would cut it.
    EXPECT_EQ(r.pep, 140737488346112ull);
    EXPECT_EQ(r.pid, 4242);
    EXPECT_EQ(r.tid, 4243);
    EXPECT_EQ(r.source, "glimmoramain");
    EXPECT_EQ(r.version, "0.1.0.0");
    EXPECT_EQ(r.reportFlag, 0);
}

TEST(HalvardRequest, RefusesWhatIsNotTheCommandLine) {
    // Each refused row departs from a whole list in one point. The accepted row also shows that
    // the order is free and that --rep may be negative.
    const Case cases[] = {
        // An empty version is what a viewer sends that could not read its own.
        {{"--ver=", "--pep=1", "--pid=2", "--tid=3", "--src=s", "--rep=-1"}, true, ""},
        {{"--pep=1", "--pid=2", "--tid=3", "--src=s", "--ver=v"}, false, "missing: --rep"},
        {{"--pep=1", "--pid=2", "--pid=2", "--tid=3", "--src=s", "--ver=v", "--rep=0"}, false, "twice: --pid"},
        {{"--pep=1", "--pid=0", "--tid=3", "--src=s", "--ver=v", "--rep=0"}, false, "--pid=0"},
        {{"--pep=1", "--pid=-7", "--tid=3", "--src=s", "--ver=v", "--rep=0"}, false, "--pid=-7"},
        {{"--pep=1", "--pid=2", "--tid=3x", "--src=s", "--ver=v", "--rep=0"}, false, "--tid=3x"},
        {{"--pep=0x10", "--pid=2", "--tid=3", "--src=s", "--ver=v", "--rep=0"}, false, "--pep=0x10"},
        {{"--pep=99999999999999999999", "--pid=2", "--tid=3", "--src=s", "--ver=v", "--rep=0"}, false, "--pep"},
        {{"--pep=1", "--pid=2", "--tid=3", "--src=s", "--ver=v", "--rep=0", "/tmp/x"}, false, "unknown argument: /tmp/x"},
        {{"--pep=1", "--pid=2", "--tid=3", "--src=s", "--ver=v", "--rep="}, false, "--rep="},
    };
    for (const Case& c : cases) {
        // The rows leave out the program name, which the count passed to ParseRequest includes.
        std::vector<const char*> argv{"Halvard"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        halvard::Request r;
        std::string why;
        EXPECT_EQ(halvard::ParseRequest(int(argv.size()), argv.data(), r, why), c.ok) << c.why;
        // Matches a fragment only, so the wording around it may change.
        EXPECT_NE(why.find(c.why), std::string::npos) << "reason: " << why << ", expected: " << c.why;
    }
}

}  // namespace
