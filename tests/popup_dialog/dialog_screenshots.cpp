// Draws every skinned dialog and menu over the dark canvas and saves one PNG per window, so
// their look can be checked by eye. Run by scripts/screenshots_dialogs.sh under Xvfb.
//
//   glimmora_dialog_screenshots <output folder> [language file, for example de.ini]
//
// The language files are read from the locales/ folder beside this program.
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "lang/language.h"
#include "lang/qt_translations.h"
#include "lang/ui_text.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_list.h"
#include "platform/skin/skin_combo.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/dlg_resize_image.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/dlg_feedback.h"
#include "popup_dialog/dlg_open_with.h"
#include "popup_dialog/effect_wnd.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/open_file_dialog.h"
#include "popup_dialog/small_dialogs.h"
#include "popup_dialog/wnd_show_exif2.h"

namespace {

// Set once in main from the first argument, before the first picture is drawn; Save builds its
// file paths from it.
QString g_out;

// Handling one event can post others, so the queue is run five times rather than once. It does not
// wait for time to pass, which is why the file dialog at the end sleeps between calls.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window's own pixels (shadow included) blended over the canvas colour, in device pixels
// (QT_SCALE_FACTOR=2 gives a picture of twice the size, as the screen shows it).
QImage OnCanvas(QWidget* w, const QList<QWidget*>& extra = {}) {
    // Works in screen units. The area is the union of the frames, so a drop-down hanging below its
    // owner still fits. With the margin of 24, a window of 300 x 200 at (200, 150) gives an area
    // of 348 x 248 from (176, 126), and the window lands at (24, 24) in it.
    QRect area = w->frameGeometry();
    for (QWidget* e : extra) area |= e->frameGeometry();
    area.adjust(-24, -24, 24, 24);
    const qreal ratio = w->devicePixelRatioF();
    // The image is sized in device pixels: 348 x 248 units at ratio 2 become 696 x 496. Setting
    // the ratio on the image before the painter starts keeps the drawing coordinates below in
    // units.
    QImage img(area.size() * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(QColor(39, 39, 39));
    QPainter p(&img);
    p.drawPixmap(w->pos() - area.topLeft(), w->grab());
    // Extra windows are drawn last so that they cover the main one where they overlap, as an open
    // drop-down does. Each is a window of its own, so the main window's grab does not contain it.
    for (QWidget* e : extra) p.drawPixmap(e->pos() - area.topLeft(), e->grab());
    return img;
}

// Paths written go to the standard output, failures to the error output. A failed write does not
// stop the run, so the remaining windows are still drawn.
void Save(const QString& name, const QImage& img) {
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!img.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// For windows that need nothing done between showing and drawing. The window must be created
// before it is moved and shown, and the events must be handled before the grab, so that it is laid
// out when drawn. The caller keeps ownership; the window is closed but not deleted here. The menus
// and the panel open through ShowAt instead.
template <class T>
void Shoot(const QString& name, T& w) {
    w.Create(nullptr, QString(), 0, 0);
    w.MoveClientTo(QPoint(200, 150));
    w.show();
    Settle();
    Save(name, OnCanvas(&w));
    w.Close(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any widget is made. It also takes Qt's own options, such as -platform, out
    // of argc and argv, so the count and positions read below are those of this program's
    // arguments.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [language file]\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and accepts a folder that already exists; pictures of the
    // same name in it are replaced.
    QDir().mkpath(g_out);
    // The settings choose the run's language file as they load: load them first.
    CAppConfig::Instance();
    if (argc > 2) {
        QString language = QString::fromLocal8Bit(argv[2]);
        // The short form works too: "de" becomes "de.ini".
        if (!language.endsWith(QStringLiteral(".ini"))) language += QStringLiteral(".ini");
        // A returned name other than the requested one means that the request was not taken. The
        // run then ends with code 2 instead of drawing every window in the wrong language.
        if (ChooseLanguageFile(language) != language) {
            std::fprintf(stderr, "no language file %s in %s\n", qPrintable(language), qPrintable(LocalesFolder()));
            return 2;
        }
        InstallQtTranslations();
    }
    // An empty result means the language has no such entry; the Chinese wording then stands in, so
    // the first two boxes always have text of a realistic length.
    QString saveError = GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR"));
    if (saveError.isEmpty()) saveError = QStringLiteral("保存失败，请检查文件是否被占用或磁盘空间是否充足。");
    skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));

    { CMessageBox b(nullptr, saveError, kMsgBoxOkCancel, QStringLiteral("center"), false); Shoot(QStringLiteral("msgbox_ok_cancel"), b); }
    { CMessageBox b(nullptr, saveError, kMsgBoxYesNo, QStringLiteral("center"), false); Shoot(QStringLiteral("msgbox_yes_no"), b); }
    { CMessageBox b(nullptr, GetUiText(UiText::GifNoConvert), kMsgBoxOk, QStringLiteral("left"), false, GetUiText(UiText::GifGotIt)); Shoot(QStringLiteral("msgbox_with_button"), b); }
    { CMessageBox b(nullptr, GetUiText(UiText::MissingArchive), kMsgBoxOk, QStringLiteral("left"), true); Shoot(QStringLiteral("msgbox_embedded"), b); }
    { DlgDeleteConfirm2 d; Shoot(QStringLiteral("delete_confirm"), d); }
    { DlgSetDefaultViewer2 d; Shoot(QStringLiteral("default_viewer"), d); }
    { DlgMouseWheelFavorite2 d; Shoot(QStringLiteral("mouse_wheel"), d); }
    { DlgAbout2 d; Shoot(QStringLiteral("about"), d); }
    { CFeedbackDlg d; Shoot(QStringLiteral("feedback"), d); }
    {
        // every tip at once: nothing described, no "@", a short number
        CFeedbackDlg d;
        // The steps of Shoot are written out here because the fields must be filled and the button
        // pressed between showing and drawing.
        d.Create(nullptr, QString(), 0, 0);
        d.MoveClientTo(QPoint(200, 150));
        d.show();
        Settle();
        d.FindControl(QStringLiteral("email"))->SetText(QStringLiteral("someone.example.org"));
        d.FindControl(QStringLiteral("phone"))->SetText(QStringLiteral("1380013"));
        if (auto* commit = d.FindControlAs<skin::CButtonUI>(QStringLiteral("commit"))) commit->Activate();
        Settle();
        Save(QStringLiteral("feedback_tips"), OnCanvas(&d));
        d.Close(0);
    }
    { DlgResizeImage2 d(QSize(4000, 3000), QString()); Shoot(QStringLiteral("resize"), d); }
    {
        DlgResizeImage2 d(QSize(4000, 3000), QString());
        d.Create(nullptr, QString(), 0, 0);
        d.MoveClientTo(QPoint(200, 150));
        d.show();
        Settle();
        auto* box = d.FindControlAs<skin::CComboUI>(QStringLiteral("recommend"));
        QList<QWidget*> extra;
        // The list is added only if it really opened; otherwise the picture shows the dialog
        // alone.
        if (box && box->ShowDropDown()) extra << box->DropDownWidget();
        Settle();
        Save(QStringLiteral("resize_presets_open"), OnCanvas(&d, extra));
        // Hidden only after the picture is saved, since the extra list holds a plain pointer to
        // the drop-down.
        if (box) box->HideDropDown();
        d.Close(0);
    }
    {
        QList<platform::ProgramChoice> programs;
        for (const char* name : {"Image Viewer", "Photo Editor", "Paint", "Drawing", "Web Browser", "Document Viewer"})
            programs.append({QString::fromLatin1(name).toLower() + ".desktop", QString::fromLatin1(name), QString(), false});
        // Only the first entry gets an icon, so one picture shows rows both with and without one.
        // It has to be set before the list is handed to the dialog.
        programs[0].icon = QStringLiteral(GLIMMORA_STAGE_DIR "/resources/icons/glimmora-64.png");
        DlgOpenWith2 d(QStringLiteral("2026-12-18 海边日落的风景照片.webp"), programs);
        Shoot(QStringLiteral("open_with"), d);
        // An empty list shows how the dialog looks with no program to offer.
        DlgOpenWith2 none(QStringLiteral("scan.tiff"), {});
        Shoot(QStringLiteral("open_with_none"), none);
    }
    {
        const QStringList items = {GetUiText(UiText::ConvertJpeg), GetUiText(UiText::ConvertTiff), GetUiText(UiText::ConvertBmp), GetUiText(UiText::ConvertPng)};
        CConvertMsgBox box(nullptr, QStringLiteral("2026-12-18 海边日落的风景照片.webp"), items);
        Shoot(QStringLiteral("convert_box"), box);
        // A second box, since Shoot has already closed the first one.
        CConvertMsgBox open(nullptr, QStringLiteral("2026-12-18 海边日落的风景照片.webp"), items);
        open.Create(nullptr, QString(), 0, 0);
        open.MoveClientTo(QPoint(200, 150));
        open.show();
        Settle();
        if (auto* t = open.FindControlAs<skin::COptionUI>(QStringLiteral("dropList"))) t->Selected(true);
        Settle();
        QList<QWidget*> extra;
        // Asked for after the option was selected and the events handled; a null result leaves the
        // box alone in the picture.
        if (open.GetListWnd()) extra << open.GetListWnd();
        Save(QStringLiteral("convert_box_open"), OnCanvas(&open, extra));
        open.Close(0);
    }
    {
        // Declared before the menus, so it is destroyed after them and outlives everything that
        // points to it.
        QObject owner;
        CAppConfig::Instance().set_default_viewer = true;
        // The settings object is shared, so these values must be in place before the menu is
        // built, and they stay set for the blocks that follow.
        CAppConfig::Instance().mouse_wheel_action = 1;
        CMainMenu menu(&owner);
        menu.ShowAt(QRect(600, 100, 40, 30), QRect(0, 0, 1600, 1000));
        Settle();
        Save(QStringLiteral("main_menu"), OnCanvas(&menu));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers at once and leaves the event with the caller, so the row reacts
        // without a real cursor and the same event can serve the second menu.
        QApplication::sendEvent(menu.FindControl(QStringLiteral("wheel_menu")), &enter);
        Settle();
        Save(QStringLiteral("main_menu_wheel"), OnCanvas(&menu));
        CMainMenu right(&owner);
        // This button sits at x 20 instead of 600, so there is hardly any room to the left of the
        // menu for the submenu.
        right.ShowAt(QRect(20, 100, 40, 30), QRect(0, 0, 1600, 1000));
        QApplication::sendEvent(right.FindControl(QStringLiteral("wheel_menu")), &enter);
        Settle();
        Save(QStringLiteral("main_menu_wheel_right"), OnCanvas(&right));
    }
    {
        QObject owner;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write("x");
        // Closed before the menu is built, so that the byte is on disk. The file only has to exist
        // here; its content is no picture. The temporary folder goes away with the block.
        f.close();
        CContextMenu full(&owner, path, true);
        full.ShowAt(QPoint(300, 100), QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000));
        // show one row as hot, as under the cursor
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Rows count from 0, so this is the third one.
        if (auto* l = full.FindControlAs<skin::CListUI>(QStringLiteral("list_menu"))) QApplication::sendEvent(l->GetItemAt(2), &enter);
        Settle();
        Save(QStringLiteral("context_menu"), OnCanvas(&full));
        // Changed between the two menus so that only the second is built with it; like the other
        // settings it stays changed for the rest of the run.
        CAppConfig::Instance().fit_flag = false;
        CContextMenu empty(&owner, QString(), false);
        empty.ShowAt(QPoint(300, 100), QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000));
        Settle();
        Save(QStringLiteral("context_menu_no_picture"), OnCanvas(&empty));
    }
    {
        // the enhancement panel over a toolbar button, with its middle choice under the cursor
        QWidget owner;
        CEffectWnd panel(&owner);
        panel.ShowAt(QRect(300, 300, 44, 40));
        Settle();
        Save(QStringLiteral("effect_panel"), OnCanvas(&panel));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(panel.FindControl(QStringLiteral("colorful")), &enter);
        Settle();
        Save(QStringLiteral("effect_panel_hot"), OnCanvas(&panel));
    }
    {
        // the picture-information window with the bundled sample picture's rows
        CCurrentImageState::Instance().Open(QStringLiteral(GLIMMORA_STAGE_DIR "/resources/sample/sample.jpg"));
        WndShowExif2 info(nullptr);
        info.CreateAt(QRect(900, 700, 34, 34));
        Settle();
        Save(QStringLiteral("image_info"), OnCanvas(&info));
        // The image state is shared and outlives this block, so it is closed explicitly once the
        // picture is saved.
        CCurrentImageState::Instance().Close();
    }
    {
        // Qt's own open dialog, as shown where the desktop offers no file chooser
        QFileDialog d(nullptr, QString(), QStringLiteral(GLIMMORA_STAGE_DIR "/resources"),
                      GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SUPPORT_FILE")) + QStringLiteral(" (*.png *.jpg)"));
        // A native dialog is drawn by the desktop, outside Qt's widgets, and could not be grabbed.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::ExistingFile);
        FitFileDialogColumns(d);
        d.show();
        // Qt reads the folder's entries in the background, so they arrive some time after show.
        // Twenty rounds of 20 ms give them about 0.4 seconds; a single Settle could catch an empty
        // list.
        for (int i = 0; i < 20; ++i) {
            Settle();
            QThread::msleep(20);
        }
        // Saved as grabbed, without the canvas and margin that OnCanvas adds.
        Save(QStringLiteral("open_dialog"), d.grab().toImage());
        d.close();
    }
    return 0;
}
