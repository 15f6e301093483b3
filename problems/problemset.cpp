// How a set is read: MD5SUMS first, since it vouches for everything else;
// then the catalogue (problems.yaml, or the sub-folders holding a
// problem.yaml); then each package on its own, so that a fault in one
// blocks only that problem. Every file read is first looked up in the seal,
// then read once, and its digest taken from the very bytes that are used.
// Test data is only digested here: the judge checks it again when it runs.

#include "problems/problemset.h"

#include "common/commandline.h"
#include "common/regularfile.h"
#include "common/sandboxsettings.h"
#include "problems/seal.h"
#include "problems/yamlfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

const QString sealFile = Seal::fileName();
const QString catalogueFile = QStringLiteral("problems.yaml");
const QString packageFile = QStringLiteral("problem.yaml");
const QString timeLimitFile = QStringLiteral(".timelimit");

constexpr double defaultTimeLimitSeconds = 5;
// Far above any exercise, and low enough that the waits built from it stay
// within an int of milliseconds.
constexpr double longestTimeLimitSeconds = 3600;
constexpr qint64 largestMemoryMiB = qint64(1) << 20;

SetRefusal refuse(SetFault code, const QString &message)
{
    return SetRefusal { code, message };
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString fromYaml(const std::string &text)
{
    return QString::fromStdString(text);
}

QString scalarOf(const YAML::Node &node)
{
    return node.IsDefined() && node.IsScalar() ? fromYaml(node.Scalar()).trimmed() : QString();
}

bool present(const YAML::Node &node)
{
    return node.IsDefined() && !node.IsNull();
}

// limits.<key> in seconds, above 0 and at most the longest time limit;
// seconds stays empty when the key is not there.
SetRefusal readSeconds(
    const YAML::Node &limits, const char *key, const QString &path, std::optional<double> &seconds)
{
    const YAML::Node node = limits[key];
    if (!present(node))
        return {};
    bool number = false;
    const double value = scalarOf(node).toDouble(&number);
    if (!number || !std::isfinite(value) || value <= 0 || value > longestTimeLimitSeconds) {
        return refuse(SetFault::BadLimit,
            QStringLiteral("%1: %2 %3 is not a number of seconds above 0 and at most %4")
                .arg(atLine(path, node.Mark()), QLatin1String(key),
                    quoted(fromYaml(YAML::Dump(node))))
                .arg(longestTimeLimitSeconds));
    }
    seconds = value;
    return {};
}

// yaml-cpp throws where a document is not what we look for. The cases we
// know are checked before they can throw; this keeps one we overlooked from
// ending the program.
template <typename Work> SetRefusal guarded(const QString &path, Work work)
{
    try {
        return work();
    } catch (const YAML::Exception &error) {
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: %2").arg(atLine(path, error.mark), fromYaml(error.msg)));
    }
}

// Only a regular file is read: a FIFO or a device in the set must not
// hold the window.
SetRefusal openRegular(const QString &path, QFile &file)
{
    std::string reason;
    const int fd = tarnwell::openRegularFile(
        QFile::encodeName(path).toStdString(), tarnwell::Follow::Links, reason);
    if (fd < 0) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(reason)));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return {};
}

