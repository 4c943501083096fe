// How long the common text work takes for the largest batch (32,767 records):
// encoding a whole upload file and streaming its records back.
// Run by hand: bench_common [records]

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/TextCodec.h"
#include "common/XmlRecordReader.h"

namespace {

// Builds one upload file in memory and takes it through the text routines, printing the
// milliseconds of each step. The text from uploadText is encoded once whole and once line by line,
// and the whole-file bytes are then read back record by record. Two further steps make their own
// input from the record count: a UTF-8 list to decode, and amounts to format and spell out. The
// reader looks for these seven names, so they must match the elements uploadText writes.
const char* const kFields[] = {"PayAccNo",    "PayAccName", "RecAccNo", "RecAccName",
                               "RecBankName", "PayAmt",     "Remark"};

// Gives nine lines per record between two opening lines and one closing line. The %1 marker stands
// in both account numbers, so one arg call fills both: for i = 7 each ends in 000007, and the
// amount is formatted from 100007.5.
QString uploadText(int records) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n");
    for (int i = 0; i < records; ++i) {
        xml += QStringLiteral(
                   "\t<Record>\r\n\t\t<PayAccNo>6222000011112222%1</PayAccNo>\r\n"
                   "\t\t<PayAccName>恒川贸易有限公司</PayAccName>\r\n"
                   "\t\t<RecAccNo>6222333344445555%1</RecAccNo>\r\n"
                   "\t\t<RecAccName>朱镕基𠀀 &amp; 张三</RecAccName>\r\n"
                   "\t\t<RecBankName>某某银行股份有限公司北京分行</RecBankName>\r\n"
                   "\t\t<PayAmt>%2</PayAmt>\r\n\t\t<Remark>工资</Remark>\r\n\t</Record>\r\n")
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(formatAmount(QString::number(100000 + i) + QStringLiteral(".5")));
    }
    xml += QStringLiteral("</BPFile>\r\n");
    return xml;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 32767;
    QTextStream out(stdout);
    QElapsedTimer timer;

    const QString text = uploadText(records);

    timer.start();
    bool ok = false;
    const QByteArray bytes = textcodec::toGbk(text, true, &ok);
    out << "toGbk, whole file (" << bytes.size() << " bytes): " << timer.elapsed() << " ms\n";

    timer.restart();
    // The split drops the CRLFs, so lineBytes leaves the line breaks out. One record gives 13
    // lines: 2 + 9 + 1, and the empty text after the last CRLF.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    qsizetype lineBytes = 0;
    for (const QString& line : lines) lineBytes += textcodec::toGbk(line, true).size();
    out << "toGbk, line by line (" << lines.size() << " lines): " << timer.elapsed() << " ms\n";

    timer.restart();
    // QBuffer needs a non-const array and does not own it, so this copy has to outlive the buffer
    // and the reader.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QStringList fields;
    for (const char* field : kFields) fields << QString::fromLatin1(field);
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), fields);
    QStringList values;
    qsizetype chars = 0;
    int read = 0;
    while (reader.next(&values)) {
        ++read;
        for (const QString& value : values) chars += value.size();
    }
    out << "XmlRecordReader, " << read << " records x" << fields.size()
        << " fields: " << timer.elapsed() << " ms"
        << (reader.status() == XmlRecordReader::Status::Complete ? "" : " (invalid!)") << "\n";

    timer.restart();
    const QByteArray list =
        QStringLiteral("张三,6222333344445555000001,1,234.50,工资\r\n").repeated(records).toUtf8();
    const QString decoded = textcodec::decodeList(list);
    out << "decodeList (" << list.size() << " bytes): " << timer.elapsed() << " ms\n";

    timer.restart();
    qsizetype words = 0;
    for (int i = 0; i < records; ++i)
        words +=
            toChineseAmount(removeCommas(formatAmount(QString::number(i) + QStringLiteral(".07"))))
                .size();
    out << "formatAmount + toChineseAmount x" << records << ": " << timer.elapsed() << " ms\n";
    // Every result summed here stays in use, so the timed work cannot be dropped as dead code.
    out << "(checksum " << lineBytes + chars + decoded.size() + words << ")\n";
    return ok && reader.status() == XmlRecordReader::Status::Complete ? 0 : 1;
}
