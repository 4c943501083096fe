// Writes the program's icon as PNG files into a hicolor theme tree
// (DIR/SIZExSIZE/apps/huidantong.png) and as the scalable
// DIR/scalable/apps/huidantong.svg, drawn by the same code as the window icon
// so that the menu and the running program show the same picture.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "shell/ui/ShellStyle.h"

namespace {

// The icon as SVG: the rounded square and the character's outline as a path,
// so that no font is needed to show it.
QByteArray iconSvg() {
    const int size = 256;
    const QPainterPath glyph = appIconGlyph(size);
    QString d;
    auto point = [](const QPointF& p) {
        return QString::number(p.x(), 'f', 2) + QLatin1Char(' ') + QString::number(p.y(), 'f', 2);
    };
    for (int i = 0; i < glyph.elementCount(); ++i) {
        const QPainterPath::Element e = glyph.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M") + point(e);
        } else if (e.isLineTo()) {
            d += QStringLiteral("L") + point(e);
        } else if (e.isCurveTo()) {
            d += QStringLiteral("C") + point(e) + QLatin1Char(' ') + point(glyph.elementAt(i + 1)) +
                 QLatin1Char(' ') + point(glyph.elementAt(i + 2));
            i += 2;
        }
    }
    const QString fillRule =
        glyph.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero") : QStringLiteral("evenodd");
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\">\n"
               "<rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n"
               "<path fill=\"#ffffff\" fill-rule=\"%4\" d=\"%5\"/>\n</svg>\n")
        .arg(size)
        .arg(QString::number(size / 6.0, 'f', 2), appIconColour().name(), fillRule, d)
        .toUtf8();
}

}  // namespace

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
    const QString scalable = root + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QStringLiteral("/huidantong.svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly) || svg.write(iconSvg()) < 0 ||
        !svg.flush()) {
        QTextStream(stderr) << "hdt-render-icon: cannot write " << svg.fileName() << "\n";
        return 1;
    }
    return 0;
}
