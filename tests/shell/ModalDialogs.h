#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

// Modal dialogs block in their own event loop. `handleNextModal` arranges for
// `action` to run on the next modal window once it is shown; the action reads
// what it needs and closes the window. Whatever window it gets is closed in
// the end, so a wrong dialog fails the test's assertions instead of hanging it.
inline void handleNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // A dialog that never comes leaves the test to fail on its own.
            if (++*polls > 2000) timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(modal);
        action(modal);
        if (!guard || !guard->isVisible()) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start();
}

// Closes top-level windows that a test left open (a main window opened by a
// login, a help viewer), so that the next test starts alone.
inline void closeStrayWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
