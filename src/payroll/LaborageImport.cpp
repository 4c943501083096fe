/*
 * Replaces the whole payroll batch from a list or from an XML upload file, exports it as a list,
 * and checks a list without storing it. Both imports ask mayReplace first, get their file, load
 * the rules of the run and hand replaceDataSet a callback that takes one record per call. The
 * callbacks end in storePayrollRecord, which checks the record, settles its employee and inserts
 * its payroll row. PayrollRecordRules is the state the records of a run share: it grows with each
 * employee added, so records must pass in file order. The whole-list check sends its lines down
 * the same path with a CheckTarget.
 */
#include "payroll/LaborageImport.h"

#include "batch/DataSets.h"
#include "batch/SerialNumbers.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "common/XmlRecordReader.h"
#include "masterdata/Employees.h"
#include "store/DBAccess.h"

namespace payroll {

using namespace batchimport;

namespace {

const QString kReadFailure = QStringLiteral("文件读写错误，导入代发工资文件失败");
const QString kImported = QStringLiteral("导入代发工资文件完毕");
// The purpose of every row of a list import: the list has no purpose column.
const QString kListPurpose = QStringLiteral("代发");
// A list may hold its records up to this line, the heading and empty lines
// counted.
constexpr int kLastListLine = 501;

const QString kDataSet = QStringLiteral("payroll");

// The delete has no condition, so every payroll row goes; the employee register is not part of it.
// The values are matched to the fields of ReplacePlan by position, and the callers set fileName
// afterwards.
ReplacePlan laborageReplacement(const QString& action) {
    return {QStringLiteral("delete from laborage"),
            kReadFailure,
            QStringLiteral("导入代发工资文件"),
            QString(),
            kDataSet,
            action};
}

// Both bounds are allowed: with 1 and 60 an empty text fails and a text of length 60 passes.
bool lengthBetween(const QString& text, int least, int most) {
    const int length = charCount(text);
    return length >= least && length <= most;
}

// The first difference between a registered employee and a record, in the
// order account, name, certificate type, certificate number; the text after
// "第" + n, or the empty text when they agree.
QString employeeMismatch(const RegisteredEmployee& stored, const PayrollRecord& r) {
    // Each comparison is exact, case and blanks included. When several fields differ, only the
    // first in this order is reported.
    if (stored.accNo != r.accNo)
        return QStringLiteral("条记录中的收款人账号与已保存的记录不符，文件导入被中止");
    if (stored.accName != r.accName)
        return QStringLiteral("条记录中的收款人户名与已保存的记录不符，文件导入被中止");
    if (stored.certType != r.certType)
        return QStringLiteral("条记录中的证件类型与已保存的记录不符，文件导入被中止");
    if (stored.certCode != r.certCode)
        return QStringLiteral("条记录中的证件号码与已保存的记录不符，文件导入被中止");
    return QString();
}

// The rules of a run; nothing when the register cannot be read.
std::optional<PayrollRecordRules> recordRules(DBAccess& db, bool fromList) {
    PayrollRecordRules rules;
    rules.fromList = fromList;
    rules.certTypeCodes = certTypeCodes(db);
    // The register is loaded once per run; later lookups use this index and not the table, which
    // is why added employees must be entered in it too.
    if (!rules.employees.load(db)) return std::nullopt;
    return rules;
}

// One line of a list through the import's checks and rows: stored by the
// import, only checked by the whole-list check.
RecordVerdict takeListRecord(DBAccess& db, RecordTarget& target, const ListRecord& line, int n,
                             PayrollRecordRules& rules) {
    // A line the layout refuses stops here, before its five fields are read by position below.
    if (const QString refusal = recordRefusal(line, payrollListFileLayout(), n); !refusal.isEmpty())
        return RecordVerdict::stop(refusal);
    const QStringList& f = line.fields;
    // The number n is passed twice: once for the messages and once as the entry number of the row.
    const RecordVerdict verdict =
        storePayrollRecord(db, target, {f[0], f[1], f[2], f[3], f[4], kListPurpose}, n, n, rules);
    if (verdict.kind != RecordVerdict::Stored) return verdict;
    // Tested after the record was stored: the record on the last line
    // allowed is taken, the next one aborts.
    if (line.lineNo > kLastListLine) return RecordVerdict::stop(kTooManyRecords);
    return verdict;
}

// Turns the outcome of the replacement into the result of the import. Only a completed one gets a
// message here, with the sheet name passed along for a list; whoever calls this must have
// explained an unreadable file already.
ImportResult outcomeResult(ReplaceOutcome outcome, UserInterface& ui,
                           const QString& sheet = QString()) {
    if (outcome == ReplaceOutcome::Refused) return ImportResult::Refused;
    if (outcome == ReplaceOutcome::Unreadable) return ImportResult::Unreadable;
    if (outcome == ReplaceOutcome::Stopped) return ImportResult::Stopped;
    if (outcome == ReplaceOutcome::Failed) return ImportResult::Failed;
    ui.message(withSheetRead(kImported, sheet));
    return ImportResult::Imported;
}

}  // namespace

// Built on the first call and shared by import, check and export. The column order is a contract:
// takeListRecord reads the fields as 0 account, 1 name, 2 certificate type, 3 certificate number
// and 4 amount, so a moved column must be moved there as well.
const ListLayout& payrollListFileLayout() {
    static const ListLayout layout{
        {{QStringLiteral("账号"), ListColumnKind::Identifier,
          QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止")},
         {QStringLiteral("户名"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款人户名格式错误，文件导入被中止")},
         {QStringLiteral("证件类型"), ListColumnKind::Text,
          QStringLiteral("条记录中的证件类型错误，文件导入被中止")},
         {QStringLiteral("证件号码"), ListColumnKind::Identifier,
          QStringLiteral("条记录中的证件号码格式错误，文件导入被中止")},
         {QStringLiteral("金额"), ListColumnKind::Amount,
          QStringLiteral("条记录中的金额格式错误，文件导入被中止")}},
        kLastListLine};
    return layout;
}

// Uses the layout of the import, so the columns written here are the ones importLaborageList
// expects.
ExportResult exportPayrollList(DBAccess& db, UserInterface& ui,
                               const std::function<QString()>& choosePath) {
    return exportList(db, ui, choosePath, payrollListFileLayout(),
                      batch::listFileQueryOf(db, batch::dataSet(batch::DataSetId::Payroll)));
}

// The first failing check decides the text. The amount is written to fen only after it has passed
// its own checks, so after an earlier refusal the caller's value is unchanged.
QString payrollRecordProblem(const PayrollRecord& r, const PayrollRecordRules& rules, qint64* fen) {
    const int accLength = charCount(r.accNo);
    // Only these two lengths pass; an account number of length 20 or 21 is refused.
    if (accLength != 22 && accLength != 19)
        return QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止");
    if (!lengthBetween(r.accName, 1, 60))
        return QStringLiteral("条记录中的收款人户名数据长度错误，文件导入被中止");
    // A code the register does not know would hide the employee and the rows
    // from every list while the upload file still carried them.
    if (!rules.certTypeCodes.contains(r.certType))
        return QStringLiteral("条记录中的证件类型错误，文件导入被中止");
    if (!lengthBetween(r.certCode, 1, 30))
        return QStringLiteral("条记录中的证件号码错误，文件导入被中止");
    // Only type "1" has its number checked for form; other types need just the length above.
    // Surrounding blanks count for the length but are trimmed for this check.
    if (r.certType == QLatin1String("1") && !isIdentityCardNo(r.certCode.trimmed()))
        return QStringLiteral("条记录中的证件号码格式错误，文件导入被中止");
    // Separators go first: "1,234.50" becomes "1234.50" and then 123450 fen. The test for empty
    // follows the removal, so a text of commas alone counts as empty.
    const QString amount = removeCommas(r.amount);
    if (amount.isEmpty()) return QStringLiteral("条记录中的金额为空，文件导入被中止");
    // The conversion is tried only on text that isAmountText accepts; a refusal by either one
    // gives the same format message.
    const auto value = isAmountText(amount) ? amountTextToFen(amount) : std::nullopt;
    if (!value)
        return QStringLiteral("条记录中的金额格式错误") +
               (rules.fromList ? roundToFenAdvice(amount) : QString()) +
               QStringLiteral("，文件导入被中止");
    if (*value > kMaxAmountFen)
        return QStringLiteral("条记录中的金额范围超过系统限制，文件导入被中止");
    *fen = *value;
    // These two checks matter for upload files only, because a list record always carries the
    // short fixed purpose.
    if (r.remark.isEmpty()) return QStringLiteral("条记录中的用途为空，文件导入被中止");
    if (charCount(r.remark) > 60) return QStringLiteral("条记录中的用途长度过长，文件导入被中止");
    return QString();
}

// The order matters: the record is checked before anything is inserted, and its employee is
// settled before its payroll row. A stop at any step is returned to the caller, which has to
// abandon the run; nothing is undone here.
RecordVerdict storePayrollRecord(DBAccess& db, RecordTarget& target, const PayrollRecord& r, int n,
                                 int enterNo, PayrollRecordRules& rules) {
    qint64 fen = 0;
    if (const QString problem = payrollRecordProblem(r, rules, &fen); !problem.isEmpty())
        return RecordVerdict::stop(recordMessage(n, problem));

    const std::optional<RegisteredEmployee> stored =
        rules.employees.find(r.accNo, r.certType, r.certCode);
    if (!stored) {
        if (!target.insert(QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,"
                                          "cert_code) values(?,?,?,?)"),
                           {r.accNo, r.accName, r.certType, r.certCode}))
            return RecordVerdict::stop(
                QStringLiteral("添加第") + QString::number(n) +
                QStringLiteral("条记录中的收款人账户信息时发生错误，文件导入被中止"));
        // Without this, a second record for the same employee would be looked up in vain and
        // inserted again. With it, two records that share account and certificate but differ in
        // name end with the name mismatch at the second.
        rules.employees.add({r.accNo, r.accName, r.certType, r.certCode});
    } else if (const QString mismatch = employeeMismatch(*stored, r); !mismatch.isEmpty()) {
        return RecordVerdict::stop(recordMessage(n, mismatch));
    }

    // The row holds the account, not the name or certificate; those stay in the register. The
    // amount is stored in fen.
    if (!target.insert(
            QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,remark,enter_no) "
                           "values(?,?,?,?,?)"),
            {newSerialNo(db, QStringLiteral("laborage")), r.accNo, fen, r.remark, enterNo}))
        return RecordVerdict::stop(insertFailedMessage(n));
    return RecordVerdict::stored();
}

ImportResult importLaborageList(AppContext& ctx, const ImportSteps& steps) {
    DBAccess& db = ctx.db;
    UserInterface& ui = ctx.ui;
    // Asked before a file is chosen, so a user who may not replace the batch is not led through
    // the file choice.
    if (!mayReplace(db, ui, kDataSet)) return ImportResult::Refused;
    const OpenedList list = openList(ui, steps, payrollListFileLayout(), kReadFailure);
    // Nothing has been replaced yet; the status of opening the list becomes the result of the
    // import.
    if (list.status != OpenedList::Read) return list.as<ImportResult>();

    auto rules = recordRules(db, true);
    if (!rules) {
        ui.message(kReadFailure);
        return ImportResult::Failed;
    }

    StoreTarget target(db);
    auto storeRecord = [&](int index) -> RecordVerdict {
        const ListRecord& line = list.records.at(index);
        return takeListRecord(db, target, line, line.lineNo - 1, *rules);
    };
    ReplacePlan plan = laborageReplacement(QStringLiteral("import"));
    plan.fileName = fileNameOf(list.path);
    return outcomeResult(
        replaceDataSet(db, ui, plan, list.records.size(), storeRecord, steps.afterCommit), ui,
        list.sheet);
}

namespace {

// The elements read from each record of an upload file, in the order of the
// fields of PayrollRecord.
const QStringList kFileFields{QStringLiteral("RecAcc"),  QStringLiteral("RecAccName"),
                              QStringLiteral("CerCode"), QStringLiteral("CerNum"),
                              QStringLiteral("Money"),   QStringLiteral("Comment")};

// Pairs the values with the fields of PayrollRecord by position, so kFileFields, this call and the
// struct must change together.
PayrollRecord fileRecord(const QStringList& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

}  // namespace

ImportResult loadLaborageFile(AppContext& ctx, const ImportSteps& steps) {
    DBAccess& db = ctx.db;
    UserInterface& ui = ctx.ui;
    if (!mayReplace(db, ui, kDataSet)) return ImportResult::Refused;
    // No value means the question was cancelled; a blank path means that no file was picked. The
    // two end with different results.
    const auto chosen = confirmAndChooseFile(ui, steps);
    if (!chosen) return ImportResult::Cancelled;
    const QString path = *chosen;
    if (path.trimmed().isEmpty()) return ImportResult::NoFile;
    RecordFileStream file(path, kFileFields);
    auto rules = recordRules(db, false);
    if (!rules) {
        ui.message(kReadFailure);
        return ImportResult::Failed;
    }
    StoreTarget target(db);
    // The index only supplies the number, from 1 on; the values are those of the record the stream
    // stands on. The callback must therefore run once per record, while the stream is at that
    // record.
    auto storeRecord = [&](int index) -> RecordVerdict {
        const int n = index + 1;
        return storePayrollRecord(db, target, fileRecord(file.values()), n, n, *rules);
    };
    ReplacePlan plan = laborageReplacement(QStringLiteral("load"));
    plan.fileName = fileNameOf(path);
    const ReplaceOutcome outcome =
        replaceDataSet(db, ui, plan, file, storeRecord, steps.afterCommit);
    // A chosen file that is refused says why: otherwise nothing at all would
    // seem to happen. "文件读写错误" only where reading failed.
    if (outcome == ReplaceOutcome::Unreadable) {
        const XmlRecordReader::Status status = file.reader().status();
        ui.message(status == XmlRecordReader::Status::CannotRead
                       ? kReadFailure
                       : xmlRefusalReason(status) + QStringLiteral("，导入代发工资文件失败"));
    }
    return outcomeResult(outcome, ui);
}

// There is no mayReplace here, since nothing is replaced. A register that cannot be read is put
// into the report as its failure instead of being shown.
ListCheckReport checkLaborageList(DBAccess& db, const QString& path) {
    auto rules = recordRules(db, true);
    if (!rules) {
        ListCheckReport report;
        report.failure = kReadFailure;
        return report;
    }
    // Takes the place of StoreTarget, while the rules still collect the employees that would be
    // added, so contradictions between two lines are found as in an import.
    CheckTarget target;
    return checkList(
        path, payrollListFileLayout(), kReadFailure, RecordNumbering::ByLine,
        [&](const ListRecord& line, int n) { return takeListRecord(db, target, line, n, *rules); });
}

}  // namespace payroll
