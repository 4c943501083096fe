// The grid every list is shown in: column widths against what they show.

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest/QTest>

#include "common/ListData.h"
#include "common/ui/DataGrid.h"

namespace {

// A list of one data column beside the running numbers.
ListData oneColumn(const QString& header, int twips, const QStringList& values) {
    // Headers and widths count the running-number column, but a row holds data values only, so the
    // value at index 0 appears in grid column 1. The checks below therefore look at column 1.
    ListData list;
    list.headers = QStringList{QStringLiteral("序号"), header};
    list.widthsTwips = {420, twips};
    for (const QString& v : values) list.rows.push_back(QStringList{v});
    return list;
}

// The width a cell needs to show `text` uncut: the text and the delegate's
// margins on both sides.
int uncutWidth(const DataGrid& grid, const QString& text) {
    // The style's focus margin plus one pixel is the room Qt's item delegate leaves on each side
    // of a text. With a style margin of 2, a cell needs the text width plus 6 pixels.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return grid.fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// Converts at the grid's own logical DPI, so the expected widths hold on any screen. A twip is
// 1/1440 inch: at 96 dpi, 1200 twips come to 80 pixels.
int twipsWidth(const DataGrid& grid, int twips) {
    return DataGrid::twipsToPixels(twips, grid.logicalDpiX());
}

// A batch as a tab lists it: a hidden serial number, an account, a name, a
// bank (not searched), an amount as shown and a purpose.
ListData batch() {
    ListData list;
    list.headers =
        QStringList{"序号", "流水号", "收款人账号", "收款人户名", "收款行", "金额", "用途"};
    list.widthsTwips = {420, 0, 2000, 2000, 1500, 1500, 2000};
    list.rightAligned = {5};
    list.find = {{2, 3, 6}, {5}};
    list.rows = {
        {"S1", "6222000000000000000111", "张三", "恒川银行", "1,234.50", "货款"},
        {"S2", "622-848-0000-1", "ABC Trading Ltd", "外行", "100.00", "Salary"},
        {"S3", "6222000000000000000333", "李四", "恒川银行", "1,234.56", "工资"},
        {"S4", "6222000000000000000444", "王五", "恒川银行", "99,999,999,999.99", "货款"},
    };
    return list;
}

// The running numbers of the rows the grid shows, as drawn.
QStringList shownNumbers(const DataGrid& grid) {
    QStringList numbers;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        numbers << grid.model()->index(r, 0).data().toString();
    return numbers;
}

// A left click on a shown row (from 1), as the user makes it.
void clickShown(DataGrid& grid, int shownRow, int column) {
    const QRect cell = grid.visualRect(grid.model()->index(shownRow - 1, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void columnShowsItsValuesUncut_data();
    void columnShowsItsValuesUncut();
    void headerShownUncut();
    void longValuesStopAtTheCap();
    void runningNumbersShownUncut();
    void hiddenColumnStaysHidden();
    void widthsKeptAcrossReloads();
    void textColumnsGiveWayToNarrowGrid();
    void findShowsTheRowsHoldingTheText_data();
    void findShowsTheRowsHoldingTheText();
    void findTypedAndTakenBackShowsWhatEachTextFinds();
    void findKeepsTheListAndTheChosenRecord();
    void fillAppliesTheFindAgain();
};

// The widest value is named by hand in each row, since the number of characters does not decide
// it. The twip widths are kept small so that the values, not the layout, set the column width.
void TestDataGrid::columnShowsItsValuesUncut_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("twips");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("widest");

    QTest::newRow("22-digit accounts")
        << "付款人账号" << 1200 << QStringList{"6222000000011111111111", "6222000000000000000222"}
        << "6222000000011111111111";
    QTest::newRow("29-character cash-management account")
        << "付款人账号" << 1200
        << QStringList{"1111111111111111111111", "4444444444444444444444-444444"}
        << "4444444444444444444444-444444";
    QTest::newRow("30-character account of another bank")
        << "收款人账号" << 1200 << QStringList{"622-848-0000-1", "123456789012345678901234567890"}
        << "123456789012345678901234567890";
    QTest::newRow("18-character identity numbers")
        << "证件号码" << 800 << QStringList{"110105194912310021", "11010519491231002X"}
        << "110105194912310021";
    QTest::newRow("amount at the limit")
        << "金额" << 800 << QStringList{"1.00", "100,000,000,000.00", "12,345.67"}
        << "100,000,000,000.00";
    // 500 short values come before the long one, so measuring only the first rows of a list would
    // fail here.
    QTest::newRow("widest value far down the list")
        << "收款人账号" << 800
        << (QStringList(500, QStringLiteral("6222")) << QStringLiteral("6222000000011111111111"))
        << "6222000000011111111111";
    // Eight Chinese characters take more pixels than eleven digits, so picking the longest string
    // by its length would measure the wrong value.
    QTest::newRow("chinese names wider than longer digit texts")
        << "户名" << 400 << QStringList{"1234567890", "恒川贸易有限公司", "12345678901"}
        << "恒川贸易有限公司";
}

void TestDataGrid::columnShowsItsValuesUncut() {
    QFETCH(QString, header);
    QFETCH(int, twips);
    QFETCH(QStringList, values);
    QFETCH(QString, widest);
    DataGrid grid;
    grid.showList(oneColumn(header, twips, values));
    QVERIFY2(grid.columnWidth(1) >= uncutWidth(grid, widest),
             qPrintable(
                 QStringLiteral("%1 < %2").arg(grid.columnWidth(1)).arg(uncutWidth(grid, widest))));
    // The twip width is a lower bound: values may widen the column but never bring it below its
    // layout width.
    QVERIFY(grid.columnWidth(1) >= twipsWidth(grid, twips));
}

void TestDataGrid::headerShownUncut() {
    const QString header = QStringLiteral("收款人现代化支付行号");
    DataGrid grid;
    // The empty list comes first, so the header alone has to widen the column; the second pass
    // reloads the same layout with one value.
    for (const QStringList& values : {QStringList{}, QStringList{"102100099996"}}) {
        grid.showList(oneColumn(header, 400, values));
        // The size hint includes the header's own margins. The next check measures the bare text,
        // so the test does not rest on the hint alone.
        QVERIFY(grid.columnWidth(1) >= grid.horizontalHeader()->sectionSizeHint(1));
        QVERIFY(grid.columnWidth(1) >=
                grid.horizontalHeader()->fontMetrics().horizontalAdvance(header));
    }
}

// One long remark does not push the other columns away; a column whose twip
// width is wider than the cap keeps it.
void TestDataGrid::longValuesStopAtTheCap() {
    const QString remark(250, QChar(u'注'));
    DataGrid grid;
    grid.showList(oneColumn(QStringLiteral("备注"), 400, {remark}));
    QCOMPARE(grid.columnWidth(1), grid.contentWidthCap());
    // Shows that the remark really needs more than the cap; otherwise the equality above could
    // come from a text that just fits.
    QVERIFY(grid.columnWidth(1) < uncutWidth(grid, remark));

    DataGrid wide;
    wide.showList(oneColumn(QStringLiteral("用途"), 20000, {remark}));
    QCOMPARE(wide.columnWidth(1), twipsWidth(wide, 20000));
}

void TestDataGrid::runningNumbersShownUncut() {
    DataGrid grid;
    grid.showList(
        oneColumn(QStringLiteral("户名"), 1000, QStringList(32767, QStringLiteral("名"))));
    // Row 0 of the grid is the header, so data row 32767 is the last one and its number has five
    // digits, wider than the earlier ones.
    QCOMPARE(grid.cell(32767, 0), QStringLiteral("32767"));
    QVERIFY(grid.columnWidth(0) >= uncutWidth(grid, QStringLiteral("32767")));
}

void TestDataGrid::hiddenColumnStaysHidden() {
    // Headers, widths and rows must grow together: the third header and width belong to the second
    // value of the row. Width 0 is what hides the column.
    ListData list = oneColumn(QStringLiteral("户名"), 1000, {"甲"});
    list.headers << QStringLiteral("序列号");
    list.widthsTwips << 0;
    list.rows = {QStringList{"甲", "20261215103000123456"}};
    DataGrid grid;
    grid.showList(list);
    QVERIFY(grid.isColumnHidden(2));
    // Hiding affects only the display; the value can still be read from the first data row, which
    // is row 1.
    QCOMPARE(grid.cell(1, 2), QStringLiteral("20261215103000123456"));
}

// A reload of the same layout keeps the widths (a column the user widened
// stays wide) and grows a column only when its values need more; another
// layout starts from its own widths.
void TestDataGrid::widthsKeptAcrossReloads() {
    DataGrid grid;
    const ListData shortValues = oneColumn(QStringLiteral("收款人账号"), 1000, {"6222"});
    grid.showList(shortValues);
    const int start = grid.columnWidth(1);
    // Plays the part of the user dragging the column 40 pixels wider. Clearing the grid before the
    // reload must not lose that width.
    grid.horizontalHeader()->resizeSection(1, start + 40);
    grid.clearGrid();
    grid.showList(shortValues);
    QCOMPARE(grid.columnWidth(1), start + 40);

    const QString account = QStringLiteral("6222000000011111111111") + QStringLiteral("-666666");
    grid.showList(oneColumn(QStringLiteral("收款人账号"), 1000, {account}));
    const int grown = grid.columnWidth(1);
    QVERIFY(grown >= uncutWidth(grid, account));
    // Going back to the short value must not shrink the column, so a width once grown becomes the
    // one that is kept.
    grid.showList(shortValues);
    QCOMPARE(grid.columnWidth(1), grown);

    // Both twip widths are the same as before and only the header differs, which is enough to make
    // it another layout. The grown width is dropped, and the column takes the larger of 1000 twips
    // and its header's need.
    grid.showList(oneColumn(QStringLiteral("用途"), 1000, {"工资"}));
    QCOMPARE(grid.columnWidth(1),
             std::max(twipsWidth(grid, 1000), grid.horizontalHeader()->sectionSizeHint(1)));
}

// A grid narrower than its columns narrows the yielding text column, not the
// account or the amount; it takes its width back when there is room again,
// and a width the user dragged stays.
void TestDataGrid::textColumnsGiveWayToNarrowGrid() {
    const QString account = QStringLiteral("6222021234567890123");
    const QString name(20, QChar(u'汇'));
    const QString amount = QStringLiteral("1,234,567.89");
    ListData list;
    list.headers = QStringList{"序号", "收款人账号", "收款人户名", "付款金额"};
    list.widthsTwips = {420, 1000, 1000, 1000};
    list.yielding = {2};
    list.rows = {QStringList{account, name, amount}};
    DataGrid grid;
    grid.resize(1000, 200);
    grid.show();
    grid.showList(list);
    auto rightEdge = [&grid](int c) {
        return grid.columnViewportPosition(c) + grid.columnWidth(c);
    };
    const int full = grid.columnWidth(2);
    QVERIFY(full >= uncutWidth(grid, name));
    QVERIFY(grid.model()->index(0, 2).data(Qt::ToolTipRole).toString().isEmpty());

    const int narrow = rightEdge(3) - full / 2 + grid.width() - grid.viewport()->width();
    grid.resize(narrow, 200);
    QApplication::sendPostedEvents();
    QVERIFY2(rightEdge(3) <= grid.viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(rightEdge(3)).arg(grid.viewport()->width())));
    QVERIFY(grid.columnWidth(1) >= uncutWidth(grid, account));
    QVERIFY(grid.columnWidth(3) >= uncutWidth(grid, amount));
    QVERIFY(grid.columnWidth(2) < full);
    QVERIFY(grid.columnWidth(2) >= grid.horizontalHeader()->sectionSizeHint(2));
    // The text cut short is shown whole on hover.
    QCOMPARE(grid.model()->index(0, 2).data(Qt::ToolTipRole).toString(), name);

    // Too narrow even for the header: the column stops at the header's width.
    grid.resize(200, 200);
    QApplication::sendPostedEvents();
    QCOMPARE(grid.columnWidth(2), grid.horizontalHeader()->sectionSizeHint(2));

    grid.resize(1000, 200);
    QApplication::sendPostedEvents();
    QCOMPARE(grid.columnWidth(2), full);
    grid.showList(list);
    QCOMPARE(grid.columnWidth(2), full);

    grid.horizontalHeader()->resizeSection(2, full + 30);
    grid.resize(narrow, 200);
    QApplication::sendPostedEvents();
    QCOMPARE(grid.columnWidth(2), full + 30);
}

void TestDataGrid::findShowsTheRowsHoldingTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");  // running numbers shown

    QTest::newRow("nothing typed") << "" << QStringList{"1", "2", "3", "4"};
    QTest::newRow("blanks only") << "   " << QStringList{"1", "2", "3", "4"};
    QTest::newRow("part of an account") << "000333" << QStringList{"3"};
    QTest::newRow("account of another bank with its dashes") << "848-0000" << QStringList{"2"};
    QTest::newRow("name") << "李" << QStringList{"3"};
    QTest::newRow("latin name in other case") << "abc trading" << QStringList{"2"};
    QTest::newRow("purpose") << "货款" << QStringList{"1", "4"};
    QTest::newRow("purpose in other case") << "SALARY" << QStringList{"2"};
    QTest::newRow("amount without its separator") << "1234.5" << QStringList{"1", "3"};
    QTest::newRow("amount to the fen") << "1234.50" << QStringList{"1"};
    QTest::newRow("amount typed with its separator") << "1,234.56" << QStringList{"3"};
    QTest::newRow("large amount without separators") << "99999999999.99" << QStringList{"4"};
    QTest::newRow("surrounding blanks left out") << "  王五 " << QStringList{"4"};
    QTest::newRow("column not searched: the bank") << "外行" << QStringList{};
    QTest::newRow("hidden serial number not searched") << "S2" << QStringList{};
    QTest::newRow("nothing holds it") << "赵六" << QStringList{};
}

// What a find shows, by each kind of column; the running numbers stay those
// of the whole list.
void TestDataGrid::findShowsTheRowsHoldingTheText() {
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    DataGrid grid;
    grid.showList(batch());
    QSignalSpy applied(&grid, &DataGrid::findApplied);
    grid.setFindText(text);
    QCOMPARE(shownNumbers(grid), numbers);
    QCOMPARE(grid.shownRows(), numbers.size());
    QCOMPARE(grid.listRows(), 4);
    if (!text.isEmpty()) {
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.last(), (QVariantList{int(numbers.size()), 4}));
    }
    // Where each row stands among the shown ones.
    for (int row = 1; row <= 4; ++row)
        QCOMPARE(grid.shownRowOf(row), int(numbers.indexOf(QString::number(row)) + 1));
}

