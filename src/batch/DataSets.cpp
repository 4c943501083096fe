#include "batch/DataSets.h"

#include <QHash>

#include "common/Sha256.h"
#include "store/DBAccess.h"

namespace batch {

namespace {

using K = ColumnKind;

// An amount's widest text, 100,000,000,000.00.
constexpr int kAmountChars = 18;

DataSet transfers() {
    DataSet set{
        DataSetId::Transfers,
        QStringLiteral("transfers"),
        QStringLiteral("批量转账"),
        QStringLiteral("select p.pay_acc_no as pay_acc_no,p.pay_acc_name as pay_acc_name,"
                       "t.tran_desc as rec_kind,p.rec_acc_no as rec_acc_no,"
                       "p.rec_acc_name as rec_acc_name,p.rec_bank_name as rec_bank_name,"
                       "p.rec_net_no as rec_net_no,fen_to_yuan(p.pay_amt) as pay_amt,"
                       "p.remark as remark from payment p left join tran_acc_type t "
                       "on p.rec_acc_type=t.tran_type order by p.enter_no"),
        QStringLiteral("select count(serial_no) as totalNum,"
                       "fen_to_yuan(sum(pay_amt)) as totalAmt from payment"),
        {{QStringLiteral("付款人账号"), QStringLiteral("pay_acc_no"), K::Account, 29},
         {QStringLiteral("付款人户名"), QStringLiteral("pay_acc_name"), K::Name},
         {QStringLiteral("收款人行别"), QStringLiteral("rec_kind"), K::Text, 6},
         {QStringLiteral("收款人账号"), QStringLiteral("rec_acc_no"), K::Account, 30},
         {QStringLiteral("收款人户名"), QStringLiteral("rec_acc_name"), K::Name},
         {QStringLiteral("收款行行名"), QStringLiteral("rec_bank_name"), K::Text},
         {QStringLiteral("收款人现代化支付行号"), QStringLiteral("rec_net_no"), K::Account, 12},
         {QStringLiteral("付款金额"), QStringLiteral("pay_amt"), K::Amount, kAmountChars},
         {QStringLiteral("用途"), QStringLiteral("remark"), K::Text}},
        {QStringLiteral("rec_acc_no"), QStringLiteral("pay_amt")},
        QStringLiteral("收款账号和金额"),
        QStringLiteral("pay_acc_no"),
        QStringLiteral("pay_acc_name")};
    return set;
}

DataSet payroll() {
    DataSet set{DataSetId::Payroll,
                QStringLiteral("payroll"),
                QStringLiteral("代发工资"),
                QStringLiteral("select a.acc_no as acc_no,b.acc_name as acc_name,"
                               "c.cert_desc as cert_desc,b.cert_code as cert_code,"
                               "fen_to_yuan(a.pay_amount) as pay_amount,a.remark as remark "
                               "from laborage a left join person_payee_acc b on a.acc_no=b.acc_no "
                               "left join cert_type c on b.cert_type=c.cert_type "
                               "order by a.enter_no"),
                QStringLiteral("select count(pay_amount) as totalNum,"
                               "fen_to_yuan(sum(pay_amount)) as totalAmt from laborage"),
                {{QStringLiteral("账号"), QStringLiteral("acc_no"), K::Account, 22},
                 {QStringLiteral("户名"), QStringLiteral("acc_name"), K::Name},
                 {QStringLiteral("证件类型"), QStringLiteral("cert_desc"), K::Text},
                 {QStringLiteral("证件号码"), QStringLiteral("cert_code"), K::IdentityNo, 20},
                 {QStringLiteral("金额"), QStringLiteral("pay_amount"), K::Amount, kAmountChars},
                 {QStringLiteral("用途"), QStringLiteral("remark"), K::Text}},
                {QStringLiteral("acc_no"), QStringLiteral("pay_amount")},
                QStringLiteral("收款账号和金额"),
                {},
                {}};
    return set;
}

DataSet billsReceived() {
    DataSet set{
        DataSetId::BillsReceived,
        QStringLiteral("bills-received"),
        QStringLiteral("票据池托管/质押"),
        QStringLiteral("select bill_no,pay_date,end_date,fen_to_yuan(pay_amt) as pay_amt "
                       "from billpayment order by id"),
        QStringLiteral("select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt "
                       "from billpayment"),
        {{QStringLiteral("票据号码"), QStringLiteral("bill_no"), K::Account, 16},
         {QStringLiteral("出票日期"), QStringLiteral("pay_date"), K::Date, 10},
         {QStringLiteral("汇票到期日"), QStringLiteral("end_date"), K::Date, 10},
         {QStringLiteral("出票金额（元）"), QStringLiteral("pay_amt"), K::Amount, kAmountChars}},
        {QStringLiteral("bill_no")},
        QStringLiteral("票据号码"),
        {},
        {}};
    return set;
}

DataSet billsIssued() {
    DataSet set{
        DataSetId::BillsIssued,
        QStringLiteral("bills-issued"),
        QStringLiteral("票据池出票"),
        QStringLiteral("select start_date,end_date,fen_to_yuan(pay_amt) as pay_amt,"
                       "rcv_name,rcv_accno,rcv_bankname from billoutpayment order by id"),
        QStringLiteral("select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt "
                       "from billoutpayment"),
        {{QStringLiteral("出票日期"), QStringLiteral("start_date"), K::Date, 10},
         {QStringLiteral("汇票到期日"), QStringLiteral("end_date"), K::Date, 10},
         {QStringLiteral("出票金额（元）"), QStringLiteral("pay_amt"), K::Amount, kAmountChars},
         {QStringLiteral("收款人全称"), QStringLiteral("rcv_name"), K::Name},
         {QStringLiteral("收款人账号"), QStringLiteral("rcv_accno"), K::Account, 30},
         {QStringLiteral("收款人开户银行"), QStringLiteral("rcv_bankname"), K::Text}},
        {QStringLiteral("rcv_accno"), QStringLiteral("pay_amt")},
        QStringLiteral("收款账号和金额"),
        {},
        {}};
    return set;
}

// Pairs listed by name in the question; the rest are counted.
constexpr int kPairsNamed = 5;

}  // namespace

int DataSet::columnIndex(const QString& field) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field == field) return i;
    return -1;
}

