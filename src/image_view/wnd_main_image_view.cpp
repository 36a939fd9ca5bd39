/*
 * Shows the current picture in a widget window and turns mouse, wheel and menu input into view
 * changes or posted commands. ShowImage is the centre: it drops the old view and items, builds a
 * CViewRender, an error, a tip or the welcome screen from CCurrentImageState, and asks for the
 * folder to be collected. Answers come back through OnMessage, which ends the loading animation,
 * swaps a failed view for an error or reveals the page arrows. Input arrives in logical pixels
 * while the view works in device pixels, so DeviceImageArea and ToViewPoint convert between them.
 */
#include "image_view/wnd_main_image_view.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/current_folder_image.h"
#include "image/resource_picture.h"
#include "lang/language.h"
#include "lang/ui_text.h"
#include "mainwnd/main_command.h"
#include "mainwnd/title_info.h"
#include "mainwnd/trace.h"
#include "platform/skin/skin_common.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/menu_commands.h"
#include "popup_dialog/small_dialogs.h"
#include "view_render/async_task_queue.h"
#include "view_render/pre_render_key_frame.h"
#include "view_render/view_render.h"
#include "widgets/ui_event.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace main_view {

namespace {

// Pairs the picture with a scale that is at least 1 even when the file is missing, because drawing
// and sizing code divides by it. A failed load gives an empty image, not an error.
ResourceImage LoadPicture(const QString& name, bool premultiplied, qreal ratio) {
    ResourceImage result;
    if (!LoadResourcePicture(name, result.image, premultiplied, ratio, &result.scale)) result.scale = 1;
    if (result.scale < 1) result.scale = 1;
    return result;
}

// Not owned: a list passed to SetFolderList must stay alive while it is set. Null makes FolderList
// use its own static list.
CCurrentFolderImage* g_folderList = nullptr;

}  // namespace

CCurrentFolderImage& FolderList() {
    if (g_folderList) return *g_folderList;
    static CCurrentFolderImage own;
    return own;
}

void SetFolderList(CCurrentFolderImage* list) { g_folderList = list; }

// ---------------------------------------------------------------------------------------------

bool CEffectFillCurrentAlpha::CanProcess(const FCObjImage& image) {
    return image.IsValid() && image.ColorBits() == 32;
}

// Scales the alpha by the fade percentage and multiplies the colours by the result, so
// straight-alpha input leaves as the premultiplied pixels DrawTo blends. Alpha 200 at 50 percent
// becomes 100, and a blue of 255 becomes 255 * 100 / 255 = 100.
void CEffectFillCurrentAlpha::DoPixel(FCObjImage&, int, int, std::uint8_t* pixel) {
    const int alpha = pixel[3] * m_percent / 100;
    pixel[0] = std::uint8_t(pixel[0] * alpha / 255);
    pixel[1] = std::uint8_t(pixel[1] * alpha / 255);
    pixel[2] = std::uint8_t(pixel[2] * alpha / 255);
    pixel[3] = std::uint8_t(alpha);
}

// ---------------------------------------------------------------------------------------------

CTurnPageItem::CTurnPageItem(int id, const ResourceImage& source, WndMainImageView* view)
    : CWidgetItem(id), m_source(source.image), m_scale(source.scale), m_view(view) {}

// Only the direction is set here; the timer moves m_alpha from wherever it stands, so entering
// during a fade-out turns the fade round without a jump.
void CTurnPageItem::OnMouseEnter() {
    StopTimer();
    StartTimer(kFadeIntervalMs);
    m_step = kFadeStep;
}

void CTurnPageItem::OnMouseLeave() {
    StopTimer();
    StartTimer(kFadeIntervalMs);
    m_step = -kFadeStep;
}

// One fade tick; the timer stops at either end of the 0 to 100 range. The effect overwrites the
// pixels it works on, so m_display is refilled from m_source first; fading the previous result
// again would compound, 50 percent of 50 percent leaving 25.
void CTurnPageItem::OnTimer() {
    m_alpha = std::clamp(m_alpha + m_step, 0, 100);
    if (m_alpha == 0 || m_alpha == 100) StopTimer();
    if (m_source.IsValid()) {
        // The display copy has the source's layout, so a plain copy of the pixels will do.
        if (m_display.Width() != m_source.Width() || m_display.Height() != m_source.Height() ||
            m_display.ColorBits() != m_source.ColorBits() || m_display.IsBottomUp() != m_source.IsBottomUp()) {
            m_display.CopyFrom(m_source);
        } else {
            std::memcpy(m_display.GetMemStart(), m_source.GetMemStart(), m_source.GetPitch() * std::size_t(m_source.Height()));
        }
        CEffectFillCurrentAlpha effect(m_alpha);
        m_display.RunEffect(effect);
    }
    if (m_view) m_view->InvalidateRect(GetRect());
}

