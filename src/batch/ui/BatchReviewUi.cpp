/*
 * Builds the windows a user works with around a batch: duplicate marks in the record grid, the
 * review sheet's print preview, the list of upload files already written, and the result of
 * checking a list file. Database and file work is left to the batch and writtenfiles functions;
 * the code here turns their results into grids, button states and messages. Duplicate marks are
 * worked out from the texts in the grid, so it must be filled first. The preview opens once the
 * batch matches the totals on screen, and a paint or save that finds the batch changed ends it.
 */
#include "batch/ui/BatchReviewUi.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "batch/BatchList.h"
#include "batch/ReviewSheet.h"
#include "batch/WrittenFiles.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/FileChooser.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "common/ui/DataGrid.h"
#include "store/DBAccess.h"

namespace batchui {

namespace {

// The data set's title as the register lists it.
QString dataSetTitle(const QString& key) {
    // A key the register does not know is shown as it stands, so its entry can still be told
    // apart.
    const batch::DataSet* set = batch::findDataSet(key);
    return set ? set->title : key;
}

// A report dialog: its text above, its grid, and "关闭".
void layOut(QDialog* dialog, QLabel* text, DataGrid* grid, const QString& closeName) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("关闭"));
    close->setObjectName(closeName);
    // Close has the reject role, so its click arrives as rejected() and ends the dialog just as
    // Escape does.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(grid, 1);
    layout->addWidget(buttons);
}

}  // namespace

namespace {

// A record's duplicate fields, trimmed, where the grid holds them: hashed once
// and compared in place, so that keying the largest list copies no text. The
// fields compare one by one, as their joined key would.
class GridRowKey {
public:
    // Stops at the first field that is blank after trimming: such a record counts as empty and its
    // remaining fields are not hashed. Otherwise the hash so far seeds the next field's, which
    // makes the order of the columns count.
    GridRowKey(const DataGrid& grid, const QList<int>& columns, int row)
        : m_grid(&grid), m_columns(&columns), m_row(row) {
        for (int c : columns) {
            const QStringView value = field(c);
            if (value.isEmpty()) {
                m_empty = true;
                return;
            }
            m_hash = qHash(value, m_hash);
        }
    }
    bool isEmpty() const { return m_empty; }
    size_t hash() const { return m_hash; }
    // Unequal hashes prove unequal fields without reading the grid; equal ones prove nothing, so
    // the texts decide. Compared field by field, "ab", "c" stays apart from "a", "bc". The columns
    // of a are used for both sides, so both keys must be built on the same column list.
    friend bool operator==(const GridRowKey& a, const GridRowKey& b) {
        if (a.m_hash != b.m_hash) return false;
        for (int c : *a.m_columns)
            if (a.field(c) != b.field(c)) return false;
        return true;
    }

private:
    QStringView field(int column) const { return m_grid->dataText(m_row, column).trimmed(); }

    // Both pointers are borrowed: the grid and the column list must outlive the key, and the grid
    // must not be refilled while keys are in use.
    const DataGrid* m_grid;
    const QList<int>* m_columns;
    int m_row;
    size_t m_hash = 0;
    bool m_empty = false;
};

// Found by argument-dependent lookup when a Qt hash container holds these keys; it mixes the
// container's seed into the hash computed once in the constructor.
size_t qHash(const GridRowKey& key, size_t seed) { return key.hash() ^ seed; }

}  // namespace

