#pragma once
// The screenshot hot key's capture field. HotkeyCtrlBase holds the value and the rules of what a
// key press makes of it; CHotctrlPaint is the field on screen: it takes the focus, captures the
// keys pressed while it has it, and shows the combination. Window thread.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class HotkeyCtrlBase {
public:
    virtual ~HotkeyCtrlBase() = default;
    // Bits 0-7 the key, 8-15 the modifiers (hot_key.h); 0 none.
    int GetHotKey() const { return m_hotKey; }
    void SetHotKey(int value) { m_hotKey = value; }
    // One key press. A key without modifiers (the extended flag aside) gets Ctrl + Alt, since a
    // bare key cannot serve as a global hot key; modifiers alone set nothing yet. True when the
    // press set a combination.
    bool TakeKeyPress(int qtKey, Qt::KeyboardModifiers modifiers);
    // "Ctrl + Shift + Alt + key" in the desktop's key names; empty for 0.
    static QString FormatHotkey(int value);

protected:
    int m_hotKey = 0;
};

class CHotctrlPaint : public QWidget, public HotkeyCtrlBase {
public:
    // A child of `parent` over `rect`, drawn with `font`, showing `value`.
    CHotctrlPaint(QWidget* parent, const QRect& rect, const QFont& font, int value);
    ~CHotctrlPaint() override;

    // Called when a capture ends with a combination the user set (focus lost, Enter).
    std::function<void(int value)> onCommit;

    // Ends the capture as losing the focus does.
    void EndCapture();
    bool IsCapturing() const { return m_capturing; }
    // The text drawn now, and its colour: the combination, or the prompt to press keys (while
    // capturing) or to click (otherwise).
    QString ShownText() const;
    QColor ShownColor() const;

    // The prompts, in the current language.
    static QString PressPrompt();
    static QString ClickPrompt();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like the others
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    void StartCapture();
    bool m_capturing = false;
    bool m_setThisCapture = false;
    bool m_filtering = false;
};