// Stretches only the outer bands, so the middle of the picture keeps its height in a taller item.
// With scale 2, a picture 120 rows high and an item 400 high, band is 10, middle 100 and
// middleLogical 50; e is 175, so the pieces land on 0-175, 175-225 and 225-400.
void CTurnPageItem::Draw(QPainter& dc) {
    if (m_alpha == 0 || !m_display.IsValid()) return;
    const int s = m_scale;
    const int pw = m_display.Width(), ph = m_display.Height();
    const int band = 5 * s;          // picture rows of each stretched band
    const int middle = ph - 2 * band;  // picture rows drawn unscaled
    const int w = Width(), h = Height();
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (middle <= 0 || h * s < ph) {
        // Too short for three bands: the whole picture squeezed into the item.
        m_display.DrawTo(dc, 0, 0, w, h);
    } else {
        const int middleLogical = middle / s;
        const int e = (h - middleLogical) / 2;
        const QRect top(0, 0, pw, band), centre(0, band, pw, middle), bottom(0, ph - band, pw, band);
        m_display.DrawTo(dc, 0, 0, w, e, &top);
        m_display.DrawTo(dc, 0, e, w, e + middleLogical, &centre);
        m_display.DrawTo(dc, 0, e + middleLogical, w, h, &bottom);
    }
    dc.restore();
}

// ---------------------------------------------------------------------------------------------

CLoadingGifItem::CLoadingGifItem(WndMainImageView* view)
    : CWidgetItem(kItemLoading), m_view(view) {
    SetEnabled(false);
    m_strip = LoadPicture(QStringLiteral("loading.png"), true, view ? view->devicePixelRatioF() : 1.0);
    // The strip holds square frames side by side, so its height is also the frame width. A missing
    // picture gives a side of 0, which OnTimer and Draw both check before using it.
    const int side = m_strip.image.Height();
    m_source = QRect(0, 0, side, side);
    StartTimer(kFrameIntervalMs);
}

// Steps to the next frame and returns to the first when a whole frame no longer fits: a strip of
// 480 by 120 shows x = 0, 120, 240 and 360, then 480 + 120 exceeds 480.
void CLoadingGifItem::OnTimer() {
    const int side = m_source.width();
    if (side <= 0) return;
    m_source.translate(side, 0);
    if (m_source.x() + side > m_strip.image.Width()) m_source.moveLeft(0);
    if (m_view) m_view->InvalidateRect(GetRect());
}

void CLoadingGifItem::Draw(QPainter& dc) {
    if (!m_strip.image.IsValid() || m_source.width() <= 0) return;
    // The frame in logical pixels, fitted into the item: shrunk keeping its shape, never enlarged.
    const double side = double(m_source.width()) / m_strip.scale;
    // A 120-pixel frame at scale 2 has a side of 60; in an item 30 wide and 50 high, fit is 0.5
    // and size 30.
    const double fit = std::min({1.0, Width() / side, Height() / side});
    const int size = std::max(1, int(side * fit));
    const int x = (Width() - size) / 2, y = (Height() - size) / 2;
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_strip.image.DrawTo(dc, x, y, x + size, y + size, &m_source);
    dc.restore();
}

// ---------------------------------------------------------------------------------------------

CLoadErrorItem::CLoadErrorItem(const QFont& font, const QString& errorText)
    : CWidgetItem(kItemLoadError), m_font(font), m_text(errorText) {
    SetEnabled(false);
}

void CLoadErrorItem::Draw(QPainter& dc) {
    dc.save();
    dc.setFont(m_font);
    dc.setPen(QColor(0x69, 0x69, 0x69));
    const int w = Width(), h = Height();
    // The name sits at the bottom of the upper half and the message at the top of the lower one,
    // so the two lines meet in the middle.
    const QRect upper(0, 0, w, h / 2), lower(0, h / 2, w, h - h / 2);
    const QFontMetrics metrics(m_font);
    const QString name = metrics.elidedText(CTitleInfo::Instance().FileName(), Qt::ElideMiddle, w);
    const QString text = metrics.elidedText(m_text, Qt::ElideRight, w);
    dc.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, name);
    dc.drawText(lower, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    dc.restore();
}

