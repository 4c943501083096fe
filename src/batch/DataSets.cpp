#include "batch/DataSets.h"

#include <QHash>
#include <cstring>
#include <vector>

namespace batch {

namespace {

using K = FieldKind;

// An amount's widest text, 100,000,000,000.00.
constexpr int kAmountChars = 18;

// The declared columns under their aliases, for a select list.
QString selectList(const QList<DataSetColumn>& columns) {
    QStringList items;
    for (const DataSetColumn& column : columns)
        items << column.expression + QStringLiteral(" as ") + column.field;
    return items.join(QLatin1Char(','));
}

// The list's rows and their count: `key` first, then the declared columns,
// from the rows of `listed` (a from clause with its join).
void declareList(DataSet& set, const QString& key, const QString& listed, const QString& order) {
    set.listQuery = QStringLiteral("select ") + key + QLatin1Char(',') + selectList(set.columns) +
                    QStringLiteral(" from ") + listed + QStringLiteral(" order by ") + order;
    set.listCountQuery = QStringLiteral("select count(*) as n from ") + listed;
}

DataSet transfers() {
    DataSet set;
    set.id = DataSetId::Transfers;
    set.key = QStringLiteral("transfers");
    set.title = QStringLiteral("批量转账");
    set.columns = {
        {QStringLiteral("付款人账号"), QStringLiteral("pay_acc_no"), QStringLiteral("p.pay_acc_no"),
         K::Account, 29},
        {QStringLiteral("付款人户名"), QStringLiteral("pay_acc_name"),
         QStringLiteral("p.pay_acc_name"), K::Name},
        {QStringLiteral("收款人行别"), QStringLiteral("rec_kind"), QStringLiteral("t.tran_desc"),
         K::Text, 6},
        {QStringLiteral("收款人账号"), QStringLiteral("rec_acc_no"), QStringLiteral("p.rec_acc_no"),
         K::Account, 30},
        {QStringLiteral("收款人户名"), QStringLiteral("rec_acc_name"),
         QStringLiteral("p.rec_acc_name"), K::Name},
        {QStringLiteral("收款行行名"), QStringLiteral("rec_bank_name"),
         QStringLiteral("p.rec_bank_name"), K::Text},
        {QStringLiteral("收款人现代化支付行号"), QStringLiteral("rec_net_no"),
         QStringLiteral("p.rec_net_no"), K::Account, 12},
        {QStringLiteral("付款金额"), QStringLiteral("pay_amt"),
         QStringLiteral("fen_to_yuan(p.pay_amt)"), K::Amount, kAmountChars},
        {QStringLiteral("用途"), QStringLiteral("remark"), QStringLiteral("p.remark"), K::Text}};
    // Every instruction, also one whose payee kind names nothing in
    // tran_acc_type: the totals count it.
    set.rowsQuery = QStringLiteral("select ") + selectList(set.columns) +
                    QStringLiteral(
                        " from payment p left join tran_acc_type t on p.rec_acc_type=t.tran_type "
                        "order by p.enter_no");
    // The grid lists only instructions of a known payee kind.
    declareList(set, QStringLiteral("p.serial_no as serial_no"),
                QStringLiteral("payment p,tran_acc_type t where p.rec_acc_type=t.tran_type"),
                QStringLiteral("p.enter_no"));
    // The upload file carries the codes the bank reads (payee kind, bank and
    // area) and the user's remark, none of which the grid shows.
    set.writerQuery = QStringLiteral(
        "select pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_id,"
        "rec_area_no,rec_net_no,fen_to_yuan(pay_amt) as pay_amt,remark,user_remark "
        "from payment order by enter_no");
    set.listFileQuery = QStringLiteral(
        "select rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_name,rec_net_no,"
        "fen_to_yuan(pay_amt),remark from payment order by enter_no,");
    set.listFileInsertionOrder = true;
    set.totalsQuery = QStringLiteral(
        "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");
    set.duplicateFields = {QStringLiteral("rec_acc_no"), QStringLiteral("pay_amt")};
    set.duplicateWhat = QStringLiteral("收款账号和金额");
    set.table = QStringLiteral("payment");
    set.storedColumns = QStringLiteral(
                            "serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
                            "rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,"
                            "user_remark,enter_no,rec_bank_name")
                            .split(QLatin1Char(','));
    set.storedOrder = QStringLiteral("enter_no,");
    set.storedAmount = QStringLiteral("pay_amt");
    set.payerAccountField = QStringLiteral("pay_acc_no");
    set.payerNameField = QStringLiteral("pay_acc_name");
    return set;
}

DataSet payroll() {
    DataSet set;
    set.id = DataSetId::Payroll;
    set.key = QStringLiteral("payroll");
    set.title = QStringLiteral("代发工资");
    set.columns = {
        {QStringLiteral("账号"), QStringLiteral("acc_no"), QStringLiteral("a.acc_no"), K::Account,
         22},
        {QStringLiteral("户名"), QStringLiteral("acc_name"), QStringLiteral("b.acc_name"), K::Name},
        {QStringLiteral("证件类型"), QStringLiteral("cert_desc"), QStringLiteral("c.cert_desc"),
         K::Text},
        {QStringLiteral("证件号码"), QStringLiteral("cert_code"), QStringLiteral("b.cert_code"),
         K::IdentityNo, 20},
        {QStringLiteral("金额"), QStringLiteral("pay_amount"),
         QStringLiteral("fen_to_yuan(a.pay_amount)"), K::Amount, kAmountChars},
        {QStringLiteral("用途"), QStringLiteral("remark"), QStringLiteral("a.remark"), K::Text}};
    // Every row, also one whose employee or certificate type is missing from
    // the register.
    set.rowsQuery = QStringLiteral("select ") + selectList(set.columns) +
                    QStringLiteral(
                        " from laborage a left join person_payee_acc b on a.acc_no=b.acc_no "
                        "left join cert_type c on b.cert_type=c.cert_type order by a.enter_no");
    // The grid lists only rows whose employee and certificate type are known.
    declareList(set, QStringLiteral("a.serial_no as serial_no"),
                QStringLiteral("laborage a,person_payee_acc b,cert_type c "
                               "where a.acc_no=b.acc_no and b.cert_type=c.cert_type"),
                QStringLiteral("a.enter_no"));
    // The upload file carries the certificate type's code; a row without its
    // employee is refused before the file is written.
    set.writerQuery = QStringLiteral(
        "select a.acc_no,c.acc_name,c.cert_type,c.cert_code,"
        "fen_to_yuan(a.pay_amount) as pay_amount,a.remark "
        "from laborage a,person_payee_acc c where a.acc_no=c.acc_no order by a.enter_no");
    // Every row, also one whose employee is missing from the register: its
    // empty name then stops a new import instead of the row vanishing.
    set.listFileQuery = QStringLiteral(
        "select a.acc_no,b.acc_name,b.cert_type,b.cert_code,fen_to_yuan(a.pay_amount) "
        "from laborage a left join person_payee_acc b on a.acc_no=b.acc_no "
        "order by a.enter_no,a.");
    set.listFileInsertionOrder = true;
    set.totalsQuery = QStringLiteral(
        "select count(pay_amount) as totalNum,fen_to_yuan(sum(pay_amount)) as totalAmt "
        "from laborage");
    set.duplicateFields = {QStringLiteral("acc_no"), QStringLiteral("pay_amount")};
    set.duplicateWhat = QStringLiteral("收款账号和金额");
    set.table = QStringLiteral("laborage");
    set.storedColumns = {QStringLiteral("serial_no"), QStringLiteral("acc_no"),
                         QStringLiteral("pay_amount"), QStringLiteral("remark"),
                         QStringLiteral("enter_no")};
    set.storedOrder = QStringLiteral("enter_no,");
    set.storedAmount = QStringLiteral("pay_amount");
    return set;
}

// The bill batches list, review, write and export the same fields of their
// one table.
void declareBills(DataSet& set, const QString& table) {
    set.rowsQuery = QStringLiteral("select ") + selectList(set.columns) + QStringLiteral(" from ") +
                    table + QStringLiteral(" order by id");
    declareList(set, QStringLiteral("id"), table, QStringLiteral("id"));
    set.writerQuery = set.rowsQuery;
    set.listFileQuery = set.rowsQuery;
    set.totalsQuery =
        QStringLiteral("select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from ") +
        table;
    // The id is the store's: a batch brought back gets new ones, in its order.
    set.table = table;
    for (const DataSetColumn& column : std::as_const(set.columns))
        set.storedColumns << column.field;
    set.storedOrder = QStringLiteral("id");
    set.storedAmount = QStringLiteral("pay_amt");
}

DataSet billsReceived() {
    DataSet set;
    set.id = DataSetId::BillsReceived;
    set.key = QStringLiteral("bills-received");
    set.title = QStringLiteral("票据池托管/质押");
    set.columns = {{QStringLiteral("票据号码"), QStringLiteral("bill_no"),
                    QStringLiteral("bill_no"), K::Account, 16},
                   {QStringLiteral("出票日期"), QStringLiteral("pay_date"),
                    QStringLiteral("pay_date"), K::Date, 10},
                   {QStringLiteral("汇票到期日"), QStringLiteral("end_date"),
                    QStringLiteral("end_date"), K::Date, 10},
                   {QStringLiteral("出票金额（元）"), QStringLiteral("pay_amt"),
                    QStringLiteral("fen_to_yuan(pay_amt)"), K::Amount, kAmountChars}};
    declareBills(set, QStringLiteral("billpayment"));
    set.duplicateFields = {QStringLiteral("bill_no")};
    set.duplicateWhat = QStringLiteral("票据号码");
    return set;
}

DataSet billsIssued() {
    DataSet set;
    set.id = DataSetId::BillsIssued;
    set.key = QStringLiteral("bills-issued");
    set.title = QStringLiteral("票据池出票");
    set.columns = {{QStringLiteral("出票日期"), QStringLiteral("start_date"),
                    QStringLiteral("start_date"), K::Date, 10},
                   {QStringLiteral("汇票到期日"), QStringLiteral("end_date"),
                    QStringLiteral("end_date"), K::Date, 10},
                   {QStringLiteral("出票金额（元）"), QStringLiteral("pay_amt"),
                    QStringLiteral("fen_to_yuan(pay_amt)"), K::Amount, kAmountChars},
                   {QStringLiteral("收款人全称"), QStringLiteral("rcv_name"),
                    QStringLiteral("rcv_name"), K::Name},
                   {QStringLiteral("收款人账号"), QStringLiteral("rcv_accno"),
                    QStringLiteral("rcv_accno"), K::Account, 30},
                   {QStringLiteral("收款人开户银行"), QStringLiteral("rcv_bankname"),
                    QStringLiteral("rcv_bankname"), K::Text}};
    declareBills(set, QStringLiteral("billoutpayment"));
    set.duplicateFields = {QStringLiteral("rcv_accno"), QStringLiteral("pay_amt")};
    set.duplicateWhat = QStringLiteral("收款账号和金额");
    return set;
}

// Pairs listed by name in the question; the rest are counted.
constexpr int kPairsNamed = 5;
// How many records with a zero amount the question names.
constexpr int kZeroAmountsNamed = 10;

}  // namespace

// The first exact, case-sensitive match wins. The -1 for an unknown field is an answer scanBatch
// expects: it treats that field as empty, so no record gets a duplicate key.
int DataSet::columnIndex(const QString& field) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field == field) return i;
    return -1;
}

