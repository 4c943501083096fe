#pragma once

#include <QString>
#include <QStringList>

#include "batch/BatchImport.h"
#include "batch/ListCheck.h"
#include "batch/ListExport.h"
#include "masterdata/Employees.h"

class DBAccess;
class UserInterface;
struct AppContext;

// Replacing the whole payroll batch: from a comma-separated list ("导入工资清单
// （.csv）" → "收款人在本行开户") or from an upload file written by the payroll
// writer ("上传文件导入"). Employees the register does not hold yet are added,
// registered ones must agree; everything in one transaction.
namespace payroll {

using ImportSteps = batchimport::ImportSteps;

enum class ImportResult {
    Imported,    // committed; "导入代发工资文件完毕" has been shown
    Cancelled,   // the question was answered with Cancel
    NoFile,      // no file chosen ("未选择导入文件" after a list import)
    Unreadable,  // file load: unreadable or not an XML document; the reason shown
    Stopped,     // a record was refused; batch and register are unchanged
    Failed,   // "文件读写错误，导入代发工资文件失败"; batch and register unchanged
    Refused,  // the team store keeps the batch as it is (its state, the role); said why
};

// The payroll list: 5 columns, records up to line 501.
const batchimport::ListLayout& payrollListFileLayout();

// "导出清单": the batch as a payroll list (.csv or .xlsx by the name), in entry
// order, each row with its employee's name and certificate. The list has no
// purpose column: it is "代发" again on import.
batchimport::ExportResult exportPayrollList(DBAccess& db, UserInterface& ui,
                                            const std::function<QString()>& choosePath);

// At most 500 records: a record on line 502 or later aborts the import.
ImportResult importLaborageList(AppContext& ctx, const ImportSteps& steps);

// Every `Record` of a payroll upload file; no limit on their number.
ImportResult loadLaborageFile(AppContext& ctx, const ImportSteps& steps);

// One record as a list line or a file record carries it, values cleaned.
struct PayrollRecord {
    QString accNo;
    QString accName;
    QString certType;
    QString certCode;
    QString amount;
    QString remark;
};

// What a run needs to know besides the records: the register's
// certificate-type codes and its employees, kept up to date as the run adds
// employees.
struct PayrollRecordRules {
    QStringList certTypeCodes;
    EmployeeIndex employees;
    // The records come from a list saved by a spreadsheet: an amount with
    // more than two decimals is told how to round it there.
    bool fromList = false;
};

// The checks of one record in their order; the text after "第" + n, or the
// empty text when the record passes. `fen` receives the amount.
QString payrollRecordProblem(const PayrollRecord& record, const PayrollRecordRules& rules,
                             qint64* fen);

// Checks one record, adds or compares its employee and inserts its payroll
// row with `enterNo` through `target`: into the open transaction, or only
// checked (the whole-list check; the employees it would add are kept in
// `rules`, so later records are compared with them as the import compares).
batchimport::RecordVerdict storePayrollRecord(DBAccess& db, batchimport::RecordTarget& target,
                                              const PayrollRecord& record, int n, int enterNo,
                                              PayrollRecordRules& rules);

// "检查清单…": every record of a payroll list through the import's own checks,
// against the register as it is; each refusal is reported with the import's
// message. The store is only read.
batchimport::ListCheckReport checkLaborageList(DBAccess& db, const QString& path);

}  // namespace payroll
