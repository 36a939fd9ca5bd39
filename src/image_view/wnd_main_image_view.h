#pragma once
// The image view: the large child window of the main window. The picture is painted as the
// window's background from its CViewRender; the arrows, the loading animation, the error text,
// the tips and the welcome screen are widget items over it. Mouse input becomes zoom, pan and
// page turns; commands go to the main window's command table.
#include "image/image_effect.h"
#include "image/obj_image.h"
#include "image_view/main_view_layout.h"
#include "view_render/message_window.h"
#include "widgets/timer_notify.h"
#include "widgets/widget_item.h"
#include "widgets/widget_layout.h"
#include "widgets/widget_window.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class CViewRender;
class CContextMenu;
class CCurrentFolderImage;
class WndMainImageView;

namespace main_view {

// Item ids.
inline constexpr int kItemTurnPrevious = 100;
inline constexpr int kItemTurnNext = 101;
inline constexpr int kItemLoadError = 102;
inline constexpr int kItemLoading = 103;
inline constexpr int kItemWelcomeOpen = 105;
inline constexpr int kItemWelcomeSlogan = 106;
inline constexpr int kItemFileMissing = 107;
inline constexpr int kItemSaving = 108;

// Messages the view's message window takes.
inline constexpr std::uint32_t kMsgFirstFrameArrived = 0x81F6;
inline constexpr std::uint32_t kMsgNoFramePossible = 0x81F7;
inline constexpr std::uint32_t kMsgFolderCollected = 0x81F9;

// Commands posted to the main window.
inline constexpr int kCmdPreviousPicture = 20005;  // the left arrow key's command
inline constexpr int kCmdNextPicture = 20006;      // the right arrow key's command
inline constexpr int kCmdOpenFile = 21000;
inline constexpr int kCmdScrollUp = 26000;
inline constexpr int kCmdScrollDown = 26001;

inline constexpr int kWheelNotch = 120;
inline constexpr int kTipWidth = 180;
inline constexpr int kTipHeight = 50;

// Scales a straight-alpha 32-bit picture's alpha to `percent` and premultiplies the colours:
// A' = A * percent / 100, then B, G, R = C * A' / 255, integer arithmetic truncating.
class CEffectFillCurrentAlpha : public FCImageEffect {
public:
    explicit CEffectFillCurrentAlpha(int percent) : m_percent(percent < 0 ? 0 : (percent > 100 ? 100 : percent)) {}
    bool CanProcess(const FCObjImage& image) override;
    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
    int Percent() const { return m_percent; }

private:
    int m_percent;
};

// A picture read from resources/ at the window's device pixel ratio: `scale` is 2 for the
// double-size variant, so the logical size is the picture size divided by it.
struct ResourceImage {
    FCObjImage image;
    int scale = 1;
    int LogicalWidth() const { return image.Width() / scale; }
    int LogicalHeight() const { return image.Height() / scale; }
};

// A page-turn arrow: fades in while hovered and out after.
class CTurnPageItem : public CWidgetItem, public FCTimerNotify {
public:
    static constexpr int kFadeIntervalMs = 10;
    static constexpr int kFadeStep = 10;
    // `source` is the straight-alpha arrow picture.
    CTurnPageItem(int id, const ResourceImage& source, WndMainImageView* view);
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnTimer() override;
    void Draw(QPainter& dc) override;

