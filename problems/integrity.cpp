#include "app/mainwindow.h"

#include "app/datadir.h"
#include "app/messages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

// The digest of the file's bytes as stored, or an empty string when it
// cannot be read, which then matches no expected digest.
QString MainWindow::fileMd5(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

bool matches(const QString &digest, const QString &expected)
{
    return digest.compare(expected, Qt::CaseSensitive) == 0;
}

} // namespace

// Checks the staged copies of the current problem's test data against the
// built-in digests. At most one box is shown: the input is checked first.
bool MainWindow::testDataIntact(const QString &inputCopy, const QString &expectedCopy)
{
    if (!QFileInfo(databaseDir).isDir()) {
        showErrorMessage(DataDir::notFoundMessage(startDir, QCoreApplication::applicationDirPath()));
        return false;
    }
    if (!matches(fileMd5(inputCopy), inputDigests.at(problemIndex))) {
        showErrorMessage(QStringLiteral("Test Input Data Flawed: Please contact TA or teacher for help"));
        return false;
    }
    if (!matches(fileMd5(expectedCopy), outputDigests.at(problemIndex))) {
        showErrorMessage(QStringLiteral("Test Output Data Flawed: Please contact TA or teacher for help"));
        return false;
    }
    return true;
}
