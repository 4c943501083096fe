/*
 * Shows a list of name and value pairs as a read-only table with a close button. Everything is
 * built and filled once in the constructor, so the window keeps showing the facts it was given at
 * that moment.
 */
#include "shell/ui/SystemInfoWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

SystemInfoWindow::SystemInfoWindow(const QList<SystemFact>& facts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSysInfo"));
    setWindowTitle(QStringLiteral("系统信息"));

    auto* table = new QTableWidget(int(facts.size()), 2, this);
    table->setObjectName(QStringLiteral("sysInfoTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    for (int row = 0; row < facts.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(facts[row].name));
        table->setItem(row, 1, new QTableWidgetItem(facts[row].value));
    }
    // Measured after the rows are filled, so that the column fits the longest name; the value
    // column takes the width that is left.
    table->resizeColumnToContents(0);
    table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // A Close button has the reject role, so pressing it emits rejected and never accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(620, 360);
}
