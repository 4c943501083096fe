/*
 * Feeds an amount field's text to the amount rules while typing and again when the entry ends.
 * What they return goes back into the field and its capitals label. The busy flag covers both the
 * rule call and that write, so signals raised by the write, or by focus lost to a message, start
 * no second run.
 */
#include "common/ui/AmountField.h"

#include <QLabel>
#include <QLineEdit>

#include "common/AmountInput.h"

AmountField::AmountField(QLineEdit* field, QLabel* capitals, UserInterface& ui, QObject* parent)
    : QObject(parent), m_field(field), m_capitals(capitals), m_ui(ui) {
    connect(m_field, &QLineEdit::textChanged, this, &AmountField::typed);
    // Leaving the field and Enter both end the entry.
    connect(m_field, &QLineEdit::editingFinished, this, &AmountField::finished);
}

void AmountField::setText(const QString& text) { m_field->setText(text); }

void AmountField::clear() {
    // Emptying the field fires textChanged; the flag keeps the rules from running on the empty
    // text.
    m_busy = true;
    m_field->clear();
    m_busy = false;
    m_lastWritten.clear();
    m_capitals->clear();
}

void AmountField::detach() { m_field->disconnect(this); }

void AmountField::typed() {
    if (m_busy) return;
    m_busy = true;
    apply(amountTyped(m_field->text(), m_lastWritten, m_ui), true);
    m_busy = false;
}

void AmountField::finished() {
    if (m_busy) return;
    m_busy = true;
    apply(amountLeft(m_field->text(), m_ui), false);
    m_busy = false;
}

void AmountField::apply(const AmountEdit& edit, bool caretToEnd) {
    if (!edit.changed) return;
    m_field->setText(edit.text);
    m_lastWritten = edit.text;
    m_capitals->setText(edit.capitals);
    if (edit.selectField) {
        m_field->setFocus();
        m_field->selectAll();
    } else if (caretToEnd) {
        m_field->setCursorPosition(m_field->text().size());
    }
}
