#pragma once

#include <QDialog>
#include <functional>

#include "batch/DataSets.h"
#include "batch/ReplacedBatches.h"

struct AppContext;
class QBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

// 恢复以前的批次… of a batch tab: a small dialog that lists the batches kept
// when the data set was replaced (batch/ReplacedBatches.h) and brings the
// chosen one back through the core, which asks and checks everything.
namespace batchui {

class RestoreBatchDialog : public QDialog {
public:
    // The dialog is "RestoreBatch"; its list "RestoreBatch_List", its buttons
    // "RestoreBatch_cmdRestore" and "RestoreBatch_cmdCancel".
    RestoreBatchDialog(AppContext& ctx, const batch::DataSet& set, QWidget* parent);
    // Whether a batch was brought back: the tab then reloads.
    bool restored() const { return m_restored; }
    void restoreSelected();

private:
    void reloadList();

    AppContext& m_ctx;
    const batch::DataSet& m_set;
    QList<batch::KeptBatch> m_kept;
    QTableWidget* m_list;
    QLabel* m_none;
    QPushButton* m_restore;
    bool m_restored = false;
};

// Adds the button PREFIX_cmdRestoreBatch (恢复以前的批次…) to `layout`: it opens
// the dialog and calls `restored` after a batch came back.
QPushButton* addRestoreBatchButton(AppContext& ctx, batch::DataSetId id, const QString& prefix,
                                   QWidget* parent, QBoxLayout* layout,
                                   std::function<void()> restored);

}  // namespace batchui
