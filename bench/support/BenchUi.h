#pragma once

#include <QStringList>

#include "common/UserInterface.h"

// The UI port of the benchmark programs: records the messages, answers every
// question with OK and every PIN prompt with HDT_BENCH_PASSWORD (the password
// of a throwaway benchmark certificate).
class BenchUi : public UserInterface {
public:
    QStringList messages;
    void message(const QString& text, const QString&, MsgIcon) override { messages << text; }
    bool question(const QString&, const QString&) override { return true; }
    QString chooseOpenFile(const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&) override { return {}; }
    int chooseCertificate(const QList<CertificateInfo>&) override { return 0; }
    std::optional<QString> askSecret(const QString&, const QString&) override {
        return qEnvironmentVariable("HDT_BENCH_PASSWORD");
    }
};
