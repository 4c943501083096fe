#include "billpool/BillImport.h"

#include <QSet>
#include <optional>

#include "batch/DataSets.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace billpool {

using namespace batchimport;

namespace {

const QString kReadFailure = QStringLiteral("文件读写错误，导入批量票据文件失败");
const QString kImported = QStringLiteral("导入批量票据文件完毕");

// Amounts go to the store as the text of the list without its sign, once
// amountProblem has made sure that yuan_to_fen holds them exactly.
const QString kInsertReceived = QStringLiteral(
    "insert into billpayment(bill_no,pay_date,end_date,pay_amt) values(?,?,?,yuan_to_fen(?))");
const QString kInsertIssued = QStringLiteral(
    "insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,rcv_accno,rcv_bankname) "
    "values(?,?,yuan_to_fen(?),?,?,?)");

enum class AmountReading { NotANumber, BelowZero, Number };

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// How a list's amount reads as a number: an optional sign, digits with at most
// one point (at least one digit), an optional exponent. A text that is no
// number at all cannot be checked against zero.
AmountReading readAmount(const QString& text) {
    const int n = text.size();
    int i = 0;
    const bool minus = i < n && text.at(i) == QLatin1Char('-');
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    int digits = 0;
    bool nonZero = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            ++digits;
            nonZero = nonZero || c != QLatin1Char('0');
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return AmountReading::NotANumber;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
        int exponentDigits = 0;
        while (i < n && isAsciiDigit(text.at(i))) {
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0) return AmountReading::NotANumber;
    }
    if (i != n) return AmountReading::NotANumber;
    return minus && nonZero ? AmountReading::BelowZero : AmountReading::Number;
}

// The payee account of a bill issued: letters A to Z and a to z, digits, "_",
// "-", blanks, round and square brackets, and at least one of them.
bool isBillPayeeAccount(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' || u == u' ' ||
                        u == u'(' || u == u')' || u == u'[' || u == u']';
        if (!ok) return false;
    }
    return true;
}

// The 7th character of a bill number tells its kind of bill; only "5" and "6"
// go into the pool. Counted in characters, as the length is.
bool isPoolBillNo(const QString& billNo) {
    const QList<uint> chars = billNo.toUcs4();
    return chars.size() > 6 && (chars[6] == u'5' || chars[6] == u'6');
}

RecordVerdict refused(int n, const char* text) {
    return RecordVerdict::stop(recordMessage(n, QString::fromUtf8(text)));
}

// The amount as the store takes it: a number that passed amountProblem
// without its sign ("+5" is 5, "-0.00" is 0.00; below zero was refused).
QString unsignedAmount(const QString& amount) {
    return amount.startsWith(QLatin1Char('+')) || amount.startsWith(QLatin1Char('-'))
               ? amount.mid(1)
               : amount;
}

// The amount's check: a number below zero, or a text that is no number at
// all, is refused with the record's amount message; so is a number the store
// cannot hold as fen (more than two decimals, an exponent), before it reaches
// the store, and one beyond the largest amount.
std::optional<RecordVerdict> amountProblem(const QString& amount, int n) {
    if (readAmount(amount) != AmountReading::Number)
        return refused(n, "条记录中的金额格式错，文件导入被中止");
    const auto fen = amountTextToFen(unsignedAmount(amount));
    if (!fen)
        return RecordVerdict::stop(recordMessage(n, QStringLiteral("条记录中的金额格式错") +
                                                        roundToFenAdvice(amount) +
                                                        QStringLiteral("，文件导入被中止")));
    if (*fen > kMaxAmountFen) return refused(n, "条记录中的金额范围超过系统限制，文件导入被中止");
    return std::nullopt;
}

RecordVerdict storeReceived(RecordTarget& target, const QStringList& f, int n,
                            QSet<QString>& billNos) {
    const QString& billNo = f[0];
    const QString& payDate = f[1];
    const QString& endDate = f[2];
    const QString& amount = f[3];
    if (charCount(billNo) != 16) return refused(n, "条记录格式错，文件导入被中止");
    if (!isPoolBillNo(billNo)) return refused(n, "条记录中的票据号格式错，文件导入被中止");
    if (charCount(payDate) < 8) return refused(n, "条记录中的出票日期格式错，文件导入被中止");
    if (charCount(endDate) < 8) return refused(n, "条记录中的到期日期格式错，文件导入被中止");
    if (auto problem = amountProblem(amount, n)) return *problem;
    // The table is emptied first: only an earlier record of the same list can
    // hold the number.
    if (billNos.contains(billNo))
        return RecordVerdict::stop(QStringLiteral("添加第") + QString::number(n) +
                                   QStringLiteral("条记录时票据号重复，文件导入被中止"));
    if (!target.insert(kInsertReceived, {billNo, payDate, endDate, unsignedAmount(amount)}))
        return RecordVerdict::stop(insertFailedMessage(n));
    billNos.insert(billNo);
    return RecordVerdict::stored();
}

RecordVerdict storeIssued(RecordTarget& target, const QStringList& f, int n) {
    const QString& startDate = f[0];
    const QString& endDate = f[1];
    const QString& amount = f[2];
    const QString& rcvName = f[3];
    const QString& rcvAccNo = f[4];
    const QString& rcvBankName = f[5];
    if (charCount(startDate) != 8) return refused(n, "条记录中的出票日期格式错，文件导入被中止");
    if (charCount(endDate) != 8) return refused(n, "条记录中的到期日期格式错，文件导入被中止");
    if (auto problem = amountProblem(amount, n)) return *problem;
    if (rcvName.isEmpty()) return refused(n, "条记录中的收款人户名格式错，文件导入被中止");
    if (!isBillPayeeAccount(rcvAccNo))
        return refused(n, "条记录中的收款账号格式错，文件导入被中止");
    if (rcvBankName.isEmpty()) return refused(n, "条记录中的收款行行名格式错，文件导入被中止");
    if (!target.insert(kInsertIssued, {startDate, endDate, unsignedAmount(amount), rcvName,
                                       rcvAccNo, rcvBankName}))
        return RecordVerdict::stop(insertFailedMessage(n));
    return RecordVerdict::stored();
}

}  // namespace

