#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class MainWindow;
class ModalAnswerer;

// A private folder for one test: a copy of the shipped test data under
// database/, a work directory, a settings file naming it, and the user's
// data folder (XDG_DATA_HOME) under data/. The process's
// current directory is the folder while the workspace lives, as if the
// program had been started there.
class Workspace
{
public:
    Workspace();
    ~Workspace();

    QString root() const { return dir.path(); }
    QString database() const { return dir.path() + QStringLiteral("/database"); }
    QString work() const { return dir.path() + QStringLiteral("/work"); }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString settingsFile() const { return dir.path() + QStringLiteral("/tarnwell.ini"); }
    // Stands in for the system-wide file while the workspace lives.
    QString systemSettingsFile() const { return dir.path() + QStringLiteral("/system.ini"); }

    void setSetting(const QString &key, const QString &value);
    QString writeFile(const QString &relativePath, const QByteArray &content);
    static QByteArray readFile(const QString &path);

    // Signs in with the right password and the given ID, answering the
    // welcome box, and returns the window it opened.
    std::unique_ptr<MainWindow> openWindow(ModalAnswerer &answerer, const QString &id);

    static QString sourceTree();

private:
    QTemporaryDir dir;
    QString previousCurrent;
    QByteArray previousSettings;
    QByteArray previousData;
};