// The newer format's constants: {{name}} stands for its value in
// test_group.yaml and the like; an unknown name is left as it is.
QString withConstants(const QString &text, const QHash<QString, QString> &constants)
{
    static const QRegularExpression constant(
        QStringLiteral("\\{\\{([A-Za-z_][A-Za-z0-9_]*)\\}\\}"));
    QString result;
    int from = 0;
    QRegularExpressionMatchIterator found = constant.globalMatch(text);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        const auto value = constants.constFind(match.captured(1));
        if (value == constants.constEnd())
            continue;
        result += text.mid(from, match.capturedStart() - from) + *value;
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

struct ValidatorSources;

class Loader
{
public:
    explicit Loader(const QString &folder);

    ProblemSet load();

private:
    SetRefusal checkFolder();
    SetRefusal readSeal();
    SetRefusal readCatalogue(QVector<SetProblem> &problems);
    SetRefusal findPackages(QVector<SetProblem> &problems);
    SetRefusal addPackage(QVector<SetProblem> &problems, const QString &id, const QString &label,
        const QString &where);
    SetRefusal checkListedFilesOutsidePackages(const QVector<SetProblem> &problems);

    void loadPackage(SetProblem &entry);
    SetRefusal checkPackage(const QString &id, Problem &problem);
    SetRefusal listPackages(const YAML::Node &root, QVector<SetProblem> &problems);
    SetRefusal readPackageYaml(const QString &id, Problem &problem, bool &timeLimitGiven);
    SetRefusal describePackage(const YAML::Node &root, const QString &path, const QString &id,
        Problem &problem, bool &timeLimitGiven);
    SetRefusal readTimeLimitFile(const QString &id, Problem &problem);
    SetRefusal findStatement(const QString &id, Problem &problem);
    void findStatementImages(const QString &folder, Problem &problem);
    SetRefusal findTests(const QString &id, Problem &problem);
    SetRefusal describeChecking(const YAML::Node &root, const QString &path, Problem &problem);
    SetRefusal readType(const YAML::Node &type, const QString &path, Problem &problem);
    SetRefusal readValidation(const YAML::Node &validation, const QString &path, Problem &problem);
    SetRefusal readConstants(const YAML::Node &constants, const QString &path);
    SetRefusal readValidatorFlags(const YAML::Node &flags, const QString &path);
    SetRefusal readValidationPasses(const YAML::Node &limits, const QString &path);
    SetRefusal settlePasses(Problem &problem);
    SetRefusal findValidator(const QString &id, Problem &problem);
    SetRefusal describeValidator(const QString &program, Problem &problem);
    SetRefusal listValidator(const QString &path, QStringList &files, Problem &problem);
    SetRefusal sealValidator(const QString &path, ValidatorSources &sources, Problem &problem);
    SetRefusal chooseValidatorLanguage(
        const QString &path, const ValidatorSources &sources, Problem &problem);
    SetRefusal validatorArguments(
        const QString &id, const QString &test, QStringList &arguments, QString &where);
    SetRefusal groupArguments(
        const QString &relative, const QString &key, bool &given, QStringList &arguments);
    SetRefusal readValidatorArguments(const QString &id, const Problem &problem, TestCase &test);
    SetRefusal groupYaml(const QString &relative, YAML::Node &node);
    SetRefusal readScoring(const QString &id, Problem &problem);
    SetRefusal readLegacyGroup(const QString &id, TestGroup &group);
    SetRefusal readNewerGroup(const QString &id, TestGroup &group, bool &maxGiven);
    SetRefusal inferMaxima(const QString &id, Problem &problem, const QVector<bool> &maxGiven);
    SetRefusal checkListedFiles(const QString &prefix);

    SetRefusal sealKey(const QString &relative, QString &key);
    SetRefusal readSealed(const QString &relative, QByteArray *bytes, QString *digest = nullptr);
    SetRefusal parseYaml(const QString &relative, const QByteArray &bytes, YAML::Node &root);

    QString pathOf(const QString &relative) const;

    QString root;
    QString canonicalRoot;
    QString title;
    Seal seal;
    QHash<QString, YAML::Node> groupFiles; // testdata.yaml and the like, read once each

    // What the package being read says of its checking, from problem.yaml.
    struct Checking
    {
        bool newerFormat = false; // problem_format_version names a version after legacy
        bool draft2023 = false; // ... and that version is 2023-07, whose groups nest
        QStringList flags; // validator_flags
        QString flagsWhere;
        QString validation; // what asked for a validator of the package's own
        QHash<QString, QString> constants; // {{name}} in test_group.yaml, and so on
        QString multiPass; // what asked for multi-pass validation, if anything did
        int passes = 2; // limits.validation_passes
    } checking;
};

Loader::Loader(const QString &folder)
    : root(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

QString Loader::pathOf(const QString &relative) const
{
    return root + QLatin1Char('/') + relative;
}

ProblemSet Loader::load()
{
    ProblemSet set;
    set.folder = root;
    QVector<SetProblem> problems;
    set.refusal = checkFolder();
    if (!set.refusal.refused())
        set.refusal = readSeal();
    if (!set.refusal.refused()) {
        set.refusal = QFileInfo::exists(pathOf(catalogueFile)) ? readCatalogue(problems)
                                                               : findPackages(problems);
    }
    if (!set.refusal.refused())
        set.refusal = checkListedFilesOutsidePackages(problems);
    if (!set.refusal.refused() && problems.isEmpty()) {
        set.refusal = refuse(SetFault::EmptySet,
            QFileInfo::exists(pathOf(catalogueFile))
                ? QStringLiteral("%1: lists no problems").arg(pathOf(catalogueFile))
                : QStringLiteral("%1: no sub-folder holds a problem.yaml, so the set "
                                 "has no problems")
                      .arg(root));
    }
    if (set.refusal.refused())
        return set;
    set.title = title;
    for (SetProblem &entry : problems)
        loadPackage(entry);
    set.problems = problems;
    return set;
}

SetRefusal Loader::checkFolder()
{
    const QFileInfo info(root);
    if (!info.exists())
        return refuse(SetFault::Unreadable, QStringLiteral("%1: no such folder").arg(root));
    if (!info.isDir())
        return refuse(SetFault::Unreadable, QStringLiteral("%1: not a folder").arg(root));
    DIR *dir = ::opendir(QFile::encodeName(root).constData());
    if (!dir) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read the folder %1: %2")
                .arg(root, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::closedir(dir);
    canonicalRoot = info.canonicalFilePath();
    // The set's folder is hidden from every program judged, and a folder
    // the sandbox cannot be told of is never half hidden.
    tarnwell::SandboxSettings hiding;
    hiding.hidden.push_back(QFile::encodeName(canonicalRoot).toStdString());
    const tarnwell::FormattedSandbox told = tarnwell::formatSandboxSettings(hiding);
    if (!told.why.empty())
        return refuse(SetFault::UncarriedName,
            QStringLiteral("%1: the set's folder cannot be judged from: its path holds a line "
                           "break or NUL, which the sandbox cannot be told")
                .arg(canonicalRoot));
    return {};
}

// A name the judge passes to the interpreter (a validator's file, a test's
// input) must pass its one gate; a package that fails it runs nothing.
SetRefusal uncarriedName(const QString &path, const QString &name)
{
    if (CommandLine::canCarryName(name))
        return {};
    return refuse(SetFault::UncarriedName,
        QStringLiteral("%1: the name \"%2\" cannot stand in a command line: it holds %3")
            .arg(path, name, CommandLine::refusedCharacters()));
}

SetRefusal Loader::readSeal()
{
    const QString path = pathOf(sealFile);
    if (!QFileInfo::exists(path)) {
        return refuse(SetFault::SealMissing,
            QStringLiteral("%1: missing; a problem set is read only when its MD5SUMS "
                           "seals every file")
                .arg(path));
    }
    QFile file;
    const SetRefusal refusal = openRegular(path, file);
    if (refusal.refused())
        return refusal;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return seal.parse(text, path);
}

// The seal may name a file by the link that was read or, as find -type f
// lists a set, by where the link leads inside the set. Nothing is read
// that lies outside it.
SetRefusal Loader::sealKey(const QString &relative, QString &key)
{
    const QString canonical = QFileInfo(pathOf(relative)).canonicalFilePath();
    if (!canonical.isEmpty() && !canonical.startsWith(canonicalRoot + QLatin1Char('/'))) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: leads out of the set %2 (to %3)")
                .arg(pathOf(relative), root, canonical));
    }
    key = relative;
    if (!seal.lists(key) && !canonical.isEmpty())
        key = canonical.mid(canonicalRoot.size() + 1);
    if (!seal.lists(key)) {
        return refuse(SetFault::NotSealed,
            QStringLiteral("%1: not listed in %2").arg(pathOf(relative), pathOf(sealFile)));
    }
    return {};
}

// Reads a file the seal vouches for, whole into bytes when asked (what is
// parsed is then what was digested), else streaming, as test data can be
// large; digest is what the file's bytes came to.
SetRefusal Loader::readSealed(const QString &relative, QByteArray *bytes, QString *digest)
{
    const QString path = pathOf(relative);
    QFile file;
    QString key;
    SetRefusal refusal = sealKey(relative, key);
    if (!refusal.refused())
        refusal = openRegular(path, file);
    if (refusal.refused())
        return refusal;
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool complete = false;
    if (bytes) {
        *bytes = file.readAll();
        hash.addData(*bytes);
        complete = file.error() == QFileDevice::NoError;
    } else {
        complete = hash.addData(&file);
    }
    if (!complete)
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QString found = QString::fromLatin1(hash.result().toHex());
    if (found != seal.digest(key)) {
        return refuse(SetFault::DigestMismatch,
            QStringLiteral("%1: does not match its digest in %2; the file was changed "
                           "after the set was sealed")
                .arg(path, pathOf(sealFile)));
    }
    if (digest)
        *digest = found;
    return {};
}

SetRefusal Loader::parseYaml(const QString &relative, const QByteArray &bytes, YAML::Node &node)
{
    return readYamlFile(pathOf(relative), bytes, node);
}

SetRefusal Loader::readCatalogue(QVector<SetProblem> &problems)
{
    QByteArray bytes;
    SetRefusal refusal = readSealed(catalogueFile, &bytes);
    if (refusal.refused())
        return refusal;
    YAML::Node document;
    refusal = parseYaml(catalogueFile, bytes, document);
    if (refusal.refused())
        return refusal;
    return guarded(pathOf(catalogueFile), [&] { return listPackages(document, problems); });
}

// problems.yaml is the list of problems, or a map whose problems is that
// list and whose title names the set for the teacher's reports.
SetRefusal Loader::listPackages(const YAML::Node &document, QVector<SetProblem> &problems)
{
    if (document.IsNull())
        return {};
    const QString path = pathOf(catalogueFile);
    SetRefusal refusal;
    // Copied, never assigned: assigning a yaml-cpp node rewrites the one it
    // refers to.
    const bool titled = document.IsMap() && document["problems"].IsDefined();
    const YAML::Node list = titled ? document["problems"] : document;
    if (titled) {
        refusal = readYamlText(document["title"], path, QStringLiteral("title"), title);
        if (refusal.refused())
            return refusal;
    }
    if (!list.IsSequence()) {
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: not a list of problems, each with an "
                           "id and a label, nor a map of a title and such a list")
                .arg(atLine(path, list.Mark())));
    }
    for (const YAML::Node &entry : list) {
        const QString where = atLine(path, entry.Mark());
        if (!entry.IsMap()) {
            return refuse(SetFault::BadYaml,
                QStringLiteral("%1: each problem is a map with an id and a label").arg(where));
        }
        QString id;
        QString label;
        refusal = readYamlText(entry["id"], path, QStringLiteral("id"), id);
        if (!refusal.refused())
            refusal = readYamlText(entry["label"], path, QStringLiteral("label"), label);
        if (refusal.refused())
            return refusal;
        if (id.isEmpty())
            return refuse(
                SetFault::BadYaml, QStringLiteral("%1: a problem without an id").arg(where));
        if (label.isEmpty()) {
            return refuse(SetFault::BadLabel,
                QStringLiteral("%1: the problem %2 has no label").arg(where, quoted(id)));
        }
        refusal = addPackage(problems, id, label, where);
        if (refusal.refused())
            return refusal;
    }
    return {};
}

