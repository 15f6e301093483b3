#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class Session;

// The student's own tests of the current problem: each an input and, when
// they know it, its expected output, kept in their own data folder. Added,
// changed and removed here; the session keeps them and runs them.
class OwnTestsDialog : public QDialog
{
    Q_OBJECT

public:
    OwnTestsDialog(Session &session, QWidget *parent);

    // Paints the current problem's tests, the one picked kept where it can be.
    void paintTests();

private:
    void showPicked();
    void startNew();
    void save();
    void removePicked();
    void tell(const QString &failure, int pick, const QString &done);

    Session &session;
    QListWidget *list = nullptr;
    QPlainTextEdit *input = nullptr;
    QCheckBox *hasExpected = nullptr;
    QPlainTextEdit *expected = nullptr;
    QLabel *status = nullptr;
    QPushButton *removeButton = nullptr;
};
