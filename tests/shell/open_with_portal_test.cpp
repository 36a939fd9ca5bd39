// The portal is told which window its chooser belongs to in its own notation: "x11:" and the
// window id in hexadecimal on X11, nothing elsewhere (Wayland needs an exported handle).
#include <gtest/gtest.h>

#include "platform/shell/open_with_portal.h"
#include "support/qt_print.h"

TEST(OpenWithPortal, TheParentWindowIsNamedTheWayThePortalReadsIt) {
    const struct {
        unsigned long long id;
        const char* platform;
        const char* expected;
    } cases[] = {
        {0x1a00003, "xcb", "x11:1a00003"},
        {255, "xcb", "x11:ff"},
        {0, "xcb", ""},
        {0x1a00003, "wayland", ""},
        {0x1a00003, "offscreen", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PortalParentOf(c.id, QString::fromLatin1(c.platform)), QString::fromLatin1(c.expected))
            << c.platform << " " << c.id;
}
