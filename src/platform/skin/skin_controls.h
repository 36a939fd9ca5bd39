#pragma once
// The controls of skinned windows. Every control is a QWidget child of its window; containers
// place their children themselves from the skin's sizes (fixed sizes, padding, inset, floats).
#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/skin/skin_common.h"
#include "platform/skin/skin_image.h"

class QLineEdit;
class QPlainTextEdit;

namespace skin {

class CSkinWindow;
class CContainerUI;

class CControlUI : public QWidget {
public:
    CControlUI();
    ~CControlUI() override;

    // Class name as the skins write it ("Label", "Button", ...).
    virtual QString GetClass() const { return QStringLiteral("Control"); }
    // The skinned window the control sits in; null before it is added to one.
    CSkinWindow* GetManager() const;
    CContainerUI* GetParentContainer() const;

    QString GetName() const { return m_name; }
    void SetName(const QString& name);

    // Sets one attribute by its skin name; unknown names are ignored.
    virtual void SetAttribute(const QString& name, const QString& value);
    // name="value" pairs separated by blanks, as in the skins' Default entries.
    void ApplyAttributeList(const QString& list);

    virtual QString GetText() const { return m_text; }
    virtual void SetText(const QString& text);
    QString GetToolTip() const { return toolTip(); }
    void SetToolTip(const QString& text) { setToolTip(text); }
    qintptr GetTag() const { return m_tag; }
    void SetTag(qintptr tag) { m_tag = tag; }
    QString GetUserData() const { return m_userData; }
    void SetUserData(const QString& data) { m_userData = data; }

    bool IsVisible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return m_mouse; }

    bool IsFloat() const { return m_float; }
    void SetFloat(bool f);
    // Rectangle relative to the parent container (from its inset corner): where a floating control is placed,
    // and the fixed size of one that is laid out.
    QRect GetFloatPos() const { return m_rcPos; }
    void SetPos(const QRect& rc);
    // Placement inside the window's client area, as last laid out.
    QRect GetPos() const;

    int GetFixedWidth() const { return m_fixedWidth; }
    int GetFixedHeight() const { return m_fixedHeight; }
    void SetFixedWidth(int w);
    void SetFixedHeight(int h);
    int GetMinWidth() const { return m_minWidth; }
    int GetMinHeight() const { return m_minHeight; }
    QMargins GetPadding() const { return m_padding; }
    void SetPadding(const QMargins& m);

    QColor GetTextColor() const { return m_textColor; }
    void SetTextColor(const QColor& c);
    QColor GetBkColor() const { return m_bkColor; }
    void SetBkColor(const QColor& c);
    int GetFontIndex() const { return m_font; }
    void SetFontIndex(int index);
    // The font to draw with: the window's font of that index, or its default font.
    QFont GetFontObject() const;
    unsigned GetTextAlign() const { return m_align; }
    void SetTextAlign(unsigned align);
    QMargins GetTextPadding() const { return m_textPadding; }
    QString GetBkImage() const { return m_bkImageText; }
    void SetBkImage(const QString& imageText);

    // The first control named `name` in this subtree (this one included), or null.
    CControlUI* FindSubControl(const QString& name);
    // Sends a notification to the window (nothing before the control has a window).
    void Notify(const QString& type, qintptr wParam = 0, qintptr lParam = 0);
    // Lays children out again (containers) or asks the parent to (after size changes).
    virtual void DoLayout() {}
    void NeedParentUpdate();
    void Invalidate() { update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    virtual void DoPaint(QPainter& p);
    virtual void PaintBkColor(QPainter& p);
    virtual void PaintBkImage(QPainter& p);
    virtual void PaintStatusImage(QPainter&) {}
    virtual void PaintText(QPainter&) {}
    virtual void PaintBorder(QPainter& p);
    bool DrawSkinImage(QPainter& p, const QString& imageText, const QRect& target = QRect());
    void DrawText(QPainter& p, const QString& text, const QColor& color);

    QString m_name;
    QString m_text;
    QString m_userData;
    qintptr m_tag = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_mouse = true;
    bool m_float = false;
    QRect m_rcPos;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    int m_minWidth = 0;
    int m_minHeight = 0;
    QMargins m_padding;
    QColor m_bkColor;
    QColor m_bkColor2;
    QColor m_borderColor;
    int m_borderSize = 0;
    QSize m_borderRound;
    QColor m_textColor = QColor(0, 0, 0);
    QColor m_disabledTextColor = QColor(0xA7, 0xA6, 0xAA);
    int m_font = -1;
    unsigned m_align = kAlignLeft | kAlignVCenter;
    QMargins m_textPadding;
    QString m_bkImageText;
    bool m_hot = false;
};

class CContainerUI : public CControlUI {
public:
    QString GetClass() const override { return QStringLiteral("Container"); }
    void SetAttribute(const QString& name, const QString& value) override;

