#pragma once

#include "problems/refusal.h"

#include <QByteArray>
#include <QString>

#include <yaml-cpp/yaml.h>

// Every YAML file of a set is read through readYamlFile, so that none is
// half read: yaml-cpp's Load keeps the first document and quietly drops
// what follows it, and a stray line or an indented first line makes it end
// that document early. document is null for an empty file.
SetRefusal readYamlFile(const QString &path, const QByteArray &bytes, YAML::Node &document);

// "path line N" for a node of a file read from path; path alone where
// yaml-cpp knows no line.
QString atLine(const QString &path, const YAML::Mark &mark);

// A key read as a text: empty when the node is absent or null, refused when
// it is a map or a list (what names the key in the message).
SetRefusal readYamlText(
    const YAML::Node &node, const QString &path, const QString &what, QString &text);
