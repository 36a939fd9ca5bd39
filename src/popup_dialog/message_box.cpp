/*
 * Shows a modal message box whose text and one or two buttons are created in code on top of a
 * skin, and returns a result for the way it was closed. The constructor only stores the choices;
 * Run creates the window, centres it and enters the modal loop. InitWindow picks captions together
 * with m_rightResult and m_leftResult, which OnClick and the Enter key later pass to Close.
 * CLabelUI2 draws the message and shrinks its font when the text is too tall.
 */
#include "popup_dialog/message_box.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "lang/ui_text.h"
#include "platform/skin/skin_archive.h"

void CLabelUI2::SetAttribute(const QString& name, const QString& value) {
    // Keeps a copy of the alignment for PaintText; the base class still receives the attribute,
    // like all others.
    if (name.compare(QLatin1String("align"), Qt::CaseInsensitive) == 0) m_align2 = value.trimmed();
    CLabelUI::SetAttribute(name, value);
}

namespace {
// Shrinking stops at this size even if the text is still too tall.
constexpr int kSmallestFontPixels = 11;
}  // namespace

void CLabelUI2::PaintText(QPainter& p) {
    if (m_text.isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(m_enabled ? m_textColor : m_disabledTextColor);
    // Any alignment other than "left" or "right" is drawn centred.
    int h = Qt::AlignHCenter;
    if (m_align2 == QLatin1String("left")) h = Qt::AlignLeft;
    else if (m_align2 == QLatin1String("right")) h = Qt::AlignRight;
    // Break anywhere when needed: Chinese text has no blanks between words.
    QTextOption option(Qt::Alignment(h | Qt::AlignVCenter));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRectF area(rect().marginsRemoved(m_textPadding));
    // A text longer than the box was drawn for (some translations are) gets a smaller font
    // rather than losing its last lines.
    QFont font = GetFontObject();
    p.setFont(font);
    // Each round measures the current size and, if too tall, sets the next smaller one: from 14 it
    // may go to 13, 12 and 11, and 11 is used unmeasured. A font set in points reports a pixel
    // size of -1, so it skips the loop and keeps its size.
    for (int size = font.pixelSize(); size > kSmallestFontPixels; --size) {
        // Measured with the same option as the final drawText, so the line breaks agree.
        if (p.boundingRect(area, m_text, option).height() <= area.height()) break;
        font.setPixelSize(size - 1);
        p.setFont(font);
    }
    p.drawText(area, m_text, option);
}

CMessageBox::CMessageBox(QWidget* owner, const QString& text, int type, const QString& align, bool useEmbeddedSkin,
                         const QString& buttonText)
    : m_text(text), m_type(type), m_align(align), m_useEmbedded(useEmbeddedSkin), m_ownerWnd(owner),
      m_rightText(buttonText) {}

// This and the next two getters switch on the same flag, because file name, resource type and id
// together name one skin source. Change them together.
QString CMessageBox::GetSkinFile() const {
    return m_useEmbedded ? QStringLiteral("msgbox1.xml") : QStringLiteral("msgbox.xml");
}

int CMessageBox::GetResourceType() const {
    return m_useEmbedded ? skin::kResourceZipEmbedded : skin::kResourceZipFile;
}

int CMessageBox::GetResourceID() const { return m_useEmbedded ? skin::kBuiltinSkinResourceId : 0; }

void CMessageBox::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    SetStyle(0);
    CenterWindow();

    QString right, left;
    switch (m_type) {
        case kMsgBoxOkCancel:
            right = m_rightText.isEmpty() ? GetUiText(UiText::MsgBoxOk) : m_rightText;
            m_rightResult = kResultOk;
            left = GetUiText(UiText::MsgBoxCancel);
            m_leftResult = kResultCancel;
            break;
        // The caller's own button text is not used for this type.
        case kMsgBoxYesNo:
            right = GetUiText(UiText::MsgBoxYes);
            m_rightResult = kResultYes;
            left = GetUiText(UiText::MsgBoxNo);
            m_leftResult = kResultNo;
            break;
        // Any other type becomes a one-button box: left stays empty, which below means that no
        // second button is created.
        default:
            right = m_rightText.isEmpty() ? GetUiText(UiText::MsgBoxOk) : m_rightText;
            m_rightResult = kResultOk;
            break;
    }

    auto* area = dynamic_cast<skin::CContainerUI*>(FindControl(QStringLiteral("btn_area")));
    m_rightBtn = new skin::CButtonUI;
    m_rightBtn->SetName(QStringLiteral("right_btn"));
    m_rightBtn->SetText(right);
    m_rightBtn->SetAttribute(QStringLiteral("textcolor"), QStringLiteral("0xFFFFFFFF"));
    m_rightBtn->SetAttribute(QStringLiteral("float"), QStringLiteral("true"));
    m_rightBtn->SetAttribute(QStringLiteral("font"), QStringLiteral("3"));
    // One image strip holds the three states side by side, each 124 by 36: normal from x 0, hot
    // from 124, pushed from 248. The grey button uses the same layout.
    m_rightBtn->SetAttribute(QStringLiteral("normalimage"), QStringLiteral("file='images/btn-orange.png' source='0,0,124,36'"));
    m_rightBtn->SetAttribute(QStringLiteral("hotimage"), QStringLiteral("file='images/btn-orange.png' source='124,0,248,36'"));
    m_rightBtn->SetAttribute(QStringLiteral("pushedimage"), QStringLiteral("file='images/btn-orange.png' source='248,0,372,36'"));
    const bool alone = !right.isEmpty() && left.isEmpty();
    // A single button sits in the middle, from 108 to 232. With two, the left one ends at 156 and
    // this one starts at 184.
    m_rightBtn->SetAttribute(QStringLiteral("pos"), alone ? QStringLiteral("108,0,232,36") : QStringLiteral("184,0,318,36"));
    if (!left.isEmpty()) {
        m_leftBtn = new skin::CButtonUI;
        m_leftBtn->SetName(QStringLiteral("left_btn"));
        m_leftBtn->SetText(left);
        m_leftBtn->SetAttribute(QStringLiteral("textcolor"), QStringLiteral("0xFF888888"));
        m_leftBtn->SetAttribute(QStringLiteral("float"), QStringLiteral("true"));
        m_leftBtn->SetAttribute(QStringLiteral("pos"), QStringLiteral("32,0,156,36"));
        m_leftBtn->SetAttribute(QStringLiteral("font"), QStringLiteral("3"));
        m_leftBtn->SetAttribute(QStringLiteral("normalimage"), QStringLiteral("file='images/btn-grey.png' source='0,0,124,36'"));
        m_leftBtn->SetAttribute(QStringLiteral("hotimage"), QStringLiteral("file='images/btn-grey.png' source='124,0,248,36'"));
        m_leftBtn->SetAttribute(QStringLiteral("pushedimage"), QStringLiteral("file='images/btn-grey.png' source='248,0,372,36'"));
    }
    if (area) {
        area->Add(m_rightBtn);
        if (m_leftBtn) area->Add(m_leftBtn);
    } else {
        // a broken skin still gets working buttons rather than none
        auto* root = dynamic_cast<skin::CContainerUI*>(GetRoot());
        if (root) {
            root->Add(m_rightBtn);
            if (m_leftBtn) root->Add(m_leftBtn);
        } else {
            // Add was never called, so no container owns the buttons and they are deleted here;
            // deleting a null m_leftBtn does nothing. The pointers are reset because HandleMessage
            // tests m_rightBtn before letting Enter answer the box.
            delete m_rightBtn;
            delete m_leftBtn;
            m_rightBtn = m_leftBtn = nullptr;
        }
    }

    // Without a text no label is created and the box shows just its buttons.
    if (!m_text.isEmpty()) {
        auto* label = new CLabelUI2;
        label->SetText(m_text);
        label->SetAttribute(QStringLiteral("textcolor"), QStringLiteral("0xFF888888"));
        label->SetAttribute(QStringLiteral("font"), QStringLiteral("3"));
        label->SetAttribute(QStringLiteral("align"), m_align);
        label->SetAlignment(m_align);
        label->SetAttribute(QStringLiteral("float"), QStringLiteral("true"));
        // This leaves 300 by 65 for the text, less its padding; it is the area PaintText fits the
        // font to.
        label->SetAttribute(QStringLiteral("pos"), QStringLiteral("43,25,343,90"));
        auto* content = dynamic_cast<skin::CContainerUI*>(FindControl(QStringLiteral("content_area")));
        // A skin without "content_area" gets the label on its root. With no container at all, the
        // label has no owner and is deleted.
        if (!content) content = dynamic_cast<skin::CContainerUI*>(GetRoot());
        if (content) content->Add(label);
        else delete label;
    }
}

