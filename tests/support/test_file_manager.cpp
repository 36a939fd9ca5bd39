// A file manager for the tests: owns org.freedesktop.FileManager1 on the session bus and
// writes what ShowItems asked for (one URI a line, then the startup id) into the file named on
// its command line. Ends when the bus goes away or it is terminated.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

class FileManager1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager1(QString record) : m_record(std::move(record)) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        QFile f(m_record);
        if (f.open(QIODevice::WriteOnly)) f.write((uris.join('\n') + '\n' + startupId + '\n').toUtf8());
        f.close();
        QFile done(m_record + ".done");
        if (done.open(QIODevice::WriteOnly)) done.close();
    }
    void ShowFolders(const QStringList&, const QString&) {}
    void ShowItemProperties(const QStringList&, const QString&) {}

private:
    QString m_record;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <record file>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManager1 manager(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.FileManager1")) {
        std::fprintf(stderr, "cannot serve org.freedesktop.FileManager1\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "test_file_manager.moc"
