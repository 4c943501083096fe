/*
 * Provides the shared steps behind the master-data edits: digit tests, list filling from fixed
 * queries, and outcomes whose message is shown before they are returned. Single edits go through
 * runNoted, which appends the audit entry to the caller's steps and hands them to
 * runInTransaction, so data and entry are committed or rolled back together. importItemFile opens
 * a transaction of its own and passes records from an XmlRecordReader to the caller's callback,
 * which can use replaceRow for each one. Batch rows an edit would alter are checked with
 * mayTouchBatch beforehand and recorded with noteBatchTouched inside the transaction.
 */
#include "masterdata/MasterData.h"

#include <QFile>
#include <QFileInfo>

#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "common/TextCodec.h"
#include "common/UserInterface.h"
#include "common/XmlRecordReader.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace masterdata {

bool isPlainDigits(const QString& text) {
    // Without this test an empty text would pass, since the loop would find nothing to reject.
    if (text.isEmpty()) return false;
    // The range test also turns away full-width and other Unicode digits, which QChar::isDigit
    // would accept.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isPlainAccountNo(const QString& text) {
    if (!isAccountNo(text)) return false;
    // The 29 characters split into 22 + 1 + 6: the digit tests cover the first 22 and the last 6,
    // and the one at index 22 is left to isAccountNo above.
    if (text.size() == 29) return isPlainDigits(text.left(22)) && isPlainDigits(text.right(6));
    return isPlainDigits(text);
}

EditResult refuse(UserInterface& ui, const QString& text) {
    ui.message(text);
    return EditResult{EditResult::Refused, {}, Field::None, {}};
}

EditResult fail(UserInterface& ui, const QString& text) {
    ui.message(text);
    return EditResult{EditResult::Failed, {}, Field::None, {}};
}

EditResult succeed(UserInterface& ui, const QString& text) {
    ui.message(text);
    return EditResult{EditResult::Done, {}, Field::None, {}};
}

std::optional<EditResult> refuseForm(UserInterface& ui, const CheckResult& check) {
    if (!check) return std::nullopt;
    ui.message(check->message);
    // The failed check travels along as fieldError, from which the screen learns where to put the
    // focus.
    return EditResult{EditResult::Refused, check, Field::None, {}};
}

void fillCountPanels(DBAccess& db, const QString& countSql, ListData& list) {
    auto rs = db.query(countSql);
    if (!rs || rs->eof()) return;
    list.panels = StatusPanels{QStringLiteral("总笔数"),
                               rs->text(QStringLiteral("totalNum")).trimmed(),
                               QString(),
                               QString(),
                               QString(),
                               QString()};
    list.panelsValid = true;
}

void fillRows(DBAccess& db, const QString& listSql, ListData& list) {
    auto rs = db.query(listSql);
    if (!rs) return;
    const int columns = rs->columns().size();
    list.rows.reserve(rs->rows().size());
    for (const auto& row : rs->rows()) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c) cells << row[c].toString().trimmed();
        list.rows.push_back(std::move(cells));
    }
}

bool writeXmlLines(const QString& path, const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    bool ok = true;
    // Encoding comes before the target is opened, so a text that cannot be converted leaves the
    // old file alone.
    const QByteArray bytes = textcodec::toGbk(text, true, &ok);
    if (!ok) return false;
    // A half-written file must never pass for an export: write aside, then
    // put it in place in one step.
    ReplacingFile file(path);
    if (!file.open() || !file.write(bytes)) return false;
    return file.commit();
}

bool replaceRow(DBAccess& db, const QString& deleteSql, const QVariantList& deleteParams,
                const QString& insertSql, const QVariantList& insertParams) {
    // The insert's result decides the outcome: a delete that finds no old row is normal for a new
    // key.
    return db.inSavepoint([&] {
        db.remove(deleteSql, deleteParams);
        return db.insert(insertSql, insertParams);
    });
}