SetRefusal Loader::findPackages(QVector<SetProblem> &problems)
{
    QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                      [this](const QString &folder) {
                          return !QFileInfo::exists(
                              pathOf(folder + QLatin1Char('/') + packageFile));
                      }),
        folders.end());
    std::sort(folders.begin(), folders.end());
    for (int index = 0; index < folders.size(); ++index) {
        const SetRefusal refusal
            = addPackage(problems, folders.at(index), problemLabel(index), root);
        if (refusal.refused())
            return refusal;
    }
    return {};
}

// The label becomes a file name (the executable, the archive copy, the log),
// so it is kept to what every file system takes, and labels differing only
// in case count as one.
SetRefusal Loader::addPackage(
    QVector<SetProblem> &problems, const QString &id, const QString &label, const QString &where)
{
    const QString folder = pathOf(id);
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String("..")) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: %2 is not a folder directly inside %3")
                .arg(where, quoted(id), root));
    }
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        return refuse(SetFault::MissingFolder,
            QStringLiteral("%1: the problem folder %2 does not exist").arg(where, folder));
    }
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).path() != canonicalRoot) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: the problem folder %2 leads out of the set (to %3)")
                .arg(where, folder, canonical.isEmpty() ? QStringLiteral("nowhere") : canonical));
    }
    if (!info.isDir())
        return refuse(
            SetFault::MissingFolder, QStringLiteral("%1: %2 is not a folder").arg(where, folder));
    static const QRegularExpression labelFormat(QStringLiteral("^[A-Za-z0-9]{1,3}$"));
    if (!labelFormat.match(label).hasMatch()) {
        return refuse(SetFault::BadLabel,
            QStringLiteral("%1: the label %2 is not 1 to 3 letters or digits")
                .arg(where, quoted(label)));
    }
    for (const SetProblem &other : problems) {
        if (QFileInfo(other.folder).canonicalFilePath() == canonical) {
            return refuse(SetFault::DuplicateFolder,
                QStringLiteral("%1: the problem folder %2 is listed twice").arg(where, folder));
        }
        if (other.problem.code.compare(label, Qt::CaseInsensitive) == 0) {
            return refuse(SetFault::DuplicateLabel,
                QStringLiteral("%1: the label %2 is given twice").arg(where, quoted(label)));
        }
    }
    SetProblem entry;
    entry.folder = folder;
    entry.problem.code = label;
    entry.problem.title = id;
    entry.problem.key = id;
    problems << entry;
    return {};
}

// A file listed but missing belongs to the problem whose folder holds it;
// any other blocks the set.
SetRefusal Loader::checkListedFilesOutsidePackages(const QVector<SetProblem> &problems)
{
    QSet<QString> packages;
    for (const SetProblem &entry : problems)
        packages << entry.problem.key;
    for (const SealEntry &entry : seal.entries()) {
        if (packages.contains(entry.path.section(QLatin1Char('/'), 0, 0)))
            continue;
        if (!QFileInfo::exists(pathOf(entry.path))) {
            return refuse(SetFault::SealedFileMissing,
                QStringLiteral("%1: listed in %2 but missing")
                    .arg(pathOf(entry.path), pathOf(sealFile)));
        }
    }
    return {};
}

SetRefusal Loader::checkListedFiles(const QString &prefix)
{
    for (const SealEntry &entry : seal.entries()) {
        if (entry.path.startsWith(prefix) && !QFileInfo::exists(pathOf(entry.path))) {
            return refuse(SetFault::SealedFileMissing,
                QStringLiteral("%1: listed in %2 but missing")
                    .arg(pathOf(entry.path), pathOf(sealFile)));
        }
    }
    return {};
}

void Loader::loadPackage(SetProblem &entry)
{
    Problem problem = entry.problem;
    entry.refusal = checkPackage(entry.problem.key, problem);
    if (entry.refusal.refused()) {
        entry.problem.title = problem.title;
        return;
    }
    entry.problem = problem;
}

SetRefusal Loader::checkPackage(const QString &id, Problem &problem)
{
    const QString prefix = id + QLatin1Char('/');
    SetRefusal refusal = checkListedFiles(prefix);
    if (refusal.refused())
        return refusal;
    if (!QFileInfo::exists(pathOf(prefix + packageFile))) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("%1: missing; every problem folder needs one")
                .arg(pathOf(prefix + packageFile)));
    }
    bool timeLimitGiven = false;
    checking = Checking();
    problem.check = OutputCheck::DefaultValidator;
    refusal = readPackageYaml(id, problem, timeLimitGiven);
    if (!refusal.refused())
        refusal = findValidator(id, problem);
    if (!refusal.refused())
        refusal = settlePasses(problem);
    if (!refusal.refused() && !timeLimitGiven)
        refusal = readTimeLimitFile(id, problem);
    if (!refusal.refused())
        refusal = findStatement(id, problem);
    if (!refusal.refused())
        refusal = findTests(id, problem);
    if (!refusal.refused() && problem.scored())
        refusal = readScoring(id, problem);
    return refusal;
}

SetRefusal Loader::readPackageYaml(const QString &id, Problem &problem, bool &timeLimitGiven)
{
    const QString relative = id + QLatin1Char('/') + packageFile;
    const QString path = pathOf(relative);
    QByteArray bytes;
    SetRefusal refusal = readSealed(relative, &bytes);
    if (refusal.refused())
        return refusal;
    YAML::Node document;
    refusal = parseYaml(relative, bytes, document);
    if (refusal.refused())
        return refusal;
    return guarded(
        path, [&] { return describePackage(document, path, id, problem, timeLimitGiven); });
}

// The document is looked at through a const node only: yaml-cpp's other
// operator[] adds the keys it looks for.
SetRefusal Loader::describePackage(const YAML::Node &root, const QString &path, const QString &id,
    Problem &problem, bool &timeLimitGiven)
{
    if (root.IsNull())
        return {};
    if (!root.IsMap())
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: not a map of keys").arg(atLine(path, root.Mark())));

    const YAML::Node name = root["name"];
    if (present(name) && name.IsScalar()) {
        problem.title = scalarOf(name);
    } else if (present(name) && name.IsMap() && name.size() > 0) {
        QString english;
        QString first;
        SetRefusal refusal = readYamlText(name["en"], path, QStringLiteral("name en"), english);
        if (!refusal.refused()) {
            refusal = readYamlText(name.begin()->second, path,
                QStringLiteral("name ") + scalarOf(name.begin()->first), first);
        }
        if (refusal.refused())
            return refusal;
        problem.title = english.isEmpty() ? first : english;
    } else if (present(name)) {
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: the name is neither a text nor a map of "
                           "languages to texts")
                .arg(atLine(path, name.Mark())));
    }
    if (problem.title.isEmpty())
        problem.title = id;

    const SetRefusal refusal = describeChecking(root, path, problem);
    if (refusal.refused())
        return refusal;

    const YAML::Node limits = root["limits"];
    if (!present(limits))
        return {};
    if (!limits.IsMap())
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: limits is not a map").arg(atLine(path, limits.Mark())));
    std::optional<double> seconds;
    SetRefusal bad = readSeconds(limits, "time_limit", path, seconds);
    if (bad.refused())
        return bad;
    if (seconds) {
        problem.timeLimitSeconds = *seconds;
        timeLimitGiven = true;
    }
    seconds.reset();
    bad = readSeconds(limits, "validation_time", path, seconds);
    if (bad.refused())
        return bad;
    if (seconds)
        problem.validationSeconds = *seconds;
    bad = readValidationPasses(limits, path);
    if (bad.refused())
        return bad;
    const YAML::Node memory = limits["memory"];
    if (present(memory)) {
        bool number = false;
        const qint64 mebibytes = scalarOf(memory).toLongLong(&number);
        if (!number || mebibytes <= 0 || mebibytes > largestMemoryMiB) {
            return refuse(SetFault::BadLimit,
                QStringLiteral("%1: memory %2 is not a whole number of MiB above 0 and at most %3")
                    .arg(atLine(path, memory.Mark()), quoted(fromYaml(YAML::Dump(memory))))
                    .arg(largestMemoryMiB));
        }
        problem.memoryLimitBytes = mebibytes << 20;
    }
    return {};
}

