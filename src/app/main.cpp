#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    window.setWindowTitle("Glimmora");
    window.resize(800, 600);
    window.show();
    return app.exec();
}
