/*
 * Passes a whole list through a record handler and sums up the outcome. checkList takes the
 * records from readList, numbers each one for the callback and keeps a problem for every verdict
 * other than Stored. checkSummary then words the finished report.
 */
#include "batch/ListCheck.h"

namespace batchimport {

ListCheckReport checkList(
    const QString& path, const ListLayout& layout, const QString& readFailure,
    RecordNumbering numbering,
    const std::function<RecordVerdict(const ListRecord&, int n)>& checkRecord) {
    ListCheckReport report;
    report.maxRecords = layout.lastRecordLine - 1;
    // Read as the import reads it: CSV or workbook, with the same refusals;
    // the records beyond the limit are only counted.
    const ListReading reading = readList(path, layout, true);
    if (!reading.read) {
        report.failure = reading.refusal.isEmpty() ? readFailure : reading.refusal;
        return report;
    }
    report.read = true;
    report.sheet = reading.sheet;
    report.fileRecords = reading.fileRecords;
    for (int index = 0; index < reading.records.size(); ++index) {
        const ListRecord& record = reading.records.at(index);
        const int n = numbering == RecordNumbering::ByRecord ? index + 1 : record.lineNo - 1;
        const RecordVerdict verdict = checkRecord(record, n);
        ++report.records;
        if (verdict.kind == RecordVerdict::Stored) continue;
        const QString message = verdict.kind == RecordVerdict::Unexpected
                                    ? readFailure
                                    : verdict.messages.join(QLatin1Char('\n'));
        report.problems.append({n, record.lineNo, message});
    }
    return report;
}

QString checkSummary(const ListCheckReport& report) {
    QString text;
    if (!report.sheet.isEmpty())
        text += QStringLiteral("读取工作表“") + report.sheet + QStringLiteral("”；");
    // `records` already includes the first record past the limit: 1002 records without empty
    // lines, under a last line of 1001, give 1001 checked.
    if (report.fileRecords > report.records)
        text += QStringLiteral(
                    "清单共有%1条记录，超过最大处理数（最多%2条，记录须在第%3行以内），"
                    "只检查到超出的第一条；")
                    .arg(report.fileRecords)
                    .arg(report.maxRecords)
                    .arg(report.maxRecords + 1);
    if (report.problems.isEmpty())
        return text + QStringLiteral("共%1条记录，全部通过检查").arg(report.records);
    return text + QStringLiteral("共检查%1条记录，其中%2条有错误")
                      .arg(report.records)
                      .arg(report.problems.size());
}

}  // namespace batchimport
