/*
 * Turns the picture text of a skin into an ImageDescription and paints the picture it names.
 * DrawImage takes that record, lets DensityImage choose between the plain and the @2x picture, and
 * hands the result to DrawNineSlice. The scale that comes back with the picture ties these steps
 * together: source rectangles and corners are multiplied by it before they meet picture pixels,
 * while target sizes are not.
 */
#include "platform/skin/skin_image.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"

namespace skin {

ImageDescription ParseImageDescription(const QString& text) {
    ImageDescription imageText;
    const QString t = text.trimmed();
    if (t.isEmpty()) return imageText;
    // Text without '=' is taken whole as the entry name, so a plain name that contains '=' is read
    // as attributes instead.
    if (!t.contains('=')) {
        imageText.file = t;
        imageText.valid = true;
        return imageText;
    }
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*=\\s*'([^']*)'"));
    for (auto it = re.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1).toLower();
        const QString value = m.captured(2);
        // Unknown keys are skipped and a repeated key overwrites the earlier one. A fade of 300 is
        // cut to 255, and one that is no number becomes 0, which is fully transparent.
        if (key == QLatin1String("file")) imageText.file = value;
        else if (key == QLatin1String("source")) imageText.source = ParseRect(value);
        else if (key == QLatin1String("dest")) imageText.dest = ParseRect(value);
        else if (key == QLatin1String("corner")) imageText.corner = ParseMargins(value);
        else if (key == QLatin1String("fade")) imageText.fade = qBound(0, value.toInt(), 255);
    }
    imageText.valid = !imageText.file.isEmpty();
    return imageText;
}

void DrawNineSlice(QPainter& p, const QImage& image, const QRect& s, const QRect& t, const QMargins& c,
                   int sourceScale) {
    if (c.isNull()) {
        p.drawImage(t, image, s);
        return;
    }
    const QMargins sc = c * sourceScale;
    // Each array holds the four edges of three bands; right() + 1 is the exclusive end, as
    // QRect::right() is the last pixel inside. A source 30 wide with corners of 4 at scale 2 gives
    // 0, 8, 22, 30, and a target 100 wide gives 0, 4, 96, 100, so 14 middle pixels stretch over
    // 92.
    const int sx[4] = {s.left(), s.left() + sc.left(), s.right() + 1 - sc.right(), s.right() + 1};
    const int sy[4] = {s.top(), s.top() + sc.top(), s.bottom() + 1 - sc.bottom(), s.bottom() + 1};
    const int tx[4] = {t.left(), t.left() + c.left(), t.right() + 1 - c.right(), t.right() + 1};
    const int ty[4] = {t.top(), t.top() + c.top(), t.bottom() + 1 - c.bottom(), t.bottom() + 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect from(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(tx[col], ty[row]), QPoint(tx[col + 1] - 1, ty[row + 1] - 1));
            // A corner of 0 makes an empty band, and a target narrower than its two corners makes
            // a negative one; both are skipped.
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                p.drawImage(to, image, from);
        }
}

QString HighDensityName(const QString& file) {
    const int dot = file.lastIndexOf('.');
    const int slash = std::max(file.lastIndexOf('/'), file.lastIndexOf('\\'));
    // A dot counts only after the last slash: "a.b/x" becomes "a.b/x@2x".
    return dot > slash ? file.left(dot) + QStringLiteral("@2x") + file.mid(dot) : file + QStringLiteral("@2x");
}

QImage DensityImage(CSkinArchive* archive, const QString& file, qreal ratio, int* scale) {
    // On a high-density screen a picture drawn at twice the size ("x@2x.png") is used where
    // the archive has one; source and corners stay in the skin's own units.
    if (ratio > 1.0) {
        const QString hiRes = HighDensityName(file);
        if (archive->Contains(hiRes)) {
            QImage image = archive->Image(hiRes);
            if (!image.isNull()) {
                *scale = 2;
                return image;
            }
        }
    }
    *scale = 1;
    return archive->Image(file);
}

bool DrawImage(QPainter& p, CSkinArchive* archive, const ImageDescription& imageText, const QRect& target) {
    if (!imageText.valid || !archive) return false;
    int scale = 1;
    const QImage image = DensityImage(archive, imageText.file, p.device() ? p.device()->devicePixelRatioF() : 1.0, &scale);
    if (image.isNull()) return false;
    const QRect wanted(imageText.source.topLeft() * scale, imageText.source.size() * scale);
    // A source reaching past the picture is clipped to it, yet what remains still fills the whole
    // destination.
    QRect source = imageText.source.isEmpty() ? image.rect() : wanted.intersected(image.rect());
    if (source.isEmpty()) return false;
    QRect dest = imageText.dest.isEmpty() ? target : imageText.dest.translated(target.topLeft());
    const qreal old = p.opacity();
    // Fade multiplies the opacity already set: 0.5 with a fade of 51 paints at 0.1.
    if (imageText.fade < 255) p.setOpacity(old * imageText.fade / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DrawNineSlice(p, image, source, dest, imageText.corner, scale);
    p.setOpacity(old);
    return true;
}

}  // namespace skin
