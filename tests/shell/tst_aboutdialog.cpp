/*
 * Tests the About box together with the functions that supply its system information. The widget
 * tests build an AboutDialog over a ScriptedUi, which records messages, then click buttons and
 * read child widgets by object name. The data-driven tests leave the dialog out and pass raw
 * cpuinfo and meminfo text to the describing functions. The last two call systemInfo and dataFacts
 * with temporary folders, so that the result depends on what the test put there. Facts are
 * compared through maps keyed by name, so their order does not matter.
 */
#include <gnutls/gnutls.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "ModalDialogs.h"
#include "shell/SystemInfo.h"
#include "shell/ui/AboutDialog.h"
#include "store/Schema.h"
#include "support/ScriptedUi.h"

namespace {

// The facts shown in the system-information window, name -> value.
QMap<QString, QString> shownFacts(QWidget* window) {
    QMap<QString, QString> facts;
    // The table is looked up by name and may be absent. The loop condition tests the pointer
    // first, so a window without the table gives an empty map and the caller's comparisons fail.
    auto* table = window->findChild<QTableWidget*>("sysInfoTable");
    for (int r = 0; table && r < table->rowCount(); ++r)
        facts.insert(table->item(r, 0)->text(), table->item(r, 1)->text());
    return facts;
}

}  // namespace

class TestAboutDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot after each test function, and after each data row of one, also when
    // a check in it failed.
    void cleanup() { closeStrayWindows(); }
    void showsTitleVersionAndPurpose();
    void systemInfoWindowListsFacts();
    void systemInfoUnavailable();
    void processorDescription_data();
    void processorDescription();
    void memoryDescription_data();
    void memoryDescription();
    void unreadableProcessLeavesFactsOut();
    void dataFactsNameStoreAndFolders();
};

void TestAboutDialog::showsTitleVersionAndPurpose() {
    ScriptedUi ui;
    AboutDialog about(ui);
    QCOMPARE(about.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(about.windowTitle(), QStringLiteral("关于 汇单通"));
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QCOMPARE(about.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("恒川银行汇单通"));
    // The version is the project's own, major.minor.revision.
    QCOMPARE(about.findChild<QLabel*>("lblVersion")->text(), QStringLiteral("版本 %1.%2.%3")
                                                                 .arg(HDT_VERSION_MAJOR)
                                                                 .arg(HDT_VERSION_MINOR)
                                                                 .arg(HDT_VERSION_PATCH));
    QCOMPARE(about.findChild<QLabel*>("lblDescription")->text(),
             QStringLiteral("本程序由恒川银行开发\n用于恒川银行企业网银用户脱机使用"));
    // The wording of the disclaimer is left open; the test fixes only that there is one.
    QVERIFY(!about.findChild<QLabel*>("lblDisclaimer")->text().isEmpty());
    QVERIFY(!about.findChild<QLabel*>("picIcon")->pixmap().isNull());
    auto* ok = about.findChild<QPushButton*>("cmdOK");
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    // QDialog turns Enter into a click on its default button, so the Return case of the loop below
    // depends on this.
    QVERIFY(ok->isDefault());
    QCOMPARE(about.findChild<QPushButton*>("cmdSysInfo")->text(),
             QStringLiteral("系统信息(&S)..."));

    // Enter and Esc both close the box.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // The first key hides the box, so it is shown again for the second. The key goes to the
        // dialog itself, not to a button.
        about.show();
        QTest::keyClick(&about, key);
        QVERIFY(!about.isVisible());
    }
}