QString DataSet::amountField() const {
    for (const DataSetColumn& column : columns)
        if (column.kind == FieldKind::Amount) return column.field;
    return QString();
}

// The id is the array index, so the array must keep the order of the enum: Transfers is 0 and
// BillsIssued is 3. The sets are built at the first call and live until the program ends, so
// references to them may be kept.
const DataSet& dataSet(DataSetId id) {
    static const DataSet sets[] = {transfers(), payroll(), billsReceived(), billsIssued()};
    return sets[int(id)];
}

QString listFileQueryOf(DBAccess& db, const DataSet& set) {
    return set.listFileInsertionOrder ? set.listFileQuery + db.insertionOrder() : set.listFileQuery;
}

QString storedRecordsOrder(DBAccess& db, const DataSet& set) {
    return set.storedOrder.endsWith(QLatin1Char(',')) ? set.storedOrder + db.insertionOrder()
                                                      : set.storedOrder;
}

QString storedRecordsQuery(DBAccess& db, const DataSet& set) {
    return QStringLiteral("select ") + set.storedColumns.join(QLatin1Char(',')) +
           QStringLiteral(" from ") + set.table + QStringLiteral(" order by ") +
           storedRecordsOrder(db, set);
}

// findDataSet searches only the ids listed here; a new data set must be added to this list as well
// as to the array in dataSet.
const QList<DataSetId>& dataSetIds() {
    static const QList<DataSetId> ids{DataSetId::Transfers, DataSetId::Payroll,
                                      DataSetId::BillsReceived, DataSetId::BillsIssued};
    return ids;
}