// Finds the grid column of each duplicate field, pairs up the records alike in those columns, and
// gives each paired record a note naming its counterparts. If a field has no column in this grid
// the records cannot be compared, and the function returns before touching the notes.
void markDuplicateRows(DataGrid& grid, batch::DataSetId id) {
    const batch::DataSet& set = batch::dataSet(id);
    QList<int> columns;
    for (const QString& field : set.duplicateFields) {
        const QString caption = set.columns.value(set.columnIndex(field)).caption;
        int found = -1;
        // Columns are matched by the caption in row 0, not by their position in the data set. The
        // search leaves out column 0, and the last of several equal captions wins.
        for (int c = 1; c < grid.columns(); ++c)
            if (grid.cell(0, c) == caption) found = c;
        if (found < 0) return;
        columns << found;
    }
    if (!grid.hasData()) return;
    // Row 0 holds the captions, so there is one record fewer than rows, and record n stands in
    // grid row n.
    const auto pairs = batch::duplicatePairsOf<GridRowKey>(
        grid.rows() - 1, [&](int row) { return GridRowKey(grid, columns, row); });
    // Each pair is entered in both directions, so either record names the other. Pairs (2,5) and
    // (2,7) give 2 the list 5, 7 and give 5 and 7 the list 2; the note on record 2 then reads
    // "与第5、7条记录的…相同".
    QHash<int, QList<int>> alike;
    for (const auto& [a, b] : pairs) {
        alike[a] << b;
        alike[b] << a;
    }
    QHash<int, QString> notes;
    for (auto it = alike.cbegin(); it != alike.cend(); ++it) {
        QStringList others;
        for (int other : it.value()) others << QString::number(other);
        notes.insert(it.key(), batch::kDuplicateMark + QStringLiteral("：与第") +
                                   others.join(QStringLiteral("、")) + QStringLiteral("条记录的") +
                                   set.duplicateWhat + QStringLiteral("相同"));
    }
    grid.setRowNotes(notes);
}

void markDuplicateRowsSoon(DataGrid& grid, batch::DataSetId id) {
    // A timer rather than a queued call: queued calls run in the same turn as
    // the fill that queued them, before the window gets to paint or answer.
    static const QString kName = QStringLiteral("duplicateMarksTimer");
    // The timer is looked up by name among the grid's own children, so each grid has one timer
    // that later calls reuse. As a child it is destroyed with the grid, which keeps the captured
    // reference valid whenever it fires.
    auto* timer = grid.findChild<QTimer*>(kName, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(&grid);
        timer->setObjectName(kName);
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, &grid,
                         [&grid, id] { markDuplicateRows(grid, id); });
    }
    // Several fills before the timer fires lead to one marking. A single-shot timer is inactive
    // again once it has fired, so the next fill can start it anew.
    if (!timer->isActive()) timer->start();
}

