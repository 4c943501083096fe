#include "common/ui/QtUserInterface.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A window manager cuts a caption that does not fit beside the title bar's own
// icon and buttons ("恒…行" above "密码修改成功"), and Qt leaves room for only a
// little of them. A box is made wide enough for its whole caption, in the bold
// face title bars use, beside a window icon and three buttons.
void makeRoomForCaption(QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int needed = metrics.horizontalAdvance(box.windowTitle()) +
                       QtUserInterface::captionDecorationWidth(metrics);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // The box sizes itself from its layout's minimum when it is shown.
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QString chooseFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& description,
                   const QString& pattern, const QString& startFolder) {
    const bool save = mode == QFileDialog::AcceptSave;
    QFileDialog dialog(parent, save ? QStringLiteral("另存为") : QStringLiteral("打开"));
    dialog.setAcceptMode(mode);
    // The open chooser lets any name through: the caller reports a file it
    // cannot read. The overwrite question is the system's own (FileChooser).
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QtUserInterface::fileDialogFilter(description, pattern));
    dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString QtUserInterface::defaultStartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString QtUserInterface::startFolder() const {
    if (m_folders) {
        const QString last = m_folders->folder(m_kind);
        if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    }
    return defaultStartFolder();
}

QString QtUserInterface::chooseAndRemember(QFileDialog::AcceptMode mode,
                                           const QString& filterDescription,
                                           const QString& pattern) {
    const QString chosen =
        chooseFile(dialogParent(), mode, filterDescription, pattern, startFolder());
    if (!chosen.isEmpty() && m_folders)
        m_folders->remember(m_kind, QFileInfo(chosen).absolutePath());
    // A chooser not announced by its kind starts as an export's.
    m_kind = FileKind::Export;
    return chosen;
}

// Looked up for each dialog, since the active window changes. A modal widget comes first, so that
// a message raised from an open dialog appears over it. With no active window the result is null
// and the dialog has no parent.
QWidget* QtUserInterface::dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

int QtUserInterface::captionDecorationWidth(const QFontMetrics& titleFont) {
    // Icon, minimise, maximise and close buttons, each about two lines of the
    // title's text wide, and the frame's margins.
    return 9 * titleFont.height();
}

// "Text files (*.txt)" with "*.txt" loses its own bracket and becomes "Text files (*.txt *.TXT)";
// both cases are listed because matching can depend on case. An empty description with "*.txt"
// gives "*.txt (*.txt *.TXT)".
QString QtUserInterface::fileDialogFilter(const QString& filterDescription,
                                          const QString& pattern) {
    QString name = filterDescription.trimmed();
    const int bracket = name.indexOf(QLatin1Char('('));
    if (bracket > 0) name = name.left(bracket).trimmed();
    QStringList patterns{pattern.toLower(), pattern.toUpper()};
    patterns.removeDuplicates();
    if (name.isEmpty()) name = patterns.first();
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void QtUserInterface::message(const QString& text, const QString& caption, MsgIcon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, dialogParent());
    box.setObjectName(QStringLiteral("messageBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    makeRoomForCaption(box);
    box.exec();
}

bool QtUserInterface::question(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    dialogParent());
    box.setObjectName(QStringLiteral("questionBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    makeRoomForCaption(box);
    return box.exec() == QMessageBox::Ok;
}

QString QtUserInterface::chooseOpenFile(const QString& filterDescription, const QString& pattern) {
    return chooseAndRemember(QFileDialog::AcceptOpen, filterDescription, pattern);
}

QString QtUserInterface::chooseSaveFile(const QString& filterDescription, const QString& pattern) {
    return chooseAndRemember(QFileDialog::AcceptSave, filterDescription, pattern);
}

// The result is an index into `certificates`, or -1 on Cancel or with nothing chosen. Rows are
// added in list order and the tree is not sorted, so a row's position is that index: choosing the
// second gives 1. Turning on sorting would break this.
int QtUserInterface::chooseCertificate(const QList<CertificateInfo>& certificates) {
    QDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("dlgCertificate"));
    dialog.setWindowTitle(QStringLiteral("选择证书"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("请选择用于签名的证书："), &dialog));
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("certificateList"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("颁发给"), QStringLiteral("颁发者"),
                           QStringLiteral("序列号"), QStringLiteral("有效期")});
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    for (const CertificateInfo& c : certificates) {
        list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{c.subject, c.issuer, c.serialHex,
                        c.notBefore.toString(dateFormat) + QStringLiteral(" 至 ") +
                            c.notAfter.toString(dateFormat)}));
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    dialog.resize(720, 280);
    if (dialog.exec() != QDialog::Accepted) return -1;
    // The dialog is closed but still exists, so its list can be read.
    QTreeWidgetItem* current = list->currentItem();
    return current ? list->indexOfTopLevelItem(current) : -1;
}

std::optional<QString> QtUserInterface::askSecret(const QString& prompt, const QString& what) {
    QInputDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("dlgSecret"));
    dialog.setWindowTitle(kAppCaption);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    // The label is the field's buddy: an "&" in a file name or an address's
    // query would otherwise be taken for a shortcut and not shown.
    QString label =
        what.isEmpty() || prompt.contains(what) ? prompt : prompt + QLatin1Char('\n') + what;
    dialog.setLabelText(label.replace(QLatin1Char('&'), QLatin1String("&&")));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    const bool ok = dialog.exec() == QDialog::Accepted;
    std::optional<QString> secret;
    if (ok) secret = dialog.textValue();
    // Leave no copy of the secret in the dialog's own field.
    dialog.setTextValue(QString());
    return secret;
}

bool QtUserInterface::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::optional<QString> QtUserInterface::askText(const QString& prompt, const QString& caption) {
    QInputDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("dlgText"));
    dialog.setWindowTitle(caption);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Wide enough for a sentence and for the caption in the title bar.
    const QFontMetrics metrics(dialog.font());
    dialog.resize(qMax(360, metrics.horizontalAdvance(caption) + captionDecorationWidth(metrics)),
                  dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void QtUserInterface::progressStart(const QString& label, int maximum) {
    // Removes a dialog left from an earlier run, so that the new one does not stand beside it.
    progressEnd();
    // A range of 0 to 0 would show a busy bar with no position, so the maximum is at least 1.
    m_progress = new QProgressDialog(label, QString(), 0, qMax(maximum, 1), dialogParent());
    m_progress->setObjectName(QStringLiteral("dlgProgress"));
    m_progress->setWindowTitle(kAppCaption);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumDuration(400);
    // Reaching the maximum then does not hide the dialog; it stays up until progressEnd().
    m_progress->setAutoClose(false);
    m_progress->setValue(0);
}

// Does nothing without a dialog. A position past the end shows as full: 12 of 10 is set as 10.
void QtUserInterface::progressStep(int position) {
    if (!m_progress) return;
    // A window-modal progress dialog lets the event loop run on every step,
    // which keeps the windows painted during long work.
    m_progress->setValue(qMin(position, m_progress->maximum()));
}

void QtUserInterface::progressEnd() {
    if (!m_progress) return;
    m_progress->reset();
    delete m_progress;
}
