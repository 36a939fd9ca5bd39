// Runs from its own folder, where the build also puts a stand-in libNorvane.so.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "decode/image_loader.h"
#include "platform/system/component_loader.h"
#include "support/temp_root.h"

#include <QFile>

#include <dlfcn.h>

namespace {

TEST(LastChanceDecoder, DecodesWhatNothingElseCanAndHandsTheObjectBack) {
    TempRoot root;
    // Keep our own reference so the counters survive the loader's unloading.
    void* lib = ::dlopen(QFile::encodeName(platform::ComponentPath("Norvane.dll")).constData(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << "the stand-in component sits beside the test";
    auto live = reinterpret_cast<int (*)()>(::dlsym(lib, "norvane_test_live"));
    auto released = reinterpret_cast<int (*)()>(::dlsym(lib, "norvane_test_released"));

    const QString path = root.writeFile("photo.cr2", "NVTEST 5 3 200 100 50");
    CWICImageLoaderPtr picture = decode::OpenDecodedPicture(path);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetDisplaySize(), (imaging::Size{5, 3}));
    EXPECT_EQ(picture->decoder(), nullptr);
    EXPECT_TRUE(picture->color_context().isEmpty());
    EXPECT_EQ(picture->metadata().orientation, 0);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(released(), 1);

    const imaging::MemoryBitmapPtr full = picture->GetFullBitmap(false);
    ASSERT_NE(full, nullptr);
    const std::uint8_t* last = full->Row(2) + 4 * 4;
    EXPECT_EQ(last[0], 50);
    EXPECT_EQ(last[1], 100);
    EXPECT_EQ(last[2], 200);

    // A file the component refuses too ends the chain.
    EXPECT_EQ(decode::OpenDecodedPicture(root.writeFile("other.cr2", "something else")), nullptr);
    EXPECT_EQ(released(), 1);
    ::dlclose(lib);
}

}  // namespace
