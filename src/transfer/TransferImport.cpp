/*
 * Replaces all payment instructions with the contents of a file, exports them as a list, and
 * checks a list without importing it. A list is read completely first, gets one payer for all its
 * records, and passes through takeListRecord, which the import and the check share with different
 * targets. An upload file is instead read record by record while the replace runs, with its own
 * field checks and a payer in each record. Both imports hand replaceDataSet a plan and a callback
 * that returns a verdict per record, and a stop verdict carries the message for the user.
 * mayReplace must agree before a file is chosen or a row touched.
 */
#include "transfer/TransferImport.h"

#include <QHash>
#include <QSet>

#include "batch/BatchImport.h"
#include "batch/DataSets.h"
#include "batch/SerialNumbers.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/Identifiers.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "transfer/PayerChoice.h"
#include "transfer/PaymentInstruction.h"
#include "transfer/TransferList.h"

namespace transfer {

using namespace batchimport;

namespace {

// Also shown when a query on the payer accounts fails, not just for trouble with the file.
const QString kReadFailure = QStringLiteral("文件读写错误，导入批量付款文件失败");
const QString kImported = QStringLiteral("导入批量付款文件完毕");

// A list may hold its records up to this line, the heading and empty lines
// counted.
constexpr int kLastListLine = 200;
// Order numbers of an upload file are 16-bit.
constexpr int kMaxFileRecords = 32767;

// Fourteen columns; the eleventh value is the amount as yuan text, which yuan_to_fen converts in
// the store. The values in takeListRecord must keep this order.
const QString kInsertPayment = QStringLiteral(
    "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
    "rec_acc_name,rec_bank_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,"
    "user_remark,enter_no) values(?,?,?,?,?,?,?,?,?,?,yuan_to_fen(?),?,?,?)");
// An upload file's amounts are checked into fen as they are read (digits
// only, within kMaxAmountFen): they are stored as they are, not turned into
// yuan text for yuan_to_fen to turn back.
const QString kInsertLoadedPayment = QStringLiteral(
    "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
    "rec_acc_name,rec_bank_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,"
    "user_remark,enter_no) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

}  // namespace

// The column order fixes the indexes f[0] to f[6] used by listRecordProblem and takeListRecord,
// and the count of 7 in chosenPayer; moving or adding a column means changing those too. Each
// message begins right after the record number. The object is built on the first call and shared
// afterwards, so the returned reference stays valid.
const ListLayout& transferListFileLayout() {
    static const ListLayout layout{
        {{QStringLiteral("行别"), ListColumnKind::Text,
          QStringLiteral("条记录中的行别标志错误，文件导入被中止")},
         {QStringLiteral("收款人账号"), ListColumnKind::Identifier,
          QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止")},
         {QStringLiteral("收款人户名"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款人账户户名格式错误，文件导入被中止")},
         {QStringLiteral("收款行行名"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款行行名格式错误，文件导入被中止")},
         {QStringLiteral("现代化支付行号"), ListColumnKind::Text,
          QStringLiteral("条记录中的收款人现代化支付行号格式错误，文件导入被中止")},
         {QStringLiteral("金额"), ListColumnKind::Amount,
          QStringLiteral("条记录中的金额格式错误，文件导入被中止")},
         {QStringLiteral("用途"), ListColumnKind::Text,
          QStringLiteral("条记录中的用途格式错误，文件导入被中止")}},
        kLastListLine};
    return layout;
}

// Uses the same layout as the import, so a change of columns reaches both directions.
ExportResult exportTransferList(DBAccess& db, UserInterface& ui,
                                const std::function<QString()>& choosePath) {
    return exportList(db, ui, choosePath, transferListFileLayout(),
                      batch::listFileQueryOf(db, batch::dataSet(batch::DataSetId::Transfers)));
}

namespace {

const QString kDataSet = QStringLiteral("transfers");

// Common to both imports, which differ in the action they name and fill in the file name
// themselves. The delete has no where clause: the whole table is replaced, not just the rows of
// one payer.
ReplacePlan paymentReplacement(const QString& action) {
    return {QStringLiteral("delete from payment"),
            kReadFailure,
            QStringLiteral("导入批量付款文件"),
            QString(),
            kDataSet,
            action};
}

// The checks of one list record, in their order; the message after "第n".
QString listRecordProblem(const QStringList& f) {
    // Reads up to f[6] without testing the size, so the record must hold all seven fields.
    // takeListRecord therefore puts recordRefusal in front.
    const QString& kind = f[0];
    const QString& accNo = f[1];
    const int nameLength = charCount(f[2]);
    const int remarkLength = charCount(f[6]);
    // Only the length is tested here; the value is judged further down. "01" stops at this line,
    // while "2" gets through and is refused as an unknown kind once the account, name and purpose
    // have passed.
    if (charCount(kind) != 1) return QStringLiteral("条记录中的行别标志错误，文件导入被中止");
    if (accNo.isEmpty()) return QStringLiteral("条记录中的收款人账户为空，文件导入被中止");
    if (nameLength < 1 || nameLength > 100)
        return QStringLiteral("条记录中的收款人账户户名长度错误，文件导入被中止");
    if (remarkLength < 1 || remarkLength > 60)
        return QStringLiteral("条记录中的用途为空，文件导入被中止");
    const int accLength = charCount(accNo);
    // In-bank records end inside this block, so a clearing number in f[4] goes untested. It does
    // no harm to the row, because takeListRecord stores an empty one for this kind.
    if (kind == QLatin1String("0")) {
        if (accLength != 22 && accLength != 19)
            return QStringLiteral("条记录中的收款人账号长度错误，文件导入被中止");
        if (!isAccountNo(accNo))
            return QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止");
        return QString();
    }
    if (kind != QLatin1String("1"))
        return QStringLiteral("条记录中的收款人账户类别不可识别，文件导入被中止");
    // No lower bound is needed, since an empty account was refused above.
    if (accLength > 30) return QStringLiteral("条记录中的收款人账号长度错误，文件导入被中止");
    if (!isDigitsOrDash(accNo))
        return QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止");
    // Length and content have separate messages: "12345" is reported for its length,
    // "12345678901a" for its format.
    if (charCount(f[4]) != 12)
        return QStringLiteral("条记录中的收款人现代化支付行号长度错误，文件导入被中止");
    // The editor's digit test: a clearing number never holds a point.
    if (!isDigitText(f[4]))
        return QStringLiteral("条记录中的收款人现代化支付行号格式错误，文件导入被中止");
    return QString();
}

// The payer chosen before a list import, with the checks of the payer dialog:
// a maintained account, and no personal account for a list with other-bank
// payees. The account and its name; both empty after a refusal; nothing when
// the store could not be read (messages shown).
std::optional<QPair<QString, QString>> chosenPayer(AppContext& ctx, const QString& accNo,
                                                   const QList<ListRecord>& records) {
    // The caller tells three results apart: nothing means a failed query, an empty account number
    // a refusal, anything else the payer to store.
    auto rs =
        ctx.db.query(QStringLiteral("select acc_no,acc_name from pay_acc where acc_no=?"), {accNo});
    if (!rs) {
        ctx.ui.message(kReadFailure);
        return std::nullopt;
    }
    if (rs->eof()) {
        ctx.ui.message(QStringLiteral("付款人账号") + accNo +
                       QStringLiteral("不是已维护的付款人账户，请先进行‘付款人账户维护’操作"));
        return QPair<QString, QString>();
    }
    bool otherBankPayees = false;
    for (const ListRecord& record : records) {
        const QStringList& f = record.fields;
        // The records have not been through takeListRecord yet, so their size is tested before
        // f[0] is read. A record of another size is passed over here and left to the later checks.
        otherBankPayees = otherBankPayees || (f.size() == 7 && f[0] == QLatin1String("1"));
    }
    // An empty refusal text means the account may pay for this list.
    if (const QString refusal = personalPayerRefusal(accNo, otherBankPayees); !refusal.isEmpty()) {
        ctx.ui.message(refusal);
        return QPair<QString, QString>();
    }
    // The stored spelling goes into the payment rows, not the text the account was looked up with.
    return qMakePair(rs->text(QStringLiteral("acc_no")).trimmed(),
                     rs->text(QStringLiteral("acc_name")).trimmed());
}

// The amount, checked before the store converts it: a refusal then names
// the record and what is wrong, where the store could only refuse the row.
QString listAmountProblem(const QString& amount) {
    // The converted value serves the test alone. The row still gets the text, because
    // kInsertPayment converts it in the store.
    if (amount.isEmpty()) return QStringLiteral("条记录中的金额为空，文件导入被中止");
    const auto fen = amountTextToFen(amount);
    // The advice is placed between the problem and the closing words, so the user reads one
    // sentence.
    if (!fen)
        return QStringLiteral("条记录中的金额格式错误") + roundToFenAdvice(amount) +
               QStringLiteral("，文件导入被中止");
    // An amount of exactly kMaxAmountFen passes.
    if (*fen > kMaxAmountFen)
        return QStringLiteral("条记录中的金额范围超过系统限制，文件导入被中止");
    return QString();
}

// One record of a list through the import's checks and rows, in their order:
// the import stores it (StoreTarget), the whole-list check only checks it
// (CheckTarget). The payee look-up only reads the store.
RecordVerdict takeListRecord(DBAccess& db, RecordTarget& target, const ListRecord& record, int n,
                             const QString& payerNo, const QString& payerName) {
    // Comes first because the checks after it index the fields directly. Its text already takes n
    // into account, whereas the two checks below return the part after the number and need
    // recordMessage.
    if (const QString refusal = recordRefusal(record, transferListFileLayout(), n);
        !refusal.isEmpty())
        return RecordVerdict::stop(refusal);
    const QStringList& f = record.fields;
    if (const QString problem = listRecordProblem(f); !problem.isEmpty())
        return RecordVerdict::stop(recordMessage(n, problem));
    if (const QString problem = listAmountProblem(f[5]); !problem.isEmpty())
        return RecordVerdict::stop(recordMessage(n, problem));

    const QString& kind = f[0];
    const bool otherBank = kind == QLatin1String("1");
    const QString& accNo = f[1];
    const QString& accName = f[2];
    const QVariantList payment{newSerialNo(db, QStringLiteral("payment")),
                               payerNo,
                               payerName,
                               kind,
                               accNo,
                               accName,
                               f[3],
                               otherBank ? QString() : kInBankBranchId,
                               QString(),
                               otherBank ? f[4] : QString(),
                               f[5],
                               f[6],
                               QString(),
                               record.lineNo - 1};
    if (!target.insert(kInsertPayment, payment)) return RecordVerdict::stop(insertFailedMessage(n));

    // Looks for number and kind together and ignores the name, so a payee already maintained under
    // another name is neither changed nor refused.
    auto known =
        db.query(QStringLiteral("select acc_no from payee_acc where acc_no=? and acc_type=?"),
                 {accNo, kind});
    if (!known) return RecordVerdict::unexpected();
    if (known->eof()) {
        // A payee that cannot be added is reported by the store; the
        // instruction itself stands.
        target.insert(QStringLiteral("insert into payee_acc(acc_no,acc_name,acc_type,branch_id,"
                                     "area_no,net_no) values(?,?,?,?,?,?)"),
                      {accNo, accName, kind, otherBank ? QString() : kInBankBranchId, QString(),
                       otherBank ? f[4] : QString()});
    }
    if (record.lineNo > kLastListLine) return RecordVerdict::stop(kTooManyRecords);
    return RecordVerdict::stored();
}

}  // namespace

ImportResult importTransferList(AppContext& ctx, const ImportSteps& steps) {
    // Set up before the first check and cleared on the one path that ends in Imported; each
    // earlier return leaves it uncleared.
    ImportFlag flag(ctx);
    DBAccess& db = ctx.db;
    UserInterface& ui = ctx.ui;
    if (!mayReplace(db, ui, kDataSet)) return ImportResult::Refused;

    // At least one maintained payer account is demanded even when no payer was chosen and the
    // placeholder will be used.
    auto payers = db.query(QStringLiteral("select acc_no from pay_acc"));
    if (!payers) {
        ui.message(kReadFailure);
        return ImportResult::Failed;
    }
    if (payers->eof()) {
        ui.message(QStringLiteral("您还未添加过付款人账户，请先进行‘付款人账户维护’操作"));
        // The step is optional, hence the test before the call.
        if (steps.noPayerAccount) steps.noPayerAccount();
        return ImportResult::NoPayerAccount;
    }
    const OpenedList list = openList(ui, steps, transferListFileLayout(), kReadFailure);
    if (list.status != OpenedList::Read) return list.as<ImportResult>();

    // Stays in force when the caller names no payer: the records are then stored under the
    // placeholder account and name.
    QString payerNo = kPlaceholderPayAccNo;
    QString payerName = kPlaceholderPayAccName;
    if (!steps.payerAccNo.trimmed().isEmpty()) {
        // Needs the records, since a personal account is refused only if the list has other-bank
        // payees. This is why the payer is settled after the file has been read and before
        // anything is replaced.
        const auto payer = chosenPayer(ctx, steps.payerAccNo.trimmed(), list.records);
        if (!payer) return ImportResult::Failed;
        if (payer->first.isEmpty()) return ImportResult::PayerRefused;
        payerNo = payer->first;
        payerName = payer->second;
    }

    StoreTarget target(db);
    // Turns the zero-based index into the record number of the messages: index 0 is reported as
    // record 1. The payer is captured by reference and must be final before the replace starts.
    auto storeRecord = [&](int index) -> RecordVerdict {
        return takeListRecord(db, target, list.records.at(index), index + 1, payerNo, payerName);
    };

    ReplacePlan plan = paymentReplacement(QStringLiteral("import"));
    plan.fileName = fileNameOf(list.path);
    // The records are in memory by now, so their count is passed and the callback fetches each one
    // by index. An outcome not tested below counts as success.
    const ReplaceOutcome outcome =
        replaceDataSet(db, ui, plan, list.records.size(), storeRecord, steps.afterCommit);
    if (outcome == ReplaceOutcome::Refused) return ImportResult::Refused;
    if (outcome == ReplaceOutcome::Stopped) return ImportResult::Stopped;
    if (outcome == ReplaceOutcome::Failed) return ImportResult::Failed;
    flag.clear();
    ui.message(withSheetRead(kImported, list.sheet));
    return ImportResult::Imported;
}

namespace {

// The elements read from each record of an upload file, in this order.
enum FileField {
    // An unscoped enum, so that its values serve directly as indexes into the list returned by
    // file.values().
    CurrencyType,
    Date,
    DetailSign,
    OrderNo,
    PayAccOpenBranch,
    PayAcc,
    PayAccName,
    RecAccOpenBranch,
    RecAccArea,
    IsOtherBankAcc,
    RecAcc,
    RecAccName,
    RecComitrNO,
    Money,
    Usage,
    Comment,
};

// Must list the names in the order of FileField. PayAcc is 5 and RecAcc is 10, for example; an
// element inserted in one place alone would shift the fields behind it and let accounts, names and
// amounts be read from the wrong element.
const QStringList kFileFields{QStringLiteral("CurrencyType"),
                              QStringLiteral("Date"),
                              QStringLiteral("DetailSign"),
                              QStringLiteral("OrderNo"),
                              QStringLiteral("PayAccOpenBranch"),
                              QStringLiteral("PayAcc"),
                              QStringLiteral("PayAccName"),
                              QStringLiteral("RecAccOpenBranch"),
                              QStringLiteral("RecAccArea"),
                              QStringLiteral("IsOtherBankAcc"),
                              QStringLiteral("RecAcc"),
                              QStringLiteral("RecAccName"),
                              QStringLiteral("RecComitrNO"),
                              QStringLiteral("Money"),
                              QStringLiteral("Usage"),
                              QStringLiteral("Comment")};

// The checks of one file record up to the payer look-up; the message after
// "第n". `fen` receives the amount.
QString fileRecordProblem(const QStringList& v, qint64* fen) {
    // The first failing check decides the message. The fields are indexed without a size test, so
    // `v` must hold one value for each entry of kFileFields.
    if (v[CurrencyType] != QLatin1String("01"))
        return QStringLiteral("条记录中的币种不支持，文件导入被中止");
    const int payAccLength = charCount(v[PayAcc]);
    // A payer account may also have 29 characters, a length refused further down for an in-bank
    // payee.
    if (payAccLength != 22 && payAccLength != 19 && payAccLength != 29)
        return QStringLiteral("条记录中的付款人账号长度错误，文件导入被中止");
    if (!isAccountNo(v[PayAcc]))
        return QStringLiteral("条记录中的付款人账号格式错误，文件导入被中止");
    const int payNameLength = charCount(v[PayAccName]);
    if (payNameLength < 1 || payNameLength > 100)
        return QStringLiteral("条记录中的付款人户名长度错误，文件导入被中止");
    if (v[RecAcc].isEmpty()) return QStringLiteral("条记录中的收款人账户为空，文件导入被中止");
    const int recNameLength = charCount(v[RecAccName]);
    if (recNameLength < 1 || recNameLength > 100)
        return QStringLiteral("条记录中的收款人账户户名长度错误，文件导入被中止");
    const QString& kind = v[IsOtherBankAcc];
    const int recAccLength = charCount(v[RecAcc]);
    // The kind is tested here by exact value: anything but "1" or "0", including an empty field,
    // falls to the last branch and is refused.
    if (kind == QLatin1String("1")) {
        if (recAccLength > 30)
            return QStringLiteral("条记录中的收款人账号长度错误，文件导入被中止");
        if (!isDigitsOrDash(v[RecAcc]))
            return QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止");
        if (charCount(v[RecComitrNO]) != 12)
            return QStringLiteral("条记录中的收款人现代化支付行号长度错误，文件导入被中止");
        if (!isDigitText(v[RecComitrNO]))
            return QStringLiteral("条记录中的收款人现代化支付行号格式错误，文件导入被中止");
    } else if (kind == QLatin1String("0")) {
        if (recAccLength != 22 && recAccLength != 19)
            return QStringLiteral("条记录中的收款人账号长度错误，文件导入被中止");
        if (!isAccountNo(v[RecAcc]))
            return QStringLiteral("条记录中的收款人账号格式错误，文件导入被中止");
        // Unlike a list, the file supplies the branch of an in-bank payee. It must be nine digits
        // because it is stored as given, in place of kInBankBranchId.
        if (charCount(v[RecAccOpenBranch]) != 9 || !isDigitText(v[RecAccOpenBranch]))
            return QStringLiteral("条记录中的开户网点号格式错误，文件导入被中止");
    } else {
        return QStringLiteral("条记录中的收款人账户类别不可识别，文件导入被中止");
    }
    // Commas go first, so a field of nothing but commas counts as empty. "1,000.00" becomes
    // "1000.00" and then 100000 fen.
    const QString money = removeCommas(v[Money]);
    if (money.isEmpty()) return QStringLiteral("条记录中的金额为空，文件导入被中止");
    if (!isAmountText(money)) return QStringLiteral("条记录中的金额格式错误，文件导入被中止");
    // `fen` is written after the limit test, so an amount refused here leaves the caller's value
    // untouched. A later refusal, such as an empty purpose, can still follow a written amount.
    const auto value = amountTextToFen(money);
    if (!value) return QStringLiteral("条记录中的金额格式错误，文件导入被中止");
    if (*value > kMaxAmountFen)
        return QStringLiteral("条记录中的金额范围超过系统限制，文件导入被中止");
    *fen = *value;
    if (v[Usage].isEmpty()) return QStringLiteral("条记录中的用途为空，文件导入被中止");
    if (charCount(v[Usage]) > 60) return QStringLiteral("条记录中的用途长度过长，文件导入被中止");
    if (charCount(v[Comment]) > 250)
        return QStringLiteral("条记录中的用途长度过长，文件导入被中止");
    return QString();
}

}  // namespace

// Needs no maintained payer beforehand, in contrast to the list import: each record names its
// payer, and unknown ones are added on the way. Payees are not added to payee_acc.
ImportResult loadTransferFile(AppContext& ctx, const ImportSteps& steps) {
    DBAccess& db = ctx.db;
    UserInterface& ui = ctx.ui;
    if (!mayReplace(db, ui, kDataSet)) return ImportResult::Refused;

    const auto chosen = confirmAndChooseFile(ui, steps);
    // No value means the user backed out; a blank path means that no file was named. The two are
    // reported as different results.
    if (!chosen) return ImportResult::Cancelled;
    const QString path = *chosen;
    if (path.trimmed().isEmpty()) return ImportResult::NoFile;

    RecordFileStream file(path, kFileFields);

    // Payer accounts met so far: account -> stored name (trimmed).
    QHash<QString, QString> payers;
    // The replace empties the table in its own transaction, which holds the
    // store until it commits: the only serial numbers there are the ones
    // this load stored, kept here instead of looked up record by record.
    QSet<QString> serials;

    // The index is used for numbering alone. The fields come from wherever the stream stands, so
    // the callback must run once per record and in file order.
    auto storeRecord = [&](int index) -> RecordVerdict {
        const int n = index + 1;
        // More records than an upload file can number: the list imports'
        // refusal of too many records.
        if (n > kMaxFileRecords) return RecordVerdict::stop(kTooManyRecords);
        const QStringList& v = file.values();
        qint64 fen = 0;
        if (const QString problem = fileRecordProblem(v, &fen); !problem.isEmpty())
            return RecordVerdict::stop(recordMessage(n, problem));

        const QString& payAcc = v[PayAcc];
        // Each payer account is looked up in the store once; later records with the same account
        // use the remembered name. A thousand records of one payer cost one query.
        auto known = payers.constFind(payAcc);
        if (known == payers.constEnd()) {
            auto rs =
                db.query(QStringLiteral("select acc_name from pay_acc where acc_no=?"), {payAcc});
            if (!rs) return RecordVerdict::unexpected();
            if (rs->eof()) {
                // A new payer is stored with the name from this record, so the comparison below
                // passes for it. A later record with the same account and another name is then
                // refused.
                if (!db.insert(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,?)"),
                               {payAcc, v[PayAccName]}))
                    return RecordVerdict::stop(
                        QStringLiteral("添加第") + QString::number(n) +
                        QStringLiteral("条记录中的付款人账号时发生错误，文件导入被中止"));
                known = payers.insert(payAcc, v[PayAccName]);
            } else {
                known = payers.insert(payAcc, rs->text(QStringLiteral("acc_name")).trimmed());
            }
        }
        // The names must match exactly. The stop carries three texts: the name in the file, the
        // stored name and the message.
        if (known.value() != v[PayAccName]) {
            return RecordVerdict::stop(
                {v[PayAccName], known.value(),
                 recordMessage(n, QStringLiteral("条记录中的付款人账户信息与已保存的付款人账户"
                                                 "信息不符，文件导入被中止"))});
        }

        const bool otherBank = v[IsOtherBankAcc] == QLatin1String("1");
        QString serial;
        // This call gets no store to look in, so uniqueness rests on the set: a number drawn twice
        // is drawn again. It enters the set at once, before the next record asks.
        do serial = newSerialNo();
        while (serials.contains(serial));
        serials.insert(serial);
        // The order is that of kInsertLoadedPayment. The amount goes in as a whole number of fen,
        // and the entry number is the record number n, not a line number as in a list.
        const QVariantList payment{
            serial, payAcc, v[PayAccName], v[IsOtherBankAcc], v[RecAcc], v[RecAccName],
            // The file names no bank; an in-bank payee's
            // is this bank, another bank's is not known.
            otherBank ? QVariant() : QVariant(kInBankBankName),
            otherBank ? QString() : v[RecAccOpenBranch], otherBank ? v[RecAccArea] : QString(),
            otherBank ? v[RecComitrNO] : QString(), fen, v[Usage], QString(), n};
        if (!db.insertQueued(kInsertLoadedPayment, payment))
            return RecordVerdict::stop(insertFailedMessage(n));
        return RecordVerdict::stored();
    };

    ReplacePlan plan = paymentReplacement(QStringLiteral("load"));
    // The file is still being read while the replace runs, so it can turn out unreadable at that
    // point. That case gets its own text here and its own result below.
    plan.unreadable = QStringLiteral("文本错误");
    plan.fileName = fileNameOf(path);
    // Passes the stream where the list import passes a record count.
    const ReplaceOutcome outcome =
        replaceDataSet(db, ui, plan, file, storeRecord, steps.afterCommit);
    if (outcome == ReplaceOutcome::Refused) return ImportResult::Refused;
    if (outcome == ReplaceOutcome::Unreadable) return ImportResult::Unreadable;
    if (outcome == ReplaceOutcome::Stopped) return ImportResult::Stopped;
    if (outcome == ReplaceOutcome::Failed) return ImportResult::Failed;
    ui.message(kImported);
    return ImportResult::Imported;
}

// Runs the same takeListRecord as the import, so both refuse a record for the same field problems.
// The placeholder payer is enough because payer values go into the row and take part in no check
// there; the payer tests of chosenPayer are not covered.
ListCheckReport checkTransferList(DBAccess& db, const QString& path) {
    CheckTarget target;
    return checkList(path, transferListFileLayout(), kReadFailure, RecordNumbering::ByRecord,
                     [&](const ListRecord& record, int n) {
                         return takeListRecord(db, target, record, n, kPlaceholderPayAccNo,
                                               kPlaceholderPayAccName);
                     });
}

}  // namespace transfer
