// The ends of the decoder chain, with the real tool copied into a folder of its own: without the
// component, with a library of its name that lacks the entry point, and with a file the
// component refuses, a picture nothing else reads is the load error; with the component it shows.
// And the entry point itself: what it hands back and how it is given back.
#include <gtest/gtest.h>

#include "exr_writer.h"
#include "fixture_files.h"
#include "norvane.h"
#include "support/temp_root.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <Magick++.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

using namespace norvane_test;

constexpr int kLoadError = 2;

QString Heic(const TempRoot& root) {
    const QByteArray png = Encoded(FourQuarters(), "PNG");
    const QString out = root.path() + "/scene.heic";
    return EncodeWithDebianTool(root.writeFile("scene.png", png), out) ? out : QString();
}

// A program folder holding the tool and, when given, a library as "libNorvane.so".
QString ProgramFolderWith(const TempRoot& root, const char* name, const QString& component) {
    const QString folder = root.path() + "/" + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QFile::copy(GLIMMORA_STAGE_DIR "/glimmora-tool", folder + "/glimmora-tool"));
    if (!component.isEmpty()) {
        EXPECT_TRUE(QFile::copy(component, folder + "/libNorvane.so"));
    }
    return folder + "/glimmora-tool";
}

TEST(NorvaneChain, OnlyAComponentWithItsEntryPointDecodesWhatNothingElseReads) {
    TempRoot root;
    const QString heic = Heic(root);
    ASSERT_FALSE(heic.isEmpty());
    const QString garbage = root.writeFile("broken.heic", QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(300, 'x'));
    struct Case {
        const char* folder;
        QString component;
        QString input;
        int exitCode;
    } cases[] = {
        {"without", QString(), heic, kLoadError},
        {"no_entry", QStringLiteral(NORVANE_NO_ENTRY_LIBRARY), heic, kLoadError},
        {"refusing", QStringLiteral(GLIMMORA_STAGE_DIR "/libNorvane.so"), garbage, kLoadError},
        {"with", QStringLiteral(GLIMMORA_STAGE_DIR "/libNorvane.so"), heic, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString tool = ProgramFolderWith(root, c.folder, c.component);
        const ToolRun run = RenderWithTool(c.input, root.path() + "/" + c.folder + ".png", tool);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

class NorvaneEntryPoint : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = ::dlopen(GLIMMORA_STAGE_DIR "/libNorvane.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << ::dlerror();
        m_load = reinterpret_cast<decltype(&load_image)>(::dlsym(m_library, "load_image"));
        ASSERT_NE(m_load, nullptr);
    }
    void TearDown() override {
        if (m_library) ::dlclose(m_library);
    }
    NorvaneImage* Load(const QString& path) { return m_load(reinterpret_cast<const char16_t*>(path.utf16()), nullptr); }
    void* m_library = nullptr;
    decltype(&load_image) m_load = nullptr;
};

TEST_F(NorvaneEntryPoint, HandsBackStraightBgraRowsAndTakesThemBack) {
    TempRoot root;
    const QString heic = Heic(root);
    ASSERT_FALSE(heic.isEmpty());
    NorvaneImage* image = Load(heic);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
    ASSERT_GE(image->stride, image->width * 4);
    ASSERT_NE(image->pixels, nullptr);
    ASSERT_NE(image->release, nullptr);
    // Top right is blue: B, G, R, A in memory.
    const std::uint8_t* px = image->pixels + std::size_t(12) * image->stride + 48 * 4;
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[2], 50);
    EXPECT_EQ(px[3], 255);
    image->release(image);
}

TEST_F(NorvaneEntryPoint, PremultipliedColoursComeBackWithStraightAlpha) {
    // Half-covered white, stored premultiplied as OpenEXR does.
    TempRoot root;
    const QString covered = root.path() + "/covered.exr";
    ASSERT_TRUE(WriteExr(covered, 8, 8, [](int, int, float* c) {
        c[0] = c[1] = c[2] = 0.5f;
        c[3] = 0.5f;
    }));
    NorvaneImage* image = Load(covered);
    ASSERT_NE(image, nullptr);
    const std::uint8_t* px = image->pixels + std::size_t(4) * image->stride + 4 * 4;
    EXPECT_GE(px[0], 250);
    EXPECT_GE(px[2], 250);
    EXPECT_NEAR(px[3], 128, 2);
    image->release(image);
}

// ImageMagick's own time limit counts from its first reading in the process and, once passed,
// ends the whole process at the next one: a viewer open for half a minute would quit on its next
// PSD. The component bounds each reading itself and leaves that limit unset.
TEST_F(NorvaneEntryPoint, TheLongTailLeavesNoProcessWideTimeLimit) {
    TempRoot root;
    const QString psd = root.path() + "/scene.psd";
    ASSERT_TRUE(EncodeWithDebianTool(root.writeFile("scene.png", Encoded(FourQuarters(), "PNG")), psd));
    for (int i = 0; i < 2; ++i) {
        NorvaneImage* image = Load(psd);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 64);
        image->release(image);
    }
    // Unset, ImageMagick says "unlimited" with the largest signed 64-bit number; a year is plenty.
    EXPECT_GT(MagickCore::GetMagickResourceLimit(MagickCore::TimeResource), MagickCore::MagickSizeType(365) * 24 * 3600);
}

TEST_F(NorvaneEntryPoint, RefusesWhatItCannotRead) {
    TempRoot root;
    const QString names[] = {root.path() + "/missing.heic", root.path(), root.writeFile("empty.dng", QByteArray()),
                             root.writeFile("text.jxl", "not a picture at all")};
    for (const QString& name : names) EXPECT_EQ(Load(name), nullptr) << name.toStdString();
    // A pipe named like a picture is refused at once, not read (which would wait for a writer).
    const QString pipe = root.path() + "/pipe.heic";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(Load(pipe), nullptr);
    EXPECT_EQ(m_load(nullptr, nullptr), nullptr);
}

}  // namespace