// Which of the format's ways of checking output the package asks for: the
// legacy format says it with validation and validator_flags, the newer ones
// with type (a text or a list) and an output_validator/ folder. What Tarnwell
// cannot judge the way the format means is refused, never judged otherwise.
SetRefusal Loader::describeChecking(const YAML::Node &root, const QString &path, Problem &problem)
{
    QString version;
    SetRefusal refusal = readYamlText(
        root["problem_format_version"], path, QStringLiteral("problem_format_version"), version);
    if (refusal.refused())
        return refusal;
    checking.newerFormat = !version.isEmpty() && !version.startsWith(QLatin1String("legacy"));
    checking.draft2023 = version.startsWith(QLatin1String("2023"));
    refusal = readType(root["type"], path, problem);
    if (!refusal.refused())
        refusal = readValidation(root["validation"], path, problem);
    if (!refusal.refused())
        refusal = readConstants(root["constants"], path);
    if (!refusal.refused())
        refusal = readValidatorFlags(root["validator_flags"], path);
    return refusal;
}

// type: pass-fail or interactive; the rest are refused with their reason.
SetRefusal Loader::readType(const YAML::Node &type, const QString &path, Problem &problem)
{
    QStringList types;
    if (present(type) && type.IsScalar()) {
        types << scalarOf(type);
    } else if (present(type) && type.IsSequence()) {
        for (const YAML::Node &item : type) {
            if (!item.IsScalar())
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: type lists something that is not a text")
                        .arg(atLine(path, item.Mark())));
            types << scalarOf(item);
        }
    } else if (present(type)) {
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: type is neither a text nor a list of texts")
                .arg(atLine(path, type.Mark())));
    }
    for (const QString &kind : qAsConst(types)) {
        if (kind == QLatin1String("pass-fail"))
            continue;
        if (kind == QLatin1String("scoring")) {
            problem.scoring.rules
                = checking.newerFormat ? ScoringRules::Groups : ScoringRules::Legacy;
            continue;
        }
        if (kind == QLatin1String("interactive")) {
            problem.check = OutputCheck::Interactive;
            checking.validation
                = QStringLiteral("%1: type \"interactive\"").arg(atLine(path, type.Mark()));
            continue;
        }
        if (kind == QLatin1String("multi-pass")) {
            checking.multiPass
                = QStringLiteral("%1: type \"multi-pass\"").arg(atLine(path, type.Mark()));
            continue;
        }
        QString why = QStringLiteral("it is not a type the format knows");
        if (kind == QLatin1String("submit-answer"))
            why = QStringLiteral("a submit-answer problem takes answers, not a program");
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: the problem type %2 is not supported: %3")
                .arg(atLine(path, type.Mark()), quoted(kind), why));
    }
    return {};
}

// validation (the legacy format): default, custom or custom interactive.
SetRefusal Loader::readValidation(
    const YAML::Node &validation, const QString &path, Problem &problem)
{
    if (present(validation)) {
        const QString text = scalarOf(validation);
        QStringList words
            = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const bool custom = words.value(0) == QLatin1String("custom");
        if (custom)
            words.removeFirst();
        const bool score = words.removeAll(QStringLiteral("score")) > 0;
        const bool interactive = words.removeAll(QStringLiteral("interactive")) > 0;
        const bool multiPass = words.removeAll(QStringLiteral("multi-pass"))
                + words.removeAll(QStringLiteral("multi_pass"))
            > 0;
        if (text != QLatin1String("default") && (!custom || !words.isEmpty())) {
            return refuse(SetFault::RefusedValidator,
                QStringLiteral("%1: validation %2 is not one the format knows (default, custom, "
                               "custom interactive, custom multi-pass)")
                    .arg(
                        atLine(path, validation.Mark()), quoted(fromYaml(YAML::Dump(validation)))));
        }
        // The format allows a validator that gives points on a scoring problem only.
        if (score && !problem.scored()) {
            return refuse(SetFault::RefusedValidator,
                QStringLiteral("%1: validation %2 asks for a validator that gives points, and "
                               "the problem is not of type scoring")
                    .arg(atLine(path, validation.Mark()), quoted(text)));
        }
        problem.scoring.validatorScores = score;
        if (multiPass)
            checking.multiPass = QStringLiteral("%1: validation %2")
                                     .arg(atLine(path, validation.Mark()), quoted(text));
        if (custom) {
            problem.check = interactive ? OutputCheck::Interactive : OutputCheck::CustomValidator;
            checking.validation = QStringLiteral("%1: validation %2")
                                      .arg(atLine(path, validation.Mark()), quoted(text));
        }
    }
    return {};
}

SetRefusal Loader::readConstants(const YAML::Node &constants, const QString &path)
{
    if (present(constants) && !constants.IsMap())
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: constants is not a map").arg(atLine(path, constants.Mark())));
    if (present(constants)) {
        for (const auto &constant : constants) {
            if (!constant.second.IsScalar())
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: the constant %2 is not a number or a text")
                        .arg(atLine(path, constant.second.Mark()),
                            quoted(scalarOf(constant.first))));
            checking.constants.insert(scalarOf(constant.first), scalarOf(constant.second));
        }
    }
    return {};
}

SetRefusal Loader::readValidatorFlags(const YAML::Node &flags, const QString &path)
{
    if (present(flags)) {
        if (!flags.IsScalar())
            return refuse(SetFault::BadYaml,
                QStringLiteral("%1: validator_flags is not a text")
                    .arg(atLine(path, flags.Mark())));
        checking.flags
            = scalarOf(flags).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        checking.flagsWhere = atLine(path, flags.Mark());
    }
    return {};
}

// limits.validation_passes: how many times a multi-pass problem's program
// may run on one test, at least 2. A bound of ours keeps a validator that
// asks for pass after pass from holding a judging for hours.
SetRefusal Loader::readValidationPasses(const YAML::Node &limits, const QString &path)
{
    constexpr int mostPasses = 100;
    const YAML::Node node = limits["validation_passes"];
    if (!present(node))
        return {};
    bool number = false;
    const int passes = scalarOf(node).toInt(&number);
    if (!number || passes < 2 || passes > mostPasses) {
        return refuse(SetFault::BadLimit,
            QStringLiteral("%1: validation_passes %2 is not a whole number from 2 to %3")
                .arg(atLine(path, node.Mark()), quoted(fromYaml(YAML::Dump(node))))
                .arg(mostPasses));
    }
    checking.passes = passes;
    return {};
}

// A multi-pass problem's next input comes from its own validator; the
// default validator writes none.
SetRefusal Loader::settlePasses(Problem &problem)
{
    if (checking.multiPass.isEmpty())
        return {};
    if (problem.check != OutputCheck::CustomValidator && problem.check != OutputCheck::Interactive)
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1 asks for multi-pass validation, which needs a validator of the "
                           "problem's own (in output_validator/, or output_validators/ with "
                           "validation: custom multi-pass), and the package has none")
                .arg(checking.multiPass));
    problem.validationPasses = checking.passes;
    return {};
}

