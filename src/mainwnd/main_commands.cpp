// The main window's command table: what each command id does.
#include "mainwnd/taviseldlg.h"

#include <QFileInfo>
#include <QScreen>
#include <QWindow>

#include "app/app_ids.h"
#include "app_config.h"
#include "basic_lib/clipboard_copy.h"
#include "basic_lib/shell_actions.h"
#include "basic_lib/shell_texts.h"
#include "basic_lib/picture_actions.h"
#include "decode/current_image_state.h"
#include "folder/folder_list_instance.h"
#include "image_view/wnd_main_image_view.h"
#include "integration/usage_stats.h"
#include "log/my_log.h"
#include "lang/language.h"
#include "lang/ui_text.h"
#include "mainwnd/convert_targets.h"
#include "mainwnd/main_accelerators.h"
#include "platform/system/component_loader.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/png_button.h"
#include "popup_dialog/small_dialogs.h"
#include "toolbar/wnd_main_menubar.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/view_render.h"

namespace {

// The converter's exports (components/pelorus/pelorus.h).
using ConvertImgFn = int (*)(const char16_t* source, const char16_t* target, int quality, int orientation);
using ConvertImgExFn = int (*)(const char16_t* source, const char16_t* target, int quality, int orientation,
                               int flags);
// Passed as the last argument of ConvertImgEx, and only after the user has agreed to replace the
// existing file.
constexpr int kConvertReplaceExisting = 1;
using IntExport = void (*)(int);
// The value does not fit a positive int: the cast gives -2147483647, the same 32 bits in the
// signed type the export takes.
constexpr int kCurrentUserKey = int(0x80000001u);

}  // namespace

