#include "MainWindow.h"

MainWindow::MainWindow(QWidget* Parent) : QMainWindow(Parent)
{
    setWindowTitle(QStringLiteral("Ferrite"));
    resize(800, 600);
}