    int Alpha() const { return m_alpha; }
    int Step() const { return m_step; }
    const FCObjImage& DisplayImage() const { return m_display; }

private:
    FCObjImage m_source;
    FCObjImage m_display;
    int m_scale;
    int m_alpha = 0;
    int m_step = 0;
    WndMainImageView* m_view;
};

// The loading animation: a strip of square frames, one step every 100 ms.
class CLoadingGifItem : public CWidgetItem, public FCTimerNotify {
public:
    static constexpr int kFrameIntervalMs = 100;
    explicit CLoadingGifItem(WndMainImageView* view);
    void OnTimer() override;
    void Draw(QPainter& dc) override;
    const QRect& SourceRect() const { return m_source; }
    const FCObjImage& Strip() const { return m_strip.image; }

private:
    ResourceImage m_strip;
    WndMainImageView* m_view;
    QRect m_source;
};

// The file exists but could not be decoded: its name and the error text.
class CLoadErrorItem : public CWidgetItem {
public:
    CLoadErrorItem(const QFont& font, const QString& errorText);
    void Draw(QPainter& dc) override;
    const QString& ErrorText() const { return m_text; }

private:
    QFont m_font;
    QString m_text;
};

// A short text on a rounded dark plate.
class CTipItem : public CWidgetItem {
public:
    CTipItem(int id, const QString& text, qreal devicePixelRatio);
    void Draw(QPainter& dc) override;
    const QString& Text() const { return m_text; }

private:
    ResourceImage m_background;
    QString m_text;
};

// The welcome screen's open button: three cells side by side (normal, hot, pushed), its
// label drawn over them in the run's language.
class CWelcomeOpenItem : public widget_window::CWidgetItemBitmapButton {
public:
    explicit CWelcomeOpenItem(qreal devicePixelRatio);
    void Draw(QPainter& dc) override;
    int Scale() const { return m_scale; }
    const QString& Text() const { return m_text; }

private:
    int m_scale = 1;
    QString m_text;
};

// The word mark, with the slogan drawn under it in the run's language.
class CWelcomeSlogonItem : public widget_window::CWidgetItemImage {
public:
    explicit CWelcomeSlogonItem(qreal devicePixelRatio);
    void Draw(QPainter& dc) override;
    int Scale() const { return m_scale; }
    const QString& Text() const { return m_text; }

private:
    int m_scale = 1;
    QString m_text;
};

// The folder list the view reports to: the one set by the application, or one of the view's
// own made on first use.
CCurrentFolderImage& FolderList();
void SetFolderList(CCurrentFolderImage* list);

}  // namespace main_view

class WndMainImageView : public CWidgetWindow {
public:
    explicit WndMainImageView(QWidget* parent);
    ~WndMainImageView() override;

    // Rebuilds the view for the current picture (or the welcome screen) and repaints at once.
    void ShowImage();
    // 0 a quarter turn to the left, 1 to the right. Nothing for an animated picture.
    void RotateView(int direction);
    void ShowSavingTip();
    // Message 0x8205 of the main window: the save has finished.
    void OnSavingFinished();
    void CloseContextMenu();
    void ToggleActualSize();
    void ZoomIn();
    void ZoomOut();
    void ScrollUp();
    void ScrollDown();
    void OnEnterSizeMove();
    void OnExitSizeMove();

    // The client rectangle, inset by view_margin on the left, right and bottom when the
    // toolbar floats over the view.
    QRect ImageArea() const;
    // The same in device pixels, as the zoom model works.
    QRect DeviceImageArea() const;
    CViewRender* GetView() const { return m_view.get(); }
    bool IsWheelDialogOpen() const;
    bool IsResizing() const { return m_resizing; }
    // A picture is shown but none of its frames has been painted yet.
    bool IsWaitingForFirstFrame() const { return m_view && !m_framePainted; }
    CContextMenu* GetContextMenu() const { return m_contextMenu.get(); }
    FCWindowHandle MessageWindow() const { return m_messages.GetSafeHwnd(); }
    // How far ScrollUp and ScrollDown move the picture, in device pixels.
    int ScrollDistance() const;
    // The part of a wheel turn that has not yet made a whole notch.
    int PendingWheelDelta() const { return m_wheelRemainder; }

    // Handlers, public so that the message window and tests can reach them.
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam);
    // A wheel turn of `delta` (120 a notch) at a client point.
    void OnMouseWheel(int delta, bool control, bool alt, const QPoint& clientPoint);
    void OnMenuClosed(qintptr wParam);

    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonDblClk(int x, int y) override;
    void OnCaptureMouseMove(int x, int y) override;
    void OnCaptureLButtonUp(int x, int y) override;
    void OnCaptureLost(int x, int y) override;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CViewMessageWindow : public FCMessageWindow {
    public:
        explicit CViewMessageWindow(WndMainImageView& view) : m_view(view) {}
        FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override {
            return m_view.OnMessage(message, wParam, lParam);
        }

    private:
        WndMainImageView& m_view;
    };

    void ClearItems();
    void ShowNeighbourArrows();
    bool ShowReplacement();
    void AddLoadErrorItem();
    bool PressItem(CWidgetItem* item);
    void PanTo(int x, int y);
    void ResizeView();
    // Widget coordinates to the zoom model's: device pixels relative to the image area.
    QPoint ToViewPoint(int x, int y) const;
    void ShowContextMenuAt(const QPoint& globalPoint);

    bool m_resizing = false;
    bool m_framePainted = false;
    std::unique_ptr<CViewRender> m_view;
    std::unique_ptr<CContextMenu> m_contextMenu;
    CViewMessageWindow m_messages{*this};
    main_view::ResourceImage m_arrow;
    main_view::ResourceImage m_arrowMirrored;
    bool m_panning = false;
    int m_panX = 0;
    int m_panY = 0;
    int m_wheelRemainder = 0;
};