// The pointer refers to the static declaration and must not be deleted. The comparison is exact,
// so "Payroll" with a capital finds nothing.
const DataSet* findDataSet(const QString& key) {
    for (DataSetId id : dataSetIds())
        if (dataSet(id).key == key) return &dataSet(id);
    return nullptr;
}

std::optional<BatchTotals> batchTotals(DBAccess& db, const DataSet& set) {
    auto rs = db.queryWhileUnchanged(set.totalsQuery);
    if (!rs || rs->eof()) return std::nullopt;
    BatchTotals totals;
    totals.count = rs->value(QStringLiteral("totalNum")).toInt();
    // An SQL sum over no rows is null and would read as an empty text, hence the fixed "0.00".
    totals.total =
        totals.count == 0 ? QStringLiteral("0.00") : rs->text(QStringLiteral("totalAmt")).trimmed();
    return totals;
}

// Three equal records 1, 3 and 5 arrive as the pairs (1,3) and (1,5) and give the set 1, 3, 5.
QSet<int> duplicateNumbers(const QList<QPair<int, int>>& pairs) {
    QSet<int> numbers;
    for (const auto& [a, b] : pairs) numbers << a << b;
    return numbers;
}

// Seven pairs give five named lines and then a line counting the other 2. The closing question
// starts with a comma because it continues the last line.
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

