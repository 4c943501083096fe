#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/Sha256.h"
#include "store/DBAccess.h"

class UserInterface;

// The batches the tool prepares, each declared once: its columns (caption,
// alias, expression, kind), every query of its records (the grid's list, the
// review sheet's rows, the upload file's fields, the exported list, the
// totals), and which columns make two records look alike. The tabs' lists,
// the writer profiles, the review sheet, the list export and the duplicate
// check read these declarations; none of them knows transfers from payroll.
namespace batch {

// What a declared field holds: how the review sheet sizes and aligns it.
enum class FieldKind { Account, IdentityNo, Name, Amount, Date, Text };

struct DataSetColumn {
    QString caption;     // as the tab's grid heads it
    QString field;       // the column's alias in the rows and list queries
    QString expression;  // what the rows and list queries select under that alias
    FieldKind kind = FieldKind::Text;
    // The characters the column needs for its longest regular value (an
    // account of 30, an amount of 100,000,000,000.00); 0 for names and texts,
    // which share the rest of the width.
    int chars = 0;
};

enum class DataSetId { Transfers, Payroll, BillsReceived, BillsIssued };

// Every query is fixed text, built once from the declaration.
struct DataSet {
    DataSetId id = DataSetId::Transfers;
    QString key;    // "transfers": the companion's word, the register's data set
    QString title;  // "批量转账"
    QList<DataSetColumn> columns;
    // Every record of the batch in its order, one alias per declared column:
    // what the review sheet, the list export and the checks read.
    QString rowsQuery;
    // What the tab's grid lists: the record's key (serial number or id)
    // first, then the declared columns, in the same order. A record whose code
    // names nothing in its register is not listed, though the totals count it.
    QString listQuery;
    // The number of records listQuery lists, under the alias n.
    QString listCountQuery;
    // The fields the upload file carries, in the writer's order. The content
    // digest covers every one of them, and the duplicate and zero-amount
    // checks read theirs by alias (duplicateFields, amountField()).
    QString writerQuery;
    // The fields of an exported list, in the order of the import's list
    // layout, so that the list imports again as the batch it came from. Rows
    // of one running number keep the order they were inserted in: where
    // `listFileInsertionOrder` is set the query ends with its order's last
    // key open, for the store's own word (listFileQueryOf).
    QString listFileQuery;
    bool listFileInsertionOrder = false;
    // Count and total (yuan text) under the aliases totalNum and totalAmt,
    // as the grid's status bar and the writer read them.
    QString totalsQuery;
    // Records equal in all these fields look like the same payment twice.
    QStringList duplicateFields;
    // What the duplicate question says they share: "收款账号和金额".
    QString duplicateWhat;
    // The payer of the batch, shown above the records; empty fields for data
    // sets without a payer.
    QString payerAccountField;
    QString payerNameField;

    // Where the records are stored, as a replaced batch is kept and brought
    // back (ReplacedBatches.h): the table, every column of a record but a key
    // the store generates, the order of the records (ending in "," where the
    // store's insertion order completes it, storedRecordsQuery) and the
    // column of the amount in fen.
    QString table;
    QStringList storedColumns;
    QString storedOrder;
    QString storedAmount;

