// Writes and signs one transfer-like upload file from a store, as the desktop
// program would, without any dialog: the benchmark of the writer run.
//
//   bench_signing --make-store STORE RECORDS   a store with RECORDS instructions
//   bench_signing STORE P12 OUT [--by-name]    write OUT, signed with the
//                                              certificate in P12 (password in
//                                              HDT_BENCH_PASSWORD: a throwaway
//                                              benchmark certificate); with
//                                              --by-name the profile reads the
//                                              fields by name, row by row
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "../support/BenchUi.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "signing/CertificateSigner.h"
#include "store/DBAccess.h"
#include "store/Schema.h"
#include "uploadfile/WriterRun.h"

namespace {

// Either fills a new store with generated payments, or reads the payments of an existing store
// through a writer profile and has runWriter write and sign them into one file. The profile
// carries the query and a function that turns each row into a list of named elements; it comes in
// two forms that give the same elements but look up the columns differently. The order of this
// list ties them together: a column's position here is the index used in v[...] and field(...), so
// moving a name changes which value lands in which element.
const QStringList kColumns = {"pay_acc_no",   "pay_acc_name", "rec_acc_type", "rec_acc_no",
                              "rec_acc_name", "rec_bank_id",  "rec_area_no",  "rec_net_no",
                              "pay_amt",      "remark",       "user_remark"};

// Expects v in the order of kColumns, with all eleven values present, as the indexes are not
// checked. The elements follow the file's order, not that of the columns: rec_bank_id, at position
// 5, comes before rec_acc_type, at position 2.
QList<QPair<QString, QString>> transferElements(const QStringList& v, int orderNo,
                                                const QString& date) {
    return {
        {QStringLiteral("CurrencyType"), QStringLiteral("01")},
        {QStringLiteral("Date"), date},
        {QStringLiteral("DetailSign"), QStringLiteral("1")},
        {QStringLiteral("OrderNo"), QString::number(orderNo)},
        {QStringLiteral("PayAccOpenBranch"), QString()},
        {QStringLiteral("PayAcc"), v[0]},
        {QStringLiteral("PayAccName"), v[1]},
        {QStringLiteral("RecAccOpenBranch"), v[5]},
        {QStringLiteral("RecAccArea"), v[6]},
        {QStringLiteral("IsOtherBankAcc"), v[2]},
        {QStringLiteral("RecAcc"), v[3]},
        {QStringLiteral("RecAccName"), v[4]},
        {QStringLiteral("RecComitrNO"), v[7]},
        {QStringLiteral("Money"), v[8]},
        {QStringLiteral("Usage"), v[9]},
        {QStringLiteral("Comment"), v[10]},
    };
}

// The transfer writer's sixteen elements. `byName` reads every field by its
// name; otherwise the columns are looked up once and read by index.
WriterProfile transferLikeProfile(bool byName) {
    WriterProfile p;
    p.rootElement = QStringLiteral("BPFile");
    p.extension = QStringLiteral("plz");
    p.nothingToWrite = QStringLiteral("无指令需要生成批量转账文件");
    p.completion = QStringLiteral("批量转账文件生成完毕");
    p.failure = QStringLiteral("文件读写错误，批量转账文件生成失败");
    p.signingPrompt =
        QStringLiteral("请使用证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
    // The alias matters: without it the converted amount would not be found under the name
    // pay_amt, which both forms of the profile look up. Sorting by enter_no keeps the record order
    // the same from run to run.
    p.query = QStringLiteral(
        "select pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_id,"
        "rec_area_no,rec_net_no,fen_to_yuan(pay_amt) as pay_amt,remark,user_remark from payment "
        "order by enter_no");
    if (byName) {
        p.recordElements =
            [](const DBAccess::RawRow& r, int orderNo,
               const QString& date) -> std::optional<QList<QPair<QString, QString>>> {
            // A row without an amount gives no element list at all, rather than a record with
            // empty Money. Both forms test this before reading any field.
            if (r.isNull(QStringLiteral("pay_amt"))) return std::nullopt;
            QStringList v;
            for (const QString& c : kColumns) v << r.text(c);
            return transferElements(v, orderNo, date);
        };
        return p;
    }
    // As the transfer writer reads them: columns looked up on the first
    // record, fields read by index, the list built in place.
    p.recordElements =
        [indexes = std::vector<int>()](
            const DBAccess::RawRow& r, int orderNo,
            const QString& date) mutable -> std::optional<QList<QPair<QString, QString>>> {
        // The indexes live in the lambda between calls. Record 1 looks up all eleven names, and
        // record 2 onwards reuses the positions. Starting again at order number 1 lets the same
        // profile serve another run, whose result may place its columns differently.
        if (orderNo == 1 || indexes.empty()) {
            indexes.clear();
            for (const QString& c : kColumns) indexes.push_back(r.columnIndex(c));
        }
        if (r.isNull(indexes[8])) return std::nullopt;
        auto field = [&](int k) { return r.text(indexes[size_t(k)]); };
        QList<QPair<QString, QString>> e;
        // Sixteen is the number of elements added below, so the list does not grow while it is
        // filled. Names, order and values must stay equal to those in transferElements, or the two
        // forms would write different files.
        e.reserve(16);
        e.emplaceBack(QStringLiteral("CurrencyType"), QStringLiteral("01"));
        e.emplaceBack(QStringLiteral("Date"), date);
        e.emplaceBack(QStringLiteral("DetailSign"), QStringLiteral("1"));
        e.emplaceBack(QStringLiteral("OrderNo"), QString::number(orderNo));
        e.emplaceBack(QStringLiteral("PayAccOpenBranch"), QString());
        e.emplaceBack(QStringLiteral("PayAcc"), field(0));
        e.emplaceBack(QStringLiteral("PayAccName"), field(1));
        e.emplaceBack(QStringLiteral("RecAccOpenBranch"), field(5));
        e.emplaceBack(QStringLiteral("RecAccArea"), field(6));
        e.emplaceBack(QStringLiteral("IsOtherBankAcc"), field(2));
        e.emplaceBack(QStringLiteral("RecAcc"), field(3));
        e.emplaceBack(QStringLiteral("RecAccName"), field(4));
        e.emplaceBack(QStringLiteral("RecComitrNO"), field(7));
        e.emplaceBack(QStringLiteral("Money"), field(8));
        e.emplaceBack(QStringLiteral("Usage"), field(9));
        e.emplaceBack(QStringLiteral("Comment"), field(10));
        return e;
    };
    return p;
}

// The store is created first and only then opened for the insert. One recursive statement counts n
// from 1 to the number of records and makes a payment of each. For n = 1 the payee is at another
// bank, with bank number 101000001, area 0571 and an amount of 7919 + 1 = 7920 fen, or 79.20 yuan;
// for n = 2 it is in-bank, with area and net number empty. The count begins with a row of its own,
// so 0 records still inserts one.
int makeStore(const QString& path, int records, BenchUi& ui) {
    QString error;
    if (!schema::createStore(path, schema::kDefaultPassword, &error, 1000)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    DBAccess db(path, &ui);
    if (!db.connect()) return 1;
    // Alternately in-bank and other-bank payees, with amounts that vary.
    const bool ok = db.insert(
        QStringLiteral(
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < ?) "
            "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, rec_acc_no, "
            "rec_acc_name, rec_bank_id, rec_area_no, rec_net_no, pay_amt, remark, user_remark, "
            "enter_no) select '2024030510101' || n, '1234567890123456789012', "
            "'恒川贸易有限公司', n % 2, '62220200000' || (10000000 + n), '收款单位' || n || '号', "
            "case n % 2 when 0 then '000000000' else '10' || (1000000 + n % 997) end, "
            "case n % 2 when 0 then '' else '0571' end, "
            "case n % 2 when 0 then '' else '10' || (3000000000 + n % 991) end, "
            "(n * 7919) % 100000000 + 1, '货款', '第' || n || '笔 & 备注', n from c"),
        {records});
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    BenchUi ui;
    // Tested before the signing form, which may also have four arguments; only the first one tells
    // the two apart.
    if (args.size() == 4 && args[1] == QLatin1String("--make-store"))
        return makeStore(args[2], args[3].toInt(), ui);
    const bool byName = args.size() == 5 && args[4] == QLatin1String("--by-name");
    if (args.size() != 4 && !byName) {
        fprintf(stderr,
                "usage: bench_signing STORE P12 OUT [--by-name] | --make-store STORE RECORDS\n");
        return 2;
    }

    DBAccess db(args[1], &ui);
    // The handler does nothing, so a store that fails to open is reported through the result of
    // connect and ends with exit code 1.
    db.setFatalHandler([] {});
    if (!db.connect()) return 1;
    // The status bar as the list's reload leaves it.
    const auto sums = db.query(
        QStringLiteral("select count(*) as n, fen_to_yuan(sum(pay_amt)) as total from payment"));
    if (!sums) return 1;
    WriterInput in;
    // One more than the number of payments: 3 payments give 4 grid rows, while panelCount keeps
    // the plain 3.
    in.gridRows = sums->value(QStringLiteral("n")).toInt() + 1;
    in.firstCell = QStringLiteral("x");
    in.panelCount = sums->text(QStringLiteral("n"));
    in.panelTotal = formatAmount(sums->text(QStringLiteral("total")));
    in.presetPath = args[3];

    const WriterOutcome outcome =
        runWriter(db, ui, transferLikeProfile(byName), in,
                  signingComponentFactory(SigningConfig::pkcs12File(args[2]), ui));
    // Any outcome other than Written counts as a failure, including a run that found nothing to
    // write. The messages collected by ui are printed here to give the reason.
    if (outcome != WriterOutcome::Written) {
        fprintf(stderr, "%s\n", qPrintable(ui.messages.join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}
