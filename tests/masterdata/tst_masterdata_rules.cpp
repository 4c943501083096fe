// The master-data rules without widgets: the form checks of the four tabs and
// the naming of the purpose export files.

#include <QtTest/QTest>

#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"

using masterdata::CheckResult;
using masterdata::Field;

// Both enums are column types in the tables below, so the metatype system has to know them before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(PayeeKind)

namespace {

// Expected for a payer account of any length other than 22, 19 or 29, including an empty one.
const QString kLengthMessage =
    QStringLiteral("请输入完整22位的付款人账号或者19位的付款人卡号或者29位的现金管理付款人账号");
// Shared by the payer, in-bank payee and employee rows. The other-bank payee has its own message,
// since its accounts may hold dashes.
const QString kNotDigits = QStringLiteral("账号必须全部为数字，请重新输入");

// Builds accounts whose length is what counts; rows in which single characters matter write them
// out or pass another fill.
QString digits(int n, QChar fill = QLatin1Char('6')) { return QString(n, fill); }

}  // namespace

// Each form check takes the typed fields and returns a CheckResult that is empty when the form
// passes, or else holds the message, the field for the focus and whether to empty it. No store,
// window or file is involved. The tables use an empty message for a passing form, and the tests
// turn that into the expected presence of a result. Several rows hold two faults at once and so
// fix the order of the checks.
class TestMasterDataRules : public QObject {
    Q_OBJECT
private slots:
    void payAccCheck_data();
    void payAccCheck();
    void payeeCheck_data();
    void payeeCheck();
    void employeeCheck_data();
    void employeeCheck();
    void remarkCheck_data();
    void remarkCheck();
    void exportPaths_data();
    void exportPaths();
};

// Each row: the fields as typed, then the expected message (empty: passes), the
// field that gets the focus and whether it is emptied.
void TestMasterDataRules::payAccCheck_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("accName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Field>("field");
    QTest::addColumn<bool>("emptied");

    const QString name = QStringLiteral("恒川贸易有限公司");
    QTest::newRow("22 digits") << digits(22) << name << QString() << Field::None << false;
    QTest::newRow("19-digit card") << digits(19) << name << QString() << Field::None << false;
    // 22 digits, a dash and 6 digits: 29 characters.
    QTest::newRow("29 cash management") << digits(22) + QStringLiteral("-") + digits(6) << name
                                        << QString() << Field::None << false;
    // The account is 25 characters long with its blanks, so it passes only if trimming comes
    // before the length check.
    QTest::newRow("blanks around are trimmed")
        << QStringLiteral("  ") + digits(22) + QStringLiteral(" ") << QStringLiteral(" a ")
        << QString() << Field::None << false;
    // A wrong length leaves the typed text in the field, so the user can complete it. Wrong
    // characters, as in the rows below, empty it.
    QTest::newRow("21 digits") << digits(21) << name << kLengthMessage << Field::AccNo << false;
    QTest::newRow("23 digits") << digits(23) << name << kLengthMessage << Field::AccNo << false;
    QTest::newRow("empty account") << QString() << name << kLengthMessage << Field::AccNo << false;
    // 21 digits and a letter are 22 characters, so the length passes and the digit check has to
    // refuse it.
    QTest::newRow("letter in 22") << digits(21) + QStringLiteral("A") << name << kNotDigits
                                  << Field::AccNo << true;
    // 10 + 1 + 11 is again 22 characters; a test for a decimal number would accept the point.
    QTest::newRow("decimal point") << digits(10) + QStringLiteral(".") + digits(11) << name
                                   << kNotDigits << Field::AccNo << true;
    // The shared numeric test lets group separators through; an account
    // number never holds one.
    QTest::newRow("group separators")
        << QStringLiteral("12,345,678,901,234,567") << name << kNotDigits << Field::AccNo << true;
    // The total is 29, but the dash follows 21 digits instead of 22.
    QTest::newRow("29 with dash misplaced") << digits(21) + QStringLiteral("-") + digits(7) << name
                                            << kNotDigits << Field::AccNo << true;
    // The length alone does not make a cash management account: the dash after the 22nd digit is
    // required.
    QTest::newRow("29 digits without dash")
        << digits(29) << name << kNotDigits << Field::AccNo << true;
    QTest::newRow("name missing") << digits(22) << QString() << QStringLiteral("请输入付款人户名")
                                  << Field::AccName << false;
    // A name made of blanks counts as missing.
    QTest::newRow("name of blanks")
        << digits(22) << QStringLiteral("   ") << QStringLiteral("请输入付款人户名")
        << Field::AccName << false;
    // Both fields are wrong; the message and the focus must go to the account.
    QTest::newRow("account checked before name")
        << digits(20) << QString() << kLengthMessage << Field::AccNo << false;
}

