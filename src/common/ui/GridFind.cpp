/*
 * Joins a text field and a count label to one grid. Typed text goes to the grid, which does the
 * filtering; its findApplied signal comes back and rewrites both the label and the field's hint.
 * The numbers shown are therefore the grid's own, not counted here.
 */
#include "common/ui/GridFind.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

#include "common/ui/DataGrid.h"

GridFind::GridFind(DataGrid* grid, QWidget* page)
    : QWidget(page), m_grid(grid), m_edit(new QLineEdit(this)), m_count(new QLabel(this)) {
    setObjectName(QStringLiteral("GridFind"));
    m_edit->setObjectName(QStringLiteral("txtFind"));
    m_edit->setClearButtonEnabled(true);
    // Room for an account of another bank and the hint of the widest list.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QString(36, QChar(u'0'))));
    m_edit->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("lblFound"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    layout->addWidget(m_count);
    layout->addStretch();

    connect(m_edit, &QLineEdit::textChanged, m_grid, &DataGrid::setFindText);
    connect(m_grid, &DataGrid::findApplied, this, &GridFind::showCount);
    // Only the shown tab's shortcut answers, so every tab may have its own.
    auto* find = new QShortcut(QKeySequence::Find, page);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        m_edit->selectAll();
    });
    // The grid may have been filled before the connection above existed, so the hint and the count
    // are set once by hand.
    showCount(m_grid->shownRows(), m_grid->listRows());
}

// The hint is read anew each time because a newly laid out list can have other searchable columns.
void GridFind::showCount(int shown, int total) {
    m_edit->setPlaceholderText(m_grid->findHint());
    m_count->setText(m_grid->findText().trimmed().isEmpty()
                         ? QString()
                         : QStringLiteral("显示%1/%2条").arg(shown).arg(total));
}

bool GridFind::eventFilter(QObject* watched, QEvent* event) {
    // Esc is consumed only while there is text to clear. In an empty field it passes on, so that a
    // surrounding dialog can still close on it.
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_edit->text().isEmpty()) {
        m_edit->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
