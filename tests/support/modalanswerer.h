#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class LoginDialog;

// Answers the modal dialogs that the window opens while a test drives it:
// every message box is recorded (title and text) and closed with its OK
// button, the sign-in dialog is filled in and accepted, and each file dialog
// takes the next queued path (or is cancelled when none is queued).
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
    };

    enum class LoginAction { SignIn, Abort, Close, Escape };

    ModalAnswerer();

    void signInWith(const QString &id, const QString &password);
    void answerLoginWith(LoginAction action) { loginAction = action; }
    void queueFile(const QString &path);

    QList<Box> boxes;
    bool echoBoxes = false; // print each box to standard output as it is answered
    QStringList texts() const;
    void clear() { boxes.clear(); }

private:
    void answer();
    void answerLogin(LoginDialog *login);

    QTimer poll;
    QString loginId;
    QString loginPassword;
    LoginAction loginAction = LoginAction::SignIn;
    QStringList files;
};
