/*
 * Supplies the look shared by the shell's windows: masked password fields, centring, and icons
 * painted in code instead of loaded from image files. The application icon is built up from colour
 * and glyph to image and then to a multi-size icon. Setting it can be put off until a first window
 * has painted, so that drawing it does not delay that window.
 */
#include "shell/ui/ShellStyle.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>

namespace {

// The password character of the login fields is "*", whatever the platform's
// style would draw.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only this hint is replaced; all others go to the underlying style, so the fields
        // otherwise look native.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* starStyle() {
    // One instance for the run, owned by the application so that it outlives
    // every field that uses it.
    static QPointer<StarPasswordStyle> style;
    // QWidget::setStyle does not take ownership, hence the parent set here. The QPointer turns
    // null when the application deletes the style, so no stale pointer is returned.
    if (!style) {
        style = new StarPasswordStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

// Input is cut at 8 characters, typed or pasted: "123456789" becomes "12345678".
void setupPasswordField(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(8);
    edit->setStyle(starStyle());
}

// Call it after the window has its size. In a usable area of 1920x1040 at the origin, a 360x200
// window goes to 780, 420.
void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

QColor appIconColour() { return QColor(0xB0, 0x1E, 0x23); }

QPainterPath appIconGlyph(int size) {
    QFont font = QApplication::font();
    font.setPixelSize(size * 3 / 4);
    font.setBold(true);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QStringLiteral("汇"));
    // Text is laid out from its baseline, so the outline is moved by its own bounding box to sit
    // in the middle whatever the font.
    glyph.translate(QPointF(size / 2.0, size / 2.0) - glyph.boundingRect().center());
    return glyph;
}

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(appIconColour());
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.setBrush(Qt::white);
    p.drawPath(appIconGlyph(size));
    return image;
}

namespace {

// Sets the program's icon after the first paint of the window it watches.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed at the first paint, so later paints queue no second timer. The timer is
            // bound to this object, a child of the window, and lapses if the window goes first.
            watched->removeEventFilter(this);
            // Queued: the painted window reaches the screen first.
            QTimer::singleShot(0, this, [this] {
                QApplication::setWindowIcon(appIcon());
                deleteLater();
            });
        }
        // Lets the event through, so the window still paints itself.
        return false;
    }
};

}  // namespace

void setUpApplicationIdentity() { QApplication::setApplicationName(QStringLiteral("huidantong")); }

void setApplicationIcon(QWidget* firstWindow) {
    if (firstWindow)
        new IconAfterFirstPaint(firstWindow);
    else
        QApplication::setWindowIcon(appIcon());
}

QIcon appIcon() {
    QIcon icon;
    // Each size is drawn separately, which keeps small icons sharper than scaling one image would.
    for (const int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

QIcon passwordIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The key is laid out on a 32-unit grid. At size 16, s is 0.5 and the 3-unit pen is 1.5
        // pixels wide.
        const qreal s = size / 32.0;
        QPen pen(QColor(0x8A, 0x6D, 0x1F), 3 * s);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(QColor(0xE8, 0xC3, 0x4A));
        // A key: the bow at the upper left, the blade down to the right.
        p.drawEllipse(QRectF(3 * s, 3 * s, 13 * s, 13 * s));
        p.drawLine(QPointF(14 * s, 14 * s), QPointF(28 * s, 28 * s));
        p.drawLine(QPointF(22 * s, 22 * s), QPointF(18 * s, 26 * s));
        p.drawLine(QPointF(26 * s, 26 * s), QPointF(22 * s, 30 * s));
        // The hole comes last, so that it covers the bow's fill, and without a pen, which would
        // enlarge it.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(6.5 * s, 6.5 * s, 4 * s, 4 * s));
        icon.addPixmap(pixmap);
    }
    return icon;
}