// Typing a text letter by letter narrows the rows shown before; taking letters
// back shows again what the shorter text finds.
void TestDataGrid::findTypedAndTakenBackShowsWhatEachTextFinds() {
    DataGrid grid;
    grid.showList(batch());
    const QList<std::pair<QString, QStringList>> steps = {
        {"1", {"1", "2", "3"}},
        {"12", {"1", "3"}},
        {"123", {"1", "3"}},
        {"1234", {"1", "3"}},
        {"1234.56", {"3"}},
        {"1234.5", {"1", "3"}},
        {"12", {"1", "3"}},
        {"", {"1", "2", "3", "4"}},
        {"6222", {"1", "3", "4"}},
        {"62220000000000000004", {"4"}},
        {"6222000000000000000", {"1", "3", "4"}},
    };
    for (const auto& [text, numbers] : steps) {
        grid.setFindText(text);
        QVERIFY2(shownNumbers(grid) == numbers, qPrintable(text));
    }
}

// The grid answers in rows of the whole list however it is filtered: the
// cells, the chosen record and the rows of a click; a chosen record the find
// hides is chosen no more.
void TestDataGrid::findKeepsTheListAndTheChosenRecord() {
    DataGrid grid;
    grid.resize(900, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.showList(batch());
    grid.setRowNotes({{3, QStringLiteral("疑似重复")}});
    QSignalSpy clicked(&grid, &DataGrid::cellClicked);
    QSignalSpy doubleClicked(&grid, &DataGrid::cellDoubleClicked);

    grid.setFindText(QStringLiteral("恒川"));  // the bank: no row
    QCOMPARE(grid.shownRows(), 0);
    QCOMPARE(grid.currentRow(), 0);
    grid.setFindText(QStringLiteral("6222"));
    QCOMPARE(shownNumbers(grid), (QStringList{"1", "3", "4"}));
    QCOMPARE(grid.rows(), 5);
    QCOMPARE(grid.cell(2, 1), QStringLiteral("S2"));
    QVERIFY(grid.hasData());

    clickShown(grid, 2, 3);
    QCOMPARE(clicked.last(), (QVariantList{3, 3}));
    QCOMPARE(grid.currentRow(), 3);
    QCOMPARE(grid.currentColumn(), 3);
    QCOMPARE(grid.cell(grid.currentRow(), 1), QStringLiteral("S3"));
    // The note follows its record.
    QCOMPARE(grid.model()->index(1, 2).data(Qt::ToolTipRole).toString(),
             QStringLiteral("疑似重复"));
    QCOMPARE(grid.rowNote(3), QStringLiteral("疑似重复"));
    emit grid.doubleClicked(grid.model()->index(2, 2));
    QCOMPARE(doubleClicked.last(), (QVariantList{4, 2}));

    // Narrowed to the chosen record and widened again: it stays chosen.
    clickShown(grid, 2, 3);
    grid.setFindText(QStringLiteral("李四"));
    QCOMPARE(shownNumbers(grid), QStringList{"3"});
    QCOMPARE(grid.currentRow(), 3);
    QCOMPARE(grid.currentColumn(), 3);
    QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);
    grid.setFindText(QString());
    QCOMPARE(grid.currentRow(), 3);
    QCOMPARE(grid.selectionModel()->selectedRows().value(0).row(), 2);

    // Hidden by the find: nothing is chosen, and it cannot be chosen.
    grid.setFindText(QStringLiteral("张三"));
    QCOMPARE(grid.currentColumn(), 0);
    QVERIFY(!grid.selectionModel()->hasSelection());
    QCOMPARE(grid.currentRow(), 1);  // the first shown, as after a fill
    grid.setCurrentCell(3, 2);
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(grid.currentColumn(), 0);
    grid.setCurrentCell(1, 2);
    QCOMPARE(grid.currentColumn(), 2);
}

