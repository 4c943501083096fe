#include <sqlite3.h>

#include <QHash>
#include <QMap>
#include <QStringList>
#include <vector>

#include "store/Schema.h"
#include "store/SqliteSchema.h"
#include "store/SqliteSchemaDdl.h"

// The comparison of a store's schema with the schemas the program makes: a
// store whose schema differs runs nothing of its own.
namespace schema {

using namespace ddl;

namespace {

// The statement text as a key: letter case outside quotes, comments and
// layout do not count, so a store made by a build whose statements were laid
// out otherwise still compares equal. What is quoted stays as it is.
QString normalised(const QString& sql) {
    auto tight = [](QChar c) {
        return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') ||
               c == QLatin1Char('=');
    };
    QString out;
    out.reserve(sql.size());
    QChar closing;
    bool space = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if (!closing.isNull()) {
            out += c;
            if (c == closing) {
                if (next == closing) {
                    out += next;
                    ++i;
                } else {
                    closing = QChar();
                }
            }
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < sql.size() && sql[i] != QLatin1Char('\n')) ++i;
            space = true;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype endOf = sql.indexOf(QLatin1String("*/"), i + 2);
            i = endOf < 0 ? sql.size() : endOf + 1;
            space = true;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty() && !tight(out.back()) && !tight(c)) out += QLatin1Char(' ');
        space = false;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            closing = c;
        else if (c == QLatin1Char('['))
            closing = QLatin1Char(']');
        out += c.unicode() < 128 ? c.toLower() : c;
    }
    return out;
}

// One entry of sqlite_master. Automatic indexes follow from their table's
// text, and the planner's statistics change no result: neither is compared.
struct Entry {
    QString type;
    QString name;
    QString table;
    QString sql;  // normalised
    bool operator==(const Entry& o) const {
        return type == o.type && name == o.name && table == o.table && sql == o.sql;
    }
};
using Entries = QMap<QString, Entry>;  // by type and lower-case name

QString keyOf(const QString& type, const QString& name) {
    return type + QLatin1Char(' ') + name.toLower();
}

int readEntries(sqlite3* db, Entries* entries) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(db,
                           "select type, name, tbl_name, sql from sqlite_master"
                           " where name not like 'sqlite\\_autoindex\\_%' escape '\\'"
                           " and not (type='table' and name like 'sqlite\\_stat%' escape '\\')",
                           -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Entry e{columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2).toLower(),
                    normalised(columnText(stmt, 3))};
            entries->insert(keyOf(e.type, e.name), e);
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// The columns of a table as "name type notnull default pk hidden", by
// lower-case name; for naming the ones that differ.
QMap<QString, QString> columnsOf(sqlite3* db, const QString& table) {
    QMap<QString, QString> columns;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select name, lower(type), \"notnull\", dflt_value, pk, hidden"
                           " from pragma_table_xinfo(?)",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList fields;
            for (int i = 1; i < 6; ++i)
                fields << (sqlite3_column_type(stmt, i) == SQLITE_NULL ? QStringLiteral("<null>")
                                                                       : columnText(stmt, i));
            columns.insert(columnText(stmt, 0).toLower(), fields.join(QLatin1Char('|')));
        }
    }
    sqlite3_finalize(stmt);
    return columns;
}

// A schema the program makes, with the columns of its tables.
struct Known {
    Entries entries;
    QHash<QString, QMap<QString, QString>> columns;
};

Known knownOf(sqlite3* db) {
    Known known;
    readEntries(db, &known.entries);
    for (const Entry& e : std::as_const(known.entries))
        if (e.type == QLatin1String("table")) known.columns.insert(e.name, columnsOf(db, e.name));
    return known;
}

// The schemas a store may have: a fresh store of this version, and one of
// every earlier version as made then and as brought up to this one; made once
// in memory by the same statements as the real ones.
const std::vector<Known>& knownSchemas() {
    static const std::vector<Known> known = [] {
        std::vector<Known> out;
        sqlite3* fresh = nullptr;
        if (sqlite3_open(":memory:", &fresh) == SQLITE_OK && run(fresh, kTables) &&
            run(fresh, freshSteps(fresh)))
            out.push_back(knownOf(fresh));
        sqlite3_close(fresh);
        sqlite3* old = nullptr;
        if (sqlite3_open(":memory:", &old) == SQLITE_OK && run(old, kTables)) {
            out.push_back(knownOf(old));
            for (int version = 1; version < kVersion; ++version)
                if (run(old, upgradeStep(version, old))) out.push_back(knownOf(old));
        }
        sqlite3_close(old);
        return out;
    }();
    return known;
}