QString zeroAmountQuestion(const QList<int>& records) {
    QStringList named;
    for (int i = 0; i < records.size() && i < kZeroAmountsNamed; ++i)
        named << QString::number(records[i]);
    QString text = QStringLiteral("第") + named.join(QStringLiteral("、")) + QStringLiteral("条");
    if (records.size() > kZeroAmountsNamed) text += QStringLiteral("等共%1条").arg(records.size());
    return text + QStringLiteral("记录的金额为0.00元，是否继续生成上传文件？");
}

namespace {

// Whether an amount as the store gives it is zero: the integer 0 or a text
// such as "0.00". A missing amount is not zero; the writer refuses it.
bool isZeroAmount(QByteArrayView amount) {
    bool digit = false;
    for (const char c : amount) {
        if (c == '0')
            digit = true;
        else if (c != '.')
            return false;
    }
    return digit;
}

// The code point that a UTF-8 sequence of valid bytes starts with.
char32_t firstCodePoint(QByteArrayView utf8) {
    // Goes through uchar because a plain char may be signed: byte E3 would otherwise widen to
    // FFFFFFE3 and fail the range tests below.
    const auto byte = [&](qsizetype i) { return char32_t(uchar(utf8[i])); };
    const char32_t lead = byte(0);
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return (lead & 0x1F) << 6 | (byte(1) & 0x3F);
    // The ideographic space, stored as E3 80 80, gives 3 << 12 with two zero parts, which is
    // U+3000. Valid input guarantees that the continuation bytes exist; an empty view must not
    // come here.
    if (lead < 0xF0) return (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

// Whether the UTF-8 sequence at the start of `utf8` is a character that is
// surely neither a space nor a byte-order mark: a printable ASCII character,
// or one of U+4000 to U+EFFF or beyond U+FFFF (lead bytes E4 to EE, F0 to
// F4), where Unicode has no space. Most Chinese text starts and ends with one.
bool surelyNoSpace(QByteArrayView utf8) {
    const uchar lead = uchar(utf8.front());
    return (lead > 0x20 && lead < 0x7F) || (lead >= 0xE4 && lead <= 0xEE) ||
           (lead >= 0xF0 && lead <= 0xF4);
}

// Whether decoding and trimming would change a text of valid UTF-8: a space
// at either end, or a byte-order mark first, which decoding drops.
bool changesWhenRead(QByteArrayView utf8) {
    if (!surelyNoSpace(utf8)) {
        const char32_t first = firstCodePoint(utf8);
        if (QChar::isSpace(first) || first == 0xFEFF) return true;
    }
    qsizetype last = utf8.size() - 1;
    while (last > 0 && (uchar(utf8[last]) & 0xC0) == 0x80) --last;
    const QByteArrayView lastCharacter = utf8.sliced(last);
    return !surelyNoSpace(lastCharacter) && QChar::isSpace(firstCodePoint(lastCharacter));
}

// Whether a text is ASCII without a space at either end: most fields (accounts,
// amounts, codes) are, and read as stored without the checks of UTF-8.
bool readsAsStoredAscii(QByteArrayView bytes) {
    uchar any = 0;
    for (const char c : bytes) any |= uchar(c);
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    return any < 0x80 && !space(bytes.front()) && !space(bytes.back());
}

// A field of a batch record as the batch list reads it (trimmed text), in
// UTF-8, without decoding what needs none: an integer, or a text of valid
// UTF-8 that reads as it is stored. `decoded` holds the bytes of a field
// that did need decoding.
QByteArrayView recordFieldUtf8(const DBAccess::RawRow& row, int column, QByteArray* decoded) {
    // The kind asked once: every call into the engine counts over the
    // fields of 32,767 records, read twice for every write.
    const DBAccess::RawRow::Kind kind = column < 0 ? DBAccess::RawRow::Null : row.kind(column);
    if (kind == DBAccess::RawRow::Null) return {};
    const bool text = kind == DBAccess::RawRow::Text;
    if (text || kind == DBAccess::RawRow::Integer) {
        const QByteArrayView bytes = row.bytes(column);
        if (!text || bytes.isEmpty() || readsAsStoredAscii(bytes) ||
            (bytes.isValidUtf8() && !changesWhenRead(bytes)))
            return bytes;
    }
    *decoded = row.value(column).toString().trimmed().toUtf8();
    return *decoded;
}

}  // namespace

bool forEachChunk(DBAccess& db, const DataSet& set, int chunkRows,
                  const std::function<bool(const QList<BatchRecord>&)>& take) {
    // One statement streams the rows: paging with an offset would walk past
    // every earlier row again for each chunk. The fields are made from the
    // stored bytes as the scan reads them, without a QVariant each.
    QList<int> places;
    QList<BatchRecord> chunk;
    chunk.reserve(chunkRows);
    int number = 0;
    bool stopped = false;
    QByteArray decoded;
    const bool read = db.queryRawRows(set.rowsQuery, [&](const DBAccess::RawRow& row) {
        if (number == 0)
            for (const DataSetColumn& column : set.columns) places << row.columnIndex(column.field);
        BatchRecord record{++number, {}};
        record.fields.reserve(places.size());
        for (int place : std::as_const(places))
            record.fields << QString::fromUtf8(recordFieldUtf8(row, place, &decoded));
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

ContentDigest::ContentDigest(const QString& key, const BatchTotals& totals) {
    // Every text ends with a zero byte, so that no two batches run together
    // into the same bytes.
    for (const QString& text : {key, QString::number(totals.count), totals.total}) {
        m_hash.addData(text.toUtf8());
        m_hash.addData(QByteArrayView("\0", 1));
    }
}

void ContentDigest::appendRecord(const DBAccess::RawRow& row, QByteArray& bytes) {
    // The bytes the store holds, not decoded texts: a writer digests every
    // record it signs.
    // Each field ends with a zero byte. The fields are found first and
    // copied in one go: 32,767 records of a dozen fields are read twice for
    // every write.
    constexpr int kFieldsAtHand = 32;
    const int columns = row.columnCount();
    if (columns > kFieldsAtHand) {
        QByteArray decoded;
        for (int column = 0; column < columns; ++column) {
            bytes.append(recordFieldUtf8(row, column, &decoded));
            bytes.append('\0');
        }
        return;
    }
    QByteArray decoded[kFieldsAtHand];
    QByteArrayView fields[kFieldsAtHand];
    qsizetype size = columns;
    for (int column = 0; column < columns; ++column) {
        fields[column] = recordFieldUtf8(row, column, &decoded[column]);
        size += fields[column].size();
    }
    qsizetype at = bytes.size();
    bytes.resize(at + size);
    char* out = bytes.data();
    for (int column = 0; column < columns; ++column) {
        const qsizetype length = fields[column].size();
        if (length > 0) memcpy(out + at, fields[column].data(), size_t(length));
        at += length;
        out[at++] = '\0';
    }
}

void ContentDigest::addRecords(QByteArrayView bytes) { m_hash.addData(bytes); }

QString ContentDigest::result() { return QString::fromLatin1(m_hash.result().toHex()); }

std::optional<BatchScan> scanBatch(DBAccess& db, const DataSet& set, const QString& query,
                                   ScanDigest wanted) {
    const bool digesting = wanted == ScanDigest::Computed;
    std::optional<ContentDigest> digest;
    if (digesting) {
        const auto totals = batchTotals(db, set);
        if (!totals) return std::nullopt;
        digest.emplace(set.key, *totals);
    }

    // This reads the whole batch once more before every write. The
    // duplicate keys' columns are looked up on the first row.
    QList<int> keyPlaces;
    int amountPlace = -1;
    const QString amountField = set.amountField();
    QList<int> zeroAmounts;
    // The records' duplicate keys one after another in one buffer, each
    // ending where `keyEnds` says: no allocation per record.
    QByteArray keyBytes;
    std::vector<qsizetype> keyEnds;
    QByteArray record;
    QByteArray decoded;
    bool first = true;
    const bool read =
        db.queryRawRows(query.isEmpty() ? set.rowsQuery : query, [&](const DBAccess::RawRow& row) {
            if (first) {
                for (const QString& field : set.duplicateFields)
                    keyPlaces << row.columnIndex(field);
                if (!amountField.isEmpty()) amountPlace = row.columnIndex(amountField);
                first = false;
            }
            if (amountPlace >= 0 && isZeroAmount(recordFieldUtf8(row, amountPlace, &decoded)))
                zeroAmounts << int(keyEnds.size()) + 1;
            const qsizetype keyStart = keyBytes.size();
            for (qsizetype k = 0; k < keyPlaces.size(); ++k) {
                const QByteArrayView value = recordFieldUtf8(row, keyPlaces[k], &decoded);
                if (value.isEmpty()) {
                    keyBytes.truncate(keyStart);
                    break;
                }
                // A unit separator cannot stand in a field: the lists refuse
                // control characters.
                if (k > 0) keyBytes.append('\x1f');
                keyBytes.append(value);
            }
            keyEnds.push_back(keyBytes.size());
            if (digesting) {
                record.resize(0);
                ContentDigest::appendRecord(row, record);
                digest->addRecords(record);
            }
            return true;
        });
    if (!read) return std::nullopt;
    BatchScan scan;
    scan.duplicates = duplicatePairsOf<QByteArrayView>(int(keyEnds.size()), [&](int i) {
        const qsizetype start = i > 1 ? keyEnds[size_t(i - 2)] : 0;
        return QByteArrayView(keyBytes).sliced(start, keyEnds[size_t(i - 1)] - start);
    });
    scan.zeroAmounts = std::move(zeroAmounts);
    if (digesting) scan.contentSha256 = digest->result();
    return scan;
}

}  // namespace batch
