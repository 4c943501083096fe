// The list reader with its field cleaning: any bytes, read as the transfer
// and payroll imports read their files.
#include <QBuffer>

#include "batch/CsvList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int lastRecordLine : {3, 200}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const auto lines = batchimport::readListRecords(buffer, lastRecordLine);
        if (!lines) continue;
        int previous = 1;
        for (const batchimport::ListLine& line : *lines) {
            // Record lines come after the heading, in order, and only the last
            // one may lie beyond the limit or be too long.
            if (line.lineNo <= previous) abort();
            previous = line.lineNo;
            if (line.tooLong && !line.text.isEmpty()) abort();
            for (const QString& field : batchimport::splitFields(line.text)) {
                if (field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r')) ||
                    field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\t')))
                    abort();
            }
        }
        if (lines->size() > 1 && lines->at(lines->size() - 2).lineNo > lastRecordLine) abort();
    }
    return 0;
}
