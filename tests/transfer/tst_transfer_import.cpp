/*
 * Drives both ways of filling the batch through the real tab and compares what the user sees with
 * what the store holds. A test builds its own Harness, seeds a batch, writes a file to a temporary
 * directory, queues the answers for the question, file chooser and payer dialog, and then starts
 * the import, which consumes them. Data rows use an empty expected result to mean a refusal, and
 * the test functions then demand the old batch back. The last group skips the tab and calls the
 * batchimport functions on text or a buffer, pinning the splitting rules that the import messages
 * rest on.
 */
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "TransferHarness.h"
#include "batch/BatchImport.h"
#include "batch/CsvList.h"
#include "common/TextCodec.h"
#include "support/UploadFixtures.h"
#include "support/Workbooks.h"
#include "transfer/TransferList.h"

using namespace transfertest;

// The list import ("导入批量转账清单（.csv）") and the file load ("上传文件导入")
// through the tab: their messages, record numbers, limits and the one
// transaction that brings the old batch back after any refusal.

namespace {

const QString kDone = QStringLiteral("导入批量付款文件完毕");
const QString kReadFailure = QStringLiteral("文件读写错误，导入批量付款文件失败");
const QString kQuestion = QStringLiteral(
    "文件导入时原有数据将被全部清空，请先用“生成上传文件”功能保存，请确认是否要继续?");
// Shown when the payer dialog is saved during a list import that brought in instructions. It comes
// before kDone, and a list with only a heading gives kDone alone.
const QString kPayerMoved =
    QStringLiteral("批量付款人账号保存成功\n\r本次批量付款的付款人账号为：") + kPayer22 +
    QStringLiteral("\n\r请点击 '新建指令' 按钮添加付款记录");
const QString kSqlError = QStringLiteral("<SQL error>");

// Good list records: in-bank 22 and 19 characters, other bank with a quoted name.
const QString kRec1 = QStringLiteral("0,6222000000000000000222,收款一,恒川银行,,1234.5,货款");
// Bank name and clearing number are left empty, which an in-bank record may do; the amount has no
// decimals.
const QString kRec2 = QStringLiteral("0,6222000000000000199,收款二,,,100,工资");
const QString kRec3 =
    QStringLiteral("1,622-848-0000-1,\"外行 收款\",某银行,102100099996,0.01,往来款");

// The messages as shown, a store failure as "<SQL error>".
QStringList shown(const ScriptedUi& ui) {
    // The text under the "SQL error" caption is replaced by one fixed marker, so a store failure
    // shows up in a comparison without its wording mattering.
    QStringList out;
    for (const auto& m : ui.messages)
        out << (m.caption == QLatin1String("SQL error") ? kSqlError : m.text);
    return out;
}

// A failed QVERIFY here marks the test as failed but returns only from this helper, so the caller
// still runs on. The file is closed when `file` goes out of scope, so its content is complete
// before an import opens the path.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Repeats one UTF-16 unit, so it serves for characters inside the BMP only. A text of emoji has to
// be built with QString::repeated() instead.
QString line(int n, const QChar& c) { return QString(n, c); }

// An upload-file record with its sixteen elements; `overrides` reads
// "Element=value;Element=value".
QByteArray fileRecord(int orderNo, const QString& overrides) {
    // The template by itself loads as a good in-bank record of 1234.50, so a data row needs to
    // name only what it changes. Rows write a lone "-" where an element is to be missing and
    // nothing after "=" where it is to be empty; "Money=-5" is a negative amount, not a missing
    // one.
    const QList<QPair<QString, QString>> elements{{"CurrencyType", "01"},
                                                  {"Date", "20240102"},
                                                  {"DetailSign", "1"},
                                                  {"OrderNo", QString::number(orderNo)},
                                                  {"PayAccOpenBranch", ""},
                                                  {"PayAcc", kPayer22},
                                                  {"PayAccName", QStringLiteral("甲公司")},
                                                  {"RecAccOpenBranch", "000000000"},
                                                  {"RecAccArea", ""},
                                                  {"IsOtherBankAcc", "0"},
                                                  {"RecAcc", kInBank22},
                                                  {"RecAccName", QStringLiteral("收款一")},
                                                  {"RecComitrNO", ""},
                                                  {"Money", "1234.50"},
                                                  {"Usage", QStringLiteral("货款")},
                                                  {"Comment", ""}};
    return uploadfixtures::record(elements, overrides);
}

QByteArray uploadFile(const QStringList& records) {
    // The sum is the same whatever the records hold. Two records of 1234.50 load under a sum of
    // 1.00, so these tests do not depend on the summary matching the list.
    QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n"
        "\t<Summary>\r\n\t\t<SumMoney>1.00</SumMoney>\r\n\t</Summary>\r\n"
        "\t<RecordList>\r\n";
    // One record is written per override string, numbered from 1, so an empty string gives the
    // plain template and an empty list gives a file without records.
    for (int i = 0; i < records.size(); ++i) bytes += fileRecord(i + 1, records[i]);
    // A signature as long as a real one: long texts late in a large file are
    // where a parser's input limits show.
    bytes += "\t</RecordList>\r\n\t<SignedData>" + QByteArray("MIIG").repeated(540) +
             "</SignedData>\r\n</BPFile>\r\n";
    return bytes;
}

// Picks `accNo` in the payer dialog and saves.
std::function<void(QDialog*)> choosePayer(const QString& accNo) {
    // The account number is captured by value because the function runs later, inside the modal
    // dialog, when the argument of choosePayer() may be gone.
    return [accNo](QDialog* dialog) {
        auto* numbers = dialog->findChild<QComboBox*>(QStringLiteral("comboPayAccNo"));
        // findText() gives -1 for an account the box does not hold, which clears the choice.
        // Saving is then refused while instructions exist, so a wrong number cannot pass as a
        // chosen payer.
        numbers->setCurrentIndex(numbers->findText(accNo));
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
    };
}

// The state before an import: one payer account and one old instruction.
void holdOldBatch(Harness& h) {
    // The old instruction is what makes the import ask before it clears the list, and it is what a
    // refusal must leave untouched. Tests that start with an empty list expect no question at all.
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayment("OLD1", kPayer22, QStringLiteral("甲公司"), "0", kInBank19,
                 QStringLiteral("旧收款人"), "5", QStringLiteral("旧用途"));
    // The rows were added behind the tab's back, so it has to read them before an import starts.
    h.tab->reload();
}

// Imports the list at `path` with the question answered OK; `payerChosen`:
// the payer dialog comes and kPayer22 is chosen.
void importListFile(Harness& h, const QString& path, bool payerChosen) {
    // All answers are queued before importList() is called, because the question, the chooser and
    // the payer dialog come up inside that one call and nothing can be supplied from here while it
    // runs.
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    ModalScript dialogs;
    // Without this step a payer dialog counts as unexpected, so the comparison below also proves
    // that a refused list never gets as far as asking for the payer.
    if (payerChosen) dialogs.then(choosePayer(kPayer22));
    h.tab->importList();
    QCOMPARE(dialogs.unexpected(), 0);
}

}  // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data. One object serves the whole run, so files in m_dir outlive the test that wrote them,
// while the store is new for each test because the Harness is a local variable.
class TestTransferImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listImport_data();
    void listImport();
    void listFromWorkbook();
    void listLimit_data();
    void listLimit();
    void listEncodingsAndLineEnds_data();
    void listEncodingsAndLineEnds();
    void listFileBytes_data();
    void listFileBytes();
    void listImportStopsBeforeTheFile_data();
    void listImportStopsBeforeTheFile();
    void listImportKeepsMaintainedPayees();
    void listImportWaitsForThePayer();
    void listImportRefusesPersonalPayerAndWaits();

    void fileLoad_data();
    void fileLoad();
    void fileLoadRefusesUnreadableFiles_data();
    void fileLoadRefusesUnreadableFiles();
    void fileLoadFindsRecordsAtAnyDepth();
    void fileLoadAddsNewPayer();
    void fileLoadNamesInBankPayeesBank();
    void fileLoadWithoutChoiceDoesNothing();
    void fileLoadHoldsAtMost32767Records();

    void writtenFileLoadsBack();

    void listLineRules_data();
    void listLineRules();
    void listReading_data();
    void listReading();
    void recordFields_data();
    void recordFields();

private:
    // Files are named after the data row or given a fixed name that later rows overwrite. The
    // directory is removed with the object.
    QTemporaryDir m_dir;
    // Filled once in initTestCase() and then only read, apart from the files that the tests write
    // for themselves.
    QTemporaryDir m_workbooks;
};

// --- list import --------------------------------------------------------------