// Runs on the window thread, straight from keys and caption buttons or through PostMainCommand
// from child windows. Several commands run modal dialogs, so a second command can arrive while an
// earlier call is still on the stack. An id without a case is ignored.
void CTaviselDlg::OnCommand(int id) {
    using namespace main_cmd;
    CAppConfig& config = CAppConfig::Instance();
    CCurrentImageState& image = CCurrentImageState::Instance();
    switch (id) {
    case kInfo:
        m_imageView->CloseContextMenu();
        m_toolbar->ToggleInfoWindow();
        break;
    case kLocation:
        // The picture can be null while nothing is shown, so it is tested before its metadata is
        // read.
        if (image.GetPicture() && !image.GetPicture()->metadata().location.isEmpty())
            config.OpenMapAt(image.GetPicture()->metadata().location);
        ReportFeature(QStringLiteral("location"));
        break;
    case kActualSize:
        m_imageView->CloseContextMenu();
        m_imageView->ToggleActualSize();
        break;
    case kZoomIn: m_imageView->ZoomIn(); break;
    case kZoomOut: m_imageView->ZoomOut(); break;
    case kPrevious: StepTo(-1); break;
    case kNext: StepTo(+1); break;
    case kFirstPicture: {
        const CCurrentFolderImage& list = GetCurrentFolderImage();
        // StepTo takes a distance, not an index: from index 7 the step is -7. At index 0 or below
        // there is nothing to do.
        if (list.GetCurrentIndex() > 0) StepTo(-list.GetCurrentIndex());
        break;
    }
    case kLastPicture: {
        const CCurrentFolderImage& list = GetCurrentFolderImage();
        // With 10 pictures and index 3, last is 9 and the step +6. An empty list gives last = -1,
        // which the range test below turns away.
        const int last = list.GetCount() - 1;
        if (list.GetCurrentIndex() >= 0 && list.GetCurrentIndex() < last) StepTo(last - list.GetCurrentIndex());
        break;
    }
    case kFitToWindow:
        m_imageView->CloseContextMenu();
        // ToggleActualSize would leave the fit if the view already had it, so the command does
        // nothing then.
        if (const CViewRender* view = m_imageView->GetView(); view && view->GetRatio() != view->GetFitRatio())
            m_imageView->ToggleActualSize();  // from any other zoom, this goes to the fit
        break;
    case kRotateLeft: m_imageView->RotateView(0); break;
    case kRotateRight: m_imageView->RotateView(1); break;
    case kEnhance: m_toolbar->ToggleEnhance(); break;
    case kMainMenu: m_menubar->ShowMainMenu(); break;
    case kFullScreen:
        m_imageView->CloseContextMenu();
        ToggleFullScreen();
        break;
    case kConvert: ConvertFormat(); break;
    case kOpenFile:
        m_imageView->CloseContextMenu();
        OpenFileDialog();
        break;
    case kKeepOnTop: ToggleKeepOnTop(); break;
    case kWheelTurnsPages:
        // 0 makes the wheel turn pages, 1 makes it zoom. Either choice also clears
        // show_wheel_favorite.
        config.mouse_wheel_action = 0;
        config.show_wheel_favorite = false;
        break;
    case kWheelZooms:
        config.mouse_wheel_action = 1;
        config.show_wheel_favorite = false;
        break;
    case kToolbarTop:
    case kToolbarBottom:
        // True docks the toolbar at the bottom. ToolbarRect and ImageViewRect read the flag, so
        // Relayout must come after it is set.
        config.toolbar_dock = id == kToolbarBottom;
        Relayout();
        break;
    case kAbout: ShowAbout(); break;
    case kRerender:
        if (m_imageView) ShowImage();
        break;
    case kScrollUp: m_imageView->ScrollUp(); break;
    case kScrollDown: m_imageView->ScrollDown(); break;
    case kDefaultViewer:
        config.set_default_viewer = !config.set_default_viewer;
        ApplyDefaultViewer(config.set_default_viewer);
        break;
    case kCloseButton: QuitSequence(); break;
    case kMaximiseButton:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case kMinimiseButton: showMinimized(); break;
    case kPrint:
        m_imageView->CloseContextMenu();
        basic_lib::PrintPicture(this);
        break;
    case kWallpaper: basic_lib::SetAsWallpaper(this); break;
    case kCopy:
        m_imageView->CloseContextMenu();
        // TooLarge is the one result reported to the user; other results pass silently.
        if (CopyToClipboard() == ClipboardCopyResult::TooLarge)
            ShowMessageBox(this, GetShellActionText(ShellActionText::ClipboardTooLarge));
        break;
    case kDelete: {
        m_imageView->CloseContextMenu();
        const QString path = image.GetPath();
        if (!ShownFileExists(path)) {
            if (!path.isEmpty()) ShowImage();  // the view says the file is gone
            break;
        }
        const DeleteOutcome outcome = DeletePicture(this, path);
        // Without a deletion the shown picture stays as it is; otherwise the view moves on to the
        // path DeletePicture chose.
        if (outcome.deleted) OpenPath(outcome.next);
        break;
    }
    case kShowInFolder:
        // A false result with a path present shows the picture again, so the view can reflect the
        // file's present state. An empty path needs no refresh.
        if (!ShowInFolder(this, image.GetPath()) && !image.GetPath().isEmpty()) ShowImage();
        break;
    case kOpenWith:
        if (!OpenWith(this, image.GetPath()) && !image.GetPath().isEmpty()) ShowImage();
        break;
    case kResize: ResizeCommand(); break;
    case kSaveAs: SaveAsCommand(); break;
    case kFeedback: m_feedback.Open(this); break;
    // Commands whose work is carried out by parts still to come: settings. They are in the table
    // (keys and menus reach them) and do nothing yet.
    case kNothing:
    case kSettings:
        MYLOG_INFO(QStringLiteral("command %1 is not available in this version").arg(id));
        break;
    default: break;
    }
}

void CTaviselDlg::ToggleFullScreen() {
    // m_savedRect doubles as the state: null means windowed. The geometry is stored before
    // showFullScreen changes it, and releasing it on the way back makes the next call enter full
    // screen again.
    if (!m_savedRect) {
        m_fullScreen = true;
        m_maxButton->hide();
        m_minButton->hide();
        m_menubar->hide();
        m_savedRect = std::make_unique<QRect>(geometry());
        showFullScreen();
        // Also without a window manager that knows full-screen windows: the whole screen.
        if (QScreen* shown = screen()) setGeometry(shown->geometry());
    } else {
        m_fullScreen = false;
        showNormal();
        setGeometry(*m_savedRect);
        m_savedRect.reset();
        m_maxButton->show();
        m_minButton->show();
        m_menubar->show();
    }
    m_toolbar->SetFullScreenTooltip(m_fullScreen);
    Relayout();
    update();
}

// QDialog calls this for Escape. In full screen the key leaves full screen and the dialog stays
// open; EndDialog calls done() directly and so bypasses this.
void CTaviselDlg::reject() {
    if (m_fullScreen) {
        OnCommand(main_cmd::kFullScreen);
        return;
    }
    QDialog::reject();
}

