// The transfer list on screen, each side against a bare Qt floor over the same
// query, run as whole processes:
//
//   bench_grid tab STORE                 the transfer tab: one reload, shown until
//                                        the rows are painted, then exits
//   bench_grid bare STORE                the floor: a bare QTableView over a
//                                        minimal model filled by the same query
//   bench_grid switch STORE ROUNDS       the main window switching to the
//                                        transfer tab; prints the median of the
//                                        longest event-loop block of each switch
//   bench_grid switch-bare STORE ROUNDS  the same for a bare view in a QTabWidget
//                                        that refills from the query on the
//                                        switch and empties when left
//   bench_grid find STORE                the transfer tab's find box: texts typed
//                                        a character at a time and taken back,
//                                        each keystroke timed until the grid is
//                                        drawn again; prints the median and the
//                                        longest per kind of text
//
// The offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "../support/BenchMain.h"
#include "../support/BenchUi.h"
#include "batch/DataSets.h"
#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "shell/ui/MainWindow.h"
#include "store/DBAccess.h"
#include "transfer/TransferList.h"
#include "transfer/ui/TransferTab.h"

namespace {

// Calls `done` once the event loop is free again after the first paint of the
// viewport of `view` while its model holds rows: the rows are then on screen
// and the window answers again.
class PaintWatch : public QObject {
public:
    PaintWatch(QAbstractItemView* view, std::function<void()> done)
        : m_view(view), m_done(std::move(done)) {
        view->viewport()->installEventFilter(this);
    }
    void arm() { m_armed = true; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (m_armed && event->type() == QEvent::Paint && m_view->model()->rowCount() > 1) {
            m_armed = false;
            QTimer::singleShot(0, this, [this] { m_done(); });
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
    std::function<void()> m_done;
    bool m_armed = true;
};

// The longest gap between turns of the event loop while it runs: a timer that
// should fire every millisecond, and the time between its firings.
class BlockWatch : public QObject {
public:
    BlockWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed());
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The floor's model: the query's texts in one flat vector, a running number
// in column 0, the display role only.
class BareModel : public QAbstractTableModel {
public:
    static constexpr int kFields = transfer::ColRemark;

    void fill(DBAccess& db) {
        beginResetModel();
        m_cells.clear();
        db.queryRows(batch::dataSet(batch::DataSetId::Transfers).listQuery,
                     [this](const RecordSet& rs) {
                         for (const QVariant& v : rs.currentRow()) m_cells.push_back(v.toString());
                         return true;
                     });
        endResetModel();
    }
    void clear() {
        beginResetModel();
        m_cells.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_cells.size() / kFields);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kFields + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (index.column() == 0) return index.row() + 1;
        return m_cells[std::size_t(index.row()) * kFields + index.column() - 1];
    }

private:
    std::vector<QString> m_cells;
};

constexpr QSize kWindowSize(1200, 700);

// Shows `window` and runs the event loop until `view` has painted its rows.
void showUntilPainted(QWidget& window, QAbstractItemView* view) {
    QEventLoop loop;
    PaintWatch watch(view, [&loop] { loop.quit(); });
    window.resize(kWindowSize);
    window.show();
    loop.exec();
}

int showTab(AppContext& ctx) {
    BenchMain main(ctx);
    TransferTab tab(ctx, main);
    tab.reload();
    showUntilPainted(tab, tab.grid());
    return tab.grid()->rows() > 2 ? 0 : 1;
}

int showBare(DBAccess& db) {
    BareModel model;
    QTableView view;
    view.setModel(&model);
    model.fill(db);
    showUntilPainted(view, &view);
    return model.rowCount() > 1 ? 0 : 1;
}

// Switches `tabs` away from `target` and back `rounds` times; prints the median
// of the longest event-loop block of each switch back.
int measureSwitches(QWidget& window, QTabWidget* tabs, int target, int away,
                    QAbstractItemView* view, int rounds) {
    showUntilPainted(window, view);
    std::vector<double> blocks;
    for (int i = 0; i < rounds; ++i) {
        tabs->setCurrentIndex(away);
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();

        QEventLoop loop;
        BlockWatch block;
        PaintWatch watch(view, [&loop] { loop.quit(); });
        block.start();
        QTimer::singleShot(0, tabs, [tabs, target] { tabs->setCurrentIndex(target); });
        loop.exec();
        blocks.push_back(block.stopMs());
    }
    std::sort(blocks.begin(), blocks.end());
    printf("longest block of the switch: median %.1f ms (min %.1f, max %.1f, %d rounds)\n",
           blocks[blocks.size() / 2], blocks.front(), blocks.back(), rounds);
    return 0;
}

int switchMain(AppContext& ctx, int rounds) {
    MainWindow window(ctx);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("SSTabMain"));
    auto* grid = window.findChild<DataGrid*>(QStringLiteral("PaymentB2B_DataGrid"));
    if (!tabs || !grid) return 1;
    return measureSwitches(window, tabs, MainWindow::TabPaymentB2B, MainWindow::TabPayAcc, grid,
                           rounds);
}

int switchBare(DBAccess& db, int rounds) {
    QTabWidget tabs;
    BareModel model;
    auto* view = new QTableView;
    view->setModel(&model);
    tabs.addTab(view, QStringLiteral("批量转账文件"));
    tabs.addTab(new QWidget, QStringLiteral("付款人账户维护"));
    model.fill(db);
    QObject::connect(&tabs, &QTabWidget::currentChanged, &tabs, [&model, &db](int index) {
        if (index == 0)
            model.fill(db);
        else
            model.clear();
    });
    return measureSwitches(tabs, &tabs, 0, 1, view, rounds);
}

// Types `text` into the find box a character at a time and takes it back the
// same way; each keystroke is timed from the text's change until the grid has
// been drawn with the rows it shows.
std::vector<double> typeAndTakeBack(QLineEdit* find, QAbstractItemView* view, const QString& text) {
    QStringList steps;
    for (int n = 1; n <= text.size(); ++n) steps << text.left(n);
    for (int n = text.size() - 1; n >= 0; --n) steps << text.left(n);
    std::vector<double> ms;
    for (const QString& step : std::as_const(steps)) {
        QElapsedTimer timer;
        timer.start();
        find->setText(step);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return ms;
}

int findInTab(AppContext& ctx) {
    BenchMain main(ctx);
    TransferTab tab(ctx, main);
    tab.reload();
    showUntilPainted(tab, tab.grid());
    auto* find = tab.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    if (!find || tab.grid()->listRows() < 2) return 1;
    printf("%d instructions\n", tab.grid()->listRows());
    const QList<std::pair<const char*, QString>> texts = {
        {"account", QStringLiteral("6222020000010012345")},
        {"name", QStringLiteral("收款单位1234号")},
        {"amount", QStringLiteral("1234.5")},
        {"nothing found", QStringLiteral("赵钱孙李")},
    };
    for (const auto& [kind, text] : texts) {
        std::vector<double> ms = typeAndTakeBack(find, tab.grid(), text);
        std::sort(ms.begin(), ms.end());
        printf("%-14s %2zu keystrokes: median %5.1f ms, longest %5.1f ms\n", kind, ms.size(),
               ms[ms.size() / 2], ms.back());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    const bool switching =
        command == QLatin1String("switch") || command == QLatin1String("switch-bare");
    if (args.size() != (switching ? 4 : 3)) {
        fprintf(stderr,
                "usage: bench_grid tab STORE | bare STORE | switch STORE ROUNDS | "
                "switch-bare STORE ROUNDS | find STORE\n");
        return 2;
    }
    BenchUi ui;
    DBAccess db(args[2], &ui);
    db.setFatalHandler([] {});
    if (!db.connect()) return 1;
    AppContext ctx(db, ui, QString());
    const int rounds = switching ? std::max(1, args[3].toInt()) : 0;
    int rc = 2;
    if (command == QLatin1String("tab")) rc = showTab(ctx);
    if (command == QLatin1String("bare")) rc = showBare(db);
    if (command == QLatin1String("switch")) rc = switchMain(ctx, rounds);
    if (command == QLatin1String("switch-bare")) rc = switchBare(db, rounds);
    if (command == QLatin1String("find")) rc = findInTab(ctx);
    if (rc == 1) fprintf(stderr, "%s\n", qPrintable(ui.messages.join(QLatin1Char('\n'))));
    return rc;
}
