#pragma once

#include "problems/problem.h"

class GroupFiles;
class SealedSet;

// One test group's rules, from the format's files. A legacy group's are
// those of the nearest testdata.yaml from its folder up to data/ (the
// default grader's flags, scores and range); a newer group's are its own
// test_group.yaml's (or, in early drafts, testdata.yaml's): max_score,
// score_aggregation and require_pass, or 2023-07's scoring map. maxGiven
// says whether the group gives its own greatest score.
SetRefusal readLegacyGroup(
    const SealedSet &set, GroupFiles &groups, const QString &id, TestGroup &group);
SetRefusal readNewerGroup(const SealedSet &set, GroupFiles &groups, const QString &id,
    bool draft2023, TestGroup &group, bool &maxGiven);
