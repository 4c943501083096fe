#include <QtTest/QTest>

#include "masterdata/TabHarness.h"
#include "masterdata/ui/PayAccTab.h"
#include "masterdata/ui/UserRemarkTab.h"
#include "team/Team.h"

// A checker's click on a master-data tab's 导入 is refused before the file
// chooser opens: nobody is asked for a file that could not be taken.

class TestTeamGuardsTabs : public QObject {
    Q_OBJECT

private slots:
    void checkerImportIsRefusedBeforeTheChooser_data();
    void checkerImportIsRefusedBeforeTheChooser();
};

namespace {

// Makes the harness's store a team store and acts as the checker li.
template <class Tab>
bool actAsChecker(TabHarness<Tab>& h) {
    team::setPasswordIterations(1000);
    const QString password = QStringLiteral("b1234");
    if (!team::enableTeam(*h.store.db, h.ui, QStringLiteral("boss"), password, 1)) return false;
    team::Actor boss{QStringLiteral("boss"), QStringLiteral("boss"), {team::Role::Admin}, true};
    team::setActor(*h.store.db, boss);
    if (!team::addUser(*h.store.db, h.ui, QStringLiteral("li"), {team::Role::Checker},
                       QStringLiteral("l1234"), {}))
        return false;
    team::setActor(*h.store.db,
                   {QStringLiteral("li"), QStringLiteral("li"), {team::Role::Checker}, true});
    h.ui.messages.clear();
    return true;
}

template <class Tab>
void runImport(const QString& button) {
    TabHarness<Tab> h;
    QVERIFY(actAsChecker(h));
    h.open();
    h.click(button);
    QVERIFY(h.ui.chooserKinds.isEmpty());
    QVERIFY(h.ui.filters.isEmpty());
    QCOMPARE(h.said().size(), 1);
    QVERIFY2(h.said().first().contains(QStringLiteral("不能修改基础资料")),
             qPrintable(h.said().first()));
}

}  // namespace

void TestTeamGuardsTabs::checkerImportIsRefusedBeforeTheChooser_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("payers") << 0;
    QTest::newRow("purposes") << 1;
}

void TestTeamGuardsTabs::checkerImportIsRefusedBeforeTheChooser() {
    QFETCH(int, tab);
    if (tab == 0)
        runImport<PayAccTab>(QStringLiteral("PayAccList_cmdImport2"));
    else
        runImport<UserRemarkTab>(QStringLiteral("UserRemarkList_cmdImport2"));
}

QTEST_MAIN(TestTeamGuardsTabs)
#include "tst_teamguards_tabs.moc"