void TestTransferImport::initTestCase() {
    // Runs before the other tests. If it fails, Qt Test runs none of them, so no test meets a
    // workbook that was not made.
    QVERIFY(m_workbooks.isValid());
    QVERIFY(workbooks::make(m_workbooks.path()));
}

void TestTransferImport::listImport_data() {
    QTest::addColumn<QStringList>("records");   // the lines after the heading
    QTest::addColumn<QStringList>("messages");  // after the question and the chooser
    QTest::addColumn<QStringList>("stored");    // rec_acc_no|enter_no; empty: old batch kept

    const QStringList imported{kPayerMoved, kDone};
    QTest::newRow("three records")
        << QStringList{kRec1, kRec2, kRec3} << imported
        << QStringList{"6222000000000000000222|1", "6222000000000000199|2", "622-848-0000-1|3"};
    QTest::newRow("an empty line leaves a gap in the entry numbers")
        << QStringList{kRec1, kRec2, "", kRec3} << imported
        << QStringList{"6222000000000000000222|1", "6222000000000000199|2", "622-848-0000-1|4"};
    QTest::newRow("record number counts records, not lines")
        << QStringList{kRec1, kRec2, "", "2,6222,名,,,1,用"}
        << QStringList{"第3条记录中的收款人账户类别不可识别，文件导入被中止"} << QStringList{};
    QTest::newRow("kind flag 2")
        << QStringList{"2,6222,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账户类别不可识别，文件导入被中止"} << QStringList{};
    // A flag of two characters or none gets its own message, while the single character "2" in the
    // row above is reported as an unknown kind.
    QTest::newRow("kind flag 10") << QStringList{"10,6222000000000000000222,名,,,1,用"}
                                  << QStringList{"第1条记录中的行别标志错误，文件导入被中止"}
                                  << QStringList{};
    QTest::newRow("kind flag empty")
        << QStringList{kRec1, ",6222000000000000000222,名,,,1,用"}
        << QStringList{"第2条记录中的行别标志错误，文件导入被中止"} << QStringList{};
    // The blank is trimmed before the check, so the account counts as empty and not as one
    // character of the wrong length.
    QTest::newRow("account empty")
        << QStringList{"0, ,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账户为空，文件导入被中止"} << QStringList{};
    // Quotes turn into blanks and are trimmed away, which leaves an empty name. Empty and too long
    // share the length message.
    QTest::newRow("name empty")
        << QStringList{"0,6222000000000000000222,\"\",,,1,用"}
        << QStringList{"第1条记录中的收款人账户户名长度错误，文件导入被中止"} << QStringList{};
    QTest::newRow("name of 101 characters")
        << QStringList{"0,6222000000000000000222," + line(101, QChar(u'名')) + ",,,1,用"}
        << QStringList{"第1条记录中的收款人账户户名长度错误，文件导入被中止"} << QStringList{};
    // Each emoji takes two UTF-16 units, so this name has a QString size of 200 and is still
    // accepted. The limit of 100 therefore counts characters, and a check on size() would refuse
    // this row.
    QTest::newRow("name of 100 characters outside the BMP")
        << QStringList{"0,6222000000000000000222," + QString(QStringLiteral("😀")).repeated(100) +
                       ",,,1,用"}
        << imported << QStringList{"6222000000000000000222|1"};
    QTest::newRow("purpose empty")
        << QStringList{"0,6222000000000000000222,名,,,1,"}
        << QStringList{"第1条记录中的用途为空，文件导入被中止"} << QStringList{};
    QTest::newRow("purpose of 61 characters")
        << QStringList{"0,6222000000000000000222,名,,,1," + line(61, QChar(u'用'))}
        << QStringList{"第1条记录中的用途为空，文件导入被中止"} << QStringList{};
    QTest::newRow("in-bank account of 20 characters")
        << QStringList{"0,62220000000000000002,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账号长度错误，文件导入被中止"} << QStringList{};
    // The length fits, so it is the format check that answers here.
    QTest::newRow("in-bank account with a letter")
        << QStringList{"0,622200000000000000022A,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账号格式错误，文件导入被中止"} << QStringList{};
    QTest::newRow("a line longer than any record is not held")
        << QStringList{kRec1, "0,6222000000000000000222,名," + line(70000, QChar(u'x')) + ",,1,用"}
        << QStringList{"导入文件格式错误：第3行过长，不是清单的一行"} << QStringList{};
    // For kind 0 the clearing number may be any text, so the checks on length and digits below
    // apply to other-bank records.
    QTest::newRow("in-bank clearing number is ignored")
        << QStringList{"0,6222000000000000199,名,,not a number,1,用"} << imported
        << QStringList{"6222000000000000199|1"};
    QTest::newRow("other-bank account of 31 characters")
        << QStringList{"1," + line(31, QChar(u'1')) + ",名,,102100099996,1,用"}
        << QStringList{"第1条记录中的收款人账号长度错误，文件导入被中止"} << QStringList{};
    // Only outer blanks are trimmed. The inner one stays in the account and is refused, not
    // removed, although the digits around it would make a valid number.
    QTest::newRow("other-bank account with a blank inside")
        << QStringList{"1,622 848,名,,102100099996,1,用"}
        << QStringList{"第1条记录中的收款人账号格式错误，文件导入被中止"} << QStringList{};
    // One digit short of the twelve that the good records carry.
    QTest::newRow("clearing number of 11 characters")
        << QStringList{"1,622848,名,,10210009999,1,用"}
        << QStringList{"第1条记录中的收款人现代化支付行号长度错误，文件导入被中止"}
        << QStringList{};
    QTest::newRow("clearing number with a letter")
        << QStringList{"1,622848,名,,10210009999X,1,用"}
        << QStringList{"第1条记录中的收款人现代化支付行号格式错误，文件导入被中止"}
        << QStringList{};
    // Digits only, as the editor takes them: a point is refused.
    for (const char* net : {"1234567890.1", "10210009999.", ".10210009999"}) {
        // Each of the three texts is twelve characters long, point included, so the length check
        // passes and only a check on digits can refuse them. newRow() copies the name, so the
        // temporary text behind qPrintable() may go at the end of the statement.
        QTest::newRow(qPrintable(QStringLiteral("clearing number %1").arg(net)))
            << QStringList{QStringLiteral("1,622848,名,,%1,1,用").arg(net)}
            << QStringList{"第1条记录中的收款人现代化支付行号格式错误，文件导入被中止"}
            << QStringList{};
    }
    QTest::newRow("zero amount stays accepted")
        << QStringList{"1,622848,名,,102100099996,0,用"} << imported << QStringList{"622848|1"};
    // Quotes do not protect a comma here. The name splits into two pieces, which makes eight
    // fields out of seven, and the line is refused as a whole instead of being read with shifted
    // columns.
    QTest::newRow("quoted comma makes eight fields")
        << QStringList{kRec1, "0,6222000000000000199,\"张,三\",,,1,用"}
        << QStringList{"导入文件格式错误：第3行有8个字段，应为7个"} << QStringList{};
    QTest::newRow("six fields") << QStringList{"0,6222000000000000199,名,,1,用"}
                                << QStringList{"导入文件格式错误：第2行有6个字段，应为7个"}
                                << QStringList{};
    // The amount splits at its comma, giving eight fields as with the quoted name above, but here
    // the message goes on to name the amount and how to save it without separators.
    QTest::newRow("a quoted amount with thousands separators")
        << QStringList{kRec1, "0,6222000000000000199,名,,,\"1,234.50\",用"}
        << QStringList{"导入文件格式错误：第3行有8个字段，应为7个；金额“1,234.50”带有千位分隔符，"
                       "请在电子表格中将金额列设为不带千位分隔符的数值格式后重新保存"}
        << QStringList{};
    // With no comma in it the line is a single field, and the message adds a hint about the
    // separator to the bare count.
    QTest::newRow("a line separated by semicolons")
        << QStringList{"0;6222000000000000199;名;;;1;用"}
        << QStringList{"导入文件格式错误：第2行有1个字段，应为7个；该行以分号分隔，"
                       "请在电子表格程序中另存为以逗号分隔的CSV文件"}
        << QStringList{};
    // A spreadsheet's empty row, as LibreOffice writes it, and other lines
    // of nothing but empty fields: skipped as empty lines are, and counted.
    QTest::newRow("lines of empty fields are skipped")
        << QStringList{kRec1, "   ", ",,,,,,", "\"\", ,\t,,,,", ",,,,,,,,,", kRec2} << imported
        << QStringList{"6222000000000000000222|1", "6222000000000000199|6"};
    QTest::newRow("a record after empty rows keeps its number among records")
        << QStringList{kRec1, ",,,,,,", "2,6222,名,,,1,用"}
        << QStringList{"第2条记录中的收款人账户类别不可识别，文件导入被中止"} << QStringList{};
    // The amount is checked before the store converts it.
    QTest::newRow("amount that is no number")
        << QStringList{kRec1, "0,6222000000000000199,名,,,abc,用"}
        << QStringList{"第2条记录中的金额格式错误，文件导入被中止"} << QStringList{};
    QTest::newRow("amount empty") << QStringList{"0,6222000000000000199,名,,,,用"}
                                  << QStringList{"第1条记录中的金额为空，文件导入被中止"}
                                  << QStringList{};
    // An amount finer than a fen is refused and not rounded: 1.005 could become 1.00 or 1.01, and
    // the message leaves that choice to the user.
    QTest::newRow("amount with three decimals")
        << QStringList{"0,6222000000000000199,名,,,1.005,用"}
        << QStringList{"第1条记录中的金额格式错误（“1.005”多于两位小数，请在电子表格中用"
                       "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止"}
        << QStringList{};
    QTest::newRow("a formula's amount of a third")
        << QStringList{"0,6222000000000000199,名,,,33.3333333333333,用"}
        << QStringList{"第1条记录中的金额格式错误（“33.3333333333333”多于两位小数，请在电子表格中"
                       "用ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止"}
        << QStringList{};
    // The exponent form is refused with the plain message, without the advice on rounding,
    // although 1E+3 is a whole number.
    QTest::newRow("amount with an exponent")
        << QStringList{"0,6222000000000000199,名,,,1E+3,用"}
        << QStringList{"第1条记录中的金额格式错误，文件导入被中止"} << QStringList{};
    // One fen above the largest amount; the row after it shows that the limit itself is still
    // accepted.
    QTest::newRow("amount above the largest")
        << QStringList{"0,6222000000000000199,名,,,100000000000.01,用"}
        << QStringList{"第1条记录中的金额范围超过系统限制，文件导入被中止"} << QStringList{};
    QTest::newRow("the largest amount")
        << QStringList{"0,6222000000000000199,名,,,100000000000.00,用"} << imported
        << QStringList{"6222000000000000199|1"};
    // Written out, 6.222E+21 is 6222 followed by eighteen zeros, a well-formed account of 22
    // digits but not the one ending in 222. The digits are already lost in the file, so the import
    // must refuse the value instead of expanding it.
    QTest::newRow("an account written as a number")
        << QStringList{"0,6.22200000000000E+021,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账号为数字格式，请将该列设为文本后重新保存，"
                       "文件导入被中止"}
        << QStringList{};
    // Duplicates are neither merged nor refused; each line becomes an instruction of its own with
    // its own entry number.
    QTest::newRow("same payee twice")
        << QStringList{kRec1, kRec1} << imported
        << QStringList{"6222000000000000000222|1", "6222000000000000000222|2"};
    // A control character is refused, never deleted: what is left of a
    // 23-character account would pass as a valid 22-digit one.
    QTest::newRow("NUL inside an account")
        << QStringList{kRec1, QStringLiteral("0,6222000000000000000") + QChar(0) + "222,名,,,1,用"}
        << QStringList{"导入文件格式错误：第3行第2个字段中有上传文件不能容纳的控制字符"}
        << QStringList{};
    QTest::newRow("vertical tab inside an account")
        << QStringList{"0,6222000000000000000\v222,名,,,1,用"}
        << QStringList{"导入文件格式错误：第2行第2个字段中有上传文件不能容纳的控制字符"}
        << QStringList{};
    QTest::newRow("escape inside a name")
        << QStringList{"0,6222000000000000000222,名\x1B,,,1,用"}
        << QStringList{"导入文件格式错误：第2行第3个字段中有上传文件不能容纳的控制字符"}
        << QStringList{};
    // Lines are judged in file order, so the first bad one decides the message whichever kind of
    // error follows. The literal is split after \x01 because a hex escape takes in all hex digits
    // that follow it, and the digits 222 would become part of the character.
    QTest::newRow("a bad record before a control character speaks first")
        << QStringList{"2,6222,名,,,1,用",
                       "0,6222000000000000000\x01"
                       "222,名,,,1,用"}
        << QStringList{"第1条记录中的收款人账户类别不可识别，文件导入被中止"} << QStringList{};
}

