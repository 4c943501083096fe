#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QCompleter;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;

// Search as you type in a list to pick from (payees, employees): under `edit`
// a popup of the entries whose account or name holds what was typed,
// case-insensitive, each shown as account and name. Choosing one puts its
// account or its name (`fill`) in `edit` and calls `picked` with its place in
// the list; until then the text stays as typed, nothing completed. A text that
// is already an entry's account or name, as the field holds it, has nothing
// left to choose: no popup then, so that leaving the field works as before.
class PickSearch : public QObject {
public:
    struct Entry {
        QString account;
        QString name;
    };
    enum class Fill { Account, Name };

    PickSearch(QLineEdit* edit, Fill fill, std::function<void(int)> picked);

    void setEntries(const QList<Entry>& entries);
    QCompleter* completer() const { return m_completer; }

private:
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_offered;
    QCompleter* m_completer;
};
