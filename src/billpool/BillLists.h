#pragma once

#include "common/ListData.h"

class DBAccess;

// The bill-pool lists as their tabs show them: bills received (billpayment)
// and bills issued (billoutpayment), in import order.
ListData billReceivedList(DBAccess& db);
ListData billIssuedList(DBAccess& db);

namespace billpool {

// The two batches of the bill pool. They are independent: each has its own
// table, tab, list import and upload file.
enum class BillKind { Received, Issued };

// The list of either batch.
ListData billList(DBAccess& db, BillKind kind);

// Whether the list shows bills: a first row with its first column filled,
// what the tab's grid tells the import before it asks to replace the batch.
bool listShowsBills(const ListData& list);

}  // namespace billpool
