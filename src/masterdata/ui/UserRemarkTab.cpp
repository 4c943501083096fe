/*
 * Builds the page for remittance purposes, whose records consist of a single text. A row click
 * copies the text into the one edit, and the edit commands pass the typed text to the masterdata
 * functions, update and delete together with the listed one. apply() then shows the outcome or
 * reloads. Export and import go from a file chooser straight to the database functions, and the
 * index label remembers which row is being edited.
 */
#include "masterdata/ui/UserRemarkTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/FileChooser.h"
#include "common/UserInterface.h"
#include "common/ui/DataGrid.h"
#include "masterdata/UserRemarks.h"
#include "masterdata/ui/MasterTabWidgets.h"
#include "team/Team.h"

using namespace masterdata;
using namespace mastertab;

// Creates the widgets without loading records; the list appears with the first reload().
UserRemarkTab::UserRemarkTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent) {
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("UserRemarkList_DataGrid"));
    connect(m_grid, &DataGrid::cellClicked, this, &UserRemarkTab::gridClick);

    m_lblUserRemarkIdx =
        makeLabel(this, QStringLiteral("UserRemarkList_lblUserRemarkIdx"), QString());
    m_txtUserRemark = makeEdit(this, QStringLiteral("UserRemarkList_txtUserRemark"), 60);

    auto* fields = new QGridLayout;
    fields->addWidget(
        makeLabel(this, QStringLiteral("UserRemarkList_lblNo"), QStringLiteral("序号：")), 0, 0);
    fields->addWidget(m_lblUserRemarkIdx, 0, 1);
    fields->addWidget(makeLabel(this, QStringLiteral("UserRemarkList_lblUserRemark"),
                                QStringLiteral("汇款用途名称：*")),
                      1, 0);
    fields->addWidget(m_txtUserRemark, 1, 1);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    // The true puts a leading blank in the visible button captions. The braces fill EditCommands
    // in the order add, update, remove, reload.
    side->addLayout(addEditCommands(this, QStringLiteral("UserRemarkList"), true,
                                    {[this] { cmdAddClick(); }, [this] { cmdUpdateClick(); },
                                     [this] { cmdDeleteClick(); }, [this] { reload(); }}));
    side->addLayout(addFileCommands(
        this, QStringLiteral("UserRemarkList"), [this] { cmdExportClick(); },
        [this] { cmdImportClick(); }));
    addNotices(this, side, QStringLiteral("UserRemarkList"), 1, 2);
    side->addStretch();
    placeBesideGrid(this, m_grid, side);
}

void UserRemarkTab::reload() {
    m_grid->clearGrid();
    // Row numbers are valid only for the list they were taken from, so the selection is dropped
    // before the new list is shown.
    m_lblUserRemarkIdx->clear();
    m_txtUserRemark->clear();
    showList(m_grid, m_main, userRemarkList(m_ctx.db));
}

void UserRemarkTab::clearGrid() { m_grid->clearGrid(); }

// The text itself identifies the record. If row 2 lists "A" and the user types "B", the update
// receives "B" as the new text and "A" from here as the old one.
std::optional<QString> UserRemarkTab::selectedRemark() const {
    const QString idx = m_lblUserRemarkIdx->text().trimmed();
    if (idx.isEmpty()) return std::nullopt;
    // The row the form shows, as its label names it: the grid's current row
    // moves with the arrow keys and need not be the one in the field.
    return m_grid->cell(idx.toInt(), 1);
}

void UserRemarkTab::apply(const EditResult& result) {
    // There is one edit, so an error goes to it whatever field the result names. A restore, in
    // contrast, is made only when the result names Remark.
    if (result.fieldError) focusField(m_txtUserRemark, result.fieldError->emptyField);
    if (result.restoreField == Field::Remark) m_txtUserRemark->setText(result.restoreText);
    if (result.done()) reload();
}

void UserRemarkTab::cmdAddClick() {
    apply(addUserRemark(m_ctx.db, m_ctx.ui, m_txtUserRemark->text()));
}

void UserRemarkTab::cmdUpdateClick() {
    apply(updateUserRemark(m_ctx.db, m_ctx.ui, m_txtUserRemark->text(), selectedRemark()));
}

void UserRemarkTab::cmdDeleteClick() {
    apply(deleteUserRemark(m_ctx.db, m_ctx.ui, m_txtUserRemark->text(), selectedRemark()));
}

void UserRemarkTab::cmdExportClick() {
    // An empty list ends the command with a message before a file name is asked for.
    if (!m_grid->hasData()) {
        m_ctx.ui.message(QStringLiteral("没有记录可以导出"));
        return;
    }
    // The chooser also gets a callback that passes a candidate path to userRemarkExportFiles().
    // That call needs the database besides the path, hence the captured this.
    const QString path = getSaveFileName(m_ctx.ui, QStringLiteral("xml"), [this](const QString& p) {
        return userRemarkExportFiles(m_ctx.db, p);
    });
    // No path means no export, and the page stays as it was.
    if (path.isEmpty()) return;
    exportUserRemarks(m_ctx.db, m_ctx.ui, path);
}

void UserRemarkTab::cmdImportClick() {
    // Refused before the chooser: a checker is not asked for a file first.
    if (!team::mayChangeMasterData(m_ctx.db, m_ctx.ui)) return;
    const QString path = getOpenFileName(m_ctx.ui, QStringLiteral("xml"));
    // The refresh is handed over as a callback, so the import determines whether and when the list
    // is read again.
    importUserRemarks(m_ctx.db, m_ctx.ui, path, [this] { reload(); });
}

void UserRemarkTab::gridClick(int row, int column) {
    // On an empty grid the label must stay empty, or selectedRemark() would read a row that holds
    // no record.
    if (!m_grid->hasData()) return;
    m_lblUserRemarkIdx->setText(QString::number(row));
    // The text is copied without trimming, so within the edit's limit of 60 characters an
    // unchanged remark still equals what selectedRemark() returns.
    m_txtUserRemark->setText(m_grid->cell(row, 1));
}
