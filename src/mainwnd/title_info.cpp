/*
 * Gathers the facts about the current picture through setters and builds one text from them, which
 * UpdateTitle pushes to the label and caption of the attached sink. SetImageSize and SetZoom
 * refresh the title themselves; SetFile and SetPosition only store, so their values appear at the
 * next refresh. SetFile also clears the position, so SetPosition has to follow it. The position
 * and date texts are composed when set and keep the language of that moment.
 */
#include "mainwnd/title_info.h"

#include <QFileInfo>

#include <algorithm>
#include <QRegularExpression>

#include "app/app_ids.h"
#include "app_config.h"
#include "decode/exif_info.h"
#include "lang/language.h"

namespace {

QString TitleText(int key) { return GetLanguageText("TITLE", QString::number(key)); }

const QString& LanguageId() { return CAppConfig::Instance().language_id; }

// Long names keep their first ten characters and their extension: "abcdefghij...png".
QString ShortName(const QString& name) {
    if (name.size() <= 10) return name;
    // The last dot counts and is itself dropped: "abcdefghijkl.tar.gz" becomes "abcdefghij...gz".
    // A name without a dot just ends in "...".
    const int dot = name.lastIndexOf('.');
    return name.left(10) + "..." + (dot >= 0 ? name.mid(dot + 1) : QString());
}

}  // namespace

CTitleInfo& CTitleInfo::Instance() {
    static CTitleInfo title;
    return title;
}

CTitleInfo::CTitleInfo() : m_productName(GetLanguageText("app", "NAME")) {}

void CTitleInfo::SetFile(const QString& path, const CExifInfo* metadata, int width, int height) {
    m_fileName = QFileInfo(path).fileName();
    m_width = width;
    m_height = height;
    m_position.clear();
    m_zoomPercent = 100;
    m_date = metadata ? FormatDateText(metadata->shoot_time) : QString();
    m_pages = metadata ? std::max(metadata->pages, 1) : 1;
}

void CTitleInfo::SetImageSize(int width, int height) {
    m_width = width;
    m_height = height;
    UpdateTitle();
}

void CTitleInfo::SetZoom(float ratio) {
    // The cast cuts the fraction off instead of rounding: 0.338 gives 33.
    m_zoomPercent = int(ratio * 100.0f);
    UpdateTitle();
}

void CTitleInfo::SetPosition(int index, int count) {
    // The index counts from zero: index 0 of 12 gives "1/12" between the two language texts.
    m_position = TitleText(40) + QString::number(index + 1) + "/" + QString::number(count) + TitleText(41);
}

QString CTitleInfo::FormatPixelCount() const {
    const qint64 pixels = qint64(m_width) * qint64(m_height);
    if (IsChineseLanguage(LanguageId())) {
        if (pixels < 1000000) return {};
        if (pixels <= 9999999) return TitleText(13) + QString::number(pixels / 1000000) + TitleText(12);
        // Splits into tens of millions and the single millions left: 6000 x 4000 = 24000000 gives
        // 2 and 4, while 5000 x 4000 leaves no rest and takes the shorter form.
        const qint64 tens = pixels / 10000000, rest = (pixels % 10000000) / 1000000;
        if (rest != 0) return QString::number(tens) + TitleText(11) + QString::number(rest) + TitleText(12);
        return QString::number(tens) + TitleText(10);
    }
    if (pixels <= 1000000) return {};
    return QString::number(pixels / 1000000) + "M " + TitleText(10);
}

QString CTitleInfo::FormatDateText(const QString& text) {
    static const QRegularExpression separators("[ :]");
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    // Six parts mean a full date and time, such as "2024:05:06 07:08:09"; the first three are used
    // and the time is dropped. Other text comes back unchanged.
    if (parts.size() != 6 || !IsCjkLanguage(LanguageId())) return text;
    return parts[0] + TitleText(30) + parts[1] + TitleText(31) + parts[2] + TitleText(32);
}

QString CTitleInfo::FormatPageNote() const {
    if (m_pages <= 1) return {};
    // The first page is the one shown. The text holds two "%d", the page and the count, in
    // this order; they are filled in by hand so a damaged translation cannot upset a format.
    QString note = TitleText(42);
    const QString numbers[] = {QStringLiteral("1"), QString::number(m_pages)};
    qsizetype from = 0;
    for (const QString& number : numbers) {
        const qsizetype at = note.indexOf(QLatin1String("%d"), from);
        if (at < 0) break;
        note.replace(at, 2, number);
        // Searching on behind the inserted number lets the second pass find the second "%d".
        from = at + number.size();
    }
    if (note.isEmpty()) note = QStringLiteral("1/%1").arg(m_pages);
    return " " + note;
}

QString CTitleInfo::BuildTitleText() const {
    if (m_fileName.isEmpty()) return {};
    if (m_width == 0) return m_fileName + " - " + m_position;
    QString text = QStringLiteral("%1 ( %2x%3").arg(ShortName(m_fileName)).arg(m_width).arg(m_height);
    const QString pixels = FormatPixelCount();
    if (!pixels.isEmpty()) text += " , " + pixels;
    if (!m_date.isEmpty()) text += " , " + m_date;
    text += QStringLiteral(" ) - %1 %2%").arg(m_position).arg(m_zoomPercent);
    return text + FormatPageNote();
}

void CTitleInfo::UpdateTitle() {
    if (!m_sink) return;
    const QString text = BuildTitleText();
    const int width = m_sink->MeasureTitle(text);
    // A measured width of 0 keeps the label's present size, and an unchanged width needs no
    // resize.
    if (width != 0 && width != m_sink->TitleLabelWidth()) m_sink->ResizeTitleLabel(width, 29);
    m_sink->SetTitleLabelText(text);
    m_sink->SetCaption(text.isEmpty() ? QString(app_ids::kIdleCaption) : text);
}