// Runs one list against an old batch. An empty `stored` stands for a refusal and steers two
// things: no payer dialog is expected during the import, and afterwards the payments must equal
// the snapshot taken before it.
void TestTransferImport::listImport() {
    QFETCH(QStringList, records);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);

    Harness h;
    holdOldBatch(h);
    // Taken after the old batch is in place and before the import, so a refusal is compared with
    // whole rows and not merely with their number.
    const QStringList before = h.payments();

    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".csv");
    writeBytes(path, (QStringLiteral("收款人行别,账号,户名,行名,行号,金额,用途\r\n") +
                      records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                         .toUtf8());
    // The payer is asked for only when the whole list was accepted, so the expected rows also tell
    // whether a dialog must come.
    importListFile(h, path, !stored.isEmpty());

    QCOMPARE(h.ui.questions, QStringList{kQuestion});
    QCOMPARE(h.ui.filters, QStringList{"CSV/XLSX (*.CSV *.XLSX)|*.csv *.xlsx"});
    QCOMPARE(shown(h.ui), messages);
    QVERIFY(h.ui.scriptDone());
    // Checked for refused lists as well: the flag has to be reset on each way out, not just after
    // a complete import.
    QCOMPARE(h.ctx.importInProgress, 0);
    if (stored.isEmpty()) {
        QCOMPARE(h.payments(), before);
        // An import also adds unknown payees. After a refusal these must be gone together with the
        // instructions, including payees of good records that came before the bad one.
        QCOMPARE(h.store.count("payee_acc"), 0);
        return;
    }
    QCOMPARE(h.payments("rec_acc_no,enter_no"), stored);
    // Every instruction now pays from the chosen account, and the list shows it.
    QCOMPARE(h.store.rows("select distinct pay_acc_no,pay_acc_name from payment"),
             QStringList{kPayer22 + QStringLiteral("|甲公司")});
    // Row 1 is the first instruction and column 2 shows the payer account, which held a
    // placeholder until the dialog was saved.
    QCOMPARE(h.grid()->cell(1, 2), kPayer22);
    QCOMPARE(h.ctx.batchPayerAccNo, kPayer22);
    QCOMPARE(h.ctx.panels[1], QString::number(stored.size()));
}

void TestTransferImport::listFromWorkbook() {
    // A workbook's rows go the way a text list's lines go: an empty row
    // leaves a gap in the entry numbers, a clearing number kept as a number
    // reads as its digits, amounts as a spreadsheet shows them.
    Harness h;
    holdOldBatch(h);
    h.ui.answerQuestion(true);
    // Made by initTestCase() and chosen through the same file dialog as a text list; importList()
    // is called in the same way for both.
    h.ui.answerOpenFile(m_workbooks.filePath(QStringLiteral("transfers.xlsx")));
    ModalScript dialogs;
    dialogs.then(choosePayer(kPayer22));
    h.tab->importList();
    QCOMPARE(dialogs.unexpected(), 0);
    // A workbook's closing message names the worksheet read.
    QCOMPARE(shown(h.ui),
             (QStringList{kPayerMoved, kDone + QStringLiteral("（读取工作表“Sheet”）")}));
    // The entry numbers 1 and 3 are the trace of the empty row between the two records. The
    // in-bank row gets an empty clearing number, and amounts come out with two decimals, as in
    // 1500.00.
    QCOMPARE(h.payments("rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_name,rec_net_no,"
                        "fen_to_yuan(pay_amt),remark,enter_no"),
             (QStringList{QStringLiteral("0|6222021234567890123|张三|恒川银行||1500.00|货款|1"),
                          QStringLiteral("1|31001234-5678|上海某某贸易有限公司|某某银行上海分行|"
                                         "123456789012|25000.50|服务费|3")}));
}

void TestTransferImport::listLimit_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("emptyLinesAfter");
    QTest::addColumn<bool>("recordAfter");  // one more record after the empty lines
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("emptyLine");  // how an empty line is written
    // The limit is on lines, with the heading counted: 199 records and the heading make 200 and
    // pass, while one more record is refused.
    QTest::newRow("200 lines") << 199 << 0 << false << true << QString();
    QTest::newRow("201 lines") << 200 << 0 << false << false << QString();
    // Empty lines at the end do not count, so a file may be longer than 200 lines as long as no
    // record stands beyond the last permitted one.
    QTest::newRow("200 lines and empty lines after") << 199 << 5 << false << true << QString();
    QTest::newRow("a record far behind empty lines") << 199 << 100000 << true << false << QString();
    // A spreadsheet's empty rows beyond the last line are harmless, and do
    // not hide a record after them.
    QTest::newRow("200 lines and empty rows after") << 199 << 5 << false << true << ",,,,,,";
    QTest::newRow("a record behind empty rows") << 199 << 5 << true << false << ",,,,,,";
}

