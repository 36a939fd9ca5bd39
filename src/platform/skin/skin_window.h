#pragma once
// The base of every skinned window: loads its skin from a zip archive, builds the controls,
// and hands notifications and window messages to the hooks a window overrides.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/skin/skin_common.h"
#include "platform/skin/skin_controls.h"

class QEventLoop;

namespace skin {

class CSkinArchive;

// What the skin's <Window> element says about the window.
struct WindowInfo {
    QSize size;
    // Drag area: x from left to (width - right), y from top to bottom; bottom < 0 means the full height.
    QMargins caption;
    QString shadowImage;
    QMargins shadowCorner;
    int shadowSize = 0;
    bool fixedSize = true;
    bool transparent = false;  // parts without controls show what lies below
    QSize minSize, maxSize;
};

// Points packed into message parameters the way the dialogs expect (x low word, y high word).
qintptr MakeLParam(const QPoint& p);
QPoint PointFromLParam(qintptr l);

// The main window of the application: owner of the dialogs created "owned by the main window".
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

class CSkinWindow : public QWidget {
public:
    CSkinWindow();
    ~CSkinWindow() override;

    // ---- hooks a window supplies
    virtual QString GetWindowClassName() const = 0;
    virtual QString GetSkinFolder() const { return {}; }
    virtual QString GetSkinFile() const = 0;
    virtual int GetResourceType() const { return kResourceZipFile; }
    // Archive of a zip-file window; the global resource archive unless overridden.
    virtual QString GetZIPFileName() const;
    virtual int GetResourceID() const { return 0; }
    // Called once the skin is loaded and the controls exist.
    virtual void InitWindow() {}
    virtual void OnClick(TNotifyUI& msg) {}
    // Every notification; the base hands "click" to OnClick.
    virtual void Notify(TNotifyUI& msg);
    // Sees every window message first.
    virtual qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled);
    // Messages the layer does not handle itself.
    virtual qintptr HandleCustomMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled);
    virtual qintptr OnKillFocus(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled);
    // clientPt is relative to the client area; kHtCaption drags the window.
    virtual int OnNcHitTest(const QPoint& clientPt, bool& bHandled);
    // Makes controls of skin classes the layer does not know; null to skip the element.
    virtual CControlUI* CreateControl(const QString& className) { return nullptr; }

    // ---- life
    // Builds the window owned by `owner` (may be null); `rc` is the client rectangle on screen
    // (empty: the skin's size, placed later). False when it already exists.
    bool Create(QWidget* owner, const QString& title, unsigned style, unsigned exStyle, const QRect& rc = QRect());
    bool IsCreated() const { return m_created; }
    // Runs a nested event loop until Close; returns the code given to Close.
    int ShowModal();
    // Ends the window: hides it and, for a modal run, ends the loop with `code`.
    void Close(int code = 1);
    bool IsClosed() const { return m_closed; }
    int GetCloseCode() const { return m_closeCode; }
    void ShowWindow(bool show = true, bool takeFocus = true);
    void CenterWindow();
    unsigned GetStyle() const { return m_style; }
    void SetStyle(unsigned style) { m_style = style; }
    QWidget* GetOwner() const { return m_owner; }

    // ---- geometry of the client area (the skin's size; the shadow lies outside it)
    QRect GetClientRectOnScreen() const;
    void MoveClientTo(const QPoint& screenTopLeft);
    void SetClientGeometry(const QRect& screenRect);
    void SetClientSize(const QSize& size);
    QSize GetClientSize() const;
    const WindowInfo& GetWindowInfo() const { return m_info; }
    int ShadowSize() const { return m_info.shadowSize; }

    // ---- controls
    CControlUI* GetRoot() const { return m_root; }
    // Logs when the skin lacks the control.
    CControlUI* FindControl(const QString& name) const;
    CControlUI* FindControlQuiet(const QString& name) const;
    template <class T>
    T* FindControlAs(const QString& name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // Deepest visible control under a client point.
    CControlUI* FindControlAt(const QPoint& clientPt) const;
    QFont GetFont(int index) const;
    void AddFont(int index, const QFont& font, bool isDefault);
    CSkinArchive* GetArchive() const { return m_archive.get(); }
    bool SkinLoaded() const { return m_skinLoaded; }

    // ---- messages
    void SendNotify(CControlUI* sender, const QString& type, qintptr wParam = 0, qintptr lParam = 0);
    // Direct call on the window's own thread.
    qintptr SendMessage(unsigned uMsg, qintptr wParam = 0, qintptr lParam = 0);
    void PostMessage(unsigned uMsg, qintptr wParam = 0, qintptr lParam = 0);
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    int DefaultHitTest(const QPoint& clientPt) const;
    qintptr Dispatch(unsigned uMsg, qintptr wParam, qintptr lParam);
    // The user asked to close (close button of the desktop, Escape): same as the close box.
    virtual void OnCloseRequest();

private:
    bool LoadSkin();
    void PlaceRoot();

    bool m_created = false;
    bool m_skinLoaded = false;
    bool m_closed = false;
    bool m_windowInitSent = false;
    int m_closeCode = 0;
    unsigned m_style = 0;
    QPointer<QWidget> m_owner;
    QEventLoop* m_loop = nullptr;
    std::shared_ptr<CSkinArchive> m_archive;
    CControlUI* m_root = nullptr;
    WindowInfo m_info;
    QHash<int, QFont> m_fonts;
    QFont m_defaultFont;
    QHash<int, int> m_timers;  // Qt timer id -> our id
};

}  // namespace skin
