#pragma once

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>

#include "billpool/ui/BillPoolOutTab.h"
#include "billpool/ui/BillPoolTab.h"
#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "support/BatchTestSupport.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// Both bill tabs on a fresh store with the scripted port, a main-window
// stand-in that routes each tab's reload procedure to it, and a signing
// component that returns fixed texts.
namespace billtest {

using batchtest::FixedSigner;
using billpool::BillKind;

// What a message box showed; a store failure as "<SQL error>".
inline const QString kSqlError = QStringLiteral("<SQL error>");

struct Harness {
    ScriptedUi ui;
    TestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    FakeMainForm main{ctx};
    std::unique_ptr<BillPoolTab> received;
    std::unique_ptr<BillPoolOutTab> issued;
    QStringList signerCalls;

    Harness() {
        store.skipDiskWaits();
        received = std::make_unique<BillPoolTab>(ctx, main);
        issued = std::make_unique<BillPoolOutTab>(ctx, main);
        main.onReset = [this](const QString& name) {
            if (name == QLatin1String("resetBillPaymentB2B")) received->reload();
            if (name == QLatin1String("resetBillOutPaymentB2B")) issued->reload();
        };
        for (BillTab* t :
             {static_cast<BillTab*>(received.get()), static_cast<BillTab*>(issued.get())}) {
            t->setSigningFactory([this] {
                return std::unique_ptr<SigningComponent>(new FixedSigner(&signerCalls));
            });
            t->resize(1000, 500);
        }
    }

    BillTab* tab(BillKind kind) const {
        return kind == BillKind::Received ? static_cast<BillTab*>(received.get())
                                          : static_cast<BillTab*>(issued.get());
    }
    const char* prefix(BillKind kind) const {
        return kind == BillKind::Received ? "BillPool" : "BillPoolOut";
    }
    // Shows the tab of `kind` and runs its reload, as choosing it does.
    void show(BillKind kind) {
        tab(kind)->show();
        if (!QTest::qWaitForWindowExposed(tab(kind)))
            QTest::qFail("the tab was not shown", __FILE__, __LINE__);
        tab(kind)->reload();
    }
    QPushButton* button(BillKind kind, const char* name) const {
        return tab(kind)->findChild<QPushButton*>(QString::fromLatin1(prefix(kind)) +
                                                  QString::fromLatin1(name));
    }
    void click(BillKind kind, const char* name) {
        QTest::mouseClick(button(kind, name), Qt::LeftButton);
    }

    void addReceived(const QString& billNo, const QString& payDate, const QString& endDate,
                     const QString& amount) {
        store.exec(QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                                  "values(?,?,?,yuan_to_fen(?))"),
                   {billNo, payDate, endDate, amount});
    }
    void addIssued(const QString& startDate, const QString& endDate, const QString& amount,
                   const QString& name, const QString& accNo, const QVariant& bankName) {
        store.exec(QStringLiteral("insert into billoutpayment(start_date,end_date,pay_amt,"
                                  "rcv_name,rcv_accno,rcv_bankname) "
                                  "values(?,?,yuan_to_fen(?),?,?,?)"),
                   {startDate, endDate, amount, name, accNo, bankName});
    }

    // The rows of a batch in import order, one text per row with its columns
    // joined by "|" and the amount as stored text ("1234.50").
    QStringList rows(BillKind kind) {
        const QString sql = kind == BillKind::Received
                                ? QStringLiteral(
                                      "select bill_no,pay_date,end_date,fen_to_yuan(pay_amt) "
                                      "from billpayment order by id")
                                : QStringLiteral(
                                      "select start_date,end_date,fen_to_yuan(pay_amt),rcv_name,"
                                      "rcv_accno,rcv_bankname from billoutpayment order by id");
        return store.rows(sql);
    }

    // The messages as shown, a store failure as "<SQL error>".
    QStringList shown() const {
        QStringList out;
        for (const auto& m : ui.messages)
            out << (m.caption == QLatin1String("SQL error") ? kSqlError : m.text);
        return out;
    }
};

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace billtest
