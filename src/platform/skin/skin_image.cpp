#include "platform/skin/skin_image.h"

#include <QPainter>
#include <QRegularExpression>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"

namespace skin {

ImageSpec ParseImageSpec(const QString& text) {
    ImageSpec spec;
    const QString t = text.trimmed();
    if (t.isEmpty()) return spec;
    if (!t.contains('=')) {
        spec.file = t;
        spec.valid = true;
        return spec;
    }
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*=\\s*'([^']*)'"));
    for (auto it = re.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1).toLower();
        const QString value = m.captured(2);
        if (key == QLatin1String("file")) spec.file = value;
        else if (key == QLatin1String("source")) spec.source = ParseRect(value);
        else if (key == QLatin1String("dest")) spec.dest = ParseRect(value);
        else if (key == QLatin1String("corner")) spec.corner = ParseMargins(value);
        else if (key == QLatin1String("fade")) spec.fade = qBound(0, value.toInt(), 255);
    }
    spec.valid = !spec.file.isEmpty();
    return spec;
}

void DrawNineSlice(QPainter& p, const QImage& image, const QRect& s, const QRect& t, const QMargins& c) {
    if (c.isNull()) {
        p.drawImage(t, image, s);
        return;
    }
    const int sx[4] = {s.left(), s.left() + c.left(), s.right() + 1 - c.right(), s.right() + 1};
    const int sy[4] = {s.top(), s.top() + c.top(), s.bottom() + 1 - c.bottom(), s.bottom() + 1};
    const int tx[4] = {t.left(), t.left() + c.left(), t.right() + 1 - c.right(), t.right() + 1};
    const int ty[4] = {t.top(), t.top() + c.top(), t.bottom() + 1 - c.bottom(), t.bottom() + 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect from(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(tx[col], ty[row]), QPoint(tx[col + 1] - 1, ty[row + 1] - 1));
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                p.drawImage(to, image, from);
        }
}

bool DrawImage(QPainter& p, CSkinArchive* archive, const ImageSpec& spec, const QRect& target) {
    if (!spec.valid || !archive) return false;
    const QImage image = archive->Image(spec.file);
    if (image.isNull()) return false;
    QRect source = spec.source.isEmpty() ? image.rect() : spec.source.intersected(image.rect());
    if (source.isEmpty()) return false;
    QRect dest = spec.dest.isEmpty() ? target : spec.dest.translated(target.topLeft());
    const qreal old = p.opacity();
    if (spec.fade < 255) p.setOpacity(old * spec.fade / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DrawNineSlice(p, image, source, dest, spec.corner);
    p.setOpacity(old);
    return true;
}

}  // namespace skin