void TestTransferImport::listLimit() {
    QFETCH(int, records);
    QFETCH(int, emptyLinesAfter);
    QFETCH(bool, recordAfter);
    QFETCH(bool, imported);
    QFETCH(QString, emptyLine);

    Harness h;
    holdOldBatch(h);
    QString text = QStringLiteral("heading\r\n");
    // Each record is distinct. For i = 7 the account is 62220000000000 followed by 00000007, 22
    // digits in all, the name ends in 7 and the amount is 7.01.
    for (int i = 0; i < records; ++i)
        text += QStringLiteral("0,62220000000000%1,收款人%2,,,%2.01,货款\r\n")
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(i);
    text += (emptyLine + QStringLiteral("\r\n")).repeated(emptyLinesAfter);
    if (recordAfter) text += QStringLiteral("0,6222000000000000000222,名,,,1,用\r\n");
    const QString path = m_dir.filePath(QStringLiteral("limit.csv"));
    writeBytes(path, text.toUtf8());

    importListFile(h, path, imported);

    if (imported) {
        QCOMPARE(shown(h.ui), (QStringList{kPayerMoved, kDone}));
        QCOMPARE(h.store.count("payment"), records);
        // Looks at the last grid row, where a list cut short would show. With 199 records it must
        // hold the account ending in 198, because the numbering starts at 0.
        QCOMPARE(h.grid()->cell(records, 5),
                 QStringLiteral("62220000000000%1").arg(records - 1, 8, 10, QLatin1Char('0')));
    } else {
        QCOMPARE(shown(h.ui), QStringList{"导入文件记录条数超过最大处理数，文件导入被中止"});
        QCOMPARE(h.payments("serial_no"), QStringList{"OLD1"});
        QCOMPARE(h.store.count("payee_acc"), 0);
    }
}

void TestTransferImport::listEncodingsAndLineEnds_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("names");  // rec_acc_name of the stored rows
    QTest::newRow("GBK with CR LF") << "gbk_crlf.csv" << QStringList{"张三", "李四"};
    QTest::newRow("UTF-8 with byte-order mark") << "utf8_bom.csv" << QStringList{"张三", "李四"};
    QTest::newRow("lone CR ends a line") << "cr_only.csv" << QStringList{"张三", "李四"};
    // A list without any CR has LF line ends.
    QTest::newRow("LF alone ends a line without any CR")
        << "lf_only.csv" << QStringList{"张三", "李四"};
    // A list without records is a valid one. It empties the old batch, so the expected names are
    // empty here because nothing is left, not because the file was refused.
    QTest::newRow("heading only") << "heading_only.csv" << QStringList{};
}

void TestTransferImport::listEncodingsAndLineEnds() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, names);

    Harness h;
    holdOldBatch(h);
    h.ui.answerQuestion(true);
    // HDT_TEST_DATA must be a string literal, since it is joined with the path at compile time.
    h.ui.answerOpenFile(QStringLiteral(HDT_TEST_DATA "/transfer/") + fixture);
    ModalScript dialogs;
    dialogs.then(choosePayer(kPayer22));
    h.tab->importList();

    // The payer dialog comes for the heading-only list too, although there is no instruction to
    // move to the chosen account.
    QCOMPARE(dialogs.names, QStringList{"frmPayAcc"});
    QCOMPARE(h.payments("rec_acc_name"), names);
    // With no instructions, saving the payer gives no message of its own and only the closing one
    // is shown.
    QCOMPARE(shown(h.ui), (names.isEmpty() ? QStringList{kDone} : QStringList{kPayerMoved, kDone}));
    // An emptied list takes the chosen account as its batch payer.
    QCOMPARE(h.ctx.batchPayerAccNo, kPayer22);
}

// Lists as bytes: the heading is passed over whatever it holds, lines end at
// LF where no CR is, and bytes that do not read refuse the file in their turn.
void TestTransferImport::listFileBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("names");  // rec_acc_name; empty: the old batch stays

    const QStringList imported{kPayerMoved, kDone};
    const QByteArray rec1 = kRec1.toUtf8();
    const QByteArray rec2 = kRec2.toUtf8();
    // A record of kind 2 with a name in UTF-8. It reads without trouble and is refused for its
    // content, which makes it the counterpart to the lines that cannot be read.
    const QByteArray badKind = QByteArray("2,6222,") + "\xE5\x90\x8D" + ",,,1,x";
    // FF FE at the start of a file would otherwise mark UTF-16. Here it is just part of a heading
    // that nobody decodes, and the UTF-8 record after it imports.
    QTest::newRow("heading in bytes that do not read")
        << QByteArray("\xFF\xFE heading\r\n") + rec1 + "\r\n"
        << imported << QStringList{"收款一"};
    // A heading of 100000 bytes passes, whereas listImport refuses a record line holding a name of
    // 70000 characters. The last record has no line end and must still be read.
    QTest::newRow("heading longer than any line")
        << QByteArray(100000, 'h') + "\r\n" + rec1 + "\r\n" + rec2 << imported
        << QStringList{"收款一", "收款二"};
    // Without a byte-order mark, the encoding of the heading does not settle that of the records.
    QTest::newRow("heading in GBK, records in UTF-8")
        << textcodec::toGbk(QStringLiteral("收款人行别,账号\r\n"), false) + rec1 + "\r\n"
        << imported << QStringList{"收款一"};
    QTest::newRow("three records with LF line ends")
        << "h\n" + rec1 + "\n" + rec2 + "\n\n" + rec1 + "\n"
        << imported << QStringList{"收款一", "收款二", "收款一"};
    // One CR in the file is enough to make CR the line end. The LF within the name is then a
    // character of the field and is deleted, which joins the two halves to 收款二.
    QTest::newRow("LF stays inside a line where CR ends lines")
        << "h\r\n" + rec1 + "\r\n0,6222000000000000199,收款\n二,,,100,工资\r\n"
        << imported << QStringList{"收款一", "收款二"};
    QTest::newRow("bytes that do not read in a record")
        << "h\r\n" + rec1 + "\r\n0,6222000000000000199,\xFF\xFE,,,100,x\r\n"
        << QStringList{"导入文件格式错误：第3行的文字不是GBK或UTF-8编码，无法读取，"
                       "请将清单另存为CSV文件后重新导入"}
        << QStringList{};
    // The unreadable line comes second and must not be reported first, so a decoding failure is
    // held back until the records before it have been checked.
    QTest::newRow("a bad record before bytes that do not read speaks first")
        << "h\r\n" + badKind + "\r\n0,6222000000000000199,\xFF\xFE,,,100,x\r\n"
        << QStringList{"第1条记录中的收款人账户类别不可识别，文件导入被中止"} << QStringList{};
    // The byte 80 is the euro sign in code page 936. It is written apart from the "5" because
    // "\x805" would be read as one escape.
    QTest::newRow("euro sign of code page 936")
        << "h\r\n" + textcodec::toGbk(QStringLiteral("0,6222000000000000199,张三,,,100,"), false) +
               "\x80" + "5\r\n"
        << imported << QStringList{"张三"};
}

void TestTransferImport::listFileBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, names);

    Harness h;
    holdOldBatch(h);
    const QString path = m_dir.filePath(QStringLiteral("bytes.csv"));
    writeBytes(path, bytes);
    importListFile(h, path, !names.isEmpty());

    QCOMPARE(shown(h.ui), messages);
    // After a refusal the one name left is that of the old instruction, which differs from the
    // names in the table.
    QCOMPARE(h.payments("rec_acc_name"), names.isEmpty() ? QStringList{"旧收款人"} : names);
    // Bound to the data row by its name: the row must go on starting with "euro", or its purpose
    // text is no longer checked.
    if (QByteArray(QTest::currentDataTag()).startsWith("euro"))
        QCOMPARE(h.payments("remark"), QStringList{QStringLiteral("€5")});
}

