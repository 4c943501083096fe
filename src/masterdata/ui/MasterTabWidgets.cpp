/*
 * Supplies the pieces from which the master-data tabs are put together: named labels and edits,
 * command buttons, hints and the layout around the grid. A button's click runs through a hidden
 * action to the handler that the tab passed in. Widgets get the tab as parent at once, while the
 * returned layouts gain an owner only when the caller adds them to another layout. Two further
 * helpers serve a running tab: one moves the focus after a failed check, the other shows a loaded
 * list.
 */
#include "masterdata/ui/MasterTabWidgets.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/DataGrid.h"
#include "common/ui/GridFind.h"
#include "common/ui/MainForm.h"

namespace mastertab {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file. addNotices() decodes the bytes with fromUtf8(), so
// they must be UTF-8.
const char* const kUpdateNotice =
    "修改：单击左列您要修改的纪录（该条纪录变蓝色），然后在右边输入框中修改。修改完毕后，"
    "点击“修改”按钮，再点击“确定”按钮保存。";
const char* const kDeleteNotice =
    "删除：单击左列您要删除的纪录（该条纪录变蓝色），点击“删除”按钮，再点击“确定”按钮保存。";

// For the name "EmployeeList_cmdAdd" the action gets exactly that name and the button gets
// "EmployeeList_cmdAdd2". Placing the button in a layout is left to the caller.
QPushButton* addCommand(QWidget* tab, const QString& name, const QString& caption,
                        const QString& buttonCaption, std::function<void()> click) {
    auto* action = new QAction(caption, tab);
    action->setObjectName(name);
    // Never added to a menu or toolbar, so never shown: the hidden button.
    QObject::connect(action, &QAction::triggered, tab, [click = std::move(click)] { click(); });

    auto* button = new QPushButton(buttonCaption, tab);
    button->setObjectName(name + QLatin1Char('2'));
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
    return button;
}

QHBoxLayout* addEditCommands(QWidget* tab, const QString& prefix, bool blankCaptions,
                             const EditCommands& commands) {
    const QString blank = blankCaptions ? QStringLiteral(" ") : QString();
    // The rows stand in the order in which the buttons appear. The blank goes before the button's
    // caption only; the action keeps the plain one.
    const std::pair<const char*, std::pair<QString, std::function<void()>>> rows[] = {
        {"_cmdAdd", {QStringLiteral("新增"), commands.add}},
        {"_cmdUpdate", {QStringLiteral("修改"), commands.update}},
        {"_cmdDelete", {QStringLiteral("删除"), commands.remove}},
        {"_cmdReflush", {QStringLiteral("重置"), commands.reload}},
    };
    auto* layout = new QHBoxLayout;
    for (const auto& [suffix, command] : rows)
        layout->addWidget(addCommand(tab, prefix + QLatin1String(suffix), command.first,
                                     blank + command.first, command.second));
    return layout;
}

QHBoxLayout* addFileCommands(QWidget* tab, const QString& prefix, std::function<void()> exportFile,
                             std::function<void()> importFile) {
    auto* layout = new QHBoxLayout;
    layout->addWidget(addCommand(tab, prefix + QStringLiteral("_cmdExport"), QStringLiteral("导出"),
                                 QStringLiteral("导出"), std::move(exportFile)));
    layout->addWidget(addCommand(tab, prefix + QStringLiteral("_cmdImport"), QStringLiteral("导入"),
                                 QStringLiteral("导入"), std::move(importFile)));
    // The stretch takes up the spare width and keeps both buttons at the left.
    layout->addStretch();
    return layout;
}

// The caller picks the numbers so that names do not collide: a tab that already has notices 1 to 3
// passes 4 and 5.
void addNotices(QWidget* tab, QVBoxLayout* side, const QString& prefix, int updateNumber,
                int deleteNumber) {
    side->addWidget(makeNotice(tab, prefix + QStringLiteral("_lblNotice%1").arg(updateNumber),
                               QString::fromUtf8(kUpdateNotice)));
    side->addWidget(makeNotice(tab, prefix + QStringLiteral("_lblNotice%1").arg(deleteNumber),
                               QString::fromUtf8(kDeleteNotice)));
}

QVBoxLayout* gridWithFind(QWidget* tab, DataGrid* grid) {
    auto* column = new QVBoxLayout;
    column->addWidget(new GridFind(grid, tab));
    // With stretch 1 against the find box's 0, the grid gets the spare height.
    column->addWidget(grid, 1);
    return column;
}

// Call this once per tab, since the layout is installed on the tab and a QWidget takes only one.
// The width is shared 3 to 2, about 600 and 400 of 1000 pixels where the minimum sizes allow it.
void placeBesideGrid(QWidget* tab, DataGrid* grid, QVBoxLayout* side) {
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(gridWithFind(tab, grid), 3);
    layout->addLayout(side, 2);
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLabel* makeNotice(QWidget* parent, const QString& name, const QString& text) {
    QLabel* label = makeLabel(parent, name, text);
    label->setWordWrap(true);
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The limit also cuts text set by setText(), not just typed text.
    edit->setMaxLength(maxLength);
    return edit;
}

void focusField(QLineEdit* edit, bool empty) {
    // A tab's field() returns null for a field that has no line edit, so null is a normal argument
    // here.
    if (!edit) return;
    if (empty) edit->clear();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void showList(DataGrid* grid, MainForm& main, const ListData& list) {
    if (list.panelsValid) main.setStatusPanels(list.panels);
    grid->showList(list);
}

}  // namespace mastertab