const DataSet& dataSet(DataSetId id) {
    static const DataSet sets[] = {transfers(), payroll(), billsReceived(), billsIssued()};
    return sets[int(id)];
}

const QList<DataSetId>& dataSetIds() {
    static const QList<DataSetId> ids{DataSetId::Transfers, DataSetId::Payroll,
                                      DataSetId::BillsReceived, DataSetId::BillsIssued};
    return ids;
}

const DataSet* findDataSet(const QString& key) {
    for (DataSetId id : dataSetIds())
        if (dataSet(id).key == key) return &dataSet(id);
    return nullptr;
}

bool forEachChunk(DBAccess& db, const DataSet& set, int chunkRows,
                  const std::function<bool(const QList<BatchRecord>&)>& take) {
    // One statement streams the rows: paging with an offset would walk past
    // every earlier row again for each chunk.
    QList<int> places;
    QList<BatchRecord> chunk;
    chunk.reserve(chunkRows);
    int number = 0;
    bool stopped = false;
    const bool read = db.queryRows(set.rowsQuery, [&](const RecordSet& rs) {
        if (number == 0)
            for (const DataSetColumn& column : set.columns) places << rs.columnIndex(column.field);
        const std::vector<QVariant>& row = rs.currentRow();
        BatchRecord record{++number, {}};
        record.fields.reserve(places.size());
        for (int place : std::as_const(places)) {
            const bool missing = place < 0 || row[size_t(place)].isNull();
            record.fields << (missing ? QString() : row[size_t(place)].toString().trimmed());
        }
        chunk << std::move(record);
        if (chunk.size() < chunkRows) return true;
        stopped = !take(chunk);
        chunk.clear();
        return !stopped;
    });
    if (stopped) return true;
    if (!read) return false;
    if (!chunk.isEmpty()) take(chunk);
    return true;
}

std::optional<BatchTotals> batchTotals(DBAccess& db, const DataSet& set) {
    auto rs = db.query(set.totalsQuery);
    if (!rs || rs->eof()) return std::nullopt;
    BatchTotals totals;
    totals.count = rs->value(QStringLiteral("totalNum")).toInt();
    totals.total =
        totals.count == 0 ? QStringLiteral("0.00") : rs->text(QStringLiteral("totalAmt")).trimmed();
    return totals;
}

QList<QPair<int, int>> duplicatePairs(int recordCount, const std::function<QString(int)>& keyOf) {
    QList<QPair<int, int>> pairs;
    QHash<QString, int> first;
    first.reserve(recordCount);
    for (int i = 1; i <= recordCount; ++i) {
        const QString key = keyOf(i);
        if (key.isEmpty()) continue;
        const auto found = first.constFind(key);
        if (found == first.constEnd())
            first.insert(key, i);
        else
            pairs.append({found.value(), i});
    }
    return pairs;
}

QString duplicateKey(const DataSet& set, const QStringList& fields) {
    QStringList parts;
    for (const QString& field : set.duplicateFields) {
        const QString value = fields.value(set.columnIndex(field));
        if (value.isEmpty()) return QString();
        parts << value;
    }
    // A unit separator cannot stand in a field: the lists remove control
    // characters.
    return parts.join(QChar(0x1f));
}

QSet<int> duplicateNumbers(const QList<QPair<int, int>>& pairs) {
    QSet<int> numbers;
    for (const auto& [a, b] : pairs) numbers << a << b;
    return numbers;
}

QString duplicateQuestion(const DataSet& set, const QList<QPair<int, int>>& pairs) {
    QStringList lines;
    for (int i = 0; i < pairs.size() && i < kPairsNamed; ++i)
        lines << QStringLiteral("第%1条与第%2条记录的%3相同")
                     .arg(pairs[i].first)
                     .arg(pairs[i].second)
                     .arg(set.duplicateWhat);
    QString text = lines.join(QStringLiteral("；\n"));
    if (pairs.size() > kPairsNamed)
        text += QStringLiteral("；\n另有%1对记录的%2相同")
                    .arg(pairs.size() - kPairsNamed)
                    .arg(set.duplicateWhat);
    return text + QStringLiteral("，是否继续生成上传文件？");
}

std::optional<BatchScan> scanBatch(DBAccess& db, const DataSet& set) {
    const auto totals = batchTotals(db, set);
    if (!totals) return std::nullopt;
    Sha256 hash;
    // Every text ends with a zero byte, so that no two batches run together
    // into the same bytes.
    auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    };
    add(set.key);
    add(QString::number(totals->count));
    add(totals->total);
    QStringList keys;
    const bool read = forEachChunk(db, set, 4096, [&](const QList<BatchRecord>& chunk) {
        for (const BatchRecord& record : chunk) {
            keys << duplicateKey(set, record.fields);
            for (const QString& field : record.fields) add(field);
        }
        return true;
    });
    if (!read) return std::nullopt;
    BatchScan scan;
    scan.duplicates = duplicatePairs(int(keys.size()), [&keys](int i) { return keys[i - 1]; });
    scan.contentSha256 = QString::fromLatin1(hash.result().toHex());
    return scan;
}

}  // namespace batch
