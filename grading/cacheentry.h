#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

struct Outcome;

// One judging kept in grading's cache: a line with the MD5 of the rest,
// then the judging as compact JSON. An entry proves itself when read, so a
// file cut short or changed is judged again, never believed.
namespace CacheEntry {

QByteArray bytes(const QJsonObject &judging);
// The judging, or nothing when the bytes do not match their digest.
std::optional<QJsonObject> read(const QByteArray &bytes);

// Whether a judging says something about the source alone: not when the
// judge failed, nor when the compiler failed for want of disk room.
bool worthKeeping(const Outcome &outcome, const QStringList &compileLog);

} // namespace CacheEntry
