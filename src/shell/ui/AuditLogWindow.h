#pragma once

#include <QDialog>

#include "common/AppContext.h"

class QLabel;
class QTableWidget;

// 审计日志 (frmAudit): every entry of the store's audit trail, oldest first,
// and 校验 (cmdVerify), which follows the chain of hashes and names and
// selects the first entry that was changed or whose predecessor was removed.
class AuditLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit AuditLogWindow(AppContext& ctx, QWidget* parent = nullptr);

    void reload();
    void verify();  // cmdVerify

    QTableWidget* list() const { return m_list; }

private:
    AppContext& m_ctx;
    QTableWidget* m_list;
    QLabel* m_summary;
};
