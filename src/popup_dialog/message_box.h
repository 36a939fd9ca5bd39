#pragma once
// The program's own message box and the label that draws its text.
#include "platform/skin/skin_controls.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

namespace skin {
class CButtonUI;
}

// Message box button types.
constexpr int kMsgBoxOk = 0;
constexpr int kMsgBoxOkCancel = 1;
constexpr int kMsgBoxYesNo = 4;
// Results.
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kResultYes = 6;
constexpr int kResultNo = 7;
constexpr int kResultCloseBox = 8;

// A label whose text is wrapped into lines, centred vertically and aligned by its own
// alignment word ("left", "right", anything else centres), drawn antialiased.
class CLabelUI2 : public skin::CLabelUI {
public:
    QString GetClass() const override { return QStringLiteral("Label2"); }
    void SetAttribute(const QString& name, const QString& value) override;
    QString GetAlignment() const { return m_align2; }
    void SetAlignment(const QString& align) { m_align2 = align; update(); }

protected:
    void PaintText(QPainter& p) override;
    QString m_align2 = QStringLiteral("center");
};

class CMessageBox : public CUseZipResourceDuiWnd {
public:
    // `owner` may be null. `buttonText` replaces the right button's text of types 0 and 1.
    CMessageBox(QWidget* owner, const QString& text, int type, const QString& align, bool useEmbeddedSkin,
                const QString& buttonText = QString());

    QString GetWindowClassName() const override { return QStringLiteral("CMessageBox"); }
    QString GetSkinFile() const override;
    int GetResourceType() const override;
    int GetResourceID() const override;
    void InitWindow() override;
    void OnClick(skin::TNotifyUI& msg) override;
    // Enter answers with the right (orange) button, as desktop message boxes do.
    qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    // Creates the window owned by the owner given at construction and runs it modally.
    int Run();
    skin::CButtonUI* RightButton() const { return m_rightBtn; }
    skin::CButtonUI* LeftButton() const { return m_leftBtn; }
    int RightResult() const { return m_rightResult; }
    int LeftResult() const { return m_leftResult; }

private:
    QString m_text;
    int m_type;
    QString m_align;
    bool m_useEmbedded;
    QWidget* m_ownerWnd;
    int m_rightResult = kResultOk;
    int m_leftResult = kResultCancel;
    QString m_rightText;
    skin::CButtonUI* m_rightBtn = nullptr;
    skin::CButtonUI* m_leftBtn = nullptr;
};

// Shows a message box modally; returns the code of the button that closed it (8: close box).
int ShowMessageBox(QWidget* owner, const QString& text, int type = kMsgBoxOk,
                   const QString& align = QStringLiteral("center"), bool useEmbeddedSkin = false);
// Type 0 with `buttonText` on its only button, left-aligned text, skin from the archive.
int ShowMessageBoxWithButton(QWidget* owner, const QString& text, const QString& buttonText);
