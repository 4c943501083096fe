#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "support/BatchTestSupport.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "transfer/ui/TransferTab.h"

// The batch-transfer tab on a fresh store with the scripted port, a main-window
// stand-in that routes resetPaymentB2B to the tab, and a signing component that
// returns fixed texts.
namespace transfertest {

const QString kPayer22 = QStringLiteral("6222000000000000000001");
const QString kPayer19 = QStringLiteral("6222000000000000019");
const QString kInBank22 = QStringLiteral("6222000000000000000222");
const QString kInBank19 = QStringLiteral("6222000000000000199");
const QString kOtherAcc = QStringLiteral("622-848-0000-1");
const QString kNetNo = QStringLiteral("102100099996");

using batchtest::dialogButton;
using batchtest::FixedSigner;
using batchtest::ModalScript;

struct Harness {
    ScriptedUi ui;
    TestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    FakeMainForm main{ctx};
    std::unique_ptr<TransferTab> tab;
    QStringList signerCalls;

    Harness() {
        // Durability is not under test here; waiting for the disk made up most
        // of the run time.
        store.exec(QStringLiteral("pragma synchronous=off"));
        tab = std::make_unique<TransferTab>(ctx, main);
        main.onReset = [this](const QString& name) {
            if (name == QLatin1String("resetPaymentB2B")) tab->reload();
        };
        tab->setSigningFactory(
            [this] { return std::unique_ptr<SigningComponent>(new FixedSigner(&signerCalls)); });
        tab->resize(1000, 500);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()))
            QTest::qFail("the tab was not shown", __FILE__, __LINE__);
        tab->reload();
    }

    DataGrid* grid() const { return tab->grid(); }
    QPushButton* button(const char* name) const {
        return tab->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void click(const char* name) { button(name)->click(); }

    // Clicks a data cell of the grid as a user would.
    void clickCell(int row, int column) {
        const QModelIndex index = grid()->model()->index(row - 1, column);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(index).center());
    }

    void addPayer(const QString& accNo, const QString& accName) {
        store.exec(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,?)"),
                   {accNo, accName});
    }
    void addPayee(const QString& accNo, const QString& accName, const QString& type,
                  const QString& areaNo = QString(), const QString& netNo = QString()) {
        store.exec(
            QStringLiteral("insert into payee_acc(acc_no,acc_name,acc_type,branch_id,"
                           "area_no,net_no) values(?,?,?,?,?,?)"),
            {accNo, accName, type,
             type == QLatin1String("0") ? QStringLiteral("000000000") : QString(), areaNo, netNo});
    }
    // One instruction; the entry number follows the last one.
    void addPayment(const QString& serialNo, const QString& payAccNo, const QString& payAccName,
                    const QString& type, const QString& recAccNo, const QString& recAccName,
                    const QString& amount, const QString& remark, const QString& netNo = QString(),
                    const QString& areaNo = QString()) {
        store.exec(
            QStringLiteral(
                "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
                "rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,user_remark,"
                "enter_no) values(?,?,?,?,?,?,?,?,?,yuan_to_fen(?),?,'',"
                "(select coalesce(max(enter_no),0)+1 from payment))"),
            {serialNo, payAccNo, payAccName, type, recAccNo, recAccName,
             type == QLatin1String("0") ? QStringLiteral("000000000") : QString(), areaNo, netNo,
             amount, remark});
    }

    // Rows of payment in entry order, one text per row: the columns named,
    // joined by "|"; the amount as stored text ("1234.50").
    QStringList payments(const QString& columns = QStringLiteral(
                             "pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,rec_acc_name,"
                             "rec_bank_id,rec_area_no,rec_net_no,fen_to_yuan(pay_amt),remark,"
                             "user_remark,enter_no")) {
        return store.rows(QStringLiteral("select ") + columns +
                          QStringLiteral(" from payment order by enter_no"));
    }
};

}  // namespace transfertest
