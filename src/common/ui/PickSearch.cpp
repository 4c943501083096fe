#include "common/ui/PickSearch.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <memory>

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kAccountRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3;

// Matches what was typed against account and name together, but puts only the
// field's own part in the field.
class FieldCompleter : public QCompleter {
public:
    FieldCompleter(QAbstractItemModel* model, PickSearch::Fill fill, QObject* parent)
        : QCompleter(model, parent), m_fill(fill) {}

    QString pathFromIndex(const QModelIndex& index) const override {
        return index.data(m_fill == PickSearch::Fill::Account ? kAccountRole : kNameRole)
            .toString();
    }

private:
    PickSearch::Fill m_fill;
};

// The entries offered: all, or none when the field already holds one whole.
class Offered : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void offer(bool all) {
        if (all == m_all) return;
        m_all = all;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int, const QModelIndex&) const override { return m_all; }

private:
    bool m_all = true;
};

}  // namespace

PickSearch::PickSearch(QLineEdit* edit, Fill fill, std::function<void(int)> picked)
    : QObject(edit), m_model(new QStandardItemModel(this)), m_offered(new Offered(this)) {
    m_offered->setSourceModel(m_model);
    m_completer = new FieldCompleter(m_offered, fill, this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(12);
    edit->setCompleter(m_completer);
    // Runs before the completer looks at the new text.
    const int role = fill == Fill::Account ? kAccountRole : kNameRole;
    connect(edit, &QLineEdit::textEdited, this, [this, role](const QString& text) {
        const QModelIndexList whole =
            m_model->match(m_model->index(0, 0), role, text.trimmed(), 1, Qt::MatchExactly);
        static_cast<Offered*>(m_offered)->offer(whole.isEmpty());
    });
    // The choice is told once the field shows it, so that `picked` has the
    // last word on the field.
    auto chosen = std::make_shared<int>(-1);
    connect(m_completer, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
            [chosen](const QModelIndex& index) {
                *chosen = index.isValid() ? index.data(kIndexRole).toInt() : -1;
            });
    connect(m_completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            [chosen, picked = std::move(picked)](const QString&) {
                if (*chosen >= 0) picked(*chosen);
                *chosen = -1;
            });
}

void PickSearch::setEntries(const QList<Entry>& entries) {
    m_model->clear();
    for (int i = 0; i < entries.size(); ++i) {
        auto* item = new QStandardItem(entries[i].account + QStringLiteral("  ") + entries[i].name);
        item->setData(i, kIndexRole);
        item->setData(entries[i].account, kAccountRole);
        item->setData(entries[i].name, kNameRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
}