// The rows follow the steps of the import in order: payer account, question, file chooser, opening
// the file, reading it. An empty path stands for a chooser closed without a choice.
void TestTransferImport::listImportStopsBeforeTheFile_data() {
    QTest::addColumn<bool>("payerAccount");
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("mainCalls");
    // The check on payer accounts comes before the question, so neither question nor chooser
    // appears. Besides the message the main window is told to change tabs.
    QTest::newRow("no payer account")
        << false << true << QString()
        << QStringList{"您还未添加过付款人账户，请先进行‘付款人账户维护’操作"}
        << QStringList{"selectTab 2"};
    QTest::newRow("question cancelled")
        << true << false << QString() << QStringList{} << QStringList{};
    QTest::newRow("no file chosen")
        << true << true << QString() << QStringList{"未选择导入文件"} << QStringList{};
    QTest::newRow("file cannot be read") << true << true << QStringLiteral("/nonexistent/x.csv")
                                         << QStringList{kReadFailure} << QStringList{};
    // Endless input without line ends: the heading is refused once it is
    // longer than any line may be.
    QTest::newRow("endless zero bytes")
        << true << true << QStringLiteral("/dev/zero")
        << QStringList{"导入文件格式错误：第1行过长，不是清单的一行"} << QStringList{};
}

void TestTransferImport::listImportStopsBeforeTheFile() {
    QFETCH(bool, payerAccount);
    QFETCH(bool, answerOk);
    QFETCH(QString, path);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, mainCalls);

    Harness h;
    if (payerAccount) h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayment("OLD1", kPayer22, QStringLiteral("甲公司"), "0", kInBank19,
                 QStringLiteral("旧收款人"), "5", QStringLiteral("旧用途"));
    h.tab->reload();
    // Drops what the setup and the reload caused, so the comparison below sees only calls made by
    // the import.
    h.main.calls.clear();
    // Answers are queued only as far as the flow is expected to come; an answer left over would
    // show in scriptDone().
    if (payerAccount) {
        h.ui.answerQuestion(answerOk);
        if (answerOk) h.ui.answerOpenFile(path);
    }
    // Declared without a step, so a payer dialog in any of these cases is counted as unexpected.
    ModalScript dialogs;
    h.tab->importList();
    QCOMPARE(dialogs.unexpected(), 0);

    QCOMPARE(shown(h.ui), messages);
    QCOMPARE(h.main.calls, mainCalls);
    QVERIFY(h.ui.scriptDone());
    QCOMPARE(h.payments("serial_no"), QStringList{"OLD1"});
    QCOMPARE(h.ctx.importInProgress, 0);
}

// The first record names a payee already on file under another name, the second one a new payee.
// Importing must leave the maintained name alone and add just the second, which gives two payees
// in the end.
void TestTransferImport::listImportKeepsMaintainedPayees() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayee(kInBank22, QStringLiteral("已维护的名字"), "0");
    // An empty list: no question.
    const QString path = m_dir.filePath(QStringLiteral("payees.csv"));
    writeBytes(path, (QStringLiteral("h\r\n") + kRec1 + "\r\n" + kRec3 + "\r\n").toUtf8());
    h.ui.answerOpenFile(path);
    ModalScript dialogs;
    dialogs.then(choosePayer(kPayer22));
    h.tab->importList();

    QVERIFY(h.ui.questions.isEmpty());
    QCOMPARE(shown(h.ui).last(), kDone);
    // Sorted by kind so that the maintained in-bank payee comes first and the new other-bank payee
    // second; the checks below rely on that order.
    auto rs = h.store.db->query(
        "select acc_no,acc_name,acc_type,branch_id,area_no,net_no from payee_acc order by "
        "acc_type");
    QCOMPARE(rs->recordCount(), 2);
    // The list calls this account 收款一, so reading that name here would mean that the import had
    // overwritten the maintained payee.
    QCOMPARE(rs->text("acc_name"), QStringLiteral("已维护的名字"));
    rs->moveNext();
    QCOMPARE(rs->text("acc_no") + "|" + rs->text("acc_name") + "|" + rs->text("acc_type") + "|" +
                 rs->text("branch_id") + "|" + rs->text("area_no") + "|" + rs->text("net_no"),
             QStringLiteral("622-848-0000-1|外行 收款|1|||102100099996"));
    // The stored rows: placeholder bank data as the file gives it.
    QCOMPARE(h.payments("rec_bank_name,rec_bank_id,rec_net_no,fen_to_yuan(pay_amt),remark"),
             (QStringList{QStringLiteral("恒川银行|000000000||1234.50|货款"),
                          QStringLiteral("某银行||102100099996|0.01|往来款")}));
}

void TestTransferImport::listImportWaitsForThePayer() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    const QString path = m_dir.filePath(QStringLiteral("wait.csv"));
    writeBytes(path, (QStringLiteral("h\r\n") + kRec1 + "\r\n").toUtf8());
    h.ui.answerOpenFile(path);

    // The payer dialog comes with the list already reloaded and the import
    // still running: "关闭" is disabled and Escape does not close it.
    int flagSeen = -1;
    QString placeholderSeen;
    bool closeEnabled = true;
    bool stillOpenAfterEscape = false;
    ModalScript dialogs;
    // Capturing by reference works because the lambda runs within importList(), while the
    // variables and `dialogs` still exist.
    dialogs.then([&](QDialog* dialog) {
        flagSeen = h.ctx.importInProgress;
        placeholderSeen = h.grid()->cell(1, 2);
        closeEnabled = dialogButton(dialog, "cmdClose")->isEnabled();
        // The import can be left only by saving a payer. Were Escape to close the dialog, the
        // instructions would stay on the placeholder account.
        QTest::keyClick(dialog, Qt::Key_Escape);
        stillOpenAfterEscape = dialog->isVisible();
        // Saving without a choice is refused while instructions exist.
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
        auto* numbers = dialog->findChild<QComboBox*>(QStringLiteral("comboPayAccNo"));
        numbers->setCurrentIndex(0);
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
    });
    h.tab->importList();

    QCOMPARE(flagSeen, 1);
    // Until a payer is saved the instructions carry an account of 22 zeros, which the grid already
    // shows. The dialog replaces it in all of them.
    QCOMPARE(placeholderSeen, QStringLiteral("0000000000000000000000"));
    QVERIFY(!closeEnabled);
    QVERIFY(stillOpenAfterEscape);
    // The first text is the refusal of the click without a choice; the other two belong to the
    // second, successful save.
    QCOMPARE(shown(h.ui),
             (QStringList{"批量付款记录已存在，付款人账号不可为空", kPayerMoved, kDone}));
    QCOMPARE(h.ctx.importInProgress, 0);
    QCOMPARE(h.payments("pay_acc_no"), QStringList{kPayer22});
}

// A personal account cannot pay other-bank payees; refused while the import
// waits, the dialog stays open until an account that can pay is saved, so no
// instruction keeps the placeholder payer.
void TestTransferImport::listImportRefusesPersonalPayerAndWaits() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayer(kPayer19, QStringLiteral("个人"));
    const QString path = m_dir.filePath(QStringLiteral("personal.csv"));
    // kRec3 is the other-bank payee that makes the personal account unfit. With in-bank payees
    // alone the refusal expected below would have no ground.
    writeBytes(path, (QStringLiteral("h\r\n") + kRec1 + "\r\n" + kRec3 + "\r\n").toUtf8());
    h.ui.answerOpenFile(path);

    bool openAfterRefusal = false;
    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) {
        auto* numbers = dialog->findChild<QComboBox*>(QStringLiteral("comboPayAccNo"));
        numbers->setCurrentIndex(numbers->findText(kPayer19));
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
        openAfterRefusal = dialog->isVisible();
        // If the dialog was closed by the first click there is nothing left to operate, and the
        // check after the import reports the failure.
        if (!openAfterRefusal) return;
        numbers->setCurrentIndex(numbers->findText(kPayer22));
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
    });
    h.tab->importList();
    QCOMPARE(dialogs.unexpected(), 0);

    QVERIFY(openAfterRefusal);
    QCOMPARE(shown(h.ui),
             (QStringList{"收款账号有他行账号，不能选择个人账号为付款账号", kPayerMoved, kDone}));
    // A single distinct row proves that no instruction kept the placeholder or took the refused
    // personal account.
    QCOMPARE(h.store.rows("select distinct pay_acc_no,pay_acc_name from payment"),
             QStringList{kPayer22 + QStringLiteral("|甲公司")});
    QCOMPARE(h.ctx.importInProgress, 0);
}

// --- file load ----------------------------------------------------------------

