#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent);

    QLabel *usernameLabel = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    bool loggedIn = false;

    static QString studentIdProblem(const QString &id);

signals:
    void acceptLogin(QString &username, QString &password);

public slots:
    void slotAcceptLogin();
    void slotAbortLogin();

private:
    void setUpGUI();
    void placeOnScreen();
};
