#include <gtest/gtest.h>

#include "decode/picture_type.h"

namespace {

TEST(PictureType, ExtensionsMapToTheirTypesInListOrder) {
    const struct { const char* name; int type; } cases[] = {
        {"IMG.JPEG", 2}, {"a.tif", 4}, {"x.jng", 14}, {"x.j2c", 15}, {"x.webp", 11}, {"x.NEF", 10},
        {"a.dib", 1}, {"photo.Jfif", 2}, {"anim.gif", 3}, {"scan.tiff", 4}, {"shot.png", 5}, {"app.ico", 6},
        {"layers.psd", 7}, {"t.tga", 8}, {"m.oxo", 9}, {"clip.wmf", 12}, {"clip.emf", 13}, {"r.3fr", 10},
        {"r.x3f", 10}, {"o.cut", 11}, {"o.xpm", 11}, {"o.j2k", 11},
        {"phone.HEIC", 11}, {"o.heif", 11}, {"o.avif", 11}, {"o.jxl", 11}, {"logo.svg", 11},
        {"/photos/2024.05/IMG_1.jpg", 2},  // a dot in a folder name is not the extension
        {"archive.jpg.zip", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPictureType(QString::fromUtf8(c.name)), c.type) << c.name;
}

TEST(PictureType, NamesWithoutARealExtensionAreNotPictures) {
    const char* names[] = {
        "README",            // no dot
        "photo.",            // ends in a dot
        "/some.folder/file", // the only dot is in the folder
        "a.jp",              // a part of an entry is not an entry
        "a.peg",
        "a.jpg,jpeg",        // spans two entries of the list
        "a.,png",
        "a.jpg ",            // a blank after the dot
        "",
    };
    for (const char* n : names) EXPECT_EQ(GetPictureType(QString::fromUtf8(n)), 0) << n;
}

}  // namespace