void CTaviselDlg::ToggleKeepOnTop() {
    // Null until the native window has been created; there is no flag to switch before that.
    QWindow* window = windowHandle();
    if (!window) return;
    // Through the native window: changing the widget's flags would hide and re-create it.
    window->setFlag(Qt::WindowStaysOnTopHint, !(window->flags() & Qt::WindowStaysOnTopHint));
}

void CTaviselDlg::ConvertFormat() {
    const QString path = CCurrentImageState::Instance().GetPath();
    // Both are needed: the path names the source file, and the picture's metadata gives the
    // orientation passed on below.
    if (path.isEmpty() || !CCurrentImageState::Instance().GetPicture()) return;
    if (IsConvertRefused(path)) {
        ShowMessageBoxWithButton(this, GetUiText(UiText::GifNoConvert), GetUiText(UiText::GifGotIt));
        return;
    }
    const QStringList targets = ConvertTargetsFor(path);
    CConvertMsgBox box(this, QFileInfo(path).fileName(), targets);
    // The selection indexes targets, so it is checked at both ends before use.
    if (box.ShowConvertBox() != 1 || box.GetSelection() < 0 || box.GetSelection() >= targets.size()) return;
    const QString target = RenameExtension(path, ExtensionOfTarget(targets[box.GetSelection()]));
    // The converter stays loaded once used; without it the conversion is skipped.
    static platform::Component converter("imaging\\Pelorus.dll");
    // A file of the target's name is replaced only when the user says so; ConvertImg itself
    // never replaces one.
    const QFileInfo existing(target);
    // exists() follows links and is false for a link whose target is gone, so the link itself is
    // tested as well; otherwise such a name would count as free.
    const bool replace = existing.exists() || existing.isSymLink();
    auto convert = converter.Function<ConvertImgFn>("ConvertImg");
    auto convertReplacing = converter.Function<ConvertImgExFn>("ConvertImgEx");
    // Only the export this case needs has to be present. ConvertImg cannot stand in for a missing
    // ConvertImgEx, since it would not replace the file.
    if (replace ? !convertReplacing : !convert) return;
    if (replace) {
        const QString question = GetLanguageText(QStringLiteral("CONVERT"), QStringLiteral("REPLACE_EXISTING"))
                                     .arg(existing.fileName());
        if (ShowMessageBox(this, question, kMsgBoxYesNo, QStringLiteral("center")) != kResultYes) return;
    }
    const CExifInfo& exif = CCurrentImageState::Instance().GetPicture()->metadata();
    // The pointers refer to the buffers of path and target, which are not changed and live until
    // the conversion has returned.
    const auto* source = reinterpret_cast<const char16_t*>(path.utf16());
    const auto* targetText = reinterpret_cast<const char16_t*>(target.utf16());
    const int quality = CAppConfig::Instance().save_jpeg_quality;
    // An orientation of 0 is passed as -1; other values go through unchanged, so 6 stays 6.
    const int orientation = exif.orientation == 0 ? -1 : exif.orientation;
    const int converted = replace ? convertReplacing(source, targetText, quality, orientation, kConvertReplaceExisting)
                                  : convert(source, targetText, quality, orientation);
    // Both exports return zero on failure, so one test serves either call.
    if (!converted)
        ShowMessageBox(this, GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")), kMsgBoxOk,
                       QStringLiteral("center"));
}

void CTaviselDlg::ShowAbout() {
    // A non-null m_about means the box is already running further down the stack, so a second one
    // is not opened.
    if (m_about) return;
    DlgAbout2 about;
    // Points to a local object for the length of its modal run, which lets CloseChildDialogs end
    // the run. It is cleared before the object goes out of scope.
    m_about = &about;
    about.DoModalOwned(this);
    m_about = nullptr;
}

void CTaviselDlg::ApplyDefaultViewer(bool on) {
    CAppConfig& config = CAppConfig::Instance();
    config.user_set_default_viewer = on;
    // The choice is saved before the component is asked, so it is kept even when the component or
    // its export is not found.
    config.Save();
    platform::Component association(app_ids::kAssociationComponent);
    // Switching on calls SetDefaultImageViewer with 0, switching off calls UnInstall with
    // kCurrentUserKey. Both exports take a single int, so one function type fits them.
    if (auto fn = association.Function<IntExport>(on ? "SetDefaultImageViewer" : "UnInstall"))
        fn(on ? 0 : kCurrentUserKey);
}
