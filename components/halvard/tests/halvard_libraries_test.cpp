/*
 * Runs ParseMappedFiles on a made-up maps text, without any real process, and checks which files
 * remain and the range of each.
 */
#include <gtest/gtest.h>

#include "loaded_libraries.h"

namespace {

TEST(HalvardLibraries, OneEntryPerCodeFileSpanningAllItsMappings) {
    // The rows cover a path with a blank, mappings without a file, a font mapped only for reading,
    // a line with too few fields and a range that is not hexadecimal.
    const std::string maps =
        "55d0c9e00000-55d0c9e40000 r--p 00000000 fe:01 100 /opt/glim mora/glimmora\n"
        "55d0c9e40000-55d0c9f00000 r-xp 00040000 fe:01 100 /opt/glim mora/glimmora\n"
        "55d0c9f00000-55d0c9f10000 rw-p 00100000 fe:01 100 /opt/glim mora/glimmora\n"
        "55d0ca000000-55d0ca100000 rw-p 00000000 00:00 0          [heap]\n"
        "7f0000000000-7f0000100000 r--p 00000000 fe:01 200 /usr/share/fonts/noto.ttc\n"
        "7f0000100000-7f0000120000 rw-p 00000000 00:00 0\n"
        "7f0000200000-7f0000228000 r--p 00000000 fe:01 300 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "7f0000228000-7f000039d000 r-xp 00028000 fe:01 300 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
        "not a maps line\n"
        "zz-7f00 r-xp 0 0 0 /bad/range\n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0          [stack]\n";
    const std::vector<halvard::MappedFile> files = halvard::ParseMappedFiles(maps);
    // Only two paths have a valid row with "x"; the font has none and is left out.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "/opt/glim mora/glimmora");
    EXPECT_EQ(files[0].start, 0x55d0c9e00000u);
    // The end comes from the writable row after the code, and the start from the read-only row
    // before it.
    EXPECT_EQ(files[0].end, 0x55d0c9f10000u);
    EXPECT_EQ(files[1].path, "/usr/lib/x86_64-linux-gnu/libc.so.6");
    EXPECT_EQ(files[1].start, 0x7f0000200000u);
    EXPECT_EQ(files[1].end, 0x7f000039d000u);
}

}  // namespace
