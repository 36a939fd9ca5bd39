// The converter through its C exports: JPEG to the other written types and back, the shown turn
// carried along, an existing target refused unless replacing is asked for, and bad input.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "pelorus.h"
#include "support/gui_app.h"
#include "support/temp_root.h"

#include <QDir>
#include <QImageReader>

#include <dlfcn.h>

namespace {

using ConvertFn = int (*)(const char16_t*, const char16_t*, int, int);
using ConvertExFn = int (*)(const char16_t*, const char16_t*, int, int, int);

// Borrows the string's own NUL-terminated buffer. For a temporary it stays valid until the end of
// the full expression, which covers a call made in the same statement but not a stored pointer.
const char16_t* U(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// Mean per-channel difference of two pictures of one size; a large number for different sizes.
double MeanDifference(const QImage& a0, const QImage& b0) {
    // One common format drops alpha and lets pictures from different file types be compared
    // channel by channel.
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    // Two unreadable pictures have equal sizes, so null is tested as well; otherwise the division
    // below would be by zero. The large value fails each EXPECT_LT that uses it.
    if (a.size() != b.size() || a.isNull()) return 1e9;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

// Auto-transform is off so that an orientation tag is not applied: the tests see the pixels and
// size as they lie in the file.
QImage ReadStored(const QString& path, QByteArray* format = nullptr) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (format) *format = reader.format();
    return reader.read();
}

// Loads the library at run time and calls it only through the two looked-up pointers. Each test
// gets its own folder holding one 60 x 40 JPEG, so the file listings can be compared exactly.
class PelorusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here instead of at the first call, and
        // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
        library = ::dlopen(PELORUS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        convert = reinterpret_cast<ConvertFn>(::dlsym(library, "ConvertImg"));
        convertEx = reinterpret_cast<ConvertExFn>(::dlsym(library, "ConvertImgEx"));
        ASSERT_NE(convert, nullptr);
        ASSERT_NE(convertEx, nullptr);
        folder = root.path() + "/pics";
        QDir().mkpath(folder);
        source = folder + "/photo.jpg";
        ASSERT_TRUE(fixture::WriteFile(source, fixture::Encode(fixture::Gradient(60, 40), "JPG", 95)));
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the library may not have been
        // loaded.
        if (library) ::dlclose(library);
    }
    QStringList Names() const { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    TempRoot root;
    void* library = nullptr;
    ConvertFn convert = nullptr;
    ConvertExFn convertEx = nullptr;
    QString folder, source;
};

TEST_F(PelorusTest, OnlyTheTwoConvertersAreExported) {
    // The viewer's own code inside stays private to the library.
    EXPECT_EQ(::dlsym(library, "_ZN6decode6EncodeERK15CWICImageLoaderRK7QStringi"), nullptr);
}

TEST_F(PelorusTest, JpegToEachWrittenTypeAndBack) {
    const QImage original = ReadStored(source);
    struct Case {
        const char* extension;
        QByteArray format;
    };
    const Case cases[] = {{"png", "png"}, {"tiff", "tiff"}, {"bmp", "bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString converted = folder + "/photo." + c.extension;
        ASSERT_NE(convert(U(source), U(converted), 90, -1), 0);
        QByteArray format;
        const QImage image = ReadStored(converted, &format);
        EXPECT_EQ(format, c.format);
        EXPECT_LT(MeanDifference(image, original), 1.5);
        // And back to JPEG, from the lossless copy.
        const QString back = folder + "/back_" + c.extension + ".jpg";
        // The "back_" prefix matters: photo.jpg already exists, and convert refuses a taken name.
        // The limit below is wider because this way encodes to JPEG a second time.
        ASSERT_NE(convert(U(converted), U(back), 95, -1), 0);
        EXPECT_EQ(QImageReader(back).format(), QByteArray("jpeg"));
        EXPECT_LT(MeanDifference(ReadStored(back), original), 3.0);
    }
    // New files are written beside their target and then renamed, so a leftover would lie in this
    // folder.
    EXPECT_EQ(Names().filter(QStringLiteral("tmp")), QStringList());
}

TEST_F(PelorusTest, TheShownOrientationIsCarriedAlong) {
    // 6: turned a quarter clockwise, as the viewer shows it; -1: as decoded.
    ASSERT_NE(convert(U(source), U(folder + "/turned.png"), 90, 6), 0);
    ASSERT_NE(convert(U(source), U(folder + "/plain.png"), 90, -1), 0);
    const QImage turned = ReadStored(folder + "/turned.png");
    EXPECT_EQ(turned.size(), QSize(40, 60));
    // The expected picture is the source's stored pixels turned by hand. As ReadStored ignores
    // tags, this passes only if the PNG's pixels themselves were turned.
    EXPECT_LT(MeanDifference(turned, ReadStored(source).transformed(QTransform().rotate(90))), 1.5);
    EXPECT_EQ(ReadStored(folder + "/plain.png").size(), QSize(60, 40));
}

TEST_F(PelorusTest, AnExistingTargetIsRefusedUnlessReplacingIsAsked) {
    const QString taken = folder + "/photo.png";
    ASSERT_TRUE(fixture::WriteFile(taken, "someone else's file"));
    const QString link = folder + "/link.png";
    // The link points at nothing, so an existence check that follows links reports the name as
    // free; the converter has to test for the link itself.
    ASSERT_TRUE(QFile::link(folder + "/nowhere.png", link));
    EXPECT_EQ(convert(U(source), U(taken), 90, -1), 0);
    EXPECT_EQ(convertEx(U(source), U(taken), 90, -1, 0), 0);
    EXPECT_EQ(convert(U(source), U(link), 90, -1), 0) << "a dangling link is a name taken too";
    EXPECT_EQ(fixture::ReadFile(taken), QByteArray("someone else's file"));
    // Had the converter written through the link, the file it points at would exist now.
    EXPECT_FALSE(QFileInfo::exists(folder + "/nowhere.png"));

    ASSERT_NE(convertEx(U(source), U(taken), 90, -1, PELORUS_REPLACE_EXISTING), 0);
    EXPECT_EQ(QImageReader(taken).format(), QByteArray("png"));
    // The dangling link is still in the folder, but QDir::Files leaves broken links out of the
    // listing.
    EXPECT_EQ(Names(), (QStringList{"photo.jpg", "photo.png"}));
}

TEST_F(PelorusTest, BadInputConvertsNothingAndLeavesNothing) {
    const QString broken = folder + "/broken.jpg";
    ASSERT_TRUE(fixture::WriteFile(broken, "not a picture at all"));
    struct Case {
        const char* name;
        QString from, to;
    };
    // Each case has its own target name, so whatever a failed conversion left in the folder would
    // show up in the final listing.
    const Case cases[] = {
        {"missing source", folder + "/missing.jpg", folder + "/out1.png"},
        {"undecodable source", broken, folder + "/out2.png"},
        {"type nothing writes", source, folder + "/out3.webp"},
        {"missing folder", source, folder + "/no/out4.png"},
        {"empty target", source, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(U(c.from), U(c.to), 90, -1), 0);
    }
    // A null pointer becomes an empty path inside the converter and is refused before decoding.
    // The empty target above takes the same exit, though there the pointer is to an empty string.
    EXPECT_EQ(convert(nullptr, U(folder + "/out5.png"), 90, -1), 0);
    EXPECT_EQ(Names(), (QStringList{"broken.jpg", "photo.jpg"}));
}

}  // namespace