// ---------------------------------------------------------------------------------------------

CTipItem::CTipItem(int id, const QString& text, qreal devicePixelRatio) : CWidgetItem(id), m_text(text) {
    m_background = LoadPicture(QStringLiteral("not_exist_bg.png"), true, devicePixelRatio);
}

void CTipItem::Draw(QPainter& dc) {
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_background.image.DrawTo(dc, 0, 0, Width(), Height());
    QFont font(skin::MapFontFace(QStringLiteral("微软雅黑")));
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    dc.setFont(font);
    dc.setPen(Qt::white);
    dc.drawText(QRect(0, 0, Width(), Height()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    dc.restore();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Where resources/art/view_art.cpp leaves room for the welcome texts, in logical pixels.
constexpr int kOpenTextLeft = 86, kOpenTextRightMargin = 14, kOpenTextPixels = 18;
constexpr int kSloganTextTop = 118, kSloganTextHeight = 28, kSloganTextPixels = 15;
constexpr int kSmallestWelcomePixels = 11;

// One line in `area`, in a smaller size when the language's text is wider than the room.
void DrawFittedLine(QPainter& dc, const QRectF& area, int pixels, QFont::Weight weight, int flags, const QString& text) {
    QFont font(skin::MapFontFace(QStringLiteral("微软雅黑")));
    font.setWeight(weight);
    font.setPixelSize(pixels);
    while (pixels > kSmallestWelcomePixels && QFontMetricsF(font).horizontalAdvance(text) > area.width())
        font.setPixelSize(--pixels);
    dc.setFont(font);
    dc.drawText(area, flags | Qt::TextSingleLine, text);
}

}  // namespace

CWelcomeOpenItem::CWelcomeOpenItem(qreal devicePixelRatio)
    : CWidgetItemBitmapButton(kItemWelcomeOpen), m_text(GetUiText(UiText::WelcomeOpen)) {
    if (!LoadResourcePicture(QStringLiteral("home_open.png"), m_image, true, devicePixelRatio, &m_scale)) m_scale = 1;
    if (m_scale < 1) m_scale = 1;
    // Three cells lie side by side, so 600 by 120 pixels at scale 2 make an item of 100 by 60.
    // Only the size counts here; CMainViewLayout reads it and moves the item into place.
    SetRect(CWidgetRect(0, 0, m_image.Width() / 3 / m_scale, m_image.Height() / m_scale));
}

void CWelcomeOpenItem::Draw(QPainter& dc) {
    const int cellWidth = m_image.Width() / 3;
    if (cellWidth <= 0) return;
    const QRect source(CurrentCell() * cellWidth, 0, cellWidth, m_image.Height());
    m_image.DrawTo(dc, 0, 0, Width(), Height(), &source);
    const int down = CurrentCell() == 2 ? 1 : 0;  // the pressed cell is drawn one pixel lower
    dc.save();
    dc.setRenderHint(QPainter::TextAntialiasing, true);
    dc.setPen(Qt::white);
    DrawFittedLine(dc, QRectF(kOpenTextLeft, down, Width() - kOpenTextLeft - kOpenTextRightMargin, Height()),
                   kOpenTextPixels, QFont::Medium, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    dc.restore();
}

CWelcomeSlogonItem::CWelcomeSlogonItem(qreal devicePixelRatio)
    : CWidgetItemImage(kItemWelcomeSlogan), m_text(GetUiText(UiText::WelcomeSlogan)) {
    SetEnabled(false);
    if (!LoadResourcePicture(QStringLiteral("home_slogan.png"), m_image, true, devicePixelRatio, &m_scale)) m_scale = 1;
    if (m_scale < 1) m_scale = 1;
    SetRect(CWidgetRect(0, 0, m_image.Width() / m_scale, m_image.Height() / m_scale));
}

void CWelcomeSlogonItem::Draw(QPainter& dc) {
    CWidgetItemImage::Draw(dc);
    dc.save();
    dc.setRenderHint(QPainter::TextAntialiasing, true);
    dc.setPen(QColor(150, 150, 150));
    DrawFittedLine(dc, QRectF(0, kSloganTextTop, Width(), kSloganTextHeight), kSloganTextPixels, QFont::Normal,
                   Qt::AlignHCenter | Qt::AlignVCenter, m_text);
    dc.restore();
}

}  // namespace main_view

// =============================================================================================

using namespace main_view;

namespace {

// The hooks are global, so only the first window installs them. The lambdas hold no window: the
// owner is looked up from the view at call time, and an owner of another type gives 0.
void InstallViewHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InstallPreRenderers([](CViewRender& view) -> FCWindowHandle {
        auto* window = dynamic_cast<WndMainImageView*>(view.Owner());
        return window ? window->MessageWindow() : 0;
    });
    ViewRenderHooks& hooks = GetViewRenderHooks();
    hooks.set_zoom = [](float ratio) { CTitleInfo::Instance().SetZoom(ratio); };
    hooks.zoom_changed = [](float ratio, float fitRatio) { SendUIEvent(CUIEventViewZoomChanged(ratio, fitRatio)); };
}

}  // namespace

WndMainImageView::WndMainImageView(QWidget* parent) {
    setParent(parent);
    InstallViewHooks();
    m_messages.Create();
    const qreal ratio = devicePixelRatioF();
    // Loaded with straight alpha because CEffectFillCurrentAlpha multiplies the colours itself
    // during the fade.
    m_arrow = LoadPicture(QStringLiteral("turn_page_indicator.png"), false, ratio);
    m_arrowMirrored.image.CopyFrom(m_arrow.image);
    m_arrowMirrored.scale = m_arrow.scale;
    if (m_arrowMirrored.image.IsValid()) {
        FCEffectMirror mirror;
        m_arrowMirrored.image.RunEffect(mirror);
    }
    SetLayout(new CMainViewLayout(m_arrow.LogicalWidth()));
    auto* previous = new CTurnPageItem(kItemTurnPrevious, m_arrow, this);
    auto* next = new CTurnPageItem(kItemTurnNext, m_arrowMirrored, this);
    previous->SetVisible(false);
    next->SetVisible(false);
    AddItem(previous);
    AddItem(next);
}

WndMainImageView::~WndMainImageView() {
    // The view goes first: its pre-renderer may still report to this window.
    m_view.reset();
    m_contextMenu.reset();
    m_messages.Destroy();
}

// With the toolbar docked the picture may use the whole window; otherwise the margin is taken from
// the left, right and bottom but not the top. A window of 800 by 600 with a margin of 10 gives x
// 10, y 0, 780 by 590.
QRect WndMainImageView::ImageArea() const {
    QRect area(0, 0, width(), height());
    if (!CAppConfig::Instance().toolbar_dock) {
        const int margin = CAppConfig::Instance().view_margin;
        area.adjust(margin, 0, -margin, -margin);
        if (area.width() < 0) area.setWidth(0);
        if (area.height() < 0) area.setHeight(0);
    }
    return area;
}

// Rounds the edges and takes the size from their difference, so the right edge lands on its own
// device pixel. At ratio 1.5 with x 5 and width 101 the edges are 8 and 159, width 151; rounding
// the width alone would give 152 and overshoot by one.
QRect WndMainImageView::DeviceImageArea() const {
    const QRect area = ImageArea();
    const qreal ratio = devicePixelRatioF();
    const int left = int(std::lround(area.x() * ratio)), top = int(std::lround(area.y() * ratio));
    const int right = int(std::lround((area.x() + area.width()) * ratio));
    const int bottom = int(std::lround((area.y() + area.height()) * ratio));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Gives the point in device pixels, counted from the corner of the image area. At ratio 2 with an
// area starting at logical (10, 0), the point (60, 30) becomes (120 - 20, 60 - 0) = (100, 60).
QPoint WndMainImageView::ToViewPoint(int x, int y) const {
    const qreal ratio = devicePixelRatioF();
    const QRect area = DeviceImageArea();
    return QPoint(int(std::lround(x * ratio)) - area.x(), int(std::lround(y * ratio)) - area.y());
}

bool WndMainImageView::IsWheelDialogOpen() const { return g_pDlgMouseWheelFavorite != nullptr; }

void WndMainImageView::ClearItems() {
    for (int id : {kItemLoadError, kItemLoading, 104, kItemWelcomeOpen, kItemWelcomeSlogan, kItemFileMissing, kItemSaving})
        RemoveItem(id);
    if (CWidgetItem* item = FindItem(kItemTurnPrevious)) item->SetVisible(false);
    if (CWidgetItem* item = FindItem(kItemTurnNext)) item->SetVisible(false);
}

// Rebuilds the window for whatever CCurrentImageState now holds. Items, view, pan and wheel
// remainder are reset first so they do not carry over to the next picture. Where no view is
// created m_view stays null, which the input and paint methods check.
void WndMainImageView::ShowImage() {
    glimmora_trace::PictureShown(CCurrentImageState::Instance().GetPath());
    m_framePainted = false;
    ClearItems();
    m_view.reset();
    m_panning = false;
    m_wheelRemainder = 0;
    CCurrentImageState& state = CCurrentImageState::Instance();
    const QString path = state.GetPath();
    const qreal ratio = devicePixelRatioF();
    if (!path.isEmpty()) {
        if (QFileInfo::exists(path)) {
            const CWICImageLoaderPtr& picture = state.GetPicture();
            if (picture && picture->source()) {
                const imaging::Size size = picture->GetDisplaySize();
                ViewPicture shown;
                shown.width = size.width;
                shown.height = size.height;
                shown.animated = picture->IsAnimated();
                shown.long_picture = state.IsLongImage();
                const QRect area = DeviceImageArea();
                bool needsLoading = false;
                // The constructor reports through needsLoading whether a frame has to be waited
                // for; the animation added then is removed by kMsgFirstFrameArrived or
                // kMsgNoFramePossible.
                m_view = std::make_unique<CViewRender>(shown, area.width(), area.height(), this, &needsLoading);
                if (needsLoading) AddItem(new CLoadingGifItem(this));
            } else {
                AddLoadErrorItem();
            }
        } else {
            AddItem(new CTipItem(kItemFileMissing, GetUiText(UiText::ViewFileMissing), ratio));
        }
        // Asked for even when the file is missing or cannot be decoded, so the user can still move
        // on to a neighbour. The answer reaches OnMessage as kMsgFolderCollected, and the arrows
        // stay hidden until then.
        FolderList().CollectFolder(m_messages.GetSafeHwnd(), path);
    } else {
        AddItem(new CWelcomeSlogonItem(ratio));
        AddItem(new CWelcomeOpenItem(ratio));
        state.Close();
    }
    Relayout();
    repaint();
    CTitleInfo::Instance().UpdateTitle();
    SendUIEvent(CUIEventViewImageChanged());
}

void WndMainImageView::AddLoadErrorItem() {
    QFont font(GetDefaultFont().family());
    font.setPointSize(12);
    QString text = GetLanguageText(QStringLiteral("app"), QStringLiteral("LOAD_IMAGE_ERROR_TIP"));
    // Without a language file the user still learns why nothing is shown.
    if (text.isEmpty()) text = QStringLiteral("抱歉，无法显示这张图片，文件可能已损坏或格式不受支持");
    AddItem(new CLoadErrorItem(font, text));
}

void WndMainImageView::ShowNeighbourArrows() {
    CCurrentFolderImage& list = FolderList();
    if (CWidgetItem* item = FindItem(kItemTurnPrevious)) item->SetVisible(list.CanMove(-1));
    if (CWidgetItem* item = FindItem(kItemTurnNext)) item->SetVisible(list.CanMove(1));
}

// Turns a still picture; animated ones are refused. The order matters: the frame pointer comes
// from the pre-renderer inside m_view, so the state must receive it before the view is destroyed,
// and the view goes before the queue is emptied so that it cannot add work afterwards. ShowImage
// then builds a new view.
void WndMainImageView::RotateView(int direction) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr picture = state.GetPicture();
    if (!picture || !picture->source() || picture->IsAnimated()) return;
    const FCObjImage* frame = nullptr;
    if (m_view && m_view->GetPreRender()) frame = m_view->GetPreRender()->GetFrameBitmap(true);
    state.SetInMemorySource(frame);
    m_view.reset();
    // The orientation is read by queued work: let none of it run while it changes.
    state.GetQueue().CancelAll();
    state.GetQueue().WaitRunning();
    // Saves the turn into the file when the settings ask for it.
    state.Rotate(direction == 1);
    if (const CWICImageLoaderPtr& shown = state.GetPicture()) {
        const imaging::Size size = shown->GetDisplaySize();
        CTitleInfo::Instance().SetImageSize(size.width, size.height);
    }
    ShowImage();
}

// Replaces the items but leaves m_view alone, so the picture stays behind the tip. repaint() draws
// before it returns, so the tip is visible even if the caller then keeps this thread busy.
void WndMainImageView::ShowSavingTip() {
    ClearItems();
    AddItem(new CTipItem(kItemSaving, GetUiText(UiText::ViewSaving), devicePixelRatioF()));
    Relayout();
    repaint();
}

void WndMainImageView::OnSavingFinished() {
    RemoveItem(kItemSaving);
    ShowNeighbourArrows();
    Relayout();
    repaint();
}

void WndMainImageView::CloseContextMenu() { m_contextMenu.reset(); }

void WndMainImageView::ToggleActualSize() {
    if (!m_view) return;
    m_view->ToggleActualSize();
    repaint();
}

void WndMainImageView::ZoomIn() {
    if (!m_view) return;
    const QRect area = DeviceImageArea();
    m_view->ZoomStep(1, area.width() / 2, area.height() / 2);
    repaint();
}

void WndMainImageView::ZoomOut() {
    if (!m_view) return;
    const QRect area = DeviceImageArea();
    m_view->ZoomStep(-1, area.width() / 2, area.height() / 2);
    repaint();
}

int WndMainImageView::ScrollDistance() const {
    // Four fifths of a full-screen window's height, in device pixels.
    const QScreen* shown = screen();
    const int height = shown ? shown->availableGeometry().height() : 768;
    return int(0.8 * height * devicePixelRatioF());
}

void WndMainImageView::ScrollUp() {
    if (!m_view) return;
    // A positive distance moves the picture down and brings what lies above into sight, the same
    // sign PanTo gives for a downward drag.
    m_view->ScrollBy(0, ScrollDistance());
    update();
}

void WndMainImageView::ScrollDown() {
    if (!m_view) return;
    m_view->ScrollBy(0, -ScrollDistance());
    update();
}

void WndMainImageView::OnEnterSizeMove() { m_resizing = true; }

void WndMainImageView::OnExitSizeMove() {
    m_resizing = false;
    // A long picture is rebuilt for the new size anyway: fitting it first would scale it twice.
    if (m_view && CCurrentImageState::Instance().IsLongImage()) {
        ShowImage();
        return;
    }
    if (m_view) {
        const QRect area = DeviceImageArea();
        m_view->SetViewSize(area.width(), area.height());
    }
    update();
}

// Skipped between OnEnterSizeMove and OnExitSizeMove, so dragging the window border does not hand
// the view each size on the way; OnExitSizeMove passes on the last one.
void WndMainImageView::ResizeView() {
    if (m_resizing || !m_view) return;
    const QRect area = DeviceImageArea();
    m_view->SetViewSize(area.width(), area.height());
}

void WndMainImageView::resizeEvent(QResizeEvent* event) {
    CWidgetWindow::resizeEvent(event);
    ResizeView();
}

// ---------------------------------------------------------------------------------------------

FCMsgResult WndMainImageView::OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam) {
    switch (message) {
    case kMsgFirstFrameArrived:
        RemoveItem(kItemLoading);
        repaint();
        return 0;
    // Ignored once the view is gone, so a late message cannot put an error over the welcome
    // screen. Dropping m_view lets the plain canvas be painted behind the error.
    case kMsgNoFramePossible:
        // The header promised a picture the file cannot give: an error, not endless loading.
        if (!m_view) return 0;
        m_view.reset();
        RemoveItem(kItemLoading);
        AddLoadErrorItem();
        Relayout();
        repaint();
        return 0;
    case kMsgFolderCollected:
        // When ShowReplacement succeeds, ShowImage has already laid out, painted and asked for the
        // folder again, so the rest is left to the next kMsgFolderCollected.
        if (wParam == kFolderCurrentReplaced && ShowReplacement()) return 0;
        CTitleInfo::Instance().UpdateTitle();
        ShowNeighbourArrows();
        SendUIEvent(CUIEventFolderImageCollected());
        Relayout();
        repaint();
        return 0;
    default:
        return 0;
    }
}

