#include "signin/logindialog.h"

#include "ui/messages.h"
#include "common/settings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent)
{
    loggedIn = false;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setUpGUI();
    setWindowTitle(tr("Login"));
    setModal(true);
    placeOnScreen();
    usernameEdit->setPlaceholderText(QStringLiteral("Enter Your Student ID"));
    passwordEdit->setPlaceholderText(QStringLiteral("Enter the Password"));
    loggedIn = false;
}

void LoginDialog::setUpGUI()
{
    auto *layout = new QGridLayout(this);

    QFont font;
    font.setPointSize(12);

    usernameEdit = new QLineEdit(this);
    usernameEdit->setFont(font);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setFont(font);
    passwordEdit->setEchoMode(QLineEdit::Password);

    usernameLabel = new QLabel(this);
    usernameLabel->setFont(font);
    usernameLabel->setText(tr("Username"));
    usernameLabel->setBuddy(usernameEdit);
    passwordLabel = new QLabel(this);
    passwordLabel->setFont(font);
    passwordLabel->setText(tr("Password"));
    passwordLabel->setBuddy(passwordEdit);

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setFont(font);
    buttonBox->addButton(QDialogButtonBox::Ok);
    buttonBox->addButton(QDialogButtonBox::Cancel);
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Login"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Abort"));
    connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
        &LoginDialog::slotAbortLogin);
    connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
        &LoginDialog::slotAcceptLogin);

    layout->addWidget(usernameLabel, 0, 0);
    layout->addWidget(usernameEdit, 0, 1);
    layout->addWidget(passwordLabel, 1, 0);
    layout->addWidget(passwordEdit, 1, 1);
    layout->addWidget(buttonBox, 2, 0, 1, 2);
    setLayout(layout);
}

// The parent is the main window before it has its form, so its centre is
// that of a fresh top-level window; halving it again is how the dialog has
// always been placed, a little left of and above the screen's centre.
void LoginDialog::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint screenCentre
        = screen ? QRect(QPoint(0, 0), screen->geometry().size()).center() : QPoint(0, 0);
    const QPoint parentCentre = parentWidget() ? parentWidget()->rect().center() : QPoint(0, 0);
    move(screenCentre - QPoint(parentCentre.x() / 2, parentCentre.y() / 2));
}

// The ID names files in the work directory (the archive copy of the source,
// the file removed at exit), so it must be one plain file-name component.
QString LoginDialog::studentIdProblem(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return tr("The student ID cannot be \".\" or \"..\".");
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control)
            return tr("The student ID cannot contain control characters.");
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return tr("The student ID cannot contain the character \"%1\".").arg(c);
    }
    return QString();
}

void LoginDialog::slotAcceptLogin()
{
    QString username = usernameEdit->text();
    QString password = passwordEdit->text();
    emit acceptLogin(username, password);

    if (!Settings::passwordMatches(password)) {
        const QString lockProblem = Settings::lockProblem();
        showErrorMessage(
            lockProblem.isEmpty() ? QStringLiteral("Authentication Failed") : lockProblem);
        reject();
        return;
    }

    const QString idProblem = studentIdProblem(username);
    if (!idProblem.isEmpty()) {
        showErrorMessage(idProblem + QLatin1Char(' ') + tr("Please correct it."));
        usernameEdit->setFocus();
        return;
    }

    loggedIn = true;
    close();
}

void LoginDialog::slotAbortLogin()
{
    loggedIn = false;
    reject();
}