    int columnIndex(const QString& field) const;
    // The alias of the amount: the first column of FieldKind::Amount.
    QString amountField() const;
};

const DataSet& dataSet(DataSetId id);
// The data set's listFileQuery, completed with the store's insertion order.
QString listFileQueryOf(DBAccess& db, const DataSet& set);
// Every stored column of every record of `set`, in the batch's order.
QString storedRecordsQuery(DBAccess& db, const DataSet& set);
// The order of those records, for an order by.
QString storedRecordsOrder(DBAccess& db, const DataSet& set);
const QList<DataSetId>& dataSetIds();
// The data set a companion's word names ("transfers", "payroll",
// "bills-received", "bills-issued"); nothing for any other word.
const DataSet* findDataSet(const QString& key);

// One record of a data set: its running number (1 for the first) and its
// fields in the order of the declared columns, trimmed, null as empty.
struct BatchRecord {
    int number = 0;
    QStringList fields;
};

// Reads the records of `set` in chunks of `chunkRows`, handing each chunk to
// `take` in order, so that memory stays bounded whatever the batch holds.
// `take` returns false to stop. False when the store could not be read.
bool forEachChunk(DBAccess& db, const DataSet& set, int chunkRows,
                  const std::function<bool(const QList<BatchRecord>&)>& take);

// Count and total of a data set as its totals query gives them (the total as
// yuan text without separators, "0.00" for an empty batch); nothing when the
// store could not be read.
struct BatchTotals {
    int count = 0;
    QString total;
};
std::optional<BatchTotals> batchTotals(DBAccess& db, const DataSet& set);

// --- duplicates ---------------------------------------------------------------

// Pairs of running numbers (a < b) of records that look like the same
// payment: for every record equal to an earlier one, the first such record and
// itself. `keyOf` gives record i's (from 1) key; an empty key never matches.
template <typename Key, typename KeyOf>
QList<QPair<int, int>> duplicatePairsOf(int recordCount, const KeyOf& keyOf) {
    QList<QPair<int, int>> pairs;
    QHash<Key, int> first;
    first.reserve(recordCount);
    for (int i = 1; i <= recordCount; ++i) {
        const Key& key = keyOf(i);
        if (key.isEmpty()) continue;
        const auto found = first.constFind(key);
        if (found == first.constEnd())
            first.insert(key, i);
        else
            pairs.append({found.value(), i});
    }
    return pairs;
}

// Every running number that occurs in `pairs`.
QSet<int> duplicateNumbers(const QList<QPair<int, int>>& pairs);

// "第a条与第b条记录的收款账号和金额相同，是否继续生成上传文件？", listing the
// first few pairs and how many more there are.
QString duplicateQuestion(const DataSet& set, const QList<QPair<int, int>>& pairs);

// The content digest of a batch (SHA-256, hexadecimal): the data set's key,
// the count and the total, then every field of every record in order, as the
// stored bytes read (trimmed UTF-8 text, a number's decimal text). The run's
// date is no part of it, so the same batch written on another day has the
// same digest. What was checked before a batch was written and what was
// written are digested through this one class: a single byte of difference
// means another batch.
class ContentDigest {
public:
    ContentDigest(const QString& key, const BatchTotals& totals);
    // Appends the bytes by which the record at `row` enters the digest: every
    // column of the row.
    static void appendRecord(const DBAccess::RawRow& row, QByteArray& bytes);
    // Adds bytes appendRecord gave, of one or more records.
    void addRecords(QByteArrayView bytes);
    QString result();

private:
    Sha256 m_hash;
};

// One reading of the batch in the store for what is checked before it is
// written: the pairs of records that look like duplicates, and the content
// digest of `query`'s rows (the data set's rows query when empty), and the
// records whose amount is zero. A writer
// passes its own query, so that the digest is that of the fields it signs.
// Nothing when the store could not be read.
struct BatchScan {
    QList<QPair<int, int>> duplicates;
    // Running numbers of the records whose amount is zero: the lists let them
    // in, the editors do not, and a payment of nothing is most often a
    // spreadsheet cell left empty or rounded away.
    QList<int> zeroAmounts;
    QString contentSha256;  // empty when the scan skipped the digest
};

// "第2、5条记录的金额为0.00元，是否继续生成上传文件？", naming the first few
// records and how many there are in all.
QString zeroAmountQuestion(const QList<int>& records);
// Whether the scan digests the records: a writer signs the digest, the review
// sheet needs only the duplicates and zero amounts.
enum class ScanDigest { Computed, Skipped };
std::optional<BatchScan> scanBatch(DBAccess& db, const DataSet& set, const QString& query = {},
                                   ScanDigest wanted = ScanDigest::Computed);

}  // namespace batch