bool WndMainImageView::ShowReplacement() {
    // The current picture was deleted while its folder was still being read, so nothing could
    // take its place then; now the folder knows which picture does. Show it rather than
    // leaving the user on an empty window.
    const QString replacement = FolderList().GetCurrentPath();
    CCurrentImageState& state = CCurrentImageState::Instance();
    // False lets the caller go on with its normal update. The comparison also ends the chain: once
    // the replacement is the current path, a further message does not open it again.
    if (replacement.isEmpty() || replacement == state.GetPath()) return false;
    state.Open(replacement);
    ShowImage();
    return true;
}

void WndMainImageView::OnMenuClosed(qintptr wParam) {
    if (wParam != popup_dialog::kCmdNoChoice) PostMainCommand(this, int(wParam & 0xFFFF));
    m_contextMenu.reset();
}

bool WndMainImageView::event(QEvent* event) {
    if (event->type() == skin::CWindowMessageEvent::EventType()) {
        auto* message = static_cast<skin::CWindowMessageEvent*>(event);
        if (message->message == popup_dialog::kMsgMenuClosed) OnMenuClosed(message->wParam);
        return true;
    }
    return CWidgetWindow::event(event);
}

void WndMainImageView::OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) {
    const QRect update(left, top, right - left, bottom - top);
    const QColor canvas = CAppConfig::Instance().canvas_back_color;
    if (!m_view) {
        dc.fillRect(update, canvas);
        return;
    }
    // The view's buffer covers the image area completely; only the margins need the canvas.
    const QRect area = ImageArea();
    for (const QRect& strip : QRegion(update) - QRegion(area)) dc.fillRect(strip, canvas);
    const QRect device = DeviceImageArea();
    const qreal ratio = devicePixelRatioF();
    dc.save();
    dc.setClipRect(update & area);
    // The back buffer is in device pixels: draw it one to one onto the device pixels.
    dc.scale(1.0 / ratio, 1.0 / ratio);
    // Coming after the scale, the offset is counted in device pixels: at ratio 2 an offset of 20
    // moves the buffer by 10 logical pixels.
    dc.translate(device.x(), device.y());
    m_view->Paint(dc, device.width(), device.height(), m_resizing);
    dc.restore();
    CPreRender* pre = m_view->GetPreRender();
    if (pre && pre->GetFrameBitmap(false)) m_framePainted = true;
    if (glimmora_trace::Enabled() && pre)
        glimmora_trace::FramePainted(pre->GetFrameBitmap(false) != nullptr, pre->GetFrameBitmap(true) != nullptr);
}