// What a fresh store of this version holds, alone: the store every open but
// the first after an upgrade finds, compared without making the others.
const Entries& freshEntries() {
    static const Entries fresh = [] {
        Entries entries;
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK && run(db, kTables) &&
            run(db, freshSteps(db)))
            readEntries(db, &entries);
        sqlite3_close(db);
        return entries;
    }();
    return fresh;
}

QString kindOf(const QString& type) {
    if (type == QLatin1String("table")) return QStringLiteral("表");
    if (type == QLatin1String("index")) return QStringLiteral("索引");
    if (type == QLatin1String("trigger")) return QStringLiteral("触发器");
    if (type == QLatin1String("view")) return QStringLiteral("视图");
    return type;
}

// What `have` has that `want` has not, and the reverse, in words.
QStringList differences(sqlite3* db, const Entries& have, const Known& want) {
    const QString sep = QStringLiteral("、");
    QMap<QString, QStringList> missing, foreign;  // by kind
    QStringList changed;
    // The engine's own tables, and the indexes of a table that is missing
    // anyway, go without saying.
    for (const Entry& w : want.entries)
        if (!have.contains(keyOf(w.type, w.name)) && !w.name.startsWith(QLatin1String("sqlite_")) &&
            (w.type != QLatin1String("index") ||
             have.contains(keyOf(QStringLiteral("table"), w.table))))
            missing[kindOf(w.type)] << w.name;
    for (const Entry& h : have) {
        const auto w = want.entries.constFind(keyOf(h.type, h.name));
        if (w == want.entries.cend()) {
            foreign[kindOf(h.type)] << h.name;
            continue;
        }
        if (*w == h) continue;
        QStringList columns;
        if (h.type == QLatin1String("table") && w->type == h.type &&
            h.sql.startsWith(QLatin1String("create table"))) {
            const auto theirs = columnsOf(db, h.name);
            const auto ours = want.columns.value(w->name);
            for (auto c = ours.cbegin(); c != ours.cend(); ++c)
                if (theirs.value(c.key()) != c.value()) columns << c.key();
            for (auto c = theirs.cbegin(); c != theirs.cend(); ++c)
                if (!ours.contains(c.key())) columns << c.key();
        }
        changed << (columns.isEmpty()
                        ? QStringLiteral("%1%2的定义与本程序的不同").arg(kindOf(h.type), h.name)
                        : QStringLiteral("%1%2的列与本程序的不同：%3")
                              .arg(kindOf(h.type), h.name, columns.join(sep)));
    }
    QStringList out;
    if (missing.contains(QStringLiteral("表")))
        out << QStringLiteral("缺少表") + missing.take(QStringLiteral("表")).join(sep);
    for (const QString& kind : {QStringLiteral("触发器"), QStringLiteral("视图"),
                                QStringLiteral("表"), QStringLiteral("索引")})
        if (foreign.contains(kind))
            out << QStringLiteral("含有本程序没有的") + kind + foreign.take(kind).join(sep);
    for (auto f = foreign.cbegin(); f != foreign.cend(); ++f)
        out << QStringLiteral("含有本程序没有的") + f.key() + f.value().join(sep);
    out << changed;
    for (auto m = missing.cbegin(); m != missing.cend(); ++m)
        out << QStringLiteral("缺少") + m.key() + m.value().join(sep);
    return out;
}

}  // namespace

int checkSchema(sqlite3* db, QString* error) {
    // A later build may keep tables this one knows and still mean more by
    // them (a rule this build would skip): its number alone refuses it.
    const int version = userVersion(db);
    if (version > kVersion) {
        *error = QStringLiteral(
                     "数据库由较新版本的汇单通创建（数据库版本%1，本程序只认识到版本%2），"
                     "本程序不能打开它，请使用较新版本的汇单通")
                     .arg(version)
                     .arg(kVersion);
        return SQLITE_CANTOPEN;
    }
    Entries have;
    const int rc = readEntries(db, &have);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return rc;
    }
    if (!have.isEmpty() && have == freshEntries()) return SQLITE_OK;
    const std::vector<Known>& known = knownSchemas();
    for (const Known& k : known)
        if (k.entries == have) return SQLITE_OK;
    // Named against the schema it is nearest to: a store of version 1 with a
    // trigger is told about the trigger, not about the register it lacks.
    QStringList best;
    for (const Known& k : known) {
        const QStringList found = differences(db, have, k);
        if (&k == &known.front() || found.size() < best.size()) best = found;
    }
    if (best.isEmpty()) best << QStringLiteral("数据库结构与本程序的不同");
    *error = best.join(QStringLiteral("；"));
    return SQLITE_NOTADB;
}

}  // namespace schema