void CMessageBox::OnClick(skin::TNotifyUI& msg) {
    // The two button names are those given in InitWindow and must match them, or a click would no
    // longer close the box. Clicks from other controls are ignored.
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("cls")) Close(kResultCloseBox);
    else if (name == QLatin1String("right_btn")) Close(m_rightResult);
    else if (name == QLatin1String("left_btn")) Close(m_leftResult);
}

int CMessageBox::Run() {
    // Created without the visible style, so that centring happens before the box is shown. A
    // window the caller has already created is used as it is.
    if (!IsCreated()) Create(m_ownerWnd, QString(), skin::kDialogStyle & ~skin::kWsVisible, 0);
    CenterWindow();
    return ShowModal();
}

int ShowMessageBox(QWidget* owner, const QString& text, int type, const QString& align, bool useEmbeddedSkin) {
    CMessageBox box(owner, text, type, align, useEmbeddedSkin);
    return box.Run();
}

int ShowMessageBoxWithButton(QWidget* owner, const QString& text, const QString& buttonText) {
    // An empty buttonText falls back to the standard OK caption in InitWindow.
    CMessageBox box(owner, text, kMsgBoxOk, QStringLiteral("left"), false, buttonText);
    return box.Run();
}

qintptr CMessageBox::HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) {
    // Enter gives the right button's result, OK or Yes, and is handled before the base class sees
    // it. Without a right button the key takes the base class's normal path.
    if (uMsg == skin::kMsgKeyDown && (wParam == Qt::Key_Return || wParam == Qt::Key_Enter) && m_rightBtn) {
        bHandled = true;
        Close(m_rightResult);
        return 0;
    }
    return CUseZipResourceDuiWnd::HandleMessage(uMsg, wParam, lParam, bHandled);
}
