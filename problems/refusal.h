#pragma once

#include <QString>

// Why a problem set, or one problem of it, is refused. Tests look at the
// code; people read the message, which names the folder or file.
enum class SetFault {
    None,
    Unreadable, // a folder or file missing, not what it should be, or unreadable
    BadYaml, // not valid YAML, or not the shape the format gives it
    MissingFolder, // problems.yaml names a folder the set lacks
    DuplicateFolder,
    EscapingFolder, // a name or link that leads out of the set
    UncarriedName, // a name the judge would pass to the interpreter could be read as its syntax
    BadLabel,
    DuplicateLabel,
    EmptySet,
    BadLimit,
    RefusedValidator, // a custom or interactive validator, or validator flags
    RefusedScoring, // a scoring problem's rule that cannot be judged as the format means it
    MissingAnswer, // a test input without its .ans
    NoTests,
    SealMissing, // no MD5SUMS, or a line of it that is not a seal
    NotSealed, // a file read but not listed in MD5SUMS
    SealedFileMissing, // a file listed in MD5SUMS but missing
    DigestMismatch,
};

struct SetRefusal
{
    SetFault code = SetFault::None;
    QString message;

    bool refused() const { return code != SetFault::None; }
};
