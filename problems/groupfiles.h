#pragma once

#include "problems/refusal.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <yaml-cpp/yaml.h>

class SealedSet;

// A package's testdata.yaml, test_group.yaml and tests' own .yaml files,
// each read through the seal once however many tests and groups ask.
class GroupFiles
{
public:
    explicit GroupFiles(const SealedSet &set)
        : set(set)
    {
    }

    // A map of keys, or null when the file is not there.
    SetRefusal read(const QString &relative, YAML::Node &node);

    // The arguments the file gives the output validator under key, a text
    // of words or a list; given says whether it gives any.
    SetRefusal arguments(
        const QString &relative, const QString &key, bool &given, QStringList &arguments);

private:
    const SealedSet &set;
    QHash<QString, YAML::Node> files;
};
