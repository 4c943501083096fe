/*
 * Stands in for a user at the program's prompts: a test queues answers beforehand, the code under
 * test calls the port, and the test then reads what was recorded. The queue is one first-in,
 * first-out list shared by all kinds of prompt, so answers must be queued in the order the prompts
 * will come. Each prompt records its text first and then goes through take(), which hands out the
 * front answer only when its kind matches. Messages, chooser kinds and opened URLs are recorded
 * without using up an answer.
 */
#pragma once

#include <QList>
#include <QStringList>
#include <QtTest/QTest>
#include <functional>
#include <variant>

#include "common/UserInterface.h"

// The UI port of the tests: records every message and answers every prompt
// from a script. A prompt the script did not expect fails the test.
class ScriptedUi : public UserInterface {
public:
    struct Message {
        QString text;
        QString caption;
        MsgIcon icon;
    };

    // --- script -------------------------------------------------------------
    void answerQuestion(bool ok) { m_answers.push_back(Answer{Kind::Question, ok, {}, 0}); }
    // An empty path reads the same to the caller as an unexpected chooser, since chooseOpenFile()
    // passes on the text alone; only the latter fails the test.
    void answerOpenFile(const QString& path) {
        m_answers.push_back(Answer{Kind::OpenFile, true, path, 0});
    }
    void answerSaveFile(const QString& path) {
        m_answers.push_back(Answer{Kind::SaveFile, true, path, 0});
    }
    void answerCertificate(int index) {
        m_answers.push_back(Answer{Kind::Certificate, true, {}, index});
    }
    // A secret; std::nullopt stands for Cancel.
    void answerSecret(const std::optional<QString>& secret) {
        // Cancel is kept in `ok`, not in the text: std::nullopt queues ok = false, while an empty
        // secret queues ok = true and reaches the caller as an empty string rather than as Cancel.
        m_answers.push_back(
            Answer{Kind::Secret, secret.has_value(), secret.value_or(QString()), 0});
    }
    // A line of text; std::nullopt stands for Cancel.
    void answerText(const std::optional<QString>& text) {
        m_answers.push_back(Answer{Kind::Text, text.has_value(), text.value_or(QString()), 0});
    }
    // Runs whenever a message box is shown, after it was recorded (e.g. to
    // check the store, or to take the focus as a real box does).
    std::function<void(const QString&)> onMessage;
    // Answers left over fail nothing by themselves; a test that needs every prompt to have come
    // must check this at its end.
    bool scriptDone() const { return m_answers.isEmpty(); }

    // --- record -------------------------------------------------------------
    QList<Message> messages;
    QStringList questions;
    QStringList filters;           // "DESCRIPTION|pattern" of every chooser shown
    QList<FileKind> chooserKinds;  // as announced before each chooser
    QList<QList<CertificateInfo>> certificateChoices;
    QStringList secretPrompts;
    QStringList textPrompts;
    // Every URL the desktop was asked to open; nothing is launched. The
    // answer is openUrlResult.
    QList<QUrl> openedUrls;
    // A setting rather than a record: clear() leaves it as the test set it.
    bool openUrlResult = true;

    QStringList texts() const {
        QStringList out;
        for (const auto& m : messages) out << m.text;
        return out;
    }
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    // Empties the record only. Answers still queued, onMessage and openUrlResult stay, so a test
    // can clear between two steps without losing the rest of its script.
    void clear() {
        messages.clear();
        questions.clear();
        filters.clear();
        chooserKinds.clear();
        certificateChoices.clear();
        secretPrompts.clear();
        textPrompts.clear();
        openedUrls.clear();
    }

    // --- the port -----------------------------------------------------------
    void message(const QString& text, const QString& caption, MsgIcon icon) override {
        messages.push_back(Message{text, caption, icon});
        // Since the message is already stored, lastText() inside the handler gives this very text.
        if (onMessage) onMessage(text);
    }
    bool question(const QString& text, const QString& caption) override {
        // Recorded before take(), so that a question the script did not expect still shows in the
        // list.
        questions << text;
        return take(Kind::Question, text).ok;
    }
    void setChooserKind(FileKind kind) override { chooserKinds << kind; }
    QString chooseOpenFile(const QString& description, const QString& pattern) override {
        filters << description + QLatin1Char('|') + pattern;
        return take(Kind::OpenFile, description).text;
    }
    QString chooseSaveFile(const QString& description, const QString& pattern) override {
        filters << description + QLatin1Char('|') + pattern;
        return take(Kind::SaveFile, description).text;
    }
    int chooseCertificate(const QList<CertificateInfo>& certificates) override {
        certificateChoices << certificates;
        return take(Kind::Certificate, QStringLiteral("certificate")).index;
    }
    std::optional<QString> askSecret(const QString& prompt, const QString& what) override {
        secretPrompts << prompt;
        // Copied out because both `ok` and the text are needed, and a second take() would use up
        // the next answer.
        const Answer a = take(Kind::Secret, prompt);
        if (!a.ok) return std::nullopt;
        return a.text;
    }
    std::optional<QString> askText(const QString& prompt, const QString&) override {
        textPrompts << prompt;
        const Answer a = take(Kind::Text, prompt);
        if (!a.ok) return std::nullopt;
        return a.text;
    }
    bool openUrl(const QUrl& url) override {
        openedUrls << url;
        return openUrlResult;
    }

private:
    enum class Kind { Question, OpenFile, SaveFile, Certificate, Secret, Text };
    // One shape for all kinds: `text` holds a path, secret or line, `index` counts for
    // certificates only, and the fields a kind does not use are filled with neutral values.
    struct Answer {
        Kind kind;
        bool ok;
        QString text;
        int index;
    };
    static const char* name(Kind k) {
        switch (k) {
            case Kind::Question:
                return "question";
            case Kind::OpenFile:
                return "open-file chooser";
            case Kind::SaveFile:
                return "save-file chooser";
            case Kind::Certificate:
                return "certificate choice";
            case Kind::Secret:
                return "PIN prompt";
            case Kind::Text:
                return "text prompt";
        }
        return "?";
    }
    // Looks at the front answer only, never further back. With Secret then Question queued, a
    // question that comes first fails the test and gets false; both answers stay, and a later
    // askSecret() still receives its own.
    Answer take(Kind kind, const QString& what) {
        if (m_answers.isEmpty() || m_answers.front().kind != kind) {
            // qFail records the failure and returns, so the code under test runs on and needs an
            // answer it can handle.
            QTest::qFail(
                qPrintable(
                    QStringLiteral("unexpected %1: %2").arg(QLatin1String(name(kind)), what)),
                __FILE__, __LINE__);
            // Reads as a refusal for every kind: false for a question, an empty path for a
            // chooser, -1 for a certificate, std::nullopt for a secret or text.
            return Answer{kind, false, {}, -1};
        }
        return m_answers.takeFirst();
    }
    QList<Answer> m_answers;
};
