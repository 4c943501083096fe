#pragma once

#include <QDir>
#include <QString>
#include <QtTest/QTest>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "payroll/LaborageWriter.h"
#include "signing/CertificateSigner.h"
#include "signing/DemoCertificate.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "transfer/TransferWriter.h"
#include "uploadfile/WriterRun.h"

// Upload files as the program writes them: a batch of two records in the
// store, written and signed by the data set's own writer with a demo
// certificate, and entered in the register.
namespace writtenfixtures {

inline const QString kPayer = QStringLiteral("6222000000011111111111");

// The demo certificate in `dir`; its path, or empty when it was not made.
inline QString makeCertificate(const QString& dir) {
    const democert::Outcome made = democert::make(QDir(dir).filePath(QStringLiteral("certs")));
    return made.status == democert::Outcome::Made ? made.path : QString();
}

// Replaces the batch of transfers or payroll with two records of `a` and `b`
// fen.
inline void putBatch(TestStore& store, bool payroll, qint64 a, qint64 b) {
    const QString acc1 = QStringLiteral("6222000000012222222222");
    const QString acc2 = QStringLiteral("6222000000013333333333");
    if (payroll) {
        store.exec(QStringLiteral("delete from laborage"));
        store.exec(QStringLiteral("insert or ignore into person_payee_acc values(?, '张三', '2', "
                                  "'A1'), (?, '李四', '2', 'A2')"),
                   {acc1, acc2});
        store.exec(QStringLiteral("insert into laborage values('1', ?, ?, '代发', 1), "
                                  "('2', ?, ?, '代发', 2)"),
                   {acc1, a, acc2, b});
        return;
    }
    store.exec(QStringLiteral("delete from payment"));
    store.exec(
        QStringLiteral("insert or ignore into pay_acc(acc_no, acc_name) values(?, '甲公司')"),
        {kPayer});
    store.exec(
        QStringLiteral("insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, "
                       "rec_acc_no, rec_acc_name, rec_bank_id, pay_amt, remark, enter_no) values "
                       "('1', ?, '甲公司', '0', ?, '张三', '000000000', ?, '货款', 1), "
                       "('2', ?, '甲公司', '0', ?, '李四', '000000000', ?, '货款', 2)"),
        {kPayer, acc1, a, kPayer, acc2, b});
}

// Writes the batch that putBatch(a, b) left to `path`, signed with the
// certificate file `p12`; the writer's messages are cleared from `ui`.
inline bool writeBatch(TestStore& store, ScriptedUi& ui, bool payroll, qint64 a, qint64 b,
                       const QString& p12, const QString& path) {
    WriterInput input;
    input.gridRows = 3;
    input.firstCell = QStringLiteral("1");
    input.panelCount = QStringLiteral("2");
    input.panelTotal = formatAmount(fenToYuanText(a + b));
    input.presetPath = path;
    ui.answerSecret(democert::kPassword);
    const WriterOutcome outcome = runWriter(
        *store.db, ui,
        payroll ? payroll::laborageWriterProfile() : transfer::transferWriterProfile(kPayer), input,
        signingComponentFactory(SigningConfig::pkcs12File(p12), ui));
    const bool done = outcome == WriterOutcome::Written && ui.scriptDone();
    if (!done)
        qWarning("the writer did not write %s: %s", qPrintable(path),
                 qPrintable(ui.texts().join(QLatin1Char('|'))));
    ui.clear();
    return done;
}

}  // namespace writtenfixtures
