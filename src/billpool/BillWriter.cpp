#include "billpool/BillWriter.h"

#include "batch/DataSets.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "store/DBAccess.h"

namespace billpool {

namespace {

// The values of a record's elements; each batch's query gives some of them.
enum Column { BillNo, PayDate, EndDate, Money, RcvName, RcvAcc, RcvBankName };

}  // namespace

WriterProfile billWriterProfile(BillKind kind) {
    const bool received = kind == BillKind::Received;
    const batch::DataSet& set =
        batch::dataSet(received ? batch::DataSetId::BillsReceived : batch::DataSetId::BillsIssued);
    WriterProfile profile;
    profile.rootElement = QStringLiteral("BPFile");
    profile.extension = QStringLiteral("pjz");
    profile.dataSet = set.key;
    // A bill list is written from whatever the store holds: an empty one
    // still offers the chooser and then says there is nothing to write.
    profile.blankFirstRowStops = false;
    profile.nothingToWrite = QStringLiteral("无指令需要生成批量票据文件");
    profile.completion = QStringLiteral("批量票据文件生成完毕");
    profile.failure = QStringLiteral("文件读写错误，批量票据文件生成失败");
    profile.signingPrompt = QStringLiteral(
        "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
    profile.query = set.writerQuery;
    // Where each value stands in the batch's writer query; -1 where the batch
    // has none and the element stays empty.
    const QList<int> places =
        received ? QList<int>{0, 1, 2, 3, -1, -1, -1} : QList<int>{-1, 0, 1, 2, 3, 4, 5};
    profile.totalsQuery = set.totalsQuery;
    profile.amountField = set.amountField();
    profile.recordElements = [places](
                                 const DBAccess::RawRow& row, int orderNo,
                                 const QString&) -> std::optional<QList<QPair<QString, QString>>> {
        // A null is written as an empty element.
        auto field = [&](Column column) {
            const int place = places[column];
            if (place < 0 || place >= row.columnCount()) return QString();
            return row.text(place);
        };
        // A bill without an amount cannot be handed in: the run fails rather
        // than write a made-up amount.
        if (field(Money).isEmpty()) return std::nullopt;
        return QList<QPair<QString, QString>>{
            {QStringLiteral("OrderNo"), QString::number(orderNo)},
            {QStringLiteral("BillNo"), field(BillNo)},
            {QStringLiteral("PayDate"), field(PayDate)},
            {QStringLiteral("EndDate"), field(EndDate)},
            {QStringLiteral("Money"), fileAmount(field(Money).trimmed())},
            {QStringLiteral("RcvName"), field(RcvName)},
            {QStringLiteral("RcvAcc"), field(RcvAcc)},
            {QStringLiteral("RcvBankName"), field(RcvBankName)}};
    };
    return profile;
}

WriterOutcome writeBillFile(AppContext& ctx, BillKind kind, const WriterInput& input,
                            const SigningComponentFactory& factory, QString* writtenPath) {
    return runWriter(ctx.db, ctx.ui, billWriterProfile(kind), input, factory, writtenPath);
}

}  // namespace billpool
