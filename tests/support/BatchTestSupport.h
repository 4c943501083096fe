#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "signing/SigningComponent.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// What the tests of the batch tabs share: a signing component that returns
// fixed texts, a script for the modal dialogs a command opens, and a tab on a
// fresh store.
namespace batchtest {

class FixedSigner : public SigningComponent {
public:
    explicit FixedSigner(QStringList* calls) : m_calls(calls) {}
    bool prepare() override { return log("prepare"); }
    bool digest(const QByteArray&, QString* digestText) override {
        *digestText = QStringLiteral("ZGlnZXN0");
        return log("digest");
    }
    bool selectCertificate(const QString&, const QString&) override {
        return log("selectCertificate");
    }
    bool sign(const QString&, int, int* result) override {
        *result = 0;
        return log("sign");
    }
    bool getSignedData(QString* signedData) override {
        *signedData = QStringLiteral("U0lHTkVE");
        return log("getSignedData");
    }
    bool getCertCode(QString* certCode) override {
        *certCode = QStringLiteral("0A1B2C");
        return log("getCertCode");
    }

private:
    bool log(const char* call) {
        if (m_calls) *m_calls << QString::fromLatin1(call);
        return true;
    }
    QStringList* m_calls;
};

// Answers the modal dialogs that open while it lives, one action per dialog in
// order. Whatever an action leaves open is closed afterwards, and a dialog
// without an action is closed at once and counted, so a wrong turn fails the
// test's checks instead of hanging it.
class ModalScript {
public:
    ModalScript() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ModalScript& then(std::function<void(QDialog*)> action) {
        m_actions.push_back(std::move(action));
        return *this;
    }
    int handled() const { return m_handled; }
    int unexpected() const { return m_unexpected; }
    QStringList names;  // objectName of every dialog met

private:
    void poll() {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        QPointer<QDialog> guard(modal);
        names << modal->objectName();
        if (m_actions.isEmpty()) {
            ++m_unexpected;
        } else {
            ++m_handled;
            auto action = m_actions.takeFirst();
            action(modal);
        }
        if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
    }
    QTimer m_timer;
    QList<std::function<void(QDialog*)>> m_actions;
    int m_handled = 0;
    int m_unexpected = 0;
};

// Types `text` into `widget` a character at a time, as the keyboard does;
// unlike QTest::keyClicks it takes any character, Chinese ones included.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// What the search-as-you-type popup under `edit` offers; empty while it is
// not shown.
inline QStringList offered(QLineEdit* edit) {
    QCompleter* completer = edit->completer();
    if (!completer || !completer->popup()->isVisible()) return {};
    QStringList entries;
    QAbstractItemModel* model = completer->popup()->model();
    for (int r = 0; r < model->rowCount(); ++r) entries << model->index(r, 0).data().toString();
    return entries;
}

// Clicks entry `row` of that popup, as the user chooses it.
inline void pickOffered(QLineEdit* edit, int row) {
    QAbstractItemView* view = edit->completer()->popup();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

inline QPushButton* dialogButton(QDialog* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// A batch tab on a fresh store with the scripted port, a main-window stand-in
// that routes the tab's reload procedure (`resetName`) to the tab, and a
// signing component that returns fixed texts.
template <typename Tab>
struct TabHarness {
    ScriptedUi ui;
    TestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    FakeMainForm main{ctx};
    std::unique_ptr<Tab> tab;
    QStringList signerCalls;

    explicit TabHarness(const char* resetName) {
        // Durability is not under test here; waiting for the disk made up most
        // of the run time.
        store.skipDiskWaits();
        tab = std::make_unique<Tab>(ctx, main);
        const QString reset = QString::fromLatin1(resetName);
        main.onReset = [this, reset](const QString& name) {
            if (name == reset) tab->reload();
        };
        tab->setSigningFactory(
            [this] { return std::unique_ptr<SigningComponent>(new FixedSigner(&signerCalls)); });
        tab->resize(1000, 500);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()))
            QTest::qFail("the tab was not shown", __FILE__, __LINE__);
        tab->reload();
    }

    DataGrid* grid() const { return tab->grid(); }
    QPushButton* button(const char* name) const {
        return tab->template findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void click(const char* name) { button(name)->click(); }

    // Clicks a data cell of the grid as a user would.
    void clickCell(int row, int column) {
        const QModelIndex index = grid()->model()->index(row - 1, column);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(index).center());
    }
};

}  // namespace batchtest
