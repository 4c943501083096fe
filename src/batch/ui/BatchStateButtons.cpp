/*
 * Drives one batch tab's submit, approve and reject buttons on a team store. refresh() takes one
 * reading of the batch's state and sets both the three buttons and the main window's status text
 * from it. A click hands the step to the team rules. If the step went through, the tab's callback
 * runs before refresh(); if not, only refresh() runs. When the constructor finds no connected team
 * store, the buttons stay hidden and refresh() returns at once.
 */
#include "batch/ui/BatchStateButtons.h"

#include <QBoxLayout>
#include <QPushButton>

#include "common/AppContext.h"
#include "common/UserInterface.h"
#include "common/ui/MainForm.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace batchui {

QString stateText(const team::BatchStatus& status, int approvalsNeeded) {
    QString text = team::stateCaption(status.state);
    // With 2 approvals needed and 1 given, "（已有1人复核，共需2人）" is added; with 1 needed, or none given
    // yet, the caption stands alone.
    if (status.state == team::BatchState::AwaitingCheck && approvalsNeeded > 1 &&
        !status.approvals.isEmpty())
        text += QStringLiteral("（已有%1人复核，共需%2人）")
                    .arg(status.approvals.size())
                    .arg(approvalsNeeded);
    if (status.state == team::BatchState::Making && !status.rejectReason.isEmpty())
        text += QStringLiteral("（已退回：%1）").arg(status.rejectReason);
    return text;
}

BatchStateButtons::BatchStateButtons(AppContext& ctx, MainForm& main, batch::DataSetId id,
                                     const QString& prefix, QWidget* parent,
                                     std::function<void()> changed)
    : QObject(parent),
      m_ctx(ctx),
      m_main(main),
      m_id(id),
      m_changed(std::move(changed)),
      m_submit(new QPushButton(QStringLiteral("提交复核"), parent)),
      m_approve(new QPushButton(QStringLiteral("复核通过"), parent)),
      m_reject(new QPushButton(QStringLiteral("退回"), parent)) {
    m_submit->setObjectName(prefix + QStringLiteral("_cmdSubmit"));
    m_approve->setObjectName(prefix + QStringLiteral("_cmdApprove"));
    m_reject->setObjectName(prefix + QStringLiteral("_cmdReject"));
    // The kind of store does not change while the program runs (a single
    // store is made a team store only by the companion, with nobody logged in).
    m_team = m_ctx.db.isConnected() && team::isTeamStore(m_ctx.db);
    // The buttons start disabled, so the tab must call refresh() once before any of them can be
    // clicked.
    for (QPushButton* b : {m_submit, m_approve, m_reject}) {
        b->setVisible(m_team);
        b->setEnabled(false);
    }
    connect(m_submit, &QPushButton::clicked, this, &BatchStateButtons::submit);
    connect(m_approve, &QPushButton::clicked, this, &BatchStateButtons::approve);
    connect(m_reject, &QPushButton::clicked, this, &BatchStateButtons::reject);
}

void BatchStateButtons::addTo(QBoxLayout* layout) {
    for (QPushButton* b : {m_submit, m_approve, m_reject}) layout->addWidget(b);
}

QString BatchStateButtons::key() const { return batch::dataSet(m_id).key; }

void BatchStateButtons::refresh() {
    if (!m_team) return;
    const std::optional<team::BatchStatus> status = team::batchStatus(m_ctx.db, key());
    // Without a readable status nothing may be offered, and the status text is cleared so that an
    // earlier state does not stay on screen.
    if (!status) {
        for (QPushButton* b : {m_submit, m_approve, m_reject}) b->setEnabled(false);
        m_main.setBatchState(QString());
        return;
    }
    const team::OfferedSteps c = team::offeredSteps(team::actor(m_ctx.db), *status);
    m_submit->setEnabled(c.submit);
    m_approve->setEnabled(c.approve);
    m_reject->setEnabled(c.reject);
    m_main.setBatchState(stateText(*status, team::approvalsNeeded(m_ctx.db)));
}

// The tab reloads first, so the state read by refresh() is the one after the reload.
void BatchStateButtons::afterChange() {
    if (m_changed) m_changed();
    refresh();
}

// refresh() runs after a refusal too, because the batch may have moved on since the buttons were
// last enabled.
void BatchStateButtons::submit() {
    if (team::submit(m_ctx.db, m_ctx.ui, key()))
        afterChange();
    else
        refresh();
}

void BatchStateButtons::approve() {
    if (team::approve(m_ctx.db, m_ctx.ui, key()))
        afterChange();
    else
        refresh();
}

void BatchStateButtons::reject() {
    const std::optional<QString> reason =
        m_ctx.ui.askText(QStringLiteral("请输入退回%1的原因：").arg(batch::dataSet(m_id).title),
                         QStringLiteral("退回"));
    // A cancelled question ends here with nothing changed. A reason of blanks only goes on,
    // trimmed to an empty one.
    if (!reason) return;
    // An empty reason is refused by the rules, which say so.
    if (team::reject(m_ctx.db, m_ctx.ui, key(), reason->trimmed()))
        afterChange();
    else
        refresh();
}

}  // namespace batchui