// A reload applies the find again to the new rows; a clear keeps the text for
// the next fill.
void TestDataGrid::fillAppliesTheFindAgain() {
    DataGrid grid;
    grid.showList(batch());
    QSignalSpy applied(&grid, &DataGrid::findApplied);
    grid.setFindText(QStringLiteral("货款"));
    QCOMPARE(shownNumbers(grid), (QStringList{"1", "4"}));
    // Nothing was chosen after the fill, and the find chooses nothing.
    QVERIFY(!grid.selectionModel()->hasSelection());
    QCOMPARE(grid.currentColumn(), 0);

    ListData fewer = batch();
    fewer.rows.erase(fewer.rows.begin());
    grid.showList(fewer);
    QCOMPARE(shownNumbers(grid), QStringList{"3"});
    QCOMPARE(grid.cell(3, 1), QStringLiteral("S4"));
    QCOMPARE(applied.last(), (QVariantList{1, 3}));

    grid.clearGrid();
    QCOMPARE(applied.last(), (QVariantList{0, 0}));
    QCOMPARE(grid.findText(), QStringLiteral("货款"));
    grid.showList(batch());
    QCOMPARE(shownNumbers(grid), (QStringList{"1", "4"}));

    // An empty list keeps its one blank row.
    ListData empty = batch();
    empty.rows.clear();
    grid.showList(empty);
    QCOMPARE(grid.model()->rowCount(), 1);
    QCOMPARE(grid.rows(), 2);
}

// Widgets and font metrics need a full QApplication, which this macro creates.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
