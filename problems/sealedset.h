#pragma once

#include "problems/refusal.h"
#include "problems/seal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace YAML {
class Node;
}

// A set's folder and its seal, as every part of the loader reads them:
// each file is first looked up in MD5SUMS, then read once, and its digest
// taken from the very bytes that are used. Nothing outside the set is read.
class SealedSet
{
public:
    explicit SealedSet(const QString &folder);

    // The folder checked, then MD5SUMS read; a fault here refuses the set.
    SetRefusal open();

    const QString &root() const { return rootPath; }
    const QString &canonicalRoot() const { return canonicalPath; }
    QString pathOf(const QString &relative) const;
    // A file, a folder or a link is there, even a link that leads nowhere.
    bool holds(const QString &relative) const;

    // The name the seal lists the file under: the link read, or where it
    // leads inside the set.
    SetRefusal sealKey(const QString &relative, QString &key) const;
    // Whole into bytes when asked (what is parsed is then what was
    // digested), else streamed, as test data can be large; digest is what
    // the file's bytes came to.
    SetRefusal readSealed(
        const QString &relative, QByteArray *bytes, QString *digest = nullptr) const;
    // A sealed YAML file, read whole or refused.
    SetRefusal readYaml(const QString &relative, YAML::Node &document) const;

    // The files MD5SUMS lists that are not there, relative to the set.
    QStringList missingFiles() const;
    SetRefusal listedButMissing(const QString &relative) const;

private:
    SetRefusal checkFolder();
    SetRefusal readSeal();

    QString rootPath;
    QString canonicalPath;
    Seal seal;
};

// A name the judge passes to the interpreter (a validator's file, a test's
// input) must pass its one gate; a package that fails it runs nothing.
SetRefusal uncarriedName(const QString &path, const QString &name);
