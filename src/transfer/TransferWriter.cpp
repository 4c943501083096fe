#include "transfer/TransferWriter.h"

#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "store/DBAccess.h"
#include "transfer/BatchImport.h"

namespace transfer {

QString signingPrompt(const QString& batchPayerAccNo) {
    const QString accNo = batchPayerAccNo.trimmed();
    const int length = batchimport::charCount(accNo);
    const bool anyCertificate = length == 19 || (length == 22 && accNo.at(11) == QLatin1Char('1'));
    return anyCertificate
               ? QStringLiteral(
                     "请使用证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑")
               : QStringLiteral(
                     "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入"
                     "电脑");
}

WriterProfile transferWriterProfile(const QString& batchPayerAccNo) {
    WriterProfile profile;
    profile.rootElement = QStringLiteral("BPFile");
    profile.extension = QStringLiteral("plz");
    profile.blankFirstRowStops = true;
    profile.nothingToWrite = QStringLiteral("无指令需要生成批量转账文件");
    profile.completion = QStringLiteral("批量转账文件生成完毕");
    profile.failure = QStringLiteral("文件读写错误，批量转账文件生成失败");
    profile.signingPrompt = signingPrompt(batchPayerAccNo);
    profile.query = QStringLiteral(
        "select pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_id,"
        "rec_area_no,rec_net_no,fen_to_yuan(pay_amt) as pay_amt,remark,user_remark "
        "from payment order by enter_no");
    profile.recordElements =
        [](const RecordSet& row, int orderNo,
           const QString& dateText) -> std::optional<QList<QPair<QString, QString>>> {
        // A record without an amount cannot be paid: the run fails rather than
        // write a made-up amount.
        if (row.isNull(QStringLiteral("pay_amt"))) return std::nullopt;
        auto column = [&row](const char* name) { return row.text(QString::fromLatin1(name)); };
        const QString money =
            removeCommas(formatAmount(row.text(QStringLiteral("pay_amt")).trimmed()));
        return QList<QPair<QString, QString>>{
            {QStringLiteral("CurrencyType"), QStringLiteral("01")},
            {QStringLiteral("Date"), dateText},
            {QStringLiteral("DetailSign"), QStringLiteral("1")},
            {QStringLiteral("OrderNo"), QString::number(orderNo)},
            {QStringLiteral("PayAccOpenBranch"), QString()},
            {QStringLiteral("PayAcc"), column("pay_acc_no")},
            {QStringLiteral("PayAccName"), column("pay_acc_name")},
            {QStringLiteral("RecAccOpenBranch"), column("rec_bank_id")},
            {QStringLiteral("RecAccArea"), column("rec_area_no")},
            {QStringLiteral("IsOtherBankAcc"), column("rec_acc_type")},
            {QStringLiteral("RecAcc"), column("rec_acc_no")},
            {QStringLiteral("RecAccName"), column("rec_acc_name")},
            {QStringLiteral("RecComitrNO"), column("rec_net_no")},
            {QStringLiteral("Money"), money},
            {QStringLiteral("Usage"), column("remark")},
            {QStringLiteral("Comment"), column("user_remark")}};
    };
    return profile;
}

WriterOutcome writeTransferFile(AppContext& ctx, const WriterInput& input,
                                const SigningComponentFactory& factory, QString* writtenPath) {
    return runWriter(ctx.db, ctx.ui, transferWriterProfile(ctx.batchPayerAccNo), input, factory,
                     writtenPath);
}

}  // namespace transfer
