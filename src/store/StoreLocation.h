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
    // A SQLite file, or a postgresql:// URI naming a team's store on a server.
    QString storePath;
    // How the store was chosen, as 系统信息 and --help say it.
    enum class Source { Named, ConfigFile, BesideProgram, PerUser };
    Source source = Source::PerUser;
    // The configuration file that named the store (Source::ConfigFile).
    QString configFile;
    // Why no store could be chosen: the configuration file is there but cannot
    // be read. The program must not fall back to another store then: a desk
    // set up for the team's server would work on a file of its own unawares.
    QString error;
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

// The file that names the store of every start without --db, one line (a
// postgresql:// URI or a file's path; empty lines and lines starting with "#"
// are passed over): $XDG_CONFIG_HOME/huidantong/store, by default
// ~/.config/huidantong/store.
QString storeConfigFile();

// `explicitStore` (--db) wins as given; then the store the configuration file
// names; then the store beside the program; then the user's own. A named store
// is never made here.
StoreLocation storeLocation(const QString& appDir, const QString& explicitStore = QString());

// Which store is in use and how it was chosen, in one line for --help and the
// companion's store-info: "数据库：PATH（由配置文件F指定）". A URI is shown
// without any password.
QString storeInUseText(const StoreLocation& location);
// A store's location as messages name it: a server's URI without any
// password, a file by its absolute path.
QString shownStore(const QString& location);

// How the store was chosen, as both say it: "由 --db 指定", "由配置文件F指定",
// "程序所在文件夹中的数据库", "本用户的数据库".
QString storeSourceText(const StoreLocation& location);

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
