#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class UserInterface;

// Runs the amount rules (common/AmountInput.h) on an editor's amount field and
// keeps its capitals label in step: while typing, on leaving the field and on
// Enter. One wrong entry gives one message: while a rule's message box is up,
// the field losing the focus to it does not run the rules a second time.
class AmountField : public QObject {
    Q_OBJECT
public:
    AmountField(QLineEdit* field, QLabel* capitals, UserInterface& ui, QObject* parent = nullptr);

    // Puts a text into the field as the dialog's own change; the typing rules
    // run on it, so the capitals follow.
    void setText(const QString& text);
    // Empties the field and the capitals label.
    void clear();
    // Stops following the field. An editor calls it before it goes away: hiding
    // it takes the focus from the field, which must not run the leave rules.
    void detach();

private:
    void typed();
    void finished();
    void apply(const struct AmountEdit& edit, bool caretToEnd);

    QLineEdit* m_field;
    QLabel* m_capitals;
    UserInterface& m_ui;
    QString m_lastWritten;  // what the rules last put into the field
    bool m_busy = false;    // a rule is running (and may be showing a message)
};
