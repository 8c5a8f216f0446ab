// Shows the about box as the program does, for looking at it on a real screen:
//   show_about_box [milliseconds]
// With a time, the box closes itself after it (as if OK were pressed), so that a script can
// take a screenshot meanwhile and needs to stop nothing.
#include "about/About.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc > 1) {
        QTimer::singleShot(std::atoi(argv[1]), [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    }
    ShowAboutBox();
    return 0;
}
