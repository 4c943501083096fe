#pragma once

class DBAccess;
class UserInterface;

// The two data sets that the New command of the main window empties.
enum class BatchKind { Transfer, Payroll };

enum class NewBatchOutcome {
    Cancelled,  // the user kept the rows: nothing changed, no reload
    Emptied,    // the data set is empty now
    Failed,     // the delete failed and was reported; the list still holds what the store holds
    Refused,  // the team store keeps the batch as it is (its state, the role); said why; no reload
};

// New on the transfer or payroll tab. `listShowsRows` is what the tab's grid
// shows (DataGrid::hasData): only then is the user asked first. The caller
// reloads the list unless the outcome is Cancelled or Refused.
NewBatchOutcome newBatch(DBAccess& db, UserInterface& ui, BatchKind kind, bool listShowsRows);
