#pragma once

#include <QString>

struct GroupResult;
struct Problem;
struct TestResult;

// "Time limit 1 s · memory 256 MiB": what a problem allows a run.
QString limitsText(const Problem &problem);

// How the test list names a test: "Test 2 (sample 2): passed in 0.004 s".
// A secret test is told by its number and its result alone.
QString testListEntry(const TestResult &test);

// How the test list names a scoring problem's group, numbered from 1:
// "Group 2 (secret): 0 of 30 points; test 7: Wrong Answer". A secret group
// is told by its points and its first failing test alone.
QString groupListEntry(const GroupResult &group, int number);