// The legacy format keeps a package's own validator in output_validators/,
// one program per folder, and uses it only when validation asks for it; the
// newer ones use output_validator/ whenever it is there.
SetRefusal Loader::findValidator(const QString &id, Problem &problem)
{
    const QString prefix = id + QLatin1Char('/');
    const QString newer = prefix + QStringLiteral("output_validator");
    const QString legacy = prefix + QStringLiteral("output_validators");
    // Judged by the default rules instead, a package's own validator would
    // be passed over without a word.
    if (checking.newerFormat && !QFileInfo::exists(pathOf(newer))
        && QFileInfo::exists(pathOf(legacy))) {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1 holds a validator in the legacy format's folder; in the newer "
                           "format of %2 it belongs in %3")
                .arg(pathOf(legacy), pathOf(prefix + QStringLiteral("problem.yaml")),
                    pathOf(newer)));
    }
    if (problem.check == OutputCheck::DefaultValidator && checking.newerFormat
        && QFileInfo::exists(pathOf(newer))) {
        problem.check = OutputCheck::CustomValidator;
        checking.validation = pathOf(newer);
    }
    if (problem.check == OutputCheck::DefaultValidator)
        return {};

    QString program = newer;
    if (!checking.newerFormat) {
        const QStringList entries
            = QDir(pathOf(legacy)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        if (entries.size() != 1) {
            return refuse(SetFault::RefusedValidator,
                QStringLiteral("%1 asks for the problem's own validator, and %2 holds %3; it "
                               "must hold exactly one (a file, or a folder of sources)")
                    .arg(checking.validation, pathOf(legacy),
                        entries.isEmpty() ? QStringLiteral("none")
                                          : QStringLiteral("%1").arg(entries.size())));
        }
        program = legacy + QLatin1Char('/') + entries.constFirst();
    }
    return describeValidator(program, problem);
}

// How many of a validator's files are in each language it may be written in.
struct ValidatorSources
{
    QStringList files; // relative to the validator's folder, sorted
    int c = 0;
    int cpp = 0;
    QStringList python;
};

// Of what the validator is written in: a language Tarnwell cannot build, or
// nothing (then it is counted).
QString foreignLanguage(const QString &file, ValidatorSources &sources)
{
    static const QStringList cSuffixes { QStringLiteral("c") };
    static const QStringList cppSuffixes { QStringLiteral("cc"), QStringLiteral("cpp"),
        QStringLiteral("cxx"), QStringLiteral("c++"), QStringLiteral("C") };
    static const QStringList otherLanguages { QStringLiteral("java"), QStringLiteral("kt"),
        QStringLiteral("rs"), QStringLiteral("go"), QStringLiteral("cs"), QStringLiteral("hs"),
        QStringLiteral("js"), QStringLiteral("sh"), QStringLiteral("pas"), QStringLiteral("rb"),
        QStringLiteral("ctd"), QStringLiteral("viva") };
    const QString suffix = QFileInfo(file).suffix();
    if (otherLanguages.contains(suffix))
        return suffix;
    sources.c += cSuffixes.contains(suffix);
    sources.cpp += cppSuffixes.contains(suffix);
    if (suffix == QLatin1String("py"))
        sources.python << file;
    return QString();
}

// A validator is C, C++ or Python 3 sources, in one file or a folder; its
// headers and every other file of it are read, so all must be sealed.
SetRefusal Loader::describeValidator(const QString &program, Problem &problem)
{
    const QString path = pathOf(program);
    ValidatorSources sources;
    SetRefusal refusal = listValidator(path, sources.files, problem);
    if (!refusal.refused())
        refusal = sealValidator(path, sources, problem);
    if (!refusal.refused())
        refusal = chooseValidatorLanguage(path, sources, problem);
    return refusal;
}

SetRefusal Loader::listValidator(const QString &path, QStringList &files, Problem &problem)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QDirIterator found(path, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << QDir(path).relativeFilePath(found.next());
        std::sort(files.begin(), files.end());
        problem.validatorPath = path;
    } else if (info.isFile()) {
        files << info.fileName();
        problem.validatorPath = info.path();
    } else if (!info.exists()) {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1 is missing: the problem is judged by a validator of its own")
                .arg(path));
    } else {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: the problem's validator is neither a file nor a folder").arg(path));
    }
    if (files.contains(QStringLiteral("build")) || files.contains(QStringLiteral("run"))) {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: the validator is built by its own build or run script, which "
                           "Tarnwell does not run; it takes C, C++ or Python 3 sources")
                .arg(path));
    }
    return {};
}

// Every file of the validator is read through the seal, and the digests
// together name the build.
SetRefusal Loader::sealValidator(const QString &path, ValidatorSources &sources, Problem &problem)
{
    QString digests;
    for (const QString &file : qAsConst(sources.files)) {
        const QString foreign = foreignLanguage(file, sources);
        if (!foreign.isEmpty()) {
            return refuse(SetFault::RefusedValidator,
                QStringLiteral("%1: the validator is written in a language Tarnwell cannot build "
                               "(.%2); it takes C, C++ or Python 3")
                    .arg(path + QLatin1Char('/') + file, foreign));
        }
        const SetRefusal uncarried = uncarriedName(path + QLatin1Char('/') + file, file);
        if (uncarried.refused())
            return uncarried;
        QString digest;
        const QString relative
            = QDir(root).relativeFilePath(problem.validatorPath) + QLatin1Char('/') + file;
        const SetRefusal refusal = readSealed(relative, nullptr, &digest);
        if (refusal.refused())
            return refusal;
        problem.validatorFiles << file;
        problem.validatorDigests << digest;
        digests += file + QLatin1Char(' ') + digest + QLatin1Char('\n');
    }
    problem.validatorDigest = QString::fromLatin1(
        QCryptographicHash::hash(digests.toUtf8(), QCryptographicHash::Md5).toHex());
    return {};
}

SetRefusal Loader::chooseValidatorLanguage(
    const QString &path, const ValidatorSources &sources, Problem &problem)
{
    if (!sources.python.isEmpty() && sources.c + sources.cpp > 0) {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: the validator mixes Python with C or C++").arg(path));
    }
    if (sources.python.isEmpty()) {
        if (sources.cpp == 0 && sources.c == 0)
            return refuse(SetFault::RefusedValidator,
                QStringLiteral("%1: the validator has no C, C++ or Python 3 source").arg(path));
        problem.validatorLanguage = sources.cpp > 0 ? ValidatorLanguage::Cpp : ValidatorLanguage::C;
        return {};
    }
    if (!QFileInfo(path).isDir())
        problem.validatorMain = sources.python.constFirst();
    else if (sources.files.contains(QStringLiteral("__main__.py")))
        problem.validatorMain = QStringLiteral(".");
    else if (sources.python.size() == 1)
        problem.validatorMain = sources.python.constFirst();
    else
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: a validator of several Python files needs a __main__.py")
                .arg(path));
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) {
        return refuse(SetFault::RefusedValidator,
            QStringLiteral("%1: the validator is written in Python 3, and this machine has no "
                           "/usr/bin/python3 to run it (install the package python3)")
                .arg(path));
    }
    problem.validatorLanguage = ValidatorLanguage::Python3;
    return {};
}

// One testdata.yaml or test_group.yaml, read once: a map of keys, or null
// when the file is not there.
SetRefusal Loader::groupYaml(const QString &relative, YAML::Node &node)
{
    node = YAML::Node();
    const QFileInfo info(pathOf(relative));
    if (!info.exists() && !info.isSymLink())
        return {};
    auto cached = groupFiles.constFind(relative);
    if (cached == groupFiles.constEnd()) {
        QByteArray bytes;
        YAML::Node read;
        SetRefusal refusal = readSealed(relative, &bytes);
        if (!refusal.refused())
            refusal = parseYaml(relative, bytes, read);
        if (refusal.refused())
            return refusal;
        cached = groupFiles.insert(relative, read);
    }
    node = *cached;
    if (present(node) && !node.IsMap())
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: not a map of keys").arg(atLine(pathOf(relative), node.Mark())));
    return {};
}

