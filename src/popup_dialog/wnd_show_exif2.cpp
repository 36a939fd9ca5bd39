#include "popup_dialog/wnd_show_exif2.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "popup_dialog/imginfo_rows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

WndShowExif2::WndShowExif2(QWidget* owner) : m_ownerWnd(owner) {}

WndShowExif2::~WndShowExif2() { CAppConfig::Instance().info_window_flag = false; }

void WndShowExif2::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    UpdateInfo();
}

void WndShowExif2::CreateAt(const QRect& button) {
    if (!IsCreated()) {
        // the pop-up of a toolbar button: no entry of its own in the desktop's task list
        Create(m_ownerWnd, QString(), skin::kDialogStyle & ~skin::kWsVisible, skin::kWsExToolWindow);
        CAppConfig::Instance().info_window_flag = true;
    }
    MoveClientTo(PlacementFor(button));
    ShowWindow(true, true);
    setFocus(Qt::PopupFocusReason);
}

void WndShowExif2::MoveAt(const QRect& button) {
    if (IsCreated()) MoveClientTo(PlacementFor(button));
}

QPoint WndShowExif2::PlacementFor(const QRect& button) const {
    QScreen* screen = QGuiApplication::screenAt(button.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    return imginfo::InfoWindowTopLeft(button, GetClientSize(), CAppConfig::Instance().toolbar_dock, work);
}

void WndShowExif2::UpdateInfo() {
    const CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr& picture = state.GetPicture();
    const imaging::Size size = picture ? picture->GetDisplaySize() : imaging::Size{0, 0};
    const std::array<QString, imginfo::kRowCount> rows =
        imginfo::RowTexts(state.GetPath(), size.width, size.height, picture ? &picture->metadata() : nullptr,
                          imginfo::LanguageValueLists());
    for (int i = 0; i < imginfo::kRowCount; ++i) {
        skin::CControlUI* row = FindControl(QString::fromLatin1(imginfo::kRowNames[std::size_t(i)]));
        if (!row) continue;
        // one line whatever the file holds; the whole text stays readable in the tool tip
        row->SetText(imginfo::OneLineText(rows[std::size_t(i)]));
        row->SetToolTip(imginfo::RowToolTip(imginfo::OneLineText(rows[std::size_t(i)], 4096)));
    }
}

void WndShowExif2::OnClick(skin::TNotifyUI& msg) {
    if (msg.pSender && msg.pSender->GetName() == QLatin1String("cls") && m_closeRequest) m_closeRequest();
}

void WndShowExif2::OnUIEvent(const CUIEventParam& event) {
    if (event.GetEventType() == CUIEventViewImageChanged::EventType() && IsCreated()) UpdateInfo();
}

void WndShowExif2::OnCloseRequest() {
    if (m_closeRequest) m_closeRequest();
}

bool WndShowExif2::event(QEvent* e) {
    // The window takes the focus when it opens; the viewer's keys (Tab closes it again, the
    // arrows step through the folder) keep working while it has it. Tab must be caught here,
    // before the focus chain takes it.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Escape && m_keyHandler && m_keyHandler(*key)) {
            e->accept();
            return true;
        }
    }
    return CUseZipResourceDuiWnd::event(e);
}