// ---------------------------------------------------------------------------------------------

bool WndMainImageView::PressItem(CWidgetItem* item) {
    if (!item) return false;
    // Commands are posted and not run here, since a page turn or an opened file leads to
    // ShowImage, whose ClearItems may remove the very item being handled.
    switch (item->GetId()) {
    case kItemTurnPrevious: PostMainCommand(this, kCmdPreviousPicture); break;
    case kItemTurnNext: PostMainCommand(this, kCmdNextPicture); break;
    case kItemWelcomeOpen: PostMainCommand(this, kCmdOpenFile); break;
    default: break;
    }
    return true;
}

int WndMainImageView::OnLButtonDown(int x, int y) {
    UpdateHover(x, y);
    if (CWidgetItem* item = HitTest(x, y)) {
        // The base marks the item pressed (the pushed look) until the button goes up.
        const int result = CWidgetWindow::OnLButtonDown(x, y);
        PressItem(item);
        return result;
    }
    if (!m_view) return 0;
    // A press beside the items starts a pan. With the mouse captured, further moves come to the
    // OnCapture methods, which use m_panning to tell a pan from a pressed item.
    m_panning = true;
    m_panX = x;
    m_panY = y;
    SetCapture();
    setCursor(Qt::ClosedHandCursor);
    return 0;
}

