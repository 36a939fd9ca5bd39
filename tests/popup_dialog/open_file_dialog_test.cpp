// Qt's own open dialog (the test platform has no desktop chooser) shows its columns whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "popup_dialog/open_file_dialog.h"
#include "support/qt_print.h"
#include "support/test_app.h"

TEST(OpenFileDialog, QtsOwnDialogShowsEveryColumnWithoutCuttingIt) {
    TestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("holiday-picture-at-the-seaside-2026-12-18.jpg"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(123456, 'x'));
    f.close();

    QString chosen = QStringLiteral("<never asked>");
    bool looked = false;
    QTimer::singleShot(0, [&] {
        // the dialog has run its loop for a moment: its list of files is there
        QTimer::singleShot(300, [&] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w)) dialog = d;
            if (!dialog) {
                // never leave a modal loop running
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            looked = true;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            EXPECT_NE(view, nullptr);
            if (view) {
                QHeaderView* header = view->header();
                EXPECT_GE(header->count(), 4);
                EXPECT_LE(header->length(), view->viewport()->width()) << "the last columns run off the view";
                for (int i = 1; i < header->count(); ++i)
                    EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << "column " << i;
                EXPECT_GE(header->sectionSize(0), 250) << "the name column";
            }
            // typed as a user would, then confirmed
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_NE(edit, nullptr);
            if (edit) edit->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
            // whatever happened, no modal loop is left running
            QTimer::singleShot(200, [] {
                if (QWidget* m = QApplication::activeModalWidget()) m->close();
            });
        });
    });
    chosen = ChooseFileToOpen(nullptr, dir.path(), QStringLiteral("Pictures (*.jpg)"));
    ASSERT_TRUE(looked) << "the dialog never showed";
    EXPECT_EQ(chosen, name);
}