void TestMasterDataRules::payAccCheck() {
    QFETCH(QString, accNo);
    QFETCH(QString, accName);
    QFETCH(QString, message);
    QFETCH(Field, field);
    QFETCH(bool, emptied);
    const CheckResult result = PayAccList_checkForm(PayAccForm{accNo, accName});
    // Checks both directions: a passing row must give no result and a failing row must give one.
    QCOMPARE(result.has_value(), !message.isEmpty());
    // A passing form has no result to look into, so the columns field and emptied are not compared
    // for such rows.
    if (!result) return;
    QCOMPARE(result->message, message);
    QCOMPARE(result->field, field);
    QCOMPARE(result->emptyField, emptied);
}

void TestMasterDataRules::payeeCheck_data() {
    QTest::addColumn<PayeeKind>("kind");
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("accName");
    QTest::addColumn<QString>("areaNo");
    QTest::addColumn<QString>("netNo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Field>("field");
    QTest::addColumn<bool>("emptied");

    const auto in = PayeeKind::InBank;
    const auto out = PayeeKind::OtherBank;
    const QString name = QStringLiteral("收款公司");
    // A valid 12-digit number for the other-bank rows that are about some other field.
    const QString net = QStringLiteral("102100099996");
    // The in-bank message for a wrong length; 22 and 19 pass, while 20 and 21 do not.
    const QString incomplete = QStringLiteral("请输入完整的收款人账号");

    QTest::newRow("in 22") << in << digits(22) << name << QString() << QString() << QString()
                           << Field::None << false;
    QTest::newRow("in 19") << in << digits(19) << name << QString() << QString() << QString()
                           << Field::None << false;
    QTest::newRow("in 20") << in << digits(20) << name << QString() << QString() << incomplete
                           << Field::AccNo << false;
    QTest::newRow("in 21") << in << digits(21) << name << QString() << QString() << incomplete
                           << Field::AccNo << false;
    // 18 digits and a letter have the length of a card, so the digit check decides.
    QTest::newRow("in letter") << in << digits(18) + QStringLiteral("x") << name << QString()
                               << QString() << kNotDigits << Field::AccNo << true;
    // 17 digits and 5 commas are 22 characters and get past the length check.
    QTest::newRow("in separators") << in << QStringLiteral("12,345,678,901,234,567") << name
                                   << QString() << QString() << kNotDigits << Field::AccNo << true;
    QTest::newRow("in name missing")
        << in << digits(22) << QStringLiteral(" ") << QString() << QString()
        << QStringLiteral("请输入收款人户名") << Field::AccName << false;
    // The in-bank form ignores the other-bank fields.
    QTest::newRow("in ignores net no") << in << digits(22) << name << QStringLiteral("12")
                                       << QStringLiteral("x") << QString() << Field::None << false;

    // Accounts at other banks may hold dashes and have no fixed length.
    QTest::newRow("out dashes") << out << QStringLiteral("0101-2345-6789") << name << QString()
                                << net << QString() << Field::None << false;
    // The lower end: a single digit is enough.
    QTest::newRow("out one digit") << out << QStringLiteral("7") << name << QString() << net
                                   << QString() << Field::None << false;
    // Blanks alone count as no account. The message asks for one, and the field is not emptied.
    QTest::newRow("out empty") << out << QStringLiteral("  ") << name << QString() << net
                               << QStringLiteral("请输入收款人账号") << Field::AccNo << false;
    QTest::newRow("out letter") << out << QStringLiteral("12a4") << name << QString() << net
                                << QStringLiteral("账号格式错误，请重新输入") << Field::AccNo
                                << true;
    // Blanks are trimmed at the ends alone; one inside the number is a format error.
    QTest::newRow("out inner blank")
        << out << QStringLiteral("12 34") << name << QString() << net
        << QStringLiteral("账号格式错误，请重新输入") << Field::AccNo << true;
    QTest::newRow("out name missing")
        << out << digits(12) << QString() << QString() << net << QStringLiteral("请输入收款人户名")
        << Field::AccName << false;
    // The area number is optional, and blanks count as not given.
    QTest::newRow("out area empty") << out << digits(12) << name << QStringLiteral("  ") << net
                                    << QString() << Field::None << false;
    QTest::newRow("out area 4") << out << digits(12) << name << QStringLiteral("1100") << net
                                << QString() << Field::None << false;
    // Once given, it must have four characters; three are reported as incomplete, not as a format
    // error.
    QTest::newRow("out area 3") << out << digits(12) << name << QStringLiteral("110") << net
                                << QStringLiteral("请输入完整的收款人地区号") << Field::AreaNo
                                << false;
    QTest::newRow("out area letter")
        << out << digits(12) << name << QStringLiteral("11a0") << net
        << QStringLiteral("收款人地区号格式错误") << Field::AreaNo << false;
    // The comma brings this to four characters, so the length passes and the format message is
    // due. Unlike a malformed account, a malformed area number stays in the field.
    QTest::newRow("out area separator")
        << out << digits(12) << name << QStringLiteral("1,10") << net
        << QStringLiteral("收款人地区号格式错误") << Field::AreaNo << false;
    QTest::newRow("out net 11") << out << digits(12) << name << QString() << digits(11)
                                << QStringLiteral("请输入完整的收款人现代化支付行号")
                                << Field::NetNo << false;
    // Unlike the area number, this number is required: leaving it empty gives the same message as
    // eleven digits.
    QTest::newRow("out net empty")
        << out << digits(12) << name << QString() << QString()
        << QStringLiteral("请输入完整的收款人现代化支付行号") << Field::NetNo << false;
    // 11 digits and a point make 12 characters, so the length check does not catch it.
    QTest::newRow("out net point")
        << out << digits(12) << name << QString() << QStringLiteral("10210009999.")
        << QStringLiteral("收款人现代化支付行号格式错误") << Field::NetNo << false;
    // Again 12 characters, this time 11 digits and a comma.
    QTest::newRow("out net separator")
        << out << digits(12) << name << QString() << QStringLiteral("10,210009999")
        << QStringLiteral("收款人现代化支付行号格式错误") << Field::NetNo << false;
    // The area number is too short and the net number is missing; the area number is reported
    // first.
    QTest::newRow("out area before net")
        << out << digits(12) << name << QStringLiteral("1") << QString()
        << QStringLiteral("请输入完整的收款人地区号") << Field::AreaNo << false;
}

void TestMasterDataRules::payeeCheck() {
    QFETCH(PayeeKind, kind);
    QFETCH(QString, accNo);
    QFETCH(QString, accName);
    QFETCH(QString, areaNo);
    QFETCH(QString, netNo);
    QFETCH(QString, message);
    QFETCH(Field, field);
    QFETCH(bool, emptied);
    const CheckResult result =
        PayeeAccList_checkForm(kind, PayeeForm{accNo, accName, areaNo, netNo});
    // As in payAccCheck, an empty message stands for a form that must pass, and the remaining
    // comparisons apply to refused forms alone.
    QCOMPARE(result.has_value(), !message.isEmpty());
    if (!result) return;
    QCOMPARE(result->message, message);
    QCOMPARE(result->field, field);
    QCOMPARE(result->emptyField, emptied);
}

void TestMasterDataRules::employeeCheck_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("accName");
    QTest::addColumn<int>("certType");
    QTest::addColumn<QString>("certCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Field>("field");
    QTest::addColumn<bool>("emptied");

    const QString name = QStringLiteral("张三");
    // 17 digits and an X, the 18-character form of the number.
    const QString id18 = QStringLiteral("11010519491231002X");
    const QString format = QStringLiteral("证件格式错误");
    const QString personalOnly = QStringLiteral("工资名册只能为个人账户");
    // 22 digits with a 1 in the 12th place, the character that the personal-account rule looks at.
    const QString acc22 = QStringLiteral("6222000000010000000001");

    // All digits are 2, the 12th included, and the card still passes: the rule about the 12th
    // character applies to 22-digit accounts and not to 19-digit ones.
    QTest::newRow("19 any 12th char")
        << digits(19, QLatin1Char('2')) << name << 0 << id18 << QString() << Field::None << false;
    QTest::newRow("22 with 12th 1")
        << acc22 << name << 0 << id18 << QString() << Field::None << false;
    // The same account as acc22 but for a 2 in the 12th place. The number is well formed, so the
    // field gets the focus but is not emptied.
    QTest::newRow("22 with 12th 2") << QStringLiteral("6222000000020000000001") << name << 0 << id18
                                    << personalOnly << Field::AccNo << false;
    QTest::newRow("20 chars") << digits(20) << name << 0 << id18
                              << QStringLiteral("请输入完整的个人账号") << Field::AccNo << false;
    // The length of 19 passes, so the letter is what refuses it.
    QTest::newRow("19 with letter") << digits(18) + QStringLiteral("B") << name << 0 << id18
                                    << kNotDigits << Field::AccNo << true;
    QTest::newRow("name missing") << acc22 << QStringLiteral(" ") << 0 << id18
                                  << QStringLiteral("请输入账户户名") << Field::AccName << false;
    QTest::newRow("cert missing") << acc22 << name << 0 << QStringLiteral("  ")
                                  << QStringLiteral("请输入证件号码") << Field::CertCode << false;
    // The number must be there before the personal-account rule is looked at.
    QTest::newRow("cert missing before 12th")
        << QStringLiteral("6222000000020000000001") << name << 0 << QString()
        << QStringLiteral("请输入证件号码") << Field::CertCode << false;
    // The shorter form of the number has 15 digits and no final letter.
    QTest::newRow("id 15 digits") << acc22 << name << 0 << digits(15) << QString() << Field::None
                                  << false;
    QTest::newRow("id 17+X") << acc22 << name << 0 << id18 << QString() << Field::None << false;
    // The final X is accepted in lower case too.
    QTest::newRow("id 17+x") << acc22 << name << 0 << QStringLiteral("11010519491231002x")
                             << QString() << Field::None << false;
    QTest::newRow("id 18 digits") << acc22 << name << 0 << digits(18) << QString() << Field::None
                                  << false;
    // X is the one letter allowed in the last place.
    QTest::newRow("id 17+Y") << acc22 << name << 0 << QStringLiteral("11010519491231002Y") << format
                             << Field::CertCode << false;
    QTest::newRow("id 16") << acc22 << name << 0 << digits(16) << format << Field::CertCode
                           << false;
    // 18 characters with a letter in the 11th place; a letter is allowed at the very end and
    // nowhere else.
    QTest::newRow("id letter inside") << acc22 << name << 0 << QStringLiteral("1101051949A2310021")
                                      << format << Field::CertCode << false;
    // 12 digits and 3 commas are 15 characters, so a length check with a loose number test would
    // accept it.
    QTest::newRow("id 15 with separators")
        << acc22 << name << 0 << QStringLiteral("123,456,789,012") << format << Field::CertCode
        << false;
    // The format rules belong to type 0. For type 1 a short code with letters passes.
    QTest::newRow("other type short letters")
        << acc22 << name << 1 << QStringLiteral("G1234A") << QString() << Field::None << false;
}

void TestMasterDataRules::employeeCheck() {
    QFETCH(QString, accNo);
    QFETCH(QString, accName);
    QFETCH(int, certType);
    QFETCH(QString, certCode);
    QFETCH(QString, message);
    QFETCH(Field, field);
    QFETCH(bool, emptied);
    const CheckResult result =
        EmployeeList_checkForm(EmployeeForm{accNo, accName, certType, certCode});
    QCOMPARE(result.has_value(), !message.isEmpty());
    if (!result) return;
    QCOMPARE(result->message, message);
    QCOMPARE(result->field, field);
    QCOMPARE(result->emptyField, emptied);
}

// A single field with a single rule: it must hold something other than blanks.
void TestMasterDataRules::remarkCheck_data() {
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("passes");
    QTest::newRow("text") << QStringLiteral("货款") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << QStringLiteral("   ") << false;
}

void TestMasterDataRules::remarkCheck() {
    QFETCH(QString, remark);
    QFETCH(bool, passes);
    const CheckResult result = UserRemarkList_checkForm(remark);
    // The column says whether the text passes, which is the opposite of a result being present,
    // hence the negation.
    QCOMPARE(!result.has_value(), passes);
    if (result) {
        QCOMPARE(result->message, QStringLiteral("请输入用途"));
        QCOMPARE(result->field, Field::Remark);
    }
}

// Each row gives the chosen path and the number of purposes, then the paths to write. The function
// works on the text of the path, so the folders named here need not exist.
void TestMasterDataRules::exportPaths_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("10 in one file")
        << QStringLiteral("/d/a.xml") << 10 << QStringList{QStringLiteral("/d/a.xml")};
    QTest::newRow("1 in one file")
        << QStringLiteral("/d/a.xml") << 1 << QStringList{QStringLiteral("/d/a.xml")};
    // Above ten the chosen name itself is no longer used; the number goes between the base name
    // and the extension.
    QTest::newRow("11 in two") << QStringLiteral("/d/a.xml") << 11
                               << QStringList{QStringLiteral("/d/a-1.xml"),
                                              QStringLiteral("/d/a-2.xml")};
    QTest::newRow("25 in three") << QStringLiteral("/d/a.xml") << 25
                                 << QStringList{QStringLiteral("/d/a-1.xml"),
                                                QStringLiteral("/d/a-2.xml"),
                                                QStringLiteral("/d/a-3.xml")};
    // The extension is recognised in any case of its letters and kept as typed, so no second
    // ".xml" is added.
    QTest::newRow("upper-case extension kept")
        << QStringLiteral("/d/a.XML") << 3 << QStringList{QStringLiteral("/d/a.XML")};
    // Here the extension is exchanged: "a.txt" becomes "a.xml" and not "a.txt.xml".
    QTest::newRow("other extension replaced")
        << QStringLiteral("/d/a.txt") << 3 << QStringList{QStringLiteral("/d/a.xml")};
    // Cutting four characters off "/d/ab.c" would write "/d.xml" outside
    // the chosen folder.
    QTest::newRow("short extension stays in the folder")
        << QStringLiteral("/d/ab.c") << 12
        << QStringList{QStringLiteral("/d/ab.c-1.xml"), QStringLiteral("/d/ab.c-2.xml")};
    // The dot belongs to the folder, not to the file name. Searching the whole path for the last
    // dot would cut it to "/d" and write "/d.xml".
    QTest::newRow("dot folder, no extension")
        << QStringLiteral("/d.abc/name") << 2 << QStringList{QStringLiteral("/d.abc/name.xml")};
}

void TestMasterDataRules::exportPaths() {
    QFETCH(QString, chosen);
    QFETCH(int, count);
    QFETCH(QStringList, paths);
    QCOMPARE(userRemarkExportPaths(chosen, count), paths);
}

// The rules are tested without widgets, so a core application is enough. The moc file below is
// needed because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestMasterDataRules)
#include "tst_masterdata_rules.moc"