// On an item the second click counts as another press, so clicking an arrow quickly turns a page
// per click. Elsewhere the view switches its fit, given the clicked point.
int WndMainImageView::OnLButtonDblClk(int x, int y) {
    if (HitTest(x, y)) return OnLButtonDown(x, y);
    if (!m_view) return 0;
    const QPoint p = ToViewPoint(x, y);
    m_view->ToggleFit(p.x(), p.y());
    repaint();
    return 0;
}

// Rounds the absolute positions and subtracts, instead of rounding the difference, so errors do
// not add up. At ratio 1.25 four moves of one pixel from 0 give 1, 2, 1 and 1, the true 5;
// rounding 1.25 each time would give 4 and the picture would lag.
void WndMainImageView::PanTo(int x, int y) {
    if (m_view) {
        const qreal ratio = devicePixelRatioF();
        const int dx = int(std::lround(x * ratio)) - int(std::lround(m_panX * ratio));
        const int dy = int(std::lround(y * ratio)) - int(std::lround(m_panY * ratio));
        m_view->ScrollBy(dx, dy);
        repaint();
    }
    m_panX = x;
    m_panY = y;
}

void WndMainImageView::OnCaptureMouseMove(int x, int y) {
    if (!m_panning) return CWidgetWindow::OnCaptureMouseMove(x, y);
    PanTo(x, y);
}

