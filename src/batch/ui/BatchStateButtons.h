#pragma once

#include <QObject>
#include <functional>

#include "batch/DataSets.h"

struct AppContext;
class MainForm;
class QBoxLayout;
class QPushButton;
class QWidget;

namespace team {
struct Actor;
struct BatchStatus;
}  // namespace team

// 提交复核, 复核通过 and 退回 of one batch tab. On a team store they are shown,
// enabled as the actor's roles and the batch's state allow, and the state goes
// to the main window's status bar; on a single store they are hidden and the
// tab is as it always was. Every click calls the team rules, which check the
// role and the state again and say why when they refuse.
namespace batchui {

// The status bar's text: "制单中", "待复核（已有1人复核，共需2人）", "已复核",
// with the last rejection's reason while the batch is 制单中 again.
QString stateText(const team::BatchStatus& status, int approvalsNeeded);

class BatchStateButtons : public QObject {
    Q_OBJECT
public:
    // `prefix` names the buttons: "PaymentB2B" gives PaymentB2B_cmdSubmit,
    // PaymentB2B_cmdApprove and PaymentB2B_cmdReject. `changed` reloads the
    // tab after a state change.
    BatchStateButtons(AppContext& ctx, MainForm& main, batch::DataSetId id, const QString& prefix,
                      QWidget* parent, std::function<void()> changed);
    void addTo(QBoxLayout* layout);
    // Reads the state again, enables the buttons and writes the status bar.
    void refresh();

    void submit();
    void approve();
    void reject();

private:
    void afterChange();
    QString key() const;

    AppContext& m_ctx;
    MainForm& m_main;
    batch::DataSetId m_id;
    std::function<void()> m_changed;
    bool m_team = false;
    QPushButton* m_submit;
    QPushButton* m_approve;
    QPushButton* m_reject;
};

}  // namespace batchui
