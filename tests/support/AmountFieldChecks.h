#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include "support/ScriptedUi.h"

// The checks of an editor's amount field (txtAmount with lblCnPayAmount),
// through the real widgets. Every instruction editor runs the same rules, so
// each editor's test calls these with its own table of cases.
namespace amountfieldchecks {

// Types `keys` into the field: what it then shows, the capitals and the
// messages; a shown amount leaves the caret at its end.
inline void typing(QLineEdit* amount, QLabel* capitals, ScriptedUi& ui, const QString& keys,
                   const QString& field, const QString& capitalsText, const QStringList& messages) {
    amount->setFocus();
    QTest::keyClicks(amount, keys);
    QCOMPARE(amount->text(), field);
    QCOMPARE(capitals->text(), capitalsText);
    QCOMPARE(ui.texts(), messages);
    if (!field.isEmpty()) QCOMPARE(amount->cursorPosition(), field.size());
}

// Types `keys` into the field of the active `editor` and leaves it, by Enter
// or by moving the focus to `next`. A refused amount empties field and
// capitals and keeps the focus in the field.
inline void leaving(QWidget* editor, QLineEdit* amount, QLabel* capitals, QWidget* next,
                    ScriptedUi& ui, const QString& keys, bool enter, const QString& field,
                    const QStringList& messages) {
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    amount->setFocus();
    QTest::keyClicks(amount, keys);
    if (enter)
        QTest::keyClick(amount, Qt::Key_Return);
    else
        next->setFocus();
    QCOMPARE(amount->text(), field);
    QCOMPARE(ui.texts(), messages);
    if (!messages.isEmpty()) {
        QCOMPARE(editor->focusWidget(), amount);
        QVERIFY(capitals->text().isEmpty());
    }
}

// A real message box takes the focus from the field while it is shown, which
// ends the field's editing; that must not report the entry a second time.
// After the one message field and capitals are empty.
inline void wrongEntryOnce(QWidget* editor, QLineEdit* amount, QLabel* capitals, ScriptedUi& ui,
                           const QString& keys, const QString& message) {
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    amount->setFocus();
    QVERIFY(amount->hasFocus());
    ui.onMessage = [](const QString&) {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    };
    QTest::keyClicks(amount, keys);
    ui.onMessage = nullptr;
    QCOMPARE(ui.texts(), QStringList{message});
    QVERIFY(amount->text().isEmpty());
    QVERIFY(capitals->text().isEmpty());
}

}  // namespace amountfieldchecks
