#pragma once

#include "grading/judgement.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

struct Outcome;

// One judging kept in grading's cache: a line with the MD5 of the rest,
// then the judging of the source as compact JSON (the cache entry's form of
// a Judgement). An entry proves itself when read, so a file cut short or
// changed is judged again, never believed.
namespace CacheEntry {

QByteArray bytes(const Grading::Judgement &judging);
// The judging of the source, or nothing: when the bytes do not match their
// digest (why then empty: a damaged entry is no news), or when they do but
// do not hold a judging (why says what is wrong).
std::optional<Grading::Judgement> read(const QByteArray &bytes, QString *why);

// Whether a judging says something about the source alone: not when the
// judge failed, nor when the compiler failed for want of disk room.
bool worthKeeping(const Outcome &outcome, const QStringList &compileLog);

} // namespace CacheEntry
