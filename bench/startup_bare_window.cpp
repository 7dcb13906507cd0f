// The yardstick of the start-up benchmark: the least a Qt Widgets program does to open a
// window like fiscadesk's (same title, origin and size), with nothing in it.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("fiscadesk"));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
