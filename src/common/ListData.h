#pragma once

#include <QList>
#include <QStringList>
#include <vector>

#include "common/AppContext.h"
#include "common/ListFind.h"

// What a list reload produces, without widgets: the grid's layout and rows and
// the status-bar panels. The tabs show it in a DataGrid; the command-line
// companion prints it.
struct ListData {
    QStringList headers;      // column 0 ("序号") included
    QList<int> widthsTwips;   // per column, column 0 included; 0 hides a column
    QList<int> rightAligned;  // data columns shown right-aligned
    // Columns of free text (names, purposes) that give way, their texts cut
    // short, when the grid is too narrow for every column: accounts and
    // amounts are then still shown whole.
    QList<int> yielding;
    // The columns the find box above the list searches; none: no find box.
    ListFind find;
    std::vector<QStringList> rows;  // columns 1..n of each row, trimmed
    StatusPanels panels;
    bool panelsValid = false;  // false when the totals query failed: keep the old panels
};

// The panels of a batch list (transfers, payroll, bills) from its count and its
// total as the store gives them (no separators): "总笔数", the count, "总金额",
// the total with separators ("0.00" when the count is "0"), "大写金额", the
// total in capitals.
StatusPanels batchPanels(const QString& count, const QString& total);