void TestTransferImport::fileLoad_data() {
    QTest::addColumn<QStringList>("records");  // per record: overrides of the template
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");  // rec_acc_no|amount|enter_no; empty: kept

    const QStringList done{kDone};
    // Joins the record number to the rest of the message, so refused(3, ...) starts with 第3. Here,
    // too, the number counts records from 1.
    auto refused = [](int n, const char* text) {
        return QStringList{QStringLiteral("第%1").arg(n) + QString::fromUtf8(text)};
    };
    // Two differences from the list import show here: "1,234.5" is accepted with its thousands
    // separator, since elements are not split at commas, and the other-bank record may have a
    // branch number of three digits.
    QTest::newRow("two records")
        << QStringList{"",
                       "IsOtherBankAcc=1;RecAcc=622-848;RecAccOpenBranch=123;"
                       "RecAccArea=0755;RecComitrNO=102100099996;Money=1,234.5"}
        << done << QStringList{kInBank22 + "|1234.50|1", "622-848|1234.50|2"};
    // An empty `stored` already means a refusal, so a load that succeeds and leaves no
    // instructions needs this marker, which fileLoad() turns back into an empty list.
    QTest::newRow("no records") << QStringList{} << done << QStringList{"<none>"};
    QTest::newRow("third record in another currency")
        << QStringList{"", "", "CurrencyType=02"}
        << refused(3, "条记录中的币种不支持，文件导入被中止") << QStringList{};
    QTest::newRow("currency missing")
        << QStringList{"CurrencyType=-"} << refused(1, "条记录中的币种不支持，文件导入被中止")
        << QStringList{};
    QTest::newRow("payer account of 21 characters")
        << QStringList{"PayAcc=622200000000000000000"}
        << refused(1, "条记录中的付款人账号长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("payer account with a letter")
        << QStringList{"PayAcc=622200000000000000000A"}
        << refused(1, "条记录中的付款人账号格式错误，文件导入被中止") << QStringList{};
    QTest::newRow("payer name empty")
        << QStringList{"", "PayAccName="}
        << refused(2, "条记录中的付款人户名长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("payee account missing")
        << QStringList{"RecAcc=-"} << refused(1, "条记录中的收款人账户为空，文件导入被中止")
        << QStringList{};
    QTest::newRow("payee name of 101 characters")
        << QStringList{"RecAccName=" + line(101, QChar(u'名'))}
        << refused(1, "条记录中的收款人账户户名长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("kind 2") << QStringList{"IsOtherBankAcc=2"}
                            << refused(1, "条记录中的收款人账户类别不可识别，文件导入被中止")
                            << QStringList{};
    QTest::newRow("other-bank account with a letter")
        << QStringList{"IsOtherBankAcc=1;RecAcc=622A;RecComitrNO=102100099996"}
        << refused(1, "条记录中的收款人账号格式错误，文件导入被中止") << QStringList{};
    QTest::newRow("other-bank account of 31 characters")
        << QStringList{"IsOtherBankAcc=1;RecAcc=" + line(31, QChar(u'1')) +
                       ";RecComitrNO=102100099996"}
        << refused(1, "条记录中的收款人账号长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("clearing number of 11 digits")
        << QStringList{"IsOtherBankAcc=1;RecAcc=622;RecComitrNO=10210009999"}
        << refused(1, "条记录中的收款人现代化支付行号长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("clearing number with a letter")
        << QStringList{"IsOtherBankAcc=1;RecAcc=622;RecComitrNO=10210009999X"}
        << refused(1, "条记录中的收款人现代化支付行号格式错误，文件导入被中止") << QStringList{};
    for (const char* net : {"1234567890.1", "10210009999."}) {
        QTest::newRow(qPrintable(QStringLiteral("clearing number %1").arg(net)))
            << QStringList{QStringLiteral("IsOtherBankAcc=1;RecAcc=622;RecComitrNO=%1").arg(net)}
            << refused(1, "条记录中的收款人现代化支付行号格式错误，文件导入被中止")
            << QStringList{};
    }
    // Both texts are nine characters long like a proper branch number, so only a check on each
    // character can tell that the point is not a digit.
    for (const char* branch : {"0000000.0", "00000000."}) {
        QTest::newRow(qPrintable(QStringLiteral("in-bank branch %1").arg(branch)))
            << QStringList{QStringLiteral("RecAccOpenBranch=%1").arg(branch)}
            << refused(1, "条记录中的开户网点号格式错误，文件导入被中止") << QStringList{};
    }
    QTest::newRow("in-bank account of 20 characters")
        << QStringList{"RecAcc=62220000000000000002"}
        << refused(1, "条记录中的收款人账号长度错误，文件导入被中止") << QStringList{};
    QTest::newRow("in-bank branch of 8 digits")
        << QStringList{"RecAccOpenBranch=00000000"}
        << refused(1, "条记录中的开户网点号格式错误，文件导入被中止") << QStringList{};
    QTest::newRow("money missing")
        << QStringList{"Money=-"} << refused(1, "条记录中的金额为空，文件导入被中止")
        << QStringList{};
    // The same format message as for other bad amounts; the advice on rounding belongs to the list
    // import.
    QTest::newRow("money with three decimals")
        << QStringList{"Money=12.345"} << refused(1, "条记录中的金额格式错误，文件导入被中止")
        << QStringList{};
    QTest::newRow("money negative")
        << QStringList{"Money=-5"} << refused(1, "条记录中的金额格式错误，文件导入被中止")
        << QStringList{};
    QTest::newRow("money above the limit")
        << QStringList{"Money=100,000,000,000.01"}
        << refused(1, "条记录中的金额范围超过系统限制，文件导入被中止") << QStringList{};
    QTest::newRow("zero money stays accepted")
        << QStringList{"Money=0"} << done << QStringList{kInBank22 + "|0.00|1"};
    // The text has fifteen digits before the point, but the amount is judged by its value and not
    // by its length. It equals the largest amount and is stored without the zeros.
    QTest::newRow("money at the limit with leading zeros")
        << QStringList{"Money=000100000000000.00"} << done
        << QStringList{kInBank22 + "|100000000000.00|1"};
    QTest::newRow("usage missing")
        << QStringList{"Usage=-"} << refused(1, "条记录中的用途为空，文件导入被中止")
        << QStringList{};
    QTest::newRow("usage of 61 characters")
        << QStringList{"Usage=" + line(61, QChar(u'用'))}
        << refused(1, "条记录中的用途长度过长，文件导入被中止") << QStringList{};
    // The limits differ, 60 characters for the usage and 250 for the comment, but both give the
    // same message.
    QTest::newRow("comment of 251 characters")
        << QStringList{"Comment=" + line(251, QChar(u'注'))}
        << refused(1, "条记录中的用途长度过长，文件导入被中止") << QStringList{};
    // A conflict shows three messages: the name in the file, the name on record, and then the
    // refusal. The first record agrees with the stored payer, so the number is 2.
    QTest::newRow("payer known under another name")
        << QStringList{"", "PayAccName=乙公司"}
        << QStringList{QStringLiteral("乙公司"), QStringLiteral("甲公司"),
                       QStringLiteral("第2条记录中的付款人账户信息与已保存的付款人账户信息不符，"
                                      "文件导入被中止")}
        << QStringList{};
}

void TestTransferImport::fileLoad() {
    QFETCH(QStringList, records);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);

    Harness h;
    holdOldBatch(h);
    const QStringList before = h.payments();
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".plz");
    writeBytes(path, uploadFile(records));

    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    // No step is queued because the records bring their own payer. A payer dialog would be counted
    // as unexpected.
    ModalScript dialogs;
    // Goes through the button, so its connection to the load is tested as well; other tests call
    // loadUploadFile() directly.
    QTest::mouseClick(h.button("PaymentB2B_cmdLoadB2BFileBut"), Qt::LeftButton);

    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(h.ui.questions, QStringList{kQuestion});
    QCOMPARE(h.ui.filters, QStringList{"PLZ (*.PLZ)|*.plz"});
    QCOMPARE(shown(h.ui), messages);
    // Holds for accepted and refused files alike, as the payer of these records is already on file
    // and a refused one must not be added.
    QCOMPARE(h.store.count("pay_acc"), 1);
    if (stored.isEmpty()) {
        QCOMPARE(h.payments(), before);
        return;
    }
    // From here on the marker means an empty list, to be compared as such.
    if (stored == QStringList{"<none>"}) stored.clear();
    QCOMPARE(h.payments("rec_acc_no,fen_to_yuan(pay_amt),enter_no"), stored);
    QCOMPARE(h.ctx.panels[1], QString::number(stored.size()));
}

void TestTransferImport::fileLoadRefusesUnreadableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: no such file; "/dev/zero": that device
    QTest::newRow("no such file") << QByteArray();
    QTest::newRow("endless zero bytes") << QByteArray("/dev/zero");
    // The break is found at the end of the file: nothing read before it stays,
    // and a refused record before it does not hide it.
    const QByteArray whole = uploadFile({"", "", ""});
    // Cuts the file before its closing tags, after content that is well formed up to that point.
    QTest::newRow("truncated") << whole.left(whole.size() * 2 / 3);
    const QByteArray refused = uploadFile({"", "Usage=-", ""});
    QTest::newRow("truncated after a refused record") << refused.left(refused.size() * 5 / 6);
    QTest::newRow("not XML") << QByteArray("0,6222000000000000000222,名,,,1,用\r\n");
    QTest::newRow("broken XML") << QByteArray("<?xml version=\"1.0\"?><BPFile><Record>");
    // &b; stands for eight times eight letters, 64 in all, which would fit in a name. The record
    // also lacks a currency, so a reader that accepted the text would give a record message; the
    // plain text error shows that reading itself was refused.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE BPFile [<!ENTITY a \"aaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><BPFile><Record>"
        "<RecAccName>&b;</RecAccName></Record></BPFile>");
    // A control character cannot reach the store through a file either, not
    // even as a character reference.
    QTest::newRow("control character reference") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><BPFile><Record>"
        "<RecAccName>A&#11;B</RecAccName></Record></BPFile>");
    QTest::newRow("raw control character") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><BPFile><Record>"
        "<RecAccName>A\x01B</RecAccName></Record></BPFile>");
    QTest::newRow("U+FFFE reference in XML 1.1") << QByteArray(
        "<?xml version=\"1.1\" encoding=\"UTF-8\"?><BPFile><Record>"
        "<Usage>&#xFFFE;</Usage></Record></BPFile>");
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE BPFile [<!ENTITY x SYSTEM "
        "\"file:///etc/passwd\">]><BPFile><Record><Usage>&x;</Usage></Record>"
        "</BPFile>");
}

