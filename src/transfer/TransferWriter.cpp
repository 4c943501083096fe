/*
 * Describes the transfer upload file to the general writer run: its root element, its messages,
 * its queries and the way one database row becomes the elements of a record. The batch payer's
 * account decides only the signing prompt here; the payer written into a record comes from its own
 * row. That is why a batch with placeholder payers left in it has to be refused separately.
 */
#include "transfer/TransferWriter.h"

#include "batch/DataSets.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "transfer/TransferList.h"

namespace transfer {

namespace {

// The columns of the writer's query, in the order of RecordColumn.
constexpr const char* kRecordColumns[] = {
    "pay_acc_no",  "pay_acc_name", "rec_acc_type", "rec_acc_no", "rec_acc_name", "rec_bank_id",
    "rec_area_no", "rec_net_no",   "pay_amt",      "remark",     "user_remark"};
// The values are positions in kRecordColumns. A column added or moved there must be added or moved
// here too, because a mismatch still compiles and puts values under the wrong elements.
enum RecordColumn {
    PayAccNo,
    PayAccName,
    RecAccType,
    RecAccNo,
    RecAccName,
    RecBankId,
    RecAreaNo,
    RecNetNo,
    PayAmt,
    Remark,
    UserRemark
};

// Instructions still paid from the import's placeholder would go to the bank
// with an account that does not exist.
QString placeholderRefusal(DBAccess& db) {
    auto placeholder = db.query(
        QStringLiteral("select serial_no from payment where pay_acc_no=? and pay_acc_name=? "
                       "limit 1"),
        {kPlaceholderPayAccNo, kPlaceholderPayAccName});
    // A failed query refuses the batch as well, since nothing is then known about its payers. An
    // empty text means there is no objection.
    if (!placeholder) return QStringLiteral("文件读写错误，批量转账文件生成失败");
    return placeholder->eof() ? QString() : kChoosePayerFirst;
}

}  // namespace

QString signingPrompt(const QString& batchPayerAccNo) {
    const QString accNo = batchPayerAccNo.trimmed();
    const int length = charCount(accNo);
    // The length is tested first, so at(11), the 12th character, is not read from a short or empty
    // account number.
    const bool anyCertificate = length == 19 || (length == 22 && accNo.at(11) == QLatin1Char('1'));
    return anyCertificate
               ? QStringLiteral(
                     "请使用证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑")
               : QStringLiteral(
                     "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入"
                     "电脑");
}

WriterProfile transferWriterProfile(const QString& batchPayerAccNo) {
    const batch::DataSet& set = batch::dataSet(batch::DataSetId::Transfers);
    WriterProfile profile;
    profile.rootElement = QStringLiteral("BPFile");
    profile.extension = QStringLiteral("plz");
    profile.dataSet = set.key;
    profile.blankFirstRowStops = true;
    profile.nothingToWrite = QStringLiteral("无指令需要生成批量转账文件");
    profile.completion = QStringLiteral("批量转账文件生成完毕");
    profile.failure = QStringLiteral("文件读写错误，批量转账文件生成失败");
    profile.signingPrompt = signingPrompt(batchPayerAccNo);
    profile.query = set.writerQuery;
    // Handed over as a function, so the table is read when the check is called and not while the
    // profile is being built.
    profile.refusal = placeholderRefusal;
    profile.totalsQuery = set.totalsQuery;
    profile.amountField = set.amountField();
    profile.recordElements =
        [columns = RecordColumns({std::begin(kRecordColumns), std::end(kRecordColumns)})](
            const DBAccess::RawRow& row, int orderNo,
            const QString& dateText) mutable -> std::optional<QList<QPair<QString, QString>>> {
        // The helper must stand on the current row before isNull or field is used. Moving it
        // changes the captured copy, which is why the lambda is mutable.
        columns.moveTo(row, orderNo);
        auto isNull = [&](RecordColumn column) { return columns.isNull(column); };
        auto field = [&](RecordColumn column) { return columns.text(column); };
        // A record without an amount cannot be paid: the run fails rather than
        // write a made-up amount.
        if (isNull(PayAmt)) return std::nullopt;

        // The elements are kept in the order of the add calls below, 16 for each record.
        QList<QPair<QString, QString>> elements;
        elements.reserve(16);
        auto add = [&elements](const QString& name, QString value) {
            elements.emplaceBack(name, std::move(value));
        };
        add(QStringLiteral("CurrencyType"), QStringLiteral("01"));
        add(QStringLiteral("Date"), dateText);
        add(QStringLiteral("DetailSign"), QStringLiteral("1"));
        add(QStringLiteral("OrderNo"), QString::number(orderNo));
        // The query has no column for the payer's branch, so the element is written empty.
        add(QStringLiteral("PayAccOpenBranch"), QString());
        add(QStringLiteral("PayAcc"), field(PayAccNo));
        add(QStringLiteral("PayAccName"), field(PayAccName));
        add(QStringLiteral("RecAccOpenBranch"), field(RecBankId));
        add(QStringLiteral("RecAccArea"), field(RecAreaNo));
        add(QStringLiteral("IsOtherBankAcc"), field(RecAccType));
        add(QStringLiteral("RecAcc"), field(RecAccNo));
        add(QStringLiteral("RecAccName"), field(RecAccName));
        add(QStringLiteral("RecComitrNO"), field(RecNetNo));
        add(QStringLiteral("Money"), fileAmount(field(PayAmt).trimmed()));
        add(QStringLiteral("Usage"), field(Remark));
        add(QStringLiteral("Comment"), field(UserRemark));
        return elements;
    };
    return profile;
}

WriterOutcome writeTransferFile(AppContext& ctx, const WriterInput& input,
                                const SigningComponentFactory& factory, QString* writtenPath) {
    // The prompt follows the account that ctx holds at this moment, so the batch payer has to be
    // chosen before the call.
    return runWriter(ctx.db, ctx.ui, transferWriterProfile(ctx.batchPayerAccNo), input, factory,
                     writtenPath);
}

}  // namespace transfer
