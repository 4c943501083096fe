#pragma once

#include "common/FileChooser.h"

class DBAccess;

// The choosers' folders kept in the store (chooser_folder), one per kind of
// file, so that they are the user's wherever the program is installed, and
// go with the store when it is copied. Remembering is a convenience: a store
// that cannot take it (read-only, locked) is left alone without a message,
// and the chooser starts in the user's documents instead.
class StoreChooserFolders : public ChooserFolders {
public:
    explicit StoreChooserFolders(DBAccess& db) : m_db(db) {}
    QString folder(FileKind kind) override;
    void remember(FileKind kind, const QString& folder) override;

    // The store's word for a kind: "list", "upload", "review", "export",
    // "backup".
    static QString kindKey(FileKind kind);

private:
    DBAccess& m_db;
};
