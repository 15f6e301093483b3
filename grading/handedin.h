#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What students hand in (a class folder, a drop box) is read below a
// descriptor of the folder the teacher named: every name is opened with
// O_NOFOLLOW and checked on the open descriptor, so no link, FIFO or device
// a student planted leads the grader into the teacher's own files.

// A file as it was read, with the facts of its inode at that moment.
struct HandedFile
{
    QByteArray bytes;
    uint owner = 0; // the uid that owns it
    qint64 changedNs = 0; // status-change time, which its writer cannot set
    QDateTime modified; // UTC
};

class HandedFolder
{
public:
    // The folder the teacher named; a link there is the teacher's own choice.
    static HandedFolder open(const QString &path, QString *why);

    bool isValid() const { return descriptor != nullptr; }
    QString path() const { return where; }
    // Every name in it but . and .., sorted.
    QStringList names() const;
    // A folder below it, never through a link; why says what it is instead.
    HandedFolder folder(const QString &name, QString *why) const;
    // A regular file below it of at most cap bytes, never through a link.
    std::optional<HandedFile> file(const QString &name, qint64 cap, QString *why) const;
    // What the name is when it is not a regular file: "a symbolic link", ...
    QString kindOf(const QString &name) const;

private:
    std::shared_ptr<const int> descriptor;
    QString where;
};

// The account's login name, or its number when it has none.
QString accountName(uint uid);
// The account for the teacher's eyes: "ann (uid 1002)", or "uid 1002" when
// no account has that number.
QString accountText(uint uid);
// A uid given as a number (taken as it is, with or without an account) or
// as a login name; nothing when no account has that name.
std::optional<uint> accountUid(const QString &nameOrUid);
