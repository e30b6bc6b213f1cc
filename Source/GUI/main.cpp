#include "LocalFiles.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    KeepFileNameBytes();  // names of any bytes open, before the first one is read
    MainWindow Window;
    Window.show();
    return Application.exec();
}