FileResult importItemFile(
    DBAccess& db, UserInterface& ui, const QString& path, const ItemFile& file,
    const std::function<std::optional<QString>(const QStringList& values)>& storeItem,
    const std::function<void()>& reloaded) {
    if (!team::mayChangeMasterData(db, ui)) return FileResult::Refused;
    if (path.isEmpty()) return FileResult::Nothing;
    XmlRecordReader reader(path, file.itemElement, file.fields);
    int stored = 0;
    // Called only with the transaction open: the rollback takes back every item stored so far, and
    // the reader's status picks the message.
    const auto unreadable = [&] {
        db.rollback();
        if (reader.status() == XmlRecordReader::Status::CannotRead)
            ui.message(file.readFailure);
        else
            ui.message(xmlRefusalReason(reader.status()) + QStringLiteral("，") +
                       file.contentFailure);
        return FileResult::Failed;
    };
    // The audit entry belongs to the same transaction and carries the number of stored items: a
    // stop at the third item commits two and notes "2条".
    const auto commit = [&] {
        if (team::masterDataChanged(db, QStringLiteral("import"), file.table,
                                    QFileInfo(path).fileName(), QString(),
                                    QStringLiteral("%1条").arg(stored)) &&
            db.commit())
            return true;
        db.rollback();
        ui.message(file.readFailure);
        return false;
    };
    // The reader is tested first, so an unreadable file never opens a transaction and needs no
    // rollback here.
    if (reader.status() == XmlRecordReader::Status::CannotRead || !db.beginTrans()) {
        ui.message(file.readFailure);
        return FileResult::Failed;
    }
    QStringList values;
    while (reader.next(&values)) {
        const std::optional<QString> stop = storeItem(values);
        if (!stop) {
            ++stored;
            continue;
        }
        // A file that turns out broken further on is refused whole, as if it
        // had been loaded before the first item.
        if (!reader.readToEnd()) return unreadable();
        if (!commit()) return FileResult::Failed;
        ui.message(*stop);
        return FileResult::Stopped;
    }
    // The loop also ends when the reader meets broken content, so only Complete may go on to the
    // commit.
    if (reader.status() != XmlRecordReader::Status::Complete) return unreadable();
    if (!commit()) return FileResult::Failed;
    if (reloaded) reloaded();
    ui.message(file.done);
    return FileResult::Done;
}

int runInTransaction(DBAccess& db, const std::vector<std::function<bool()>>& steps) {
    if (!db.beginTrans()) return 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i]()) {
            db.rollback();
            return static_cast<int>(i);
        }
    }
    if (!db.commit()) {
        db.rollback();
        // One past the last index stands for the commit: with two steps, 0 and 1 name a step and 2
        // the commit.
        return static_cast<int>(steps.size());
    }
    return -1;
}

EditResult refusedByTeam() { return EditResult{EditResult::Refused, {}, Field::None, {}}; }

QString fieldsText(const QStringList& fields) { return fields.join(QStringLiteral("｜")); }

int runNoted(DBAccess& db, const ChangeNote& note, std::vector<std::function<bool()>> steps) {
    const int noteStep = static_cast<int>(steps.size());
    steps.push_back([&] {
        return team::masterDataChanged(db, note.action, note.table, note.key, note.before,
                                       note.after);
    });
    const int failed = runInTransaction(db, steps);
    // The note adds a step of its own. With one caller step, a failed note gives 1 and a failed
    // commit 2; the 2 is mapped back to 1, so callers see the same number for both.
    return failed == noteStep + 1 ? noteStep : failed;
}

bool mayTouchBatch(DBAccess& db, UserInterface& ui, const QString& dataSet, const QString& rowsSql,
                   const QVariantList& params) {
    auto rs = db.query(rowsSql, params);
    if (rs && rs->eof()) return true;
    // A failed look-up is judged as rows found: the guard decides.
    return team::mayChangeBatch(db, ui, dataSet);
}

bool noteBatchTouched(DBAccess& db, const QString& dataSet, const QString& key) {
    // changes() must still refer to the cascade's own statement, so this has to run directly after
    // it. When no row was touched the step succeeds without marking the batch.
    return db.changes() == 0 || team::batchChanged(db, dataSet, QStringLiteral("edit"), key);
}

}  // namespace masterdata
