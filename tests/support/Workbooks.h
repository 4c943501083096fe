#pragma once

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

// The workbooks of the list tests, written by a real spreadsheet writer
// (openpyxl; tests/data/lists/make_workbooks.py lists them) into a folder of
// the test's own.
namespace workbooks {

inline bool make(const QString& folder) {
    QProcess python;
    python.start(QStringLiteral(HDT_PYTHON3),
                 {QStringLiteral(HDT_TEST_DATA "/lists/make_workbooks.py"), folder});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning().noquote() << "make_workbooks.py failed:" << python.readAllStandardError();
        return false;
    }
    return true;
}

}  // namespace workbooks
