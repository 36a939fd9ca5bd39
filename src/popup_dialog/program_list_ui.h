#pragma once
// The chooser's list of programs: one row per program with its icon and name, drawn in the
// dialogs' look (dark rows, the orange accent for the selection), scrolled by the wheel, the
// keys and a thin bar when more rows exist than fit. A click selects a row ("itemselect",
// wParam = row); a double click or Enter asks to open it ("itemactivate", wParam = row).
// Window thread only.
#include <QIcon>
#include <QList>
#include <QString>

#include "platform/skin/skin_controls.h"

struct ProgramRow {
    QString name;
    QIcon icon;  // null: a letter badge stands in
};

class CProgramListUI : public skin::CControlUI {
public:
    CProgramListUI();
    QString GetClass() const override { return QStringLiteral("ProgramList"); }
    void SetAttribute(const QString& name, const QString& value) override;

    void SetRows(QList<ProgramRow> rows);
    int GetCount() const { return int(m_rows.size()); }
    int GetCurSel() const { return m_curSel; }
    // Selects a row (and scrolls it into view); -1 clears. Sends "itemselect" when `notify`.
    void SelectRow(int row, bool notify = true);
    int GetRowHeight() const { return m_rowHeight; }
    int GetScrollOffset() const { return m_offset; }
    // The row under a point of the control, -1 for none.
    int RowAt(const QPoint& p) const;

protected:
    void DoPaint(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int MaxOffset() const;
    void ScrollTo(int offset);
    void PaintRow(QPainter& p, int row, const QRect& rc);

    QList<ProgramRow> m_rows;
    int m_rowHeight = 44;
    int m_curSel = -1;
    int m_hot = -1;
    int m_offset = 0;
    QColor m_hotColor = QColor(0x4A, 0x3B, 0x30);
    QColor m_selectedColor = QColor(0x5A, 0x44, 0x34);
    QColor m_accent = QColor(0xFF, 0x7A, 0x22);
};
