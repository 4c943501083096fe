// The payer-account and purpose file reader: any bytes, read as the two
// imports read their files.
#include <QBuffer>

#include "common/XmlRecordReader.h"

// Reads the input once per record layout and aborts if a record's value count differs from its
// field count, three for Account and one for Remark.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Borrows the caller's memory without copying, so the buffers must only read it.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QPair<QString, QStringList>> files{
        {QStringLiteral("Account"),
         {QStringLiteral("AccountNO"), QStringLiteral("Currency"), QStringLiteral("AccountName")}},
        {QStringLiteral("Remark"), {QStringLiteral("Value")}}};
    for (const auto& [item, fields] : files) {
        // A new buffer starts the second layout at byte 0 again.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        XmlRecordReader reader(&buffer, item, fields);
        QStringList values;
        while (reader.next(&values))
            if (values.size() != fields.size()) abort();
        // Once next() returns false, even broken input must have left the Reading state.
        if (reader.status() == XmlRecordReader::Status::Reading) abort();
    }
    return 0;
}
