// How a set is read: MD5SUMS first, since it vouches for everything else;
// then the catalogue (problems.yaml, or the sub-folders holding a
// problem.yaml); then each package on its own (packageloader.*), so that a
// fault in one blocks only that problem. Test data is only digested here:
// the judge checks it again when it runs.

#include "problems/problemset.h"

#include "problems/packageloader.h"
#include "problems/sealedset.h"
#include "problems/yamlfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString catalogueFile = QStringLiteral("problems.yaml");
const QString packageFile = QStringLiteral("problem.yaml");

class SetLoader
{
public:
    explicit SetLoader(const QString &folder)
        : set(folder)
    {
    }

    ProblemSet load();

private:
    SetRefusal readCatalogue();
    SetRefusal listPackages(const YAML::Node &document);
    SetRefusal listPackage(const YAML::Node &entry, const QString &path);
    SetRefusal findPackages();
    SetRefusal addPackage(const QString &id, const QString &label, const QString &where);
    SetRefusal checkPackageFolder(const QString &id, const QString &where) const;
    SetRefusal checkListedFilesOutsidePackages() const;
    SetRefusal checkNotEmpty() const;

    SealedSet set;
    QString title;
    QVector<SetProblem> problems;
};

ProblemSet SetLoader::load()
{
    ProblemSet result;
    result.folder = set.root();
    result.refusal = set.open();
    if (!result.refusal.refused())
        result.refusal
            = QFileInfo::exists(set.pathOf(catalogueFile)) ? readCatalogue() : findPackages();
    if (!result.refusal.refused())
        result.refusal = checkListedFilesOutsidePackages();
    if (!result.refusal.refused())
        result.refusal = checkNotEmpty();
    if (result.refusal.refused())
        return result;
    result.title = title;
    for (SetProblem &entry : problems)
        loadPackage(set, entry);
    result.problems = problems;
    return result;
}

SetRefusal SetLoader::readCatalogue()
{
    YAML::Node document;
    const SetRefusal refusal = set.readYaml(catalogueFile, document);
    if (refusal.refused())
        return refusal;
    return guarded(set.pathOf(catalogueFile), [&] { return listPackages(document); });
}

// problems.yaml is the list of problems, or a map whose problems is that
// list and whose title names the set for the teacher's reports.
SetRefusal SetLoader::listPackages(const YAML::Node &document)
{
    if (document.IsNull())
        return {};
    const QString path = set.pathOf(catalogueFile);
    // Copied, never assigned: assigning a yaml-cpp node rewrites the one it
    // refers to.
    const bool titled = document.IsMap() && document["problems"].IsDefined();
    const YAML::Node list = titled ? document["problems"] : document;
    if (titled) {
        const SetRefusal refusal
            = readYamlText(document["title"], path, QStringLiteral("title"), title);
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
        const SetRefusal refusal = listPackage(entry, path);
        if (refusal.refused())
            return refusal;
    }
    return {};
}

SetRefusal SetLoader::listPackage(const YAML::Node &entry, const QString &path)
{
    const QString where = atLine(path, entry.Mark());
    if (!entry.IsMap()) {
        return refuse(SetFault::BadYaml,
            QStringLiteral("%1: each problem is a map with an id and a label").arg(where));
    }
    QString id;
    QString label;
    SetRefusal refusal = readYamlText(entry["id"], path, QStringLiteral("id"), id);
    if (!refusal.refused())
        refusal = readYamlText(entry["label"], path, QStringLiteral("label"), label);
    if (refusal.refused())
        return refusal;
    if (id.isEmpty())
        return refuse(SetFault::BadYaml, QStringLiteral("%1: a problem without an id").arg(where));
    if (label.isEmpty()) {
        return refuse(SetFault::BadLabel,
            QStringLiteral("%1: the problem %2 has no label").arg(where, quoted(id)));
    }
    return addPackage(id, label, where);
}

SetRefusal SetLoader::findPackages()
{
    QStringList folders = QDir(set.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                      [this](const QString &folder) {
                          return !QFileInfo::exists(
                              set.pathOf(folder + QLatin1Char('/') + packageFile));
                      }),
        folders.end());
    std::sort(folders.begin(), folders.end());
    for (int index = 0; index < folders.size(); ++index) {
        const SetRefusal refusal = addPackage(folders.at(index), problemLabel(index), set.root());
        if (refusal.refused())
            return refusal;
    }
    return {};
}

// The label becomes a file name (the executable, the archive copy, the log),
// so it is kept to what every file system takes, and labels differing only
// in case count as one.
SetRefusal SetLoader::addPackage(const QString &id, const QString &label, const QString &where)
{
    const SetRefusal refusal = checkPackageFolder(id, where);
    if (refusal.refused())
        return refusal;
    const QString folder = set.pathOf(id);
    static const QRegularExpression labelFormat(QStringLiteral("^[A-Za-z0-9]{1,3}$"));
    if (!labelFormat.match(label).hasMatch()) {
        return refuse(SetFault::BadLabel,
            QStringLiteral("%1: the label %2 is not 1 to 3 letters or digits")
                .arg(where, quoted(label)));
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const SetProblem &other : qAsConst(problems)) {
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

// A package is a folder directly inside the set, never one reached through
// a link that leads out of it.
SetRefusal SetLoader::checkPackageFolder(const QString &id, const QString &where) const
{
    const QString folder = set.pathOf(id);
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String("..")) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: %2 is not a folder directly inside %3")
                .arg(where, quoted(id), set.root()));
    }
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        return refuse(SetFault::MissingFolder,
            QStringLiteral("%1: the problem folder %2 does not exist").arg(where, folder));
    }
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).path() != set.canonicalRoot()) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: the problem folder %2 leads out of the set (to %3)")
                .arg(where, folder, canonical.isEmpty() ? QStringLiteral("nowhere") : canonical));
    }
    if (!info.isDir())
        return refuse(
            SetFault::MissingFolder, QStringLiteral("%1: %2 is not a folder").arg(where, folder));
    return {};
}

// A file listed but missing belongs to the problem whose folder holds it;
// any other blocks the set.
SetRefusal SetLoader::checkListedFilesOutsidePackages() const
{
    QSet<QString> packages;
    for (const SetProblem &entry : problems)
        packages << entry.problem.key;
    for (const QString &missing : set.missingFiles()) {
        if (!packages.contains(missing.section(QLatin1Char('/'), 0, 0)))
            return set.listedButMissing(missing);
    }
    return {};
}

SetRefusal SetLoader::checkNotEmpty() const
{
    if (!problems.isEmpty())
        return {};
    return refuse(SetFault::EmptySet,
        QFileInfo::exists(set.pathOf(catalogueFile))
            ? QStringLiteral("%1: lists no problems").arg(set.pathOf(catalogueFile))
            : QStringLiteral("%1: no sub-folder holds a problem.yaml, so the set "
                             "has no problems")
                  .arg(set.root()));
}

} // namespace

ProblemSet loadProblemSet(const QString &folder)
{
    return SetLoader(folder).load();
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
