#pragma once

#include <QString>
#include <QTemporaryDir>

// A real small disk for tests of what a full disk does: a tmpfs mounted on
// a fresh folder, filled to the last byte on demand. Mounting needs root;
// a test skips when mounted() is false, saying why(). The disk is
// unmounted when the fixture goes, whatever the test did.
class FullDisk
{
public:
    explicit FullDisk(const QString &size = QStringLiteral("1m"));
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return isMounted; }
    const QString &why() const { return reason; }
    QString path() const { return dir.path(); }

    // Writes a filler file until the disk refuses more, then gives back
    // about left bytes of it; false if the disk never refused.
    bool fill(qint64 left = 0);
    // Frees the room fill() took.
    void drain();

private:
    QTemporaryDir dir;
    bool isMounted = false;
    QString reason;
};
