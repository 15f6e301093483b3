#include "judge/comparison.h"

#include "common/contract.h"
#include "common/linerule.h"
#include "common/regularfile.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace tarnwell;

// A descriptor that closes itself, read by the line rule.
class OpenFile
{
public:
    OpenFile(const QString &path, QString &error)
    {
        std::string reason;
        fd = openRegularFile(QFile::encodeName(path).toStdString(), Follow::NoLinks, reason);
        if (fd < 0)
            error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(reason));
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool isOpen() const { return fd >= 0; }
    linerule::LineReader reader() const
    {
        const int descriptor = fd;
        return linerule::LineReader(
            [descriptor](char *buffer, std::size_t size) -> std::ptrdiff_t {
                ssize_t got;
                do {
                    got = ::read(descriptor, buffer, size);
                } while (got < 0 && errno == EINTR);
                return got;
            },
            std::uint64_t(contract::outputLimitBytes));
    }

private:
    int fd = -1;
};

QByteArray bytesOf(std::string_view view)
{
    return QByteArray(view.data(), int(view.size()));
}

} // namespace

Difference compareOutputs(const QString &expectedPath, const QString &resultPath)
{
    Difference difference;
    const OpenFile expected(expectedPath, difference.unreadable);
    const OpenFile result(resultPath, difference.unreadable);
    if (!expected.isOpen() || !result.isOpen()) {
        difference.readable = false;
        return difference;
    }

    linerule::LineReader expectedLines = expected.reader();
    linerule::LineReader resultLines = result.reader();
    linerule::FirstDifference first;
    const linerule::Comparison comparison
        = linerule::compareLines(expectedLines, resultLines, &first);
    if (comparison == linerule::Comparison::Failed) {
        difference.readable = false;
        difference.unreadable = resultLines.overCap()
            ? QStringLiteral("%1 is larger than the output limit").arg(resultPath)
            : QStringLiteral("cannot read %1 or %2").arg(expectedPath, resultPath);
        return difference;
    }
    difference.line = qint64(first.line);
    difference.expectedHasLine = first.firstHasLine;
    difference.resultHasLine = first.secondHasLine;
    difference.expectedLine = bytesOf(first.firstStart);
    difference.resultLine = bytesOf(first.secondStart);
    return difference;
}
