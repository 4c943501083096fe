#include "batch/ListSource.h"

#include <QFile>

#include "batch/BatchImport.h"
#include "batch/XlsxReader.h"

namespace batchimport {

namespace {

enum class FileKind { Text, Zip, Compound };

// What the first bytes say: a zip (an .xlsx workbook), a compound document
// (the old .xls format, or an .xlsx encrypted with a password), or text.
FileKind fileKind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileKind::Text;
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) return FileKind::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return FileKind::Compound;
    return FileKind::Text;
}

// A compound document holding an encrypted workbook names its stream
// "EncryptedPackage" (UTF-16) in its directory. Looked for within a bounded
// stretch of the file, piece by piece.
bool holdsEncryptedPackage(const QString& path) {
    static const QByteArray name = [] {
        const QString text = QStringLiteral("EncryptedPackage");
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }();
    constexpr qint64 kChunk = 1024 * 1024;
    constexpr qint64 kLooked = 64 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray tail;
    for (qint64 read = 0; read < kLooked;) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty()) break;
        read += chunk.size();
        const QByteArray window = tail + chunk;
        if (window.contains(name)) return true;
        tail = window.right(name.size() - 1);
    }
    return false;
}

const QString kOldFormat = QStringLiteral(
    "文件是旧版Excel工作簿（.xls），请在电子表格程序中另存为."
    "xlsx或CSV文件后重新导入，文件导入被中止");
const QString kEncrypted =
    QStringLiteral("工作簿设有密码保护，请取消密码后重新保存，文件导入被中止");
const QString kNotWorkbook = QStringLiteral("文件不是Excel工作簿（.xlsx），文件导入被中止");
const QString kCorrupt = QStringLiteral("工作簿文件已损坏，无法读取，文件导入被中止");
const QString kTooLarge =
    QStringLiteral("工作簿中的内容超过处理上限（可能是异常压缩的文件），文件导入被中止");

QString workbookRefusal(xlsx::Failure failure) {
    switch (failure) {
        case xlsx::Failure::NotWorkbook:
            return kNotWorkbook;
        case xlsx::Failure::Encrypted:
            return kEncrypted;
        case xlsx::Failure::Corrupt:
            return kCorrupt;
        case xlsx::Failure::TooLarge:
            return kTooLarge;
        case xlsx::Failure::CannotRead:
        case xlsx::Failure::None:
            break;
    }
    return QString();
}

QString dayText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// A worksheet row as a list record: every cell read as its column wants it
// and cleaned as a list's field. A row holding nothing but blanks is the
// text's empty line: `lineNo` stays 0.
ListRecord worksheetRecord(const xlsx::Row& row, const ListLayout& layout, bool date1904) {
    ListRecord record;
    QStringList fields(layout.columns.size());
    bool holdsSomething = false;
    for (const xlsx::Cell& cell : row.cells) {
        const bool declared = cell.column < layout.columns.size();
        const ColumnKind kind = declared ? layout.columns[cell.column].kind : ColumnKind::Text;
        QString text;
        bool bad = false;
        bool number = false;
        switch (cell.kind) {
            case xlsx::Cell::Kind::Text:
                text = cell.text;
                break;
            case xlsx::Cell::Kind::IsoDate:
                text = kind == ColumnKind::Date
                           ? dayText(QDate::fromString(cell.text.left(10), Qt::ISODate))
                           : cell.text;
                bad = text.isEmpty();
                break;
            case xlsx::Cell::Kind::Number:
                if (kind == ColumnKind::Identifier) {
                    bad = number = true;
                } else if (kind == ColumnKind::Date && cell.dateFormat) {
                    const auto day = xlsx::serialDate(cell.number, date1904);
                    text = day ? dayText(*day) : QString();
                    bad = text.isEmpty();
                } else {
                    text = xlsx::generalNumberText(cell.number);
                }
                break;
            case xlsx::Cell::Kind::Boolean:
            case xlsx::Cell::Kind::Error:
            case xlsx::Cell::Kind::NoValue:
                bad = true;
                break;
        }
        if (!bad) text = cleanField(text);
        if (!bad && text.isEmpty()) continue;
        holdsSomething = true;
        // A value right of the layout's columns makes the record too wide,
        // as one more field does in a text list.
        while (fields.size() <= cell.column) fields << QString();
        if (bad && declared && record.badColumn < 0) {
            record.badColumn = cell.column;
            record.numberInIdentifier = number;
        }
        fields[cell.column] = text;
    }
    if (!holdsSomething) return record;
    record.lineNo = row.rowNo;
    record.fields = fields;
    return record;
}

ListReading readWorkbook(const QString& path, const ListLayout& layout) {
    ListReading reading;
    bool date1904 = false;
    const xlsx::Failure failure =
        xlsx::readFirstWorksheet(path, &date1904, [&](const xlsx::Row& row) {
            // Row 1 is the heading, whatever it holds.
            if (row.rowNo == 1) return true;
            ListRecord record = worksheetRecord(row, layout, date1904);
            if (record.lineNo == 0) return true;
            reading.records << record;
            // The first record beyond the last line is read, for the import
            // to refuse; nothing after it is.
            return row.rowNo <= layout.lastRecordLine;
        });
    if (failure != xlsx::Failure::None) {
        reading.records.clear();
        reading.refusal = workbookRefusal(failure);
        return reading;
    }
    reading.read = true;
    return reading;
}

ListReading readText(const QString& path, const ListLayout& layout) {
    ListReading reading;
    const auto lines = readListRecords(path, layout.lastRecordLine);
    if (!lines) return reading;
    for (const ListLine& line : *lines) {
        ListRecord record;
        record.lineNo = line.lineNo;
        record.malformed = line.tooLong || line.undecodable;
        if (!record.malformed) record.fields = splitFields(line.text);
        reading.records << record;
    }
    reading.read = true;
    return reading;
}

}  // namespace

ListReading readList(const QString& path, const ListLayout& layout) {
    switch (fileKind(path)) {
        case FileKind::Zip:
            return readWorkbook(path, layout);
        case FileKind::Compound: {
            ListReading reading;
            reading.refusal = holdsEncryptedPackage(path) ? kEncrypted : kOldFormat;
            return reading;
        }
        case FileKind::Text:
            break;
    }
    return readText(path, layout);
}

QString recordRefusal(const ListRecord& record, const ListLayout& layout, int n) {
    if (record.malformed || !isRecordOfFields(record.fields, int(layout.columns.size())))
        return kListFormatError;
    if (record.badColumn < 0) return QString();
    const ListColumn& column = layout.columns[record.badColumn];
    if (record.numberInIdentifier)
        return recordMessage(n, QStringLiteral("条记录中的") + column.caption +
                                    QStringLiteral("为数字格式，请将该列设为文本后重新保存，"
                                                   "文件导入被中止"));
    return recordMessage(n, column.formatProblem);
}

}  // namespace batchimport
