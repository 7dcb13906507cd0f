// The second yardstick of the start-up benchmark: the bare window with one line of text in it,
// the least a program that shows any text does (the font configuration read, a font loaded, a
// line shaped).

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("fiscadesk"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Connexion à votre espace e-MCF")));
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
