#pragma once

#include "store/DBAccess.h"

// A read transaction for as long as a reader reads a batch (its totals, the
// layout they give and its rows), so that all of it comes from one state of
// the store whatever another program commits meanwhile (the store's reading
// transaction: no other program's writing waits for it). Ended on every way
// out. Inside a caller's transaction the caller's one serves.
class ReadSnapshot {
public:
    explicit ReadSnapshot(DBAccess& db) : m_db(db), m_open(!db.inTransaction() && db.beginRead()) {}
    ~ReadSnapshot() { end(); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    void end() {
        if (m_open) m_db.commit();
        m_open = false;
    }

private:
    DBAccess& m_db;
    bool m_open;
};