void showReviewSheet(AppContext& ctx, batch::DataSetId id, QWidget* parent,
                     const std::function<void()>& listChanged) {
    const batch::DataSet& set = batch::dataSet(id);
    batch::ReviewRequest request;
    // Taken once: the same request goes to each repaint, print and saved PDF, so they share one
    // time and one set of totals.
    request.printedAt = QDateTime::currentDateTime();
    // The sheet is approved as the batch the user checked on screen.
    request.shown = batch::ShownTotals{ctx.panels[1], ctx.panels[3]};
    // As the writer: the list is read again and the user checks it again.
    auto changed = [&] {
        if (listChanged) listChanged();
        ctx.ui.message(kListChangedMessage);
    };
    // Three results: no value means the database could not be read, false that the stored batch is
    // no longer the one on screen, true that the sheet may be shown.
    const auto same = batch::showsBatch(ctx.db, set, *request.shown);
    if (!same) {
        ctx.ui.message(QStringLiteral("数据库读取错误，审核单未能生成"));
        return;
    }
    if (!*same) return changed();

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(set.title + QStringLiteral("审核单"));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("ReviewPreview"));
    preview.setWindowTitle(set.title + QStringLiteral("审核单"));
    // A batch changed while the preview is open: no sheet of it, and the
    // preview goes once the paint that found it has returned.
    bool ended = false;
    // The flag is set before changed() runs, so a paint request or second finding that arrives
    // while the list reloads or the message is up does nothing. This also keeps the message from
    // appearing twice.
    auto end = [&] {
        if (ended) return;
        ended = true;
        changed();
        QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
    };
    // Saving follows the rules of every other file: the extension, the
    // overwrite question, never the store, written aside with mode 0600.
    auto save = [&](const QString& path) {
        switch (batch::writeReviewPdf(ctx.db, ctx.ui, set, path, request)) {
            case batch::ReviewOutcome::Made:
                ctx.ui.message(QStringLiteral("审核单已保存：") + QDir::toNativeSeparators(path));
                break;
            case batch::ReviewOutcome::ListChanged:
                end();
                break;
            case batch::ReviewOutcome::Failed:
                break;
        }
    };
    // The preview asks for a new paint whenever its pages must be laid out again, for instance
    // after a change of orientation. The flag lets a lasting failure be told once instead of at
    // each repaint.
    bool reported = false;
    // The dialog emits this signal both to fill the preview and to print for real, so one handler
    // serves both, and the batch is checked again at the moment of printing.
    QObject::connect(
        &preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            if (ended) return;
            // The print dialog's "print to file": the file is saved as above
            // rather than left to the printer, which would write it in place,
            // readable by all, over whatever the name leads to.
            if (!target->outputFileName().isEmpty()) {
                const QString path =
                    completeSaveName(ctx.ui, target->outputFileName(), QStringLiteral("pdf"));
                if (!path.isEmpty()) save(path);
                return;
            }
            QString error;
            switch (batch::paintReviewSheet(ctx.db, set, *target, request, &error)) {
                case batch::ReviewOutcome::Made:
                    break;
                case batch::ReviewOutcome::ListChanged:
                    end();
                    break;
                case batch::ReviewOutcome::Failed:
                    if (!reported) ctx.ui.message(error);
                    reported = true;
                    break;
            }
        });
    // The toolbar is the preview dialog's own, reached as a child widget. Should none be found,
    // the extra button is left out and the preview works without it.
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* savePdf = bar->addAction(QStringLiteral("保存为PDF"));
        savePdf->setObjectName(QStringLiteral("ReviewPreview_savePdf"));
        QObject::connect(savePdf, &QAction::triggered, &preview, [&] {
            const QString path = getSaveFileName(ctx.ui, QStringLiteral("pdf"));
            if (!path.trimmed().isEmpty()) save(path);
        });
    }
    preview.resize(1100, 780);
    // Blocks until the preview closes, which the handlers above rely on: they capture this
    // function's locals by reference.
    preview.exec();
}

// m_files and m_states run in parallel: entry i of one belongs to entry i of the other, and grid
// row i + 1 shows both. The states must be collected before fill(), which reads them by index.
WrittenFilesDialog::WrittenFilesDialog(AppContext& ctx, QWidget* parent, WrittenFileActions actions)
    : QDialog(parent),
      m_ctx(ctx),
      m_actions(std::move(actions)),
      m_grid(new DataGrid(this)),
      m_openFolder(new QPushButton(QStringLiteral("打开所在文件夹"), this)),
      m_recheck(new QPushButton(QStringLiteral("重新检查"), this)),
      m_load(new QPushButton(QStringLiteral("导入到批次"), this)) {
    setObjectName(QStringLiteral("WrittenFilesDialog"));
    setWindowTitle(QStringLiteral("生成记录"));
    m_grid->setObjectName(QStringLiteral("WrittenFiles_DataGrid"));
    m_openFolder->setObjectName(QStringLiteral("WrittenFiles_cmdOpenFolder"));
    m_recheck->setObjectName(QStringLiteral("WrittenFiles_cmdRecheck"));
    m_load->setObjectName(QStringLiteral("WrittenFiles_cmdLoad"));
    // Enter closes the dialog rather than loading a file.
    for (QPushButton* b : {m_openFolder, m_recheck, m_load}) b->setAutoDefault(false);

    m_files = writtenfiles::history(ctx.db).value_or(QList<writtenfiles::WrittenFile>());
    for (const writtenfiles::WrittenFile& f : m_files) m_states << writtenfiles::fileState(f);
    fill();

    auto* label = new QLabel(
        QStringLiteral("已生成的上传文件，最新的在前：共%1个").arg(m_files.size()), this);
    layOut(this, label, m_grid, QStringLiteral("WrittenFiles_cmdClose"));
    // The entry's buttons on the left of the closing one, in one row.
    auto* close = findChild<QDialogButtonBox*>();
    // layOut() has put the button box at the bottom of the column. Removing it takes it out of the
    // layout but leaves it a child of the dialog, so it can be placed again in the row below.
    layout()->removeWidget(close);
    auto* row = new QHBoxLayout;
    row->addWidget(m_openFolder);
    row->addWidget(m_recheck);
    row->addWidget(m_load);
    row->addStretch(1);
    row->addWidget(close);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    connect(m_openFolder, &QPushButton::clicked, this, &WrittenFilesDialog::openSelectedFolder);
    connect(m_recheck, &QPushButton::clicked, this, &WrittenFilesDialog::recheckSelected);
    connect(m_load, &QPushButton::clicked, this, &WrittenFilesDialog::loadSelected);
    // Connected before the first entry is made current, so moving through the grid keeps the
    // buttons in step. The direct updateButtons() call below covers an empty list, where no entry
    // is selected.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &WrittenFilesDialog::updateButtons);
    if (!m_files.isEmpty()) m_grid->setCurrentCell(1, 1);
    updateButtons();
    resize(1000, 460);
}