void TestTransferImport::fileLoadRefusesUnreadableFiles() {
    QFETCH(QByteArray, bytes);
    Harness h;
    h.addPayment("OLD1", kPayer22, QStringLiteral("甲公司"), "0", kInBank19,
                 QStringLiteral("旧收款人"), "5", QStringLiteral("旧用途"));
    h.tab->reload();
    // No test writes a file of this name, so it is the path that cannot be opened.
    QString path = m_dir.filePath(QStringLiteral("missing.plz"));
    if (bytes == "/dev/zero") {
        path = QString::fromLatin1(bytes);
    } else if (!bytes.isEmpty()) {
        path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".plz");
        writeBytes(path, bytes);
    }
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();
    // All these causes give one and the same message, without a record number, even where a bad
    // record precedes the break.
    QCOMPARE(shown(h.ui), QStringList{"文本错误"});
    QCOMPARE(h.payments("serial_no"), QStringList{"OLD1"});
}

void TestTransferImport::fileLoadFindsRecordsAtAnyDepth() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    // One record stands directly under the root and one two levels deeper, with no RecordList,
    // Summary or SignedData around them. Both load, numbered in document order.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n" +
                             fileRecord(1, "RecAcc=" + kInBank19) + "<Part><Group>\r\n" +
                             fileRecord(2, QString()) + "</Group></Part>\r\n</BPFile>\r\n";
    const QString path = m_dir.filePath(QStringLiteral("depth.plz"));
    writeBytes(path, bytes);
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();
    QCOMPARE(shown(h.ui), QStringList{kDone});
    QCOMPARE(h.payments("rec_acc_no,enter_no"), (QStringList{kInBank19 + "|1", kInBank22 + "|2"}));
}

void TestTransferImport::fileLoadAddsNewPayer() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    const QString cash = QStringLiteral("6222000000000000000001-123456");
    const QString path = m_dir.filePath(QStringLiteral("newpayer.plz"));
    // Two of the three records name the unknown payer, which must be added once only; the count of
    // two accounts below includes the one already on file.
    writeBytes(path, uploadFile({"PayAcc=" + cash + ";PayAccName=丙公司", "",
                                 "PayAcc=" + cash + ";PayAccName=丙公司"}));
    h.ui.answerOpenFile(path);  // empty list: no question
    h.tab->loadUploadFile();

    QCOMPARE(shown(h.ui), QStringList{kDone});
    auto rs = h.store.db->query("select acc_name from pay_acc where acc_no=?", {cash});
    QCOMPARE(rs->text("acc_name"), QStringLiteral("丙公司"));
    QCOMPARE(h.store.count("pay_acc"), 2);
    // The batch payer follows the new first row.
    QCOMPARE(h.ctx.batchPayerAccNo, cash);
    QCOMPARE(h.main.calls, (QStringList{"resetPaymentB2B"}));

    // The same file with a bad last record adds nothing.
    Harness again;
    again.addPayer(kPayer22, QStringLiteral("甲公司"));
    // The first record is good and would add the payer; the refusal of the second has to take back
    // that account too, not only the instruction.
    writeBytes(path, uploadFile({"PayAcc=" + cash + ";PayAccName=丙公司", "Usage=-"}));
    again.ui.answerOpenFile(path);
    again.tab->loadUploadFile();
    QCOMPARE(shown(again.ui), QStringList{"第2条记录中的用途为空，文件导入被中止"});
    QCOMPARE(again.store.count("pay_acc"), 1);
    QCOMPARE(again.store.count("payment"), 0);
}

// An upload file carries no bank name: an in-bank payee's bank is this bank;
// another bank is not named, as before.
void TestTransferImport::fileLoadNamesInBankPayeesBank() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayee(kInBank22, QStringLiteral("收款一"), "0");
    const QString path = m_dir.filePath(QStringLiteral("banknames.plz"));
    // The third payee is not on file, which shows that the bank name follows from the kind of
    // account and not from a maintained payee.
    writeBytes(path, uploadFile({"",
                                 "IsOtherBankAcc=1;RecAcc=" + kOtherAcc +
                                     ";RecAccOpenBranch=;RecComitrNO=" + kNetNo,
                                 "RecAcc=" + kInBank19 + ";RecAccName=未登记"}));
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();

    QCOMPARE(shown(h.ui), QStringList{kDone});
    // coalesce() keeps a missing bank name apart from an empty text: the store must hold null,
    // while the grid shows an empty cell for it.
    QCOMPARE(
        h.payments("rec_acc_no,coalesce(rec_bank_name,'<null>')"),
        (QStringList{kInBank22 + "|恒川银行", kOtherAcc + "|<null>", kInBank19 + "|恒川银行"}));
    QCOMPARE(h.grid()->cell(1, transfer::ColRecBankName), QStringLiteral("恒川银行"));
    QCOMPARE(h.grid()->cell(2, transfer::ColRecBankName), QString());
}

// Leaves the load at both points where the user can back out, first at the question and then at
// the chooser. Neither gives a message, whereas the list import reports that no file was chosen.
void TestTransferImport::fileLoadWithoutChoiceDoesNothing() {
    Harness h;
    h.addPayment("OLD1", kPayer22, QStringLiteral("甲公司"), "0", kInBank19,
                 QStringLiteral("旧收款人"), "5", QStringLiteral("旧用途"));
    h.tab->reload();
    h.ui.answerQuestion(false);
    h.tab->loadUploadFile();
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(QString());
    h.tab->loadUploadFile();
    QVERIFY(h.ui.messages.isEmpty());
    // The chooser came up once, for the second attempt; after the cancelled question it must not
    // appear.
    QCOMPARE(h.ui.filters.size(), 1);
    QCOMPARE(h.payments("serial_no"), QStringList{"OLD1"});
}

void TestTransferImport::fileLoadHoldsAtMost32767Records() {
    // A file beyond the 16-bit order numbers: every record is read and checked
    // (the file is far larger than what the parser takes in one piece), and
    // the one too many rolls everything back. The file was read: the refusal
    // names its content, not a read failure.
    Harness h;
    holdOldBatch(h);
    // One record is built and repeated, order number included, since the test is about how many
    // records there are.
    const QByteArray record = fileRecord(1, QString());
    QByteArray bytes = uploadFile({});
    // The records go in just before the closing tag, which keeps the summary ahead of them and the
    // long signature behind them.
    const int listEnd = bytes.indexOf("\t</RecordList>");
    QByteArray records;
    // 32768 is one more than the largest signed 16-bit number, 32767.
    records.reserve(record.size() * 32768);
    for (int i = 0; i < 32768; ++i) records += record;
    bytes.insert(listEnd, records);
    // Guards the premise of the test: should the template shrink, the file might no longer be as
    // large as the test needs it to be.
    QVERIFY(bytes.size() > 10 * 1000 * 1000);
    const QString path = m_dir.filePath(QStringLiteral("toomany.plz"));
    writeBytes(path, bytes);

    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();
    QCOMPARE(shown(h.ui), QStringList{"导入文件记录条数超过最大处理数，文件导入被中止"});
    QCOMPARE(h.payments("serial_no"), QStringList{"OLD1"});
}

