#include "modalanswerer.h"

#include "signin/logindialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>

ModalAnswerer::ModalAnswerer()
{
    connect(&poll, &QTimer::timeout, this, &ModalAnswerer::answer);
    poll.start(5);
}

void ModalAnswerer::signInWith(const QString &id, const QString &password)
{
    loginId = id;
    loginPassword = password;
}

void ModalAnswerer::queueFile(const QString &path)
{
    files << path;
}

QStringList ModalAnswerer::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result << box.text;
    return result;
}

void ModalAnswerer::answerLogin(LoginDialog *login)
{
    switch (loginAction) {
    case LoginAction::SignIn:
        login->usernameEdit->setText(loginId);
        login->passwordEdit->setText(loginPassword);
        // Queued: Login may open a box of its own, which this same timer
        // must be free to answer.
        QMetaObject::invokeMethod(
            login->buttonBox->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
        break;
    case LoginAction::Abort:
        login->buttonBox->button(QDialogButtonBox::Cancel)->click();
        break;
    case LoginAction::Close:
        login->close();
        break;
    case LoginAction::Escape:
        QTest::keyClick(login, Qt::Key_Escape);
        break;
    }
}

void ModalAnswerer::answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;

    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        boxes.append({ box->windowTitle(), box->text() });
        if (echoBoxes) {
            std::printf("box: %s\n", qPrintable(box->text()));
            std::fflush(stdout);
        }
        box->done(QMessageBox::Ok);
    } else if (auto *login = qobject_cast<LoginDialog *>(modal)) {
        answerLogin(login);
    } else if (auto *picker = qobject_cast<QFileDialog *>(modal)) {
        if (files.isEmpty()) {
            picker->reject();
        } else {
            picker->selectFile(files.takeFirst());
            QMetaObject::invokeMethod(picker, "accept");
        }
    }
}