// One testdata.yaml or test_group.yaml: the arguments it gives the output
// validator under key, a text of words or a list; given says whether it
// gives any.
SetRefusal Loader::groupArguments(
    const QString &relative, const QString &key, bool &given, QStringList &arguments)
{
    given = false;
    YAML::Node root;
    const SetRefusal refusal = groupYaml(relative, root);
    if (refusal.refused() || !present(root))
        return refusal;
    const QString path = pathOf(relative);
    const YAML::Node value = root[key.toStdString()];
    if (!present(value))
        return {};
    given = true;
    arguments.clear();
    if (value.IsScalar()) {
        arguments
            = scalarOf(value).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return {};
    }
    if (value.IsSequence()) {
        for (const YAML::Node &item : value) {
            if (!item.IsScalar())
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: %2 lists something that is not a text")
                        .arg(atLine(path, item.Mark()), key));
            arguments << fromYaml(item.Scalar());
        }
        return {};
    }
    return refuse(SetFault::BadYaml,
        QStringLiteral("%1: %2 is neither a text nor a list of texts")
            .arg(atLine(path, value.Mark()), key));
}

// A test's validator arguments: validator_flags of problem.yaml, then those
// of the nearest folder from data/ down to the test's own that gives any
// (legacy testdata.yaml's output_validator_flags, the newer formats'
// output_validator_args in testdata.yaml or test_group.yaml), or the test's
// own .yaml's. where names the files they came from.
SetRefusal Loader::validatorArguments(
    const QString &id, const QString &test, QStringList &arguments, QString &where)
{
    struct Source
    {
        QString file;
        QString key;
    };
    const Source sources[] = {
        { QStringLiteral("testdata.yaml"), QStringLiteral("output_validator_flags") },
        { QStringLiteral("testdata.yaml"), QStringLiteral("output_validator_args") },
        { QStringLiteral("test_group.yaml"), QStringLiteral("output_validator_args") },
    };
    QStringList group;
    QString groupWhere;
    QStringList folders = test.split(QLatin1Char('/'));
    folders.removeLast();
    QString folder = id + QStringLiteral("/data");
    for (int depth = 0; depth <= folders.size(); ++depth) {
        if (depth > 0)
            folder += QLatin1Char('/') + folders.at(depth - 1);
        for (const Source &source : sources) {
            const QString relative = folder + QLatin1Char('/') + source.file;
            bool given = false;
            QStringList found;
            const SetRefusal refusal = groupArguments(relative, source.key, given, found);
            if (refusal.refused())
                return refusal;
            if (given) {
                group = found;
                groupWhere = pathOf(relative);
            }
        }
    }
    const QString own = id + QStringLiteral("/data/") + test.chopped(3) + QStringLiteral(".yaml");
    bool given = false;
    QStringList found;
    const SetRefusal refusal
        = groupArguments(own, QStringLiteral("output_validator_args"), given, found);
    if (refusal.refused())
        return refusal;
    if (given) {
        group = found;
        groupWhere = pathOf(own);
    }
    for (QString &argument : group)
        argument = withConstants(argument, checking.constants);
    arguments = checking.flags + group;
    QStringList places;
    if (!checking.flags.isEmpty())
        places << checking.flagsWhere;
    if (!group.isEmpty())
        places << groupWhere;
    where = places.join(QStringLiteral(" and "));
    return {};
}

// The default validator's arguments are checked here, so that a flag it
// does not know refuses the package rather than judging by other rules.
SetRefusal Loader::readValidatorArguments(const QString &id, const Problem &problem, TestCase &test)
{
    QString where;
    SetRefusal refusal = validatorArguments(id, test.name, test.validatorArguments, where);
    if (refusal.refused() || problem.check != OutputCheck::DefaultValidator)
        return refusal;
    const QString error = parseTokenRules(test.validatorArguments, test.tokenRules);
    if (error.isEmpty())
        return {};
    return refuse(SetFault::RefusedValidator, QStringLiteral("%1: %2").arg(where, error));
}

// A number of points or a score as the format writes it, "inf" and "-inf"
// too; false when the node is none.
bool readNumber(const YAML::Node &node, double &value)
{
    if (!node.IsScalar())
        return false;
    QString text = scalarOf(node).toLower();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text == QLatin1String("inf") || text == QLatin1String("-inf")) {
        value = text.startsWith(QLatin1Char('-')) ? -qInf() : qInf();
        return true;
    }
    bool number = false;
    value = text.toDouble(&number);
    return number && std::isfinite(value);
}

QString parentFolder(const QString &folder)
{
    return folder.contains(QLatin1Char('/')) ? folder.section(QLatin1Char('/'), 0, -2) : QString();
}

// The groups of a scoring problem: the legacy format and 2023-07 make every
// folder under data/ a group (the legacy one data/ itself too), 2025-09 only
// sample, secret and secret's own sub-folders. Each group's rules come from
// its testdata.yaml or test_group.yaml; its items are its tests and
// sub-groups in the order of their names.
SetRefusal Loader::readScoring(const QString &id, Problem &problem)
{
    Scoring &scoring = problem.scoring;
    const bool legacy = scoring.rules == ScoringRules::Legacy;
    QHash<QString, int> byName;
    const auto groupNamed = [&](const QString &name) {
        const auto found = byName.constFind(name);
        if (found != byName.constEnd())
            return *found;
        TestGroup group;
        group.name = name;
        group.secret = name.section(QLatin1Char('/'), 0, 0) == QLatin1String("secret");
        if (!name.isEmpty() && (legacy || name.contains(QLatin1Char('/'))))
            group.parent = byName.value(parentFolder(name), -1);
        scoring.groups << group;
        byName.insert(name, int(scoring.groups.size()) - 1);
        return int(scoring.groups.size()) - 1;
    };
    if (legacy)
        scoring.root = groupNamed(QString());
    for (TestCase &test : problem.tests) {
        QStringList folders = test.name.split(QLatin1Char('/'));
        folders.removeLast();
        if (!legacy && !checking.draft2023)
            folders = folders.mid(0, 2);
        // Parents first, so that each group finds its own.
        for (int depth = 1; depth <= folders.size(); ++depth)
            test.group = groupNamed(folders.mid(0, depth).join(QLatin1Char('/')));
    }
    for (int index = 0; index < problem.tests.size(); ++index)
        scoring.groups[problem.tests.at(index).group].items << TestGroup::Item { false, index };
    for (int index = 0; index < scoring.groups.size(); ++index) {
        const int parent = scoring.groups.at(index).parent;
        if (parent >= 0)
            scoring.groups[parent].items << TestGroup::Item { true, index };
    }
    for (TestGroup &group : scoring.groups) {
        const auto key = [&](const TestGroup::Item &item) {
            const QString name = item.group ? scoring.groups.at(item.index).name
                                            : problem.tests.at(item.index).name.chopped(3);
            return group.name.isEmpty() ? name : name.mid(group.name.size() + 1);
        };
        std::stable_sort(group.items.begin(), group.items.end(),
            [&](const TestGroup::Item &a, const TestGroup::Item &b) { return key(a) < key(b); });
    }

    QVector<bool> maxGiven(scoring.groups.size());
    for (int index = 0; index < scoring.groups.size(); ++index) {
        bool given = false;
        const SetRefusal refusal = legacy ? readLegacyGroup(id, scoring.groups[index])
                                          : readNewerGroup(id, scoring.groups[index], given);
        if (refusal.refused())
            return refusal;
        maxGiven[index] = given;
    }
    if (legacy)
        return {};
    scoring.root = byName.value(QStringLiteral("secret"), -1);
    if (scoring.root < 0) {
        return refuse(SetFault::NoTests,
            QStringLiteral("%1: no tests under data/secret; a scoring problem's points are "
                           "those of its secret tests")
                .arg(pathOf(id)));
    }
    return inferMaxima(id, problem, maxGiven);
}

