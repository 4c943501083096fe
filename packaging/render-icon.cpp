// Writes the program's icon as PNG files into a hicolor theme tree
// (DIR/SIZExSIZE/apps/huidantong.png), drawn by the same code as the window
// icon so that the menu and the running program show the same picture.
#include <QApplication>
#include <QDir>
#include <QTextStream>

#include "shell/ui/ShellStyle.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: hdt-render-icon DIR\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir) ||
            !appIconImage(size).save(dir + QStringLiteral("/huidantong.png"), "PNG")) {
            QTextStream(stderr) << "hdt-render-icon: cannot write " << dir << "\n";
            return 1;
        }
    }
    return 0;
}
