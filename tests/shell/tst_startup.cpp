// The desktop program started as a user would, where no display can be had.
#include <QProcess>
#include <QtTest/QTest>

// Runs the built program as a separate process and judges it by its exit code and its two output
// streams.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void withoutDisplaySaysSoInOneLine_data();
    void withoutDisplaySaysSoInOneLine();
    void versionNeedsNoDisplay();
};

void TestStartup::withoutDisplaySaysSoInOneLine_data() {
    QTest::addColumn<QString>("display");  // empty: not set
    QTest::newRow("no display set") << QString();
    // A display is named here but none is expected to listen there, so connecting fails rather
    // than the lookup of the variable.
    QTest::newRow("display that does not answer") << QStringLiteral(":987");
}

void TestStartup::withoutDisplaySaysSoInOneLine() {
    QFETCH(QString, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own surroundings may set these, and the child would inherit them.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HDT_APP), {});
    // Also returns false if the program could not be started; the limit is one minute.
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());

    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // Exactly one newline, so extra messages from Qt's platform loading would fail the test.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(QStringLiteral("没有可用的图形显示")), qPrintable(err));
}

void TestStartup::versionNeedsNoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed here too, so that success cannot come from a display that happens to exist.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HDT_APP), {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The project's version, as the About box shows it.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(HDT_VERSION_MAJOR)
                                .arg(HDT_VERSION_MINOR)
                                .arg(HDT_VERSION_PATCH);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("huidantong %1\n").arg(version));
    // Nothing at all may appear here, not even a warning.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
}

// Uses QCoreApplication, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
