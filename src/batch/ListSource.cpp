#include "batch/ListSource.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include "batch/CsvList.h"
#include "batch/XlsxReader.h"
#include "common/XmlEscape.h"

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
const QString kOpenDocument = QStringLiteral(
    "文件是OpenDocument电子表格（.ods），请在电子表格程序中另存为.xlsx或CSV文件后重新导入，"
    "文件导入被中止");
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

// An OpenDocument file starts with its uncompressed "mimetype" member, the
// first thing in the zip after that member's local header.
bool isOpenDocumentSpreadsheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(128).contains("mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
}

// An identifier a spreadsheet kept as a number and wrote in its scientific
// form: its last digits are gone ("6.22202123456789E+018").
bool isScientificNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9](\\.[0-9]+)?[Ee][+-][0-9]+$"));
    return form.match(text).hasMatch();
}

// What a text field becomes in its column: a date as yyyymmdd; an
// identifier written as a number is marked as a cell holding a number.
void settleTextField(ListRecord& record, const ListLayout& layout, int column) {
    if (column >= layout.columns.size()) return;
    QString& field = record.fields[column];
    const ListColumnKind kind = layout.columns[column].kind;
    if (kind == ListColumnKind::Date) field = listDateText(field);
    if (kind == ListColumnKind::Identifier && isScientificNumber(field) &&
        (record.badColumn < 0 || column < record.badColumn)) {
        record.badColumn = column;
        record.numberInIdentifier = true;
    }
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
        const ListColumnKind kind =
            declared ? layout.columns[cell.column].kind : ListColumnKind::Text;
        QString text;
        bool bad = false;
        bool number = false;
        switch (cell.kind) {
            case xlsx::Cell::Kind::Text:
                text = cell.text;
                break;
            case xlsx::Cell::Kind::IsoDate:
                text = kind == ListColumnKind::Date
                           ? dayText(QDate::fromString(cell.text.left(10), Qt::ISODate))
                           : cell.text;
                bad = text.isEmpty();
                break;
            case xlsx::Cell::Kind::Number:
                if (kind == ListColumnKind::Identifier) {
                    bad = number = true;
                } else if (kind == ListColumnKind::Date && cell.dateFormat) {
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
    // A text cell is read as the same text in a text list would be.
    for (const xlsx::Cell& cell : row.cells)
        if (cell.kind == xlsx::Cell::Kind::Text) settleTextField(record, layout, cell.column);
    return record;
}

// Whether a later worksheet than the one read holds a record: the name of
// the first one that does, or the empty text. A worksheet that cannot be read
// is passed over; it only decides the words of a refusal.
QString laterSheetWithRecords(const QString& path, const ListLayout& layout,
                              const QStringList& names) {
    for (int index = 1; index < names.size(); ++index) {
        bool holds = false;
        bool date1904 = false;
        xlsx::readWorksheet(path, index, &date1904, nullptr, [&](const xlsx::Row& row) {
            holds = row.rowNo > 1 && worksheetRecord(row, layout, date1904).lineNo != 0;
            return !holds;
        });
        if (holds) return names[index];
    }
    return QString();
}

ListReading readWorkbook(const QString& path, const ListLayout& layout, bool countAll) {
    ListReading reading;
    bool date1904 = false;
    bool beyond = false;
    QStringList names;
    const xlsx::Failure failure =
        xlsx::readWorksheet(path, 0, &date1904, &names, [&](const xlsx::Row& row) {
            // Row 1 is the heading, whatever it holds.
            if (row.rowNo == 1) return true;
            ListRecord record = worksheetRecord(row, layout, date1904);
            if (record.lineNo == 0) return true;
            ++reading.fileRecords;
            if (beyond) return true;  // only counted
            reading.records << record;
            // The first record beyond the last line is read, for the import
            // to refuse; nothing after it is, unless records are counted.
            beyond = row.rowNo > layout.lastRecordLine;
            return !beyond || countAll;
        });
    if (failure != xlsx::Failure::None) {
        reading.records.clear();
        reading.refusal = failure == xlsx::Failure::NotWorkbook && isOpenDocumentSpreadsheet(path)
                              ? kOpenDocument
                              : workbookRefusal(failure);
        return reading;
    }
    reading.sheet = names.value(0);
    // A heading alone empties the batch; a list on another sheet than the
    // one read must not.
    if (reading.records.isEmpty()) {
        if (const QString other = laterSheetWithRecords(path, layout, names); !other.isEmpty()) {
            reading.refusal = QStringLiteral("工作簿的第一个工作表“") + reading.sheet +
                              QStringLiteral("”中没有记录，而工作表“") + other +
                              QStringLiteral(
                                  "”中有记录；导入只读取第一个工作表，请将清单移到"
                                  "第一个工作表后重新导入，文件导入被中止");
            return reading;
        }
    }
    reading.read = true;
    return reading;
}

ListReading readText(const QString& path, const ListLayout& layout, bool countAll) {
    ListReading reading;
    int fileRecords = 0;
    const auto lines =
        readListRecords(path, layout.lastRecordLine, countAll ? &fileRecords : nullptr);
    if (!lines) return reading;
    for (const ListLine& line : *lines) {
        ListRecord record;
        record.lineNo = line.lineNo;
        record.text = line.text;
        record.malformed = line.tooLong || line.undecodable;
        record.undecodable = line.undecodable;
        if (!record.malformed) {
            record.fields = splitFields(line.text);
            for (int column = 0; column < record.fields.size(); ++column)
                settleTextField(record, layout, column);
        }
        reading.records << record;
    }
    reading.fileRecords = countAll ? fileRecords : int(reading.records.size());
    reading.read = true;
    return reading;
}

// "导入文件格式错误" with the line and what is wrong with it.
QString formatRefusal(const ListRecord& record, int fieldCount) {
    const QString where = kListFormatError + QStringLiteral("：第%1行").arg(record.lineNo);
    if (record.undecodable)
        return where + QStringLiteral(
                           "的文字不是GBK或UTF-8编码，无法读取，请将清单另存为CSV文件"
                           "后重新导入");
    if (record.malformed) return where + QStringLiteral("过长，不是清单的一行");
    const int found = int(record.fields.size());
    if (found != fieldCount) {
        QString text = where + QStringLiteral("有%1个字段，应为%2个").arg(found).arg(fieldCount);
        static const QRegularExpression groupedAmount(
            QStringLiteral("\"\\s*([-+]?[0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]*)?)\\s*\""));
        const QRegularExpressionMatch grouped = groupedAmount.match(record.text);
        if (grouped.hasMatch())
            text += QStringLiteral("；金额“") + grouped.captured(1) +
                    QStringLiteral(
                        "”带有千位分隔符，请在电子表格中将金额列设为不带千位分隔符"
                        "的数值格式后重新保存");
        else if (record.text.contains(QLatin1Char(';')) && !record.text.contains(QLatin1Char(',')))
            text += QStringLiteral("；该行以分号分隔，请在电子表格程序中另存为以逗号分隔的CSV文件");
        return text;
    }
    for (int i = 0; i < found; ++i)
        if (!isXmlText(record.fields[i]))
            return where + QStringLiteral("第%1个字段中有上传文件不能容纳的控制字符").arg(i + 1);
    return where;
}

}  // namespace

ListReading readList(const QString& path, const ListLayout& layout, bool countAll) {
    switch (fileKind(path)) {
        case FileKind::Zip:
            return readWorkbook(path, layout, countAll);
        case FileKind::Compound: {
            ListReading reading;
            reading.refusal = holdsEncryptedPackage(path) ? kEncrypted : kOldFormat;
            return reading;
        }
        case FileKind::Text:
            break;
    }
    return readText(path, layout, countAll);
}

QString listDateText(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})(?:-([0-9]{1,2})-([0-9]{1,2})|/([0-9]{1,2})/([0-9]{1,2})|"
                       "年([0-9]{1,2})月([0-9]{1,2})日)"
                       "(?:(?: +|T)([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.[0-9]+)?)?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return text;
    int month = 0;
    int day = 0;
    for (int group = 2; group <= 6; group += 2) {
        if (m.capturedLength(group) == 0) continue;
        month = m.captured(group).toInt();
        day = m.captured(group + 1).toInt();
    }
    const QDate date(m.captured(1).toInt(), month, day);
    if (!date.isValid()) return text;
    if (m.capturedLength(8) > 0 &&
        !QTime(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(10).toInt()).isValid())
        return text;
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString recordMessage(int n, const QString& text) {
    return QStringLiteral("第") + QString::number(n) + text;
}

QString recordRefusal(const ListRecord& record, const ListLayout& layout, int n) {
    if (record.malformed || !isRecordOfFields(record.fields, int(layout.columns.size())))
        return formatRefusal(record, int(layout.columns.size()));
    if (record.badColumn < 0) return QString();
    const ListColumn& column = layout.columns[record.badColumn];
    if (record.numberInIdentifier)
        return recordMessage(n, QStringLiteral("条记录中的") + column.caption +
                                    QStringLiteral("为数字格式，请将该列设为文本后重新保存，"
                                                   "文件导入被中止"));
    return recordMessage(n, column.formatProblem);
}

}  // namespace batchimport
