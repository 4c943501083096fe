#pragma once

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "common/AppContext.h"
#include "common/ui/DataGrid.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// One master-data tab on its own, shown headless over a fresh store, driven
// through its controls by object name.
template <class Tab>
struct TabHarness {
    ScriptedUi ui;
    TestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    FakeMainForm main{ctx};
    Tab tab{ctx, main, nullptr};

    // Shows the tab and runs its reload, as the main window does when the tab
    // is chosen. Fixture rows go into the store before.
    void open() {
        tab.resize(1200, 700);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.reload();
    }

    template <class W>
    W* find(const QString& name) {
        W* w = tab.template findChild<W*>(name);
        if (!w) QTest::qFail(qPrintable(QStringLiteral("no control ") + name), __FILE__, __LINE__);
        return w;
    }
    QLineEdit* edit(const QString& name) { return find<QLineEdit>(name); }
    DataGrid* grid(const QString& name) { return find<DataGrid>(name); }

    void type(const QString& name, const QString& text) { edit(name)->setText(text); }
    QString text(const QString& name) {
        if (auto* e = tab.template findChild<QLineEdit*>(name)) return e->text();
        return find<QLabel>(name)->text();
    }
    void click(const QString& buttonName) {
        QTest::mouseClick(find<QPushButton>(buttonName), Qt::LeftButton);
    }
    // A click on a data cell of the grid, as the user makes it.
    void clickRow(const QString& gridName, int row, int column = 1) {
        DataGrid* g = grid(gridName);
        const QRect r = g->visualRect(g->model()->index(row - 1, column));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The messages of the tab itself (not the store's "SQL error" reports).
    QStringList said() const {
        QStringList out;
        for (const auto& m : ui.messages)
            if (m.caption == kAppCaption) out << m.text;
        return out;
    }
    int sqlErrors() const {
        int n = 0;
        for (const auto& m : ui.messages)
            if (m.caption == QStringLiteral("SQL error")) ++n;
        return n;
    }

    // The field a failed check points at: focused, with its whole text
    // selected.
    bool focusedAndSelected(const QString& name) {
        QLineEdit* e = edit(name);
        return QApplication::focusWidget() == e && e->selectedText() == e->text();
    }

    // A one-column list of the store, "a|b|c" per row.
    QStringList rows(const QString& sql, const QVariantList& params = {}) {
        QStringList out;
        auto rs = store.db->query(sql, params);
        if (!rs) return {QStringLiteral("query failed")};
        for (const auto& row : rs->rows()) {
            QStringList cells;
            for (const auto& v : row) cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QStringList gridRows(const QString& gridName) {
        DataGrid* g = grid(gridName);
        QStringList out;
        for (int r = 1; r < g->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columns(); ++c) cells << g->cell(r, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};
