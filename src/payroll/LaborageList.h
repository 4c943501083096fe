#pragma once

#include "common/ListData.h"

class DBAccess;

// The payroll list (table laborage) as its tab shows it. The totals count every
// row; the list leaves out rows whose employee or certificate type is missing
// from the register.
ListData laborageList(DBAccess& db);