// Rebuilds the whole grid from m_files and m_states. The current row is noted first and set again
// afterwards, so a refill after a recheck leaves the user on the same entry.
void WrittenFilesDialog::fill() {
    const int current = m_grid->currentRow();
    ListData list;
    list.headers = {QStringLiteral("序号"),     QStringLiteral("生成时间"),
                    QStringLiteral("数据集"),   QStringLiteral("笔数"),
                    QStringLiteral("金额"),     QStringLiteral("上传文件"),
                    QStringLiteral("文件状态"), QStringLiteral("文件SHA-256")};
    list.widthsTwips = {420, 1700, 1500, 700, 1800, 4200, 900, 2000};
    list.rightAligned = {3, 4};
    for (int i = 0; i < m_files.size(); ++i) {
        const writtenfiles::WrittenFile& f = m_files[i];
        // Seven texts for eight headers: the 序号 column is not supplied here, while widths and
        // alignments do count it, so 3 and 4 are 笔数 and 金额. A file without a total gets a blank
        // amount rather than zero.
        list.rows.push_back({writtenfiles::shownTime(f.writtenAt), dataSetTitle(f.dataSet),
                             QString::number(f.recordCount),
                             f.totalFen ? formatAmount(fenToYuanText(*f.totalFen)) : QString(),
                             QDir::toNativeSeparators(f.path),
                             writtenfiles::fileStateText(m_states[i]), f.fileSha256});
    }
    m_grid->showList(std::move(list));
    if (current > 0) m_grid->setCurrentCell(current, 1);
}

// Turns the grid row into an index into m_files, the header being row 0. With three files, rows 1
// to 3 give 0 to 2; any other row gives -1, which callers must check before indexing.
int WrittenFilesDialog::selected() const {
    const int row = m_grid->currentRow();
    return row >= 1 && row <= m_files.size() ? row - 1 : -1;
}

// The index must be a valid one from selected(). An unchanged state returns early and spares the
// refill.
void WrittenFilesDialog::setState(int index, writtenfiles::FileState state) {
    if (m_states[index] == state) return;
    m_states[index] = state;
    fill();
}

// A button is enabled when an entry is selected and the caller supplied its action. Loading also
// needs a data set that can be loaded; if it cannot, the reason becomes the button's tooltip, and
// an empty reason clears the previous one.
void WrittenFilesDialog::updateButtons() {
    const int i = selected();
    m_openFolder->setEnabled(i >= 0);
    m_recheck->setEnabled(i >= 0 && m_actions.recheck);
    const QString noLoad = i >= 0 ? writtenfiles::noLoadReason(m_files[i].dataSet) : QString();
    m_load->setEnabled(i >= 0 && m_actions.load && noLoad.isEmpty());
    m_load->setToolTip(noLoad);
}

