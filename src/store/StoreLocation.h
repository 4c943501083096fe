#pragma once

#include <QString>
#include <QStringList>

class UserInterface;

// Where the program keeps its data: the store, and the folders it searches for
// certificate files. The desktop program, the command-line companion, the
// signing and the About box all ask here, so they never disagree.
//
// A store beside the program is used when it exists: the build tree's
// application directory has one, and a copied program folder carries its data
// along. Otherwise the store is the user's own,
// $XDG_DATA_HOME/huidantong/userdb.mdb, because an installed program cannot
// write next to itself. Certificate files are looked for in the user's folder's
// certs/, and first in certs/ beside the program where its store is there.
struct StoreLocation {
    QString storePath;
    // The user's own store, made on first start by prepareStore().
    bool perUser = false;
    // Searched in this order; the first is the one to name to the user: the
    // folder that belongs with the store in use.
    QStringList certsDirs;
};

inline const QString kStoreFileName = QStringLiteral("userdb.mdb");

// The user's data folder: $XDG_DATA_HOME/huidantong, by default
// ~/.local/share/huidantong.
QString userDataDir();

// `explicitStore` (the companion's --db) wins as given; it is never made here.
StoreLocation storeLocation(const QString& appDir, const QString& explicitStore = QString());

// Makes a missing per-user store: the folder (0700) with its certs/ folder, and
// the store (0600) with its tables and the initial password, and then says
// once where the store is, where certificates go and that the initial password
// must be changed after the first login (a newcomer has nothing else to learn
// it from). An existing store and any store not per-user are left as they
// are. When the store cannot be made, says why as "Database error", like a
// store that cannot be opened, and returns false.
bool prepareStore(const StoreLocation& location, UserInterface& ui);

// What the first start says about a store it has just made.
QString newStoreNotice(const StoreLocation& location);
