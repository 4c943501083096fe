#include "store/ChooserFolders.h"

#include "store/DBAccess.h"

namespace {

// Statements run without the store's own "SQL error" box: the user asked
// for a file, not for the folder to be kept.
class Quietly {
public:
    explicit Quietly(DBAccess& db) : m_db(db), m_ui(db.userInterface()) {
        m_db.setUserInterface(nullptr);
    }
    ~Quietly() { m_db.setUserInterface(m_ui); }
    Quietly(const Quietly&) = delete;
    Quietly& operator=(const Quietly&) = delete;

private:
    DBAccess& m_db;
    UserInterface* m_ui;
};

}  // namespace

QString StoreChooserFolders::kindKey(FileKind kind) {
    switch (kind) {
        case FileKind::List:
            return QStringLiteral("list");
        case FileKind::UploadFile:
            return QStringLiteral("upload");
        case FileKind::ReviewSheet:
            return QStringLiteral("review");
        case FileKind::Backup:
            return QStringLiteral("backup");
        case FileKind::Export:
            break;
    }
    return QStringLiteral("export");
}

QString StoreChooserFolders::folder(FileKind kind) {
    Quietly quiet(m_db);
    const auto rows = m_db.query(QStringLiteral("select folder from chooser_folder where kind = ?"),
                                 {kindKey(kind)});
    return rows && !rows->eof() ? rows->text(QStringLiteral("folder")) : QString();
}

void StoreChooserFolders::remember(FileKind kind, const QString& folder) {
    if (folder.isEmpty() || this->folder(kind) == folder) return;
    Quietly quiet(m_db);
    // Never inside another operation's transaction: a chooser opens between
    // them, and a rollback of that operation must not take the folder along.
    if (m_db.inTransaction()) return;
    m_db.upsert(QStringLiteral("chooser_folder"),
                {QStringLiteral("kind"), QStringLiteral("folder")}, {kindKey(kind), folder});
}
