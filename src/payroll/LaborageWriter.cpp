/*
 * Describes to runWriter how the payroll batch becomes an upload file. The profile holds the
 * texts, the queries, a check that can refuse the run and a function that turns one row into the
 * elements of its record. The row function reads columns through an enum that indexes the column
 * names, so the two must stay in step.
 */
#include "payroll/LaborageWriter.h"

#include "batch/DataSets.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "store/DBAccess.h"

namespace payroll {

namespace {

// The columns of the writer's query, in the order of RecordColumn.
constexpr const char* kRecordColumns[] = {"acc_no",    "acc_name",   "cert_type",
                                          "cert_code", "pay_amount", "remark"};
enum RecordColumn { AccNo, AccName, CertType, CertCode, PayAmount, Remark };

// The first payroll row whose account is not in the register, in entry order.
QString rowsWithoutEmployee(DBAccess& db) {
    // Compares accounts only, not names or certificates. An empty result lets the run go on; a
    // failed query is returned as a refusal, so that an unchecked batch is not written.
    auto rs = db.query(QStringLiteral(
        "select a.acc_no from laborage a where not exists (select 1 from person_payee_acc c "
        "where c.acc_no=a.acc_no) order by a.enter_no limit 1"));
    if (!rs) return QStringLiteral("文件读写错误，代发工资文件生成失败");
    if (rs->eof()) return QString();
    return QStringLiteral("代发工资记录中的账号") + rs->text(QStringLiteral("acc_no")).trimmed() +
           QStringLiteral(
               "在代发工资名册中不存在，请先在代发工资名册维护中添加该账号或删除该"
               "记录，代发工资文件未生成");
}

}  // namespace

WriterProfile laborageWriterProfile() {
    const batch::DataSet& set = batch::dataSet(batch::DataSetId::Payroll);
    WriterProfile profile;
    profile.rootElement = QStringLiteral("GZFile");
    profile.extension = QStringLiteral("dfz");
    profile.dataSet = set.key;
    profile.blankFirstRowStops = true;
    profile.nothingToWrite = QStringLiteral("无指令需要生成代发工资文件");
    profile.completion = QStringLiteral("代发工资文件生成完毕");
    profile.failure = QStringLiteral("文件读写错误，代发工资文件生成失败");
    profile.signingPrompt = QStringLiteral(
        "请使用企业记账员证书对生成的批量文件数字签名确认。如果记账员证书是USBKey证书，请先插入"
        "电脑");
    profile.query = set.writerQuery;
    profile.refusal = rowsWithoutEmployee;
    profile.totalsQuery = set.totalsQuery;
    profile.amountField = set.amountField();
    // The lambda owns its column reader and moves it from row to row, which is why it is mutable.
    // Returning no value makes the run fail.
    profile.recordElements =
        [columns = RecordColumns({std::begin(kRecordColumns), std::end(kRecordColumns)})](
            const DBAccess::RawRow& row, int orderNo,
            const QString& dateText) mutable -> std::optional<QList<QPair<QString, QString>>> {
        // Must come before the two helpers are used, since they read from the row set here.
        columns.moveTo(row, orderNo);
        auto isNull = [&](RecordColumn column) { return columns.isNull(column); };
        auto field = [&](RecordColumn column) { return columns.text(column); };
        // A row without an amount cannot be paid: the run fails rather than
        // write a made-up amount.
        if (isNull(PayAmount)) return std::nullopt;

        QList<QPair<QString, QString>> elements;
        elements.reserve(9);
        auto add = [&elements](const QString& name, QString value) {
            elements.emplaceBack(name, std::move(value));
        };
        // The elements are written down in this order. RecAcc, RecAccName, CerCode, CerNum, Money
        // and Comment are the names loadLaborageFile looks for, so renaming one here breaks
        // reading the file back. CerCode carries the certificate type and CerNum its number.
        add(QStringLiteral("Date"), dateText);
        add(QStringLiteral("DetailSign"), QStringLiteral("1"));
        add(QStringLiteral("OrderNo"), QString::number(orderNo));
        add(QStringLiteral("RecAcc"), field(AccNo));
        add(QStringLiteral("RecAccName"), field(AccName));
        add(QStringLiteral("CerCode"), field(CertType));
        add(QStringLiteral("CerNum"), field(CertCode));
        add(QStringLiteral("Money"), fileAmount(field(PayAmount).trimmed()));
        add(QStringLiteral("Comment"), field(Remark));
        return elements;
    };
    return profile;
}

WriterOutcome writeLaborageFile(AppContext& ctx, const WriterInput& input,
                                const SigningComponentFactory& factory, QString* writtenPath) {
    // The profile is built anew for each run, so no column reader is carried over from an earlier
    // one.
    return runWriter(ctx.db, ctx.ui, laborageWriterProfile(), input, factory, writtenPath);
}

}  // namespace payroll