    // Takes ownership; false for null.
    bool Add(CControlUI* control);
    bool AddAt(CControlUI* control, int index);
    // Deletes the control.
    bool Remove(CControlUI* control);
    void RemoveAll();
    int GetCount() const { return int(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const { return int(m_items.indexOf(control)); }
    QMargins GetInset() const { return m_inset; }
    void SetInset(const QMargins& m);
    int GetChildPadding() const { return m_childPadding; }

    void DoLayout() override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void PlaceFloat(CControlUI* item);
    void PlaceChild(CControlUI* item, const QRect& rc);
    virtual void OnItemAdded(CControlUI*) {}

    QList<CControlUI*> m_items;
    QMargins m_inset;
    int m_childPadding = 0;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("VerticalLayout"); }
    void DoLayout() override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("HorizontalLayout"); }
    void DoLayout() override;
};

// Shows one child at a time.
class CTabLayoutUI : public CContainerUI {
public:
    QString GetClass() const override { return QStringLiteral("TabLayout"); }
    void SetAttribute(const QString& name, const QString& value) override;
    int GetCurSel() const { return m_curSel; }
    // Sends "tabselect" (wParam new index, lParam old) when the page changes.
    bool SelectItem(int index);
    void DoLayout() override;

private:
    int m_curSel = 0;
};

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    QString GetClass() const override { return QStringLiteral("Label"); }

protected:
    void PaintText(QPainter& p) override;
};

class CTextUI : public CLabelUI {
public:
    QString GetClass() const override { return QStringLiteral("Text"); }
};

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    QString GetClass() const override { return QStringLiteral("Button"); }
    void SetAttribute(const QString& name, const QString& value) override;
    void SetNormalImage(const QString& s) { m_normalImage = s; update(); }
    void SetHotImage(const QString& s) { m_hotImage = s; update(); }
    void SetPushedImage(const QString& s) { m_pushedImage = s; update(); }
    void SetDisabledImage(const QString& s) { m_disabledImage = s; update(); }
    QString GetNormalImage() const { return m_normalImage; }
    QString GetHotImage() const { return m_hotImage; }
    QString GetPushedImage() const { return m_pushedImage; }
    QString GetDisabledImage() const { return m_disabledImage; }
    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return m_pushed; }

    // What a click does: "click" for a button. False when disabled.
    virtual bool Activate();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void PaintStatusImage(QPainter& p) override;
    void PaintText(QPainter& p) override;
    void PaintBkColor(QPainter& p) override;
    virtual QColor CurrentTextColor() const;

    QString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage, m_focusedImage, m_foreImage;
    QColor m_hotTextColor, m_pushedTextColor, m_hotBkColor, m_pushedBkColor;
    bool m_pushed = false;
};

// A button that stays selected; options of one group exclude each other.
class COptionUI : public CButtonUI {
public:
    QString GetClass() const override { return QStringLiteral("Option"); }
    void SetAttribute(const QString& name, const QString& value) override;
    QString GetGroup() const { return m_group; }
    void SetGroup(const QString& g) { m_group = g; }
    bool IsSelected() const { return m_selected; }
    // Sends "selectchanged" when the state changes and `notify` is set.
    virtual void Selected(bool selected, bool notify = true);
    bool Activate() override;
    void SetSelectedImage(const QString& s) { m_selectedImage = s; update(); }

protected:
    void PaintStatusImage(QPainter& p) override;
    void PaintBkColor(QPainter& p) override;
    QColor CurrentTextColor() const override;

    QString m_group;
    bool m_selected = false;
    QString m_selectedImage, m_selectedHotImage, m_selectedPushedImage, m_selectedDisabledImage;
    QColor m_selectedTextColor, m_selectedBkColor;
};

class CCheckBoxUI : public COptionUI {
public:
    QString GetClass() const override { return QStringLiteral("CheckBox"); }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool notify = true) { Selected(check, notify); }
};

// A text field: a line edit laid over the label area, or a text box with multiline="true".
class CEditUI : public CLabelUI {
public:
    CEditUI();
    QString GetClass() const override { return QStringLiteral("Edit"); }
    void SetAttribute(const QString& name, const QString& value) override;
    QString GetText() const override;
    // Sets the text without a "textchanged" notification.
    void SetText(const QString& text) override;
    void SetEnabled(bool enabled) override;
    void SetMaxChar(int n);
    int GetMaxChar() const;
    void SetReadOnly(bool ro);
    void SetFocusToEdit();
    QLineEdit* LineEdit() const { return m_edit; }
    // Null unless the edit is multiline.
    QPlainTextEdit* TextBox() const { return m_multi; }
    bool IsMultiline() const { return m_multi != nullptr; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void PaintText(QPainter&) override {}
    void ApplyLook();
    void MakeMultiline();
    QWidget* Field() const;

    QLineEdit* m_edit = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    bool m_settingText = false;
    int m_maxChar = 32767;
    bool m_numberOnly = false;
    QColor m_nativeBkColor = QColor(255, 255, 255);
};

class CProgressUI : public CLabelUI {
public:
    QString GetClass() const override { return QStringLiteral("Progress"); }
    void SetAttribute(const QString& name, const QString& value) override;
    int GetValue() const { return m_value; }
    void SetValue(int v);
    void SetRange(int minValue, int maxValue);

protected:
    void PaintStatusImage(QPainter& p) override;
    int m_min = 0, m_max = 100, m_value = 0;
    bool m_horizontal = true;
    QString m_foreImage;
    QColor m_foreColor;
};

}  // namespace skin
