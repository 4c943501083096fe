#pragma once

#include <QtTest/QTest>
#include <memory>

#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "payroll/ui/LaborageTab.h"
#include "support/BatchTestSupport.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// The payroll tab on a fresh store with the scripted port, a main-window
// stand-in that routes resetLaborage to the tab, and a signing component that
// returns fixed texts.
namespace payrolltest {

using batchtest::dialogButton;
using batchtest::FixedSigner;
using batchtest::ModalScript;

const QString kAcc22 = QStringLiteral("6222021000000000000001");
const QString kAcc19 = QStringLiteral("6222021000000000019");
const QString kId18 = QStringLiteral("11010119900307123X");
const QString kId15 = QStringLiteral("110101900307123");

struct Harness : batchtest::TabHarness<LaborageTab> {
    Harness() : TabHarness("resetLaborage") {}

    void addEmployee(const QString& accNo, const QString& name, const QString& certType,
                     const QString& certCode) {
        store.exec(QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,"
                                  "cert_code) values(?,?,?,?)"),
                   {accNo, name, certType, certCode});
    }
    // One payroll row; the entry number follows the last one unless given.
    void addRow(const QString& serialNo, const QString& accNo, const QString& amount,
                const QString& remark = QStringLiteral("代发"), int enterNo = 0) {
        store.exec(QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,remark,"
                                  "enter_no) values(?,?,yuan_to_fen(?),?,"
                                  "coalesce(nullif(?,0),(select coalesce(max(enter_no),0)+1 "
                                  "from laborage)))"),
                   {serialNo, accNo, amount, remark, enterNo});
    }

    // Rows of a query, one text per row with the columns joined by "|", a null
    // as "<null>".
    QStringList rows(const QString& sql) { return rowTexts(*store.db, sql); }
    // The batch in entry order: account|amount|purpose|entry number.
    QStringList batch() {
        return rows(
            QStringLiteral("select acc_no,fen_to_yuan(pay_amount),remark,enter_no "
                           "from laborage order by enter_no"));
    }
    // The register: account|name|type|number, by account.
    QStringList employees() {
        return rows(
            QStringLiteral("select acc_no,acc_name,cert_type,cert_code from "
                           "person_payee_acc order by acc_no"));
    }
};

}  // namespace payrolltest