// --- written and loaded back ----------------------------------------------------

void TestTransferImport::writtenFileLoadsBack() {
    // The names hold markup characters and characters outside the BMP, so they come back equal
    // only if writing and reading treat them in matching ways. The payer name matters doubly,
    // because a difference from the stored one would refuse the file.
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲&乙<公司>"));
    const QString payer = QStringLiteral("甲&乙<公司>");
    h.addPayment("S1", kPayer22, payer, "0", kInBank22, QStringLiteral("张😀三 & 李<四>"), "1234.5",
                 QStringLiteral("货款&杂费"));
    h.addPayment("S2", kPayer22, payer, "1", kOtherAcc, QStringLiteral("𠀀外行公司"),
                 "100000000000", QStringLiteral("往来款"), kNetNo, QStringLiteral("0755"));
    h.addPayment("S3", kPayer22, payer, "0", kInBank19, QStringLiteral("王五"), "0.05",
                 QStringLiteral("工资"));
    h.tab->reload();
    const QStringList before = h.payments();
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.plz"));
    // Makes sure that the file found after saving was written by this run.
    QFile::remove(path);

    h.ui.answerSaveFile(path);
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);
    QCOMPARE(shown(h.ui).last(), QStringLiteral("批量转账文件生成完毕"));
    QVERIFY(QFile::exists(path));

    // Forgets the messages of the writing step, so that the load is judged by its own.
    h.ui.clear();
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    QTest::mouseClick(h.button("PaymentB2B_cmdLoadB2BFileBut"), Qt::LeftButton);
    QCOMPARE(shown(h.ui), QStringList{kDone});
    QCOMPARE(h.payments(), before);
    const QStringList serials = h.payments("serial_no");
    QCOMPARE(serials.size(), 3);
    // Serial numbers are given anew on loading. None begins with S as the seeded ones do, which
    // proves that the rows came from the file and are not the old ones left in place.
    for (const QString& serial : serials) QVERIFY(!serial.startsWith('S'));
    // 1,234.50 and 100,000,000,000.00 and 0.05 add up to 100,000,001,234.55, so the total must
    // keep single fen at this size.
    QCOMPARE(h.ctx.panels[3], QStringLiteral("100,000,001,234.55"));
}

// --- the shared list and amount rules -------------------------------------------

void TestTransferImport::listLineRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");  // of every line, joined by "|"
    QTest::newRow("CR LF") << "a,b\r\nc\r\n" << QStringList{"a|b", "c"};
    QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("LF stays inside and is deleted") << "a\nb,c\r\n" << QStringList{"ab|c"};
    // The breaks are CR LF, CR LF and a lone CR, so two empty lines lie between a and b. A CR
    // directly before an LF is one line end, not two.
    QTest::newRow("empty lines kept in the numbering")
        << "a\r\n\r\n\rb" << QStringList{"a", "", "", "b"};
    QTest::newRow("quotes become blanks and are trimmed")
        << "\"x y\", \"z\" " << QStringList{"x y|z"};
    // Trimming takes blanks but not tabs, and tabs are deleted only afterwards. In the second
    // field the tab shields the blank behind it, so " c" keeps its blank.
    QTest::newRow("inner tab deleted, outer blanks trimmed first")
        << "  a\tb  ,\t c" << QStringList{"ab| c"};
    QTest::newRow("characters beyond the BMP kept")
        << QStringLiteral("\U00020BB7,\U0001F600") << QStringList{"\U00020BB7|\U0001F600"};
}

void TestTransferImport::listLineRules() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QStringList got;
    // Numbers must run from 1 without gaps, empty lines included, because messages and entry
    // numbers are derived from them.
    int expectedLine = 1;
    for (const auto& l : batchimport::splitListLines(text)) {
        QCOMPARE(l.lineNo, expectedLine++);
        got << batchimport::splitFields(l.text).join(QLatin1Char('|'));
    }
    QCOMPARE(got, fields);
}

// How a list file is read into record lines, whatever its data set.
void TestTransferImport::listReading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");  // "lineNo:text", "lineNo:<too long>", "lineNo:<bytes>"
    // Just one byte over the limit, so an off-by-one in the length check shows.
    const QByteArray longLine(batchimport::kMaxListLineBytes + 1, 'x');
    QTest::newRow("CR LF") << QByteArray("h\r\na\r\n\r\nb") << QStringList{"2:a", "4:b"};
    QTest::newRow("LF without any CR") << QByteArray("h\na\n\nb\n") << QStringList{"2:a", "4:b"};
    // The CR comes only near the end, yet it makes everything before it one line, which is then
    // the heading. The choice of line end therefore cannot be made at the first LF.
    QTest::newRow("a CR anywhere keeps LF inside lines")
        << QByteArray("h\na\nb\rc") << QStringList{"2:c"};
    // The length is passed because the bytes include a zero, where a plain C string would end.
    QTest::newRow("heading of any bytes and length")
        << QByteArray("\xFF\x80\x00", 3) + longLine + "\r\na" << QStringList{"2:a"};
    QTest::newRow("heading only, without line end") << longLine << QStringList{};
    // The six bytes of the record would also read as three GBK characters. It is the mark in the
    // heading, otherwise ignored, that makes them UTF-8.
    QTest::newRow("byte-order mark in the heading decides")
        << QByteArray("\xEF\xBB\xBFh\r\n\xE7\x8E\x8B\xE5\x96\x86")
        << QStringList{QStringLiteral("2:王喆")};
    // Reading stops at a line that is too long, so b on the next line is not returned.
    QTest::newRow("a record line too long")
        << "h\na\n" + longLine + "\nb" << QStringList{"2:a", "3:<too long>"};
    // Unlike an overlong line, an unreadable one is only marked and reading goes on, which lets
    // the import report it in its turn.
    QTest::newRow("a record line in bytes that do not read")
        << QByteArray("h\r\na\r\n\xFF\r\nb") << QStringList{"2:a", "3:<bytes>", "4:b"};
    QTest::newRow("reading ends after the first record beyond the last line")
        << QByteArray("h\na\nb\nc\nd") << QStringList{"2:a", "3:b", "4:c"};
}

void TestTransferImport::listReading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // The buffer works on the local `bytes` and does not copy it, so the array has to outlive the
    // reading.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The 3 is the last permitted line with the heading counted, not a number of records.
    const auto read = batchimport::readListRecords(buffer, 3);
    QVERIFY(read);
    QStringList got;
    for (const batchimport::ListLine& l : *read)
        got << QString::number(l.lineNo) + ':' +
                   (l.tooLong       ? QStringLiteral("<too long>")
                    : l.undecodable ? QStringLiteral("<bytes>")
                                    : l.text);
    QCOMPARE(got, lines);
}

// A record line's fields: control characters but TAB, LF and CR refuse the
// line rather than being deleted.
void TestTransferImport::recordFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fields");  // joined by "|"; "<refused>"
    QTest::newRow("two fields") << "\"a\" , b\tc"
                                << "a|bc";
    // The test asks for two fields, so three are refused even though each of them is fine.
    QTest::newRow("another count") << "a,b,c"
                                   << "<refused>";
    QTest::newRow("DEL is text") << "a\x7F,b"
                                 << "a\x7F|b";
    // Besides control characters the list holds U+FFFE and U+FFFF, which are refused in the same
    // way. The text is joined from a QChar because a zero inside a plain C literal would end it.
    for (const char16_t c : {u'\0', u'\x01', u'\v', u'\f', u'\x1B', u'\x1F', u'\xFFFE', u'\xFFFF'})
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0'))))
            << QStringLiteral("a") + QChar(c) + QStringLiteral("b,c") << "<refused>";
}

void TestTransferImport::recordFields() {
    QFETCH(QString, text);
    QFETCH(QString, fields);
    // The first 2 is the line number and the last one the number of fields wanted; both marks for
    // unusable lines are off, so only the text decides.
    const auto got = batchimport::recordFields({2, text, false, false}, 2);
    QCOMPARE(got ? got->join(QLatin1Char('|')) : QStringLiteral("<refused>"), fields);
}

// The moc file is included after this because the Q_OBJECT class is declared in a source file and
// not in a header; without it the class would have no meta-object and would not link.
QTEST_MAIN(TestTransferImport)
#include "tst_transfer_import.moc"
