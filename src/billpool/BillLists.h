#pragma once

#include "common/ListData.h"

class DBAccess;

// The bill-pool lists as their tabs show them: bills received (billpayment)
// and bills issued (billoutpayment), in import order.
ListData billReceivedList(DBAccess& db);
ListData billIssuedList(DBAccess& db);
