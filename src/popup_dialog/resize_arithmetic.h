#pragma once
// The numbers of the resize dialog: the presets, and what typing in one of its four edits does
// to the others. The dialog drives it and writes the texts it hands back; it knows no controls.
// Any thread; no failure cases (every input gives an answer, sizes may come out 0 or negative).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CResizeArithmetic {
public:
    enum Edit { kWide, kHeight, kWidePercent, kHeightPercent };
    // Texts to write into edits, in the order they are to be written.
    using Writes = QList<QPair<Edit, QString>>;

    // The shown size of the picture; both are expected to be positive.
    CResizeArithmetic(int sourceWidth, int sourceHeight);

    // The four preset texts "%dX%d" for 10, 25, 50 and 75 percent.
    QStringList PresetTexts() const;
    // The edits' first texts: the source size and 100 percent.
    Writes InitialTexts() const;
    // A preset chosen (index 0-3; any other index >= 0 chooses 0 percent, below 0 nothing).
    Writes SelectPreset(int index);
    // The user changed the text of `edit` to `text`; `locked` is the state of the lock.
    Writes TextChanged(Edit edit, const QString& text, bool locked);

    int SourceWidth() const { return m_sourceWidth; }
    int SourceHeight() const { return m_sourceHeight; }
    int NewWidth() const { return m_newWidth; }
    int NewHeight() const { return m_newHeight; }
    int WidthPercent() const { return m_widthPercent; }
    int HeightPercent() const { return m_heightPercent; }

    // The leading decimal integer of a text (blanks and a sign allowed before the digits, no
    // digits give 0), held to the 32-bit range.
    static int LeadingInteger(const QString& text);

private:
    int m_sourceWidth;
    int m_sourceHeight;
    int m_newWidth;
    int m_newHeight;
    int m_widthPercent = 100;
    int m_heightPercent = 100;
};
