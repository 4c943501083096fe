// The upload-file reader: any bytes, read as the transfer and payroll loads
// and verify read a file.
#include <QBuffer>

#include "common/XmlRecordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList fields{"CurrencyType", "PayAcc",     "PayAccName", "IsOtherBankAcc",
                             "RecAcc",       "RecAccName", "CerCode",    "CerNum",
                             "Money",        "Usage",      "Comment"};
    const QStringList documentFields{"SignedData", "CertCode", "SumRecords", "SumMoney"};
    // Read to the end, and stopped after the second record as a refused
    // record stops a load.
    for (int stopAfter : {-1, 2}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        XmlRecordReader reader(&buffer, QStringLiteral("Record"), fields, documentFields);
        qint64 seen = 0;
        reader.setByteObserver([&seen](const char*, qsizetype n) { seen += n; });
        QStringList values;
        int records = 0;
        while (reader.next(&values)) {
            if (values.size() != fields.size()) abort();
            for (const QString& v : values)
                if (v != v.trimmed()) abort();
            if (++records == stopAfter) {
                reader.readToEnd();
                break;
            }
        }
        const bool complete = reader.status() == XmlRecordReader::Status::Complete;
        if (complete !=
            (reader.error().isEmpty() && reader.status() != XmlRecordReader::Status::Reading))
            abort();
        if (seen != reader.bytesRead() || seen > qint64(size)) abort();
        if (reader.documentFields().size() != documentFields.size()) abort();
    }
    return 0;
}
