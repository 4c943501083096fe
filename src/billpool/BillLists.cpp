#include "billpool/BillLists.h"

#include "batch/BatchList.h"
#include "batch/DataSets.h"

// Column 0 of both grids is a running number; the stored id only gives the
// order, so the list queries' first column is not shown. The other columns
// are those the data sets declare.

namespace {

// The batch's totals and its rows, the stored id first.
void fillBills(DBAccess& db, batch::DataSetId id, int amountColumn, ListData& list) {
    const batch::DataSet& set = batch::dataSet(id);
    fillBatchList(db, set.totalsQuery, set.listQuery, {amountColumn}, list, 1);
}

}  // namespace

ListData billReceivedList(DBAccess& db) {
    ListData list;
    list.headers = batchListHeaders(batch::dataSet(batch::DataSetId::BillsReceived));
    list.widthsTwips = {420, 1800, 1000, 1000, 1500};
    list.rightAligned = {4};
    list.find = {{1}, {4}};
    fillBills(db, batch::DataSetId::BillsReceived, 4, list);
    return list;
}

ListData billIssuedList(DBAccess& db) {
    ListData list;
    list.headers = batchListHeaders(batch::dataSet(batch::DataSetId::BillsIssued));
    list.widthsTwips = {420, 1500, 1500, 2000, 1500, 2000, 3500};
    list.rightAligned = {2, 3};
    list.find = {{4, 5}, {3}};
    fillBills(db, batch::DataSetId::BillsIssued, 3, list);
    return list;
}

namespace billpool {

ListData billList(DBAccess& db, BillKind kind) {
    return kind == BillKind::Received ? billReceivedList(db) : billIssuedList(db);
}

bool listShowsBills(const ListData& list) {
    // The test for no rows must come first, as front() needs a row. A first row whose first value
    // is blank counts as no bills.
    return !list.rows.empty() && !list.rows.front().value(0).trimmed().isEmpty();
}

}  // namespace billpool