void WndMainImageView::OnCaptureLButtonUp(int x, int y) {
    if (!m_panning) return CWidgetWindow::OnCaptureLButtonUp(x, y);
    PanTo(x, y);
    m_panning = false;
    unsetCursor();
    update();
}

void WndMainImageView::OnCaptureLost(int x, int y) {
    if (!m_panning) return CWidgetWindow::OnCaptureLost(x, y);
    m_panning = false;
    unsetCursor();
    update();
}

// ---------------------------------------------------------------------------------------------

void WndMainImageView::wheelEvent(QWheelEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Some platforms turn an Alt+wheel into a sideways turn.
    int delta = event->angleDelta().y();
    if (delta == 0 && alt) delta = event->angleDelta().x();
    const QPointF p = event->position();
    // Rounded down because a plain cast goes toward zero: -0.5 must become -1, outside the window,
    // not 0.
    OnMouseWheel(delta, event->modifiers() & Qt::ControlModifier, alt,
                 QPoint(int(std::floor(p.x())), int(std::floor(p.y()))));
    event->accept();
}

void WndMainImageView::OnMouseWheel(int delta, bool control, bool alt, const QPoint& clientPoint) {
    if (FindItem(kItemWelcomeOpen) || IsWheelDialogOpen()) return;
    if (delta == 0) return;
    // Fine-grained wheels and touch pads send small deltas: gather them into whole notches
    // instead of dropping them. A turn the other way starts afresh.
    if ((m_wheelRemainder > 0 && delta < 0) || (m_wheelRemainder < 0 && delta > 0)) m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    // If kWheelNotch is 120, three deltas of 50 reach 150: one notch is used and 30 stays for the
    // next event. The division cuts toward zero, so -150 likewise gives -1 and leaves -30.
    const int notches = m_wheelRemainder / kWheelNotch;
    if (notches == 0) return;
    m_wheelRemainder -= notches * kWheelNotch;
    delta = notches * kWheelNotch;

    CAppConfig& config = CAppConfig::Instance();
    if (config.mouse_wheel_action == 99) {
        // The dialog opens only if the value is still 99 after the reload. The action is read from
        // config again below, so a value changed here applies to this same turn.
        config.ReloadWheelSettings();
        if (config.mouse_wheel_action == 99 && !g_pDlgMouseWheelFavorite) {
            DlgMouseWheelFavorite2 dialog;
            dialog.DoModalOwned(window());
        }
    }
    if (alt) {
        PostMainCommand(this, delta > 0 ? kCmdScrollUp : kCmdScrollDown);
        return;
    }
    // Ctrl swaps the two meanings: with action 1 the plain wheel zooms and Ctrl turns pages, with
    // another value the plain wheel turns pages and Ctrl zooms.
    const bool zoom = control ? config.mouse_wheel_action != 1 : config.mouse_wheel_action == 1;
    if (zoom) {
        if (!m_view) return;
        const QPoint p = ToViewPoint(clientPoint.x(), clientPoint.y());
        // Several notches gathered in one event zoom by as many steps, whereas the scroll and page
        // commands are posted once whatever the count.
        m_view->ZoomStep(delta / kWheelNotch, p.x(), p.y());
        repaint();
    } else {
        PostMainCommand(this, delta > 0 ? kCmdPreviousPicture : kCmdNextPicture);
    }
}

void WndMainImageView::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenuAt(event->globalPos());
    event->accept();
}

void WndMainImageView::ShowContextMenuAt(const QPoint& globalPoint) {
    // The old menu is released before the new one is built, so this window does not hold two at
    // once.
    m_contextMenu.reset();
    CCurrentImageState& state = CCurrentImageState::Instance();
    m_contextMenu = std::make_unique<CContextMenu>(this, state.GetPath(), state.GetPicture() != nullptr);
    m_contextMenu->ShowAt(globalPoint);
}