// A legacy group's rules are those of the nearest testdata.yaml from its
// folder up to data/, all keys of that one file.
SetRefusal Loader::readLegacyGroup(const QString &id, TestGroup &group)
{
    const QString data = id + QStringLiteral("/data");
    QString folder = group.name.isEmpty() ? data : data + QLatin1Char('/') + group.name;
    QString relative = folder + QStringLiteral("/testdata.yaml");
    while (folder != data && !QFileInfo::exists(pathOf(relative))
        && !QFileInfo(pathOf(relative)).isSymLink()) {
        folder = parentFolder(folder);
        relative = folder + QStringLiteral("/testdata.yaml");
    }
    YAML::Node node;
    const SetRefusal refusal = groupYaml(relative, node);
    if (refusal.refused() || !present(node))
        return refusal;
    const QString path = pathOf(relative);
    return guarded(path, [&]() -> SetRefusal {
        const YAML::Node onReject = node["on_reject"];
        if (present(onReject)) {
            const QString value = scalarOf(onReject);
            if (value != QLatin1String("break") && value != QLatin1String("continue"))
                return refuse(SetFault::RefusedScoring,
                    QStringLiteral("%1: on_reject %2 is not one the format knows (break, continue)")
                        .arg(atLine(path, onReject.Mark()), quoted(value)));
            group.breakOnReject = value == QLatin1String("break");
        }
        const YAML::Node grading = node["grading"];
        if (present(grading) && scalarOf(grading) != QLatin1String("default")) {
            return refuse(SetFault::RefusedScoring,
                QStringLiteral("%1: grading %2 asks for a grader of the package's own (graders/), "
                               "which Tarnwell does not run; it grades by the default grader's "
                               "flags")
                    .arg(atLine(path, grading.Mark()), quoted(fromYaml(YAML::Dump(grading)))));
        }
        const YAML::Node flags = node["grader_flags"];
        if (present(flags)) {
            if (!flags.IsScalar())
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: grader_flags is not a text")
                        .arg(atLine(path, flags.Mark())));
            const QStringList words = scalarOf(flags).split(
                QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            const QHash<QString, Aggregation> aggregations {
                { QStringLiteral("sum"), Aggregation::Sum },
                { QStringLiteral("avg"), Aggregation::Average },
                { QStringLiteral("min"), Aggregation::Min },
                { QStringLiteral("max"), Aggregation::Max },
            };
            const QHash<QString, VerdictRule> verdicts {
                { QStringLiteral("worst_error"), VerdictRule::WorstError },
                { QStringLiteral("first_error"), VerdictRule::FirstError },
                { QStringLiteral("always_accept"), VerdictRule::AlwaysAccept },
            };
            // Of conflicting modes the last counts, as the format says.
            for (const QString &word : words) {
                if (aggregations.contains(word))
                    group.aggregation = aggregations.value(word);
                else if (verdicts.contains(word))
                    group.verdictRule = verdicts.value(word);
                else if (word == QLatin1String("accept_if_any_accepted"))
                    group.acceptIfAnyAccepted = true;
                else if (word == QLatin1String("ignore_sample"))
                    group.ignoreSample = group.name.isEmpty(); // the root's own only
                else
                    return refuse(SetFault::RefusedScoring,
                        QStringLiteral("%1: the grader flag %2 is not one the default grader "
                                       "knows")
                            .arg(atLine(path, flags.Mark()), quoted(word)));
            }
        }
        for (const char *key : { "accept_score", "reject_score" }) {
            const YAML::Node score = node[key];
            if (!present(score))
                continue;
            double value = 0;
            if (!readNumber(score, value) || !std::isfinite(value))
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: %2 %3 is not a number")
                        .arg(atLine(path, score.Mark()), QLatin1String(key),
                            quoted(fromYaml(YAML::Dump(score)))));
            (qstrcmp(key, "accept_score") == 0 ? group.acceptScore : group.rejectScore) = value;
        }
        const YAML::Node range = node["range"];
        if (present(range)) {
            const QStringList bounds = scalarOf(range).split(
                QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            double low = 0;
            double high = 0;
            if (bounds.size() != 2 || !readNumber(YAML::Node(bounds.at(0).toStdString()), low)
                || !readNumber(YAML::Node(bounds.at(1).toStdString()), high) || low > high)
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: range %2 is not two numbers, the lower first")
                        .arg(atLine(path, range.Mark()), quoted(scalarOf(range))));
            group.maxScore = high;
        }
        return {};
    });
}

// A newer group's own test_group.yaml (or, in early drafts, testdata.yaml):
// 2025-09's max_score, score_aggregation and require_pass, or 2023-07's
// scoring map of score, aggregation and require_pass. None is inherited.
SetRefusal Loader::readNewerGroup(const QString &id, TestGroup &group, bool &maxGiven)
{
    const bool secret = group.name == QLatin1String("secret");
    maxGiven = secret;
    if (!group.secret) {
        group.aggregation = Aggregation::PassFail;
        group.maxScore = 0;
        return {};
    }
    group.aggregation = secret ? Aggregation::Sum : Aggregation::PassFail;
    group.maxScore = secret ? 100 : qInf();
    const QString folder = id + QStringLiteral("/data/") + group.name;
    QString relative = folder + QStringLiteral("/test_group.yaml");
    if (!QFileInfo::exists(pathOf(relative)) && !QFileInfo(pathOf(relative)).isSymLink())
        relative = folder + QStringLiteral("/testdata.yaml");
    YAML::Node node;
    const SetRefusal refusal = groupYaml(relative, node);
    if (refusal.refused() || !present(node))
        return refusal;
    const QString path = pathOf(relative);
    return guarded(path, [&]() -> SetRefusal {
        YAML::Node rules = node;
        const char *maxKey = "max_score";
        const char *aggregationKey = "score_aggregation";
        if (checking.draft2023) {
            rules = node["scoring"];
            maxKey = "score";
            aggregationKey = "aggregation";
            if (!present(rules))
                return {};
            if (!rules.IsMap())
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: scoring is not a map").arg(atLine(path, rules.Mark())));
        }
        const YAML::Node most = rules[maxKey];
        if (present(most)) {
            double value = 0;
            if (scalarOf(most) == QLatin1String("unbounded")) {
                group.maxScore = qInf();
            } else if (readNumber(most, value) && value >= 0) {
                group.maxScore = value;
            } else {
                return refuse(SetFault::BadYaml,
                    QStringLiteral("%1: %2 %3 is neither a number of points of at least 0 nor "
                                   "\"unbounded\"")
                        .arg(atLine(path, most.Mark()), QLatin1String(maxKey),
                            quoted(fromYaml(YAML::Dump(most)))));
            }
            maxGiven = true;
        }
        const YAML::Node aggregation = rules[aggregationKey];
        if (present(aggregation)) {
            const QString value = scalarOf(aggregation);
            if (value == QLatin1String("pass-fail"))
                group.aggregation = Aggregation::PassFail;
            else if (value == QLatin1String("sum"))
                group.aggregation = Aggregation::Sum;
            else if (value == QLatin1String("min"))
                group.aggregation = Aggregation::Min;
            else
                return refuse(SetFault::RefusedScoring,
                    QStringLiteral("%1: %2 %3 is not one the format knows (pass-fail, sum, min)")
                        .arg(atLine(path, aggregation.Mark()), QLatin1String(aggregationKey),
                            quoted(fromYaml(YAML::Dump(aggregation)))));
        }
        const YAML::Node required = rules["require_pass"];
        if (present(required) && required.IsScalar()) {
            group.requirePass << scalarOf(required);
        } else if (present(required) && required.IsSequence()) {
            for (const YAML::Node &item : required) {
                if (!item.IsScalar())
                    return refuse(SetFault::BadYaml,
                        QStringLiteral("%1: require_pass lists something that is not a group")
                            .arg(atLine(path, item.Mark())));
                group.requirePass << scalarOf(item);
            }
        } else if (present(required)) {
            return refuse(SetFault::BadYaml,
                QStringLiteral("%1: require_pass is neither a group nor a list of groups")
                    .arg(atLine(path, required.Mark())));
        }
        return {};
    });
}