void TestAboutDialog::systemInfoWindowListsFacts() {
    ScriptedUi ui;
    AboutDialog about(ui);
    about.show();
    // The click has to return while the new window is still open: no handler is waiting to close
    // it, so a window with a blocking loop of its own would stop the test here.
    QTest::mouseClick(about.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);

    QWidget* window = about.findChild<QWidget*>("frmSysInfo");
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isModal());
    const QMap<QString, QString> facts = shownFacts(window);
    // The expected versions come from the loaded libraries themselves, so the test holds with
    // whichever ones are installed.
    QCOMPARE(facts.value("Qt"), QString::fromLatin1(qVersion()));
    QCOMPARE(facts.value("SQLite"), QString::fromLatin1(sqlite3_libversion()));
    QCOMPARE(facts.value("GnuTLS"), QString::fromLatin1(gnutls_check_version(nullptr)));
    // Two dots make three parts, as in 2.9.14.
    QVERIFY(facts.value("libxml2").count('.') == 2);
    for (const char* name : {"操作系统", "内核", "处理器", "内存"})
        QVERIFY2(!facts.value(name).isEmpty(), name);
    QCOMPARE(ui.messages.size(), 0);

    window->close();
    QVERIFY(about.isVisible());
}

void TestAboutDialog::systemInfoUnavailable() {
    ScriptedUi ui;
    AboutDialog about(ui);
    // A source without any fact is the unavailable case: the button then leads to a message in
    // place of the window.
    about.setSystemInfoSource([] { return QList<SystemFact>(); });
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    QCOMPARE(ui.texts(), QStringList{"此时系统信息不可用"});
    QCOMPARE(ui.messages[0].caption, kAppCaption);
    QCOMPARE(ui.messages[0].icon, MsgIcon::None);
    // findChild finds hidden windows as well, so this says that none was created.
    QVERIFY(!about.findChild<QWidget*>("frmSysInfo"));
    QVERIFY(about.isVisible());
}

void TestAboutDialog::processorDescription_data() {
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("description");
    // The number is that of the "processor" lines, here 0 and 1, which makes 2. The model stands
    // in both blocks but is named once.
    QTest::newRow("x86, two processors")
        << QByteArray(
               "processor\t: 0\nvendor_id\t: GenuineIntel\n"
               "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\nflags\t\t: fpu vme\n\n"
               "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n")
        << "Intel(R) Xeon(R) CPU @ 2.20GHz，2 个逻辑处理器";
    // ARM boards name the board rather than the processor model.
    QTest::newRow("arm board")
        << QByteArray(
               "processor\t: 0\nBogoMIPS\t: 108.00\nprocessor\t: 1\nprocessor\t: 2\n"
               "processor\t: 3\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B\n")
        << "Raspberry Pi 4 Model B，4 个逻辑处理器";
    // With no model to name, the count stands alone, without the comma that would join the two.
    QTest::newRow("no model") << QByteArray("processor : 0\nprocessor : 1\n") << "2 个逻辑处理器";
    QTest::newRow("nothing") << QByteArray() << "";
}

void TestAboutDialog::processorDescription() {
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, description);
    // The leading :: reaches the free function; inside this class the plain name means the test
    // slot.
    QCOMPARE(::processorDescription(cpuinfo), description);
}

void TestAboutDialog::memoryDescription_data() {
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<QString>("description");
    // The figures are kB divided by 1048576 and rounded to one decimal: 24615560 gives 23.475,
    // shown as 23.5, and 20000000 gives 19.07, shown as 19.1. MemFree has no part in it.
    QTest::newRow("total and available")
        << QByteArray(
               "MemTotal:       24615560 kB\nMemFree:         1000000 kB\n"
               "MemAvailable:   20000000 kB\n")
        << "共 23.5 GiB，可用 19.1 GiB";
    QTest::newRow("total only") << QByteArray("MemTotal: 1048576 kB\n") << "共 1.0 GiB";
    QTest::newRow("no total") << QByteArray("MemFree: 1048576 kB\n") << "";
    QTest::newRow("garbled") << QByteArray("MemTotal: lots\n") << "";
}

void TestAboutDialog::memoryDescription() {
    QFETCH(QByteArray, meminfo);
    QFETCH(QString, description);
    QCOMPARE(::memoryDescription(meminfo), description);
}