void WrittenFilesDialog::openSelectedFolder() {
    if (const int i = selected(); i >= 0) writtenfiles::openFolder(m_ctx.ui, m_files[i]);
}

void WrittenFilesDialog::recheckSelected() {
    const int i = selected();
    if (i < 0 || !m_actions.recheck) return;
    const writtenfiles::Recheck result = m_actions.recheck(m_files[i]);
    // The grid shows the new state before the message appears, so the two agree while the user
    // reads it.
    setState(i, result.state);
    m_ctx.ui.message(result.message, kAppCaption,
                     result.passed() ? MsgIcon::Information : MsgIcon::Warning);
}

void WrittenFilesDialog::loadSelected() {
    const int i = selected();
    if (i < 0 || !m_actions.load) return;
    // The bytes as they are now, not as the list found them when it opened.
    const writtenfiles::FileState state = writtenfiles::fileState(m_files[i]);
    // The fresh state goes into the grid even when the load is then refused, so the list matches
    // the reason given. The load action runs after loadRefusal() has returned no reason.
    setState(i, state);
    if (const QString why = writtenfiles::loadRefusal(m_files[i], state); !why.isEmpty()) {
        m_ctx.ui.message(why, kAppCaption, MsgIcon::Warning);
        return;
    }
    m_actions.load(m_files[i]);
}

// Shows one grid row for each problem in the report and a summary above them. The report is read
// here and not kept, so it need not outlive the constructor.
ListCheckDialog::ListCheckDialog(const QString& path, const batchimport::ListCheckReport& report,
                                 QWidget* parent)
    : QDialog(parent), m_grid(new DataGrid(this)), m_summary(new QLabel(this)) {
    setObjectName(QStringLiteral("ListCheckDialog"));
    setWindowTitle(QStringLiteral("检查清单"));
    m_grid->setObjectName(QStringLiteral("ListCheck_DataGrid"));
    m_summary->setObjectName(QStringLiteral("ListCheck_lblSummary"));
    m_summary->setWordWrap(true);

    ListData list;
    list.headers = {QStringLiteral("序号"), QStringLiteral("记录"), QStringLiteral("行号"),
                    QStringLiteral("检查结果")};
    list.widthsTwips = {420, 900, 900, 7000};
    list.rightAligned = {1, 2};
    // Line breaks in a message become spaces, so each problem stays on a single line of text.
    for (const batchimport::ListProblem& p : report.problems)
        list.rows.push_back({QStringLiteral("第%1条").arg(p.n), QString::number(p.lineNo),
                             QString(p.message).replace(QLatin1Char('\n'), QLatin1Char(' '))});
    m_grid->showList(std::move(list));

    QString text = QDir::toNativeSeparators(path) + QLatin1Char('\n');
    // A list that could not be read shows its failure instead of a summary; an empty problem list
    // means "可以导入" only when the reading succeeded.
    if (!report.read)
        text += report.failure;
    else
        text += batchimport::checkSummary(report) + (report.problems.isEmpty()
                                                         ? QStringLiteral("，可以导入")
                                                         : QStringLiteral("，请修改清单后再导入"));
    m_summary->setText(text);

    layOut(this, m_summary, m_grid, QStringLiteral("ListCheck_cmdClose"));
    resize(900, 420);
}

// The text as displayed: the file's path on the first line, the verdict after it.
QString ListCheckDialog::summary() const { return m_summary->text(); }

void checkListFile(AppContext& ctx, QWidget* parent,
                   const std::function<batchimport::ListCheckReport(const QString&)>& check) {
    // The files the import takes.
    const QString path = getOpenListFileName(ctx.ui);
    if (path.trimmed().isEmpty()) return;
    // The check runs to its end before the dialog is built, since its report is a constructor
    // argument. A cancelled file choice has already returned above.
    ListCheckDialog dialog(path, check(path), parent);
    dialog.exec();
}

}  // namespace batchui