// Each group's and test's greatest score, from secret's down: in a min
// group each item's is the group's; in a sum group the points left by the
// items that give their own are shared evenly among those that do not.
// 2025-09 wants every group of a bounded secret to give its own.
SetRefusal Loader::inferMaxima(const QString &id, Problem &problem, const QVector<bool> &maxGiven)
{
    Scoring &scoring = problem.scoring;
    const auto fileOf = [&](const TestGroup &group) {
        return pathOf(
            id + QStringLiteral("/data/") + group.name + QStringLiteral("/test_group.yaml"));
    };
    QSet<QString> names { QStringLiteral("sample") };
    for (const TestGroup &group : qAsConst(scoring.groups))
        names << group.name;
    for (int index = 0; index < scoring.groups.size(); ++index) {
        TestGroup &group = scoring.groups[index];
        if (!group.secret)
            continue;
        for (const QString &required : qAsConst(group.requirePass)) {
            if (!names.contains(required))
                return refuse(SetFault::RefusedScoring,
                    QStringLiteral("%1: require_pass names %2, which is no group of the problem")
                        .arg(fileOf(group), quoted(required)));
        }
        const bool underPassFail = group.parent >= 0
            && scoring.groups.at(group.parent).aggregation == Aggregation::PassFail;
        if (group.aggregation == Aggregation::PassFail && !std::isfinite(group.maxScore)
            && !underPassFail)
            return refuse(SetFault::RefusedScoring,
                QStringLiteral("%1: the group %2 is pass-fail and its max_score unbounded; a "
                               "pass-fail group gives a bounded number of points")
                    .arg(fileOf(group), quoted(group.name)));
        double given = 0;
        int shares = 0;
        for (const TestGroup::Item &item : qAsConst(group.items)) {
            if (item.group && maxGiven.at(item.index))
                given += scoring.groups.at(item.index).maxScore;
            else
                ++shares;
        }
        const double most = group.maxScore;
        if (group.aggregation == Aggregation::Sum && std::isfinite(most) && given > most + 1e-9)
            return refuse(SetFault::RefusedScoring,
                QStringLiteral("%1: the max_score of the groups of %2 add up to %3, more than its "
                               "own %4")
                    .arg(fileOf(group), quoted(group.name), QString::number(given),
                        QString::number(most)));
        double share = most;
        if (group.aggregation == Aggregation::Sum)
            share = shares > 0 ? (most - given) / shares : 0;
        else if (group.aggregation == Aggregation::PassFail)
            share = 0;
        for (const TestGroup::Item &item : qAsConst(group.items)) {
            if (!item.group) {
                problem.tests[item.index].maxScore = share;
                continue;
            }
            if (maxGiven.at(item.index) || group.aggregation == Aggregation::PassFail)
                continue;
            TestGroup &child = scoring.groups[item.index];
            if (!checking.draft2023 && std::isfinite(most))
                return refuse(SetFault::RefusedScoring,
                    QStringLiteral("%1: the group %2 gives no max_score, and secret's is %3; the "
                                   "format wants each group of a bounded secret to give its own")
                        .arg(fileOf(child), quoted(child.name), QString::number(most)));
            child.maxScore = share;
        }
    }
    return {};
}

SetRefusal Loader::readTimeLimitFile(const QString &id, Problem &problem)
{
    const QString relative = id + QLatin1Char('/') + timeLimitFile;
    if (!QFileInfo::exists(pathOf(relative)) && !QFileInfo(pathOf(relative)).isSymLink())
        return {};
    QByteArray bytes;
    const SetRefusal refusal = readSealed(relative, &bytes);
    if (refusal.refused())
        return refusal;
    const QString text = QString::fromUtf8(bytes).trimmed();
    bool number = false;
    const double seconds = text.toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds <= 0 || seconds > longestTimeLimitSeconds) {
        return refuse(SetFault::BadLimit,
            QStringLiteral("%1: %2 is not a number of seconds above 0 and at most %3")
                .arg(pathOf(relative), quoted(text.left(40)))
                .arg(longestTimeLimitSeconds));
    }
    problem.timeLimitSeconds = seconds;
    return {};
}

SetRefusal Loader::findStatement(const QString &id, Problem &problem)
{
    for (const QString &folder :
        { QStringLiteral("problem_statement"), QStringLiteral("statement") }) {
        for (const QString &name : { QStringLiteral("problem.en.md"), QStringLiteral("problem.md"),
                 QStringLiteral("problem.en.tex"), QStringLiteral("problem.tex") }) {
            const QString relative = id + QLatin1Char('/') + folder + QLatin1Char('/') + name;
            const QFileInfo info(pathOf(relative));
            if (!info.exists() && !info.isSymLink())
                continue;
            const SetRefusal refusal = readSealed(relative, nullptr);
            if (refusal.refused())
                return refusal;
            problem.statementPath = pathOf(relative);
            findStatementImages(id + QLatin1Char('/') + folder, problem);
            return {};
        }
    }
    return {};
}

// The statement may show the images beside it that the seal vouches for;
// any other is not read, and the statement names it instead.
void Loader::findStatementImages(const QString &folder, Problem &problem)
{
    QDirIterator found(pathOf(folder),
        { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
            QStringLiteral("*.gif") },
        QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(found.next());
        QString key;
        if (sealKey(relative, key).refused() || readSealed(relative, nullptr).refused())
            continue;
        problem.statementImages << pathOf(relative);
    }
    problem.statementImages.sort();
}

SetRefusal Loader::findTests(const QString &id, Problem &problem)
{
    const QString data = id + QStringLiteral("/data/");
    for (const QString &part : { QStringLiteral("sample"), QStringLiteral("secret") }) {
        const QString folder = pathOf(data + part);
        QStringList inputs;
        QDirIterator found(
            folder, { QStringLiteral("*.in") }, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            inputs << QDir(folder).relativeFilePath(found.next());
        std::sort(inputs.begin(), inputs.end());
        for (const QString &input : qAsConst(inputs)) {
            const QString answer = input.chopped(3) + QStringLiteral(".ans");
            TestCase test;
            test.name = part + QLatin1Char('/') + input;
            test.inputPath = pathOf(data + test.name);
            const SetRefusal uncarried
                = uncarriedName(test.inputPath, QFileInfo(test.inputPath).fileName());
            if (uncarried.refused())
                return uncarried;
            test.expectedPath = pathOf(data + part + QLatin1Char('/') + answer);
            test.secret = part == QLatin1String("secret");
            const QFileInfo answerInfo(test.expectedPath);
            if (!answerInfo.exists() && !answerInfo.isSymLink()) {
                return refuse(SetFault::MissingAnswer,
                    QStringLiteral("%1: the test has no answer file %2")
                        .arg(test.inputPath, QFileInfo(test.expectedPath).fileName()));
            }
            SetRefusal refusal = readSealed(data + test.name, nullptr, &test.inputDigest);
            if (!refusal.refused())
                refusal = readSealed(
                    data + part + QLatin1Char('/') + answer, nullptr, &test.expectedDigest);
            if (!refusal.refused())
                refusal = readValidatorArguments(id, problem, test);
            if (refusal.refused())
                return refusal;
            problem.tests << test;
        }
    }
    if (problem.tests.isEmpty()) {
        return refuse(SetFault::NoTests,
            QStringLiteral("%1: no tests; a problem needs .in files with their .ans under "
                           "data/sample or data/secret")
                .arg(pathOf(id)));
    }
    return {};
}

} // namespace

ProblemSet loadProblemSet(const QString &folder)
{
    return Loader(folder).load();
}

QString problemLabel(int index)
{
    QString label;
    for (int rest = index + 1; rest > 0; rest = (rest - 1) / 26)
        label.prepend(QLatin1Char(char('A' + (rest - 1) % 26)));
    return label;
}

QVector<Problem> problemsOf(const ProblemSet &set)
{
    QVector<Problem> problems;
    if (set.refusal.refused())
        return problems;
    for (const SetProblem &entry : set.problems) {
        Problem problem = entry.problem;
        if (entry.refusal.refused())
            problem.refusal = entry.refusal;
        problems << problem;
    }
    return problems;
}