void TestAboutDialog::unreadableProcessLeavesFactsOut() {
    QTemporaryDir empty;
    QStringList names;
    // The empty folder takes the place of the one holding the processor and memory files. Facts
    // that cannot be read must be missing from the list, not present with an empty value, while
    // those from other sources stay.
    for (const SystemFact& f : systemInfo(empty.path())) {
        QVERIFY2(!f.value.isEmpty(), qPrintable(f.name));
        names << f.name;
    }
    QVERIFY(!names.contains("处理器"));
    QVERIFY(!names.contains("内存"));
    QVERIFY(names.contains("操作系统"));
    QVERIFY(names.contains("SQLite"));
    // The number packs two digits each for minor and revision: 20914 splits into 2, 09 and 14, and
    // 21003 into 2, 10 and 03, with leading zeros dropped.
    QCOMPARE(libxmlVersionText("20914"), QStringLiteral("2.9.14"));
    QCOMPARE(libxmlVersionText("21003"), QStringLiteral("2.10.3"));
}

void TestAboutDialog::dataFactsNameStoreAndFolders() {
    QTemporaryDir app;
    QTemporaryDir home;
    // This has to be set before the first dataFacts call, which derives the user's folder from it.
    // All expectations below therefore begin with home.path() and the real user's data stays out
    // of it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString userStore = home.path() + "/huidantong/userdb.mdb";
    auto factsOf = [](const QList<SystemFact>& list) {
        QMap<QString, QString> facts;
        for (const SystemFact& f : list) facts.insert(f.name, f.value);
        return facts;
    };

    // The user's own store is marked as such; an installed program's folder is
    // searched for no certificates, so it is not named.
    QMap<QString, QString> facts = factsOf(dataFacts(userStore, app.path()));
    QCOMPARE(facts.value("数据库"), userStore + "（本用户的数据）");
    QCOMPARE(facts.value("证书文件夹"), home.path() + "/huidantong/certs");

    // A store beside the program wins, and its folder is named first.
    const QString beside = app.path() + "/userdb.mdb";
    QString error;
    QVERIFY2(schema::createStore(beside, schema::kDefaultPassword, &error, 1000),
             qPrintable(error));
    facts = factsOf(dataFacts(beside, app.path()));
    QCOMPARE(facts.value("数据库"), beside);
    QCOMPARE(facts.value("数据库来源"), QStringLiteral("程序所在文件夹中的数据库"));
    QCOMPARE(facts.value("证书文件夹"),
             app.path() + "/certs；" + home.path() + "/huidantong/certs");

    // A store named with --db is said to be so; a server's store is shown
    // without a password and as the server's.
    facts = factsOf(dataFacts(home.path() + "/other.mdb", app.path()));
    QCOMPARE(facts.value("数据库来源"), QStringLiteral("由 --db 指定"));
    const QString uri = QStringLiteral("postgresql://clerk@db.example/team");
    facts = factsOf(dataFacts(uri, app.path()));
    QCOMPARE(facts.value("数据库"), QStringLiteral("PostgreSQL 服务器：") + uri);
    QCOMPARE(facts.value("数据库来源"), QStringLiteral("由 --db 指定"));

    // The configuration file's store is named with the file.
    QTemporaryDir config;
    // The same address was put down to --db just above. The file written here is what changes the
    // answer.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(QDir().mkpath(config.path() + "/huidantong"));
    QFile file(config.path() + "/huidantong/store");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The line end is not part of the address, yet the fact must still match uri, which has none.
    file.write(uri.toUtf8() + "\n");
    // Closing writes out the buffered text before dataFacts reads the file.
    file.close();
    facts = factsOf(dataFacts(uri, app.path()));
    QCOMPARE(facts.value("数据库来源"),
             QStringLiteral("由配置文件%1指定").arg(config.path() + "/huidantong/store"));
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