const ListLayout& billListFileLayout(BillKind kind) {
    const QString amountProblem = QStringLiteral("条记录中的金额格式错，文件导入被中止");
    const ListColumn issueDate{QStringLiteral("出票日期"), ListColumnKind::Date,
                               QStringLiteral("条记录中的出票日期格式错，文件导入被中止")};
    const ListColumn dueDate{QStringLiteral("汇票到期日"), ListColumnKind::Date,
                             QStringLiteral("条记录中的到期日期格式错，文件导入被中止")};
    static const ListLayout received{
        {{QStringLiteral("票据号码"), ListColumnKind::Identifier,
          QStringLiteral("条记录中的票据号格式错，文件导入被中止")},
         issueDate,
         dueDate,
         {QStringLiteral("出票金额"), ListColumnKind::Amount, amountProblem}},
        kLastBillListLine};
    static const ListLayout issued{
        {issueDate,
         dueDate,
         {QStringLiteral("出票金额"), ListColumnKind::Amount, amountProblem},
         {QStringLiteral("收款人全称"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款人户名格式错，文件导入被中止")},
         {QStringLiteral("收款人账号"), ListColumnKind::Identifier,
          QStringLiteral("条记录中的收款账号格式错，文件导入被中止")},
         {QStringLiteral("收款人开户银行"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款行行名格式错，文件导入被中止")}},
        kLastBillListLine};
    return kind == BillKind::Received ? received : issued;
}

ExportResult exportBillList(DBAccess& db, UserInterface& ui, BillKind kind,
                            const std::function<QString()>& choosePath) {
    const batch::DataSetId id = kind == BillKind::Received ? batch::DataSetId::BillsReceived
                                                           : batch::DataSetId::BillsIssued;
    return exportList(db, ui, choosePath, billListFileLayout(kind),
                      batch::listFileQueryOf(db, batch::dataSet(id)));
}

RecordVerdict storeBillRecord(RecordTarget& target, BillKind kind, const QStringList& fields, int n,
                              int lineNo, QSet<QString>& billNos) {
    const bool received = kind == BillKind::Received;
    const RecordVerdict verdict =
        received ? storeReceived(target, fields, n, billNos) : storeIssued(target, fields, n);
    if (verdict.kind != RecordVerdict::Stored) return verdict;
    // The record was stored before its line is looked at: line 201 is still
    // taken, a record on line 202 ends the import.
    if (lineNo > kLastBillListLine) return RecordVerdict::stop(kTooManyRecords);
    return verdict;
}

namespace {

RecordVerdict takeListRecord(RecordTarget& target, BillKind kind, const ListRecord& record, int n,
                             QSet<QString>& billNos) {
    if (const QString refusal = recordRefusal(record, billListFileLayout(kind), n);
        !refusal.isEmpty())
        return RecordVerdict::stop(refusal);
    return storeBillRecord(target, kind, record.fields, n, record.lineNo, billNos);
}

}  // namespace

BillImportResult importBillList(AppContext& ctx, BillKind kind, const BillImportSteps& steps) {
    ImportFlag flag(ctx);
    DBAccess& db = ctx.db;
    UserInterface& ui = ctx.ui;

    const QString dataSet = kind == BillKind::Received ? QStringLiteral("bills-received")
                                                       : QStringLiteral("bills-issued");
    if (!mayReplace(db, ui, dataSet)) return BillImportResult::Refused;

    const ListLayout& layout = billListFileLayout(kind);
    const OpenedList list = openList(ui, steps, layout, kReadFailure);
    if (list.status != OpenedList::Read) return list.as<BillImportResult>();

    ReplacePlan plan{kind == BillKind::Received ? QStringLiteral("delete from billpayment")
                                                : QStringLiteral("delete from billoutpayment"),
                     kReadFailure,
                     QStringLiteral("导入批量票据文件"),
                     QString(),
                     dataSet,
                     QStringLiteral("import")};
    plan.fileName = fileNameOf(list.path);
    StoreTarget target(db);
    QSet<QString> billNos;
    const ReplaceOutcome outcome = replaceDataSet(
        db, ui, plan, list.records.size(),
        [&](int index) {
            return takeListRecord(target, kind, list.records.at(index), index + 1, billNos);
        },
        steps.afterCommit);
    if (outcome == ReplaceOutcome::Refused) return BillImportResult::Refused;
    if (outcome == ReplaceOutcome::Stopped) return BillImportResult::Stopped;
    if (outcome == ReplaceOutcome::Failed) return BillImportResult::Failed;
    ui.message(withSheetRead(kImported, list.sheet));
    return BillImportResult::Imported;
}

ListCheckReport checkBillList(BillKind kind, const QString& path) {
    CheckTarget target;
    QSet<QString> billNos;
    return checkList(path, billListFileLayout(kind), kReadFailure, RecordNumbering::ByRecord,
                     [&](const ListRecord& record, int n) {
                         return takeListRecord(target, kind, record, n, billNos);
                     });
}

}  // namespace billpool
