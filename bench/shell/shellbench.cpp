// Start-up and fc speed of tarnwell-cmd, each beside the program it must keep up with:
//   - the interpreter running "exit" vs /bin/true, started the same way
//     (fork/exec, script written to a pipe on stdin, wait); target: within 2x;
//   - "fc A B" on two equal 10 MiB files through the interpreter vs "cmp A B";
//     target: within 1.5x;
//   - the sandbox's cost per run: the interpreter running /bin/true in the
//     namespace sandbox (and in the fallback) minus running it without one,
//     beside what bubblewrap's comparable sandbox ("bwrap --unshare-all
//     --new-session --die-with-parent --ro-bind /usr /usr ... true") and
//     "unshare -Urpf --mount-proc true" cost over /bin/true; goal: no more
//     than bwrap's (bubblewrap comes with scripts/install-deps.sh bench);
//   - the same cost with the interpreter started ahead of its script, as the
//     window starts it: timed from the script's first byte.
// Prints medians over many runs. Run it with bench/run-shell-bench.sh [RUNS].

#include "platform/fc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void die(const char *what)
{
    std::perror(what);
    std::exit(1);
}

// Seconds from fork to reaped child, the script typed into its stdin on the
// way; with ahead, from the script, typed that many seconds after the fork.
double timeRun(const std::vector<std::string> &command, const std::string &script,
    const char *sandbox = nullptr, double ahead = 0)
{
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    double start = now();
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        die("pipe2");
    const pid_t child = fork();
    if (child < 0)
        die("fork");
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull < 0 || dup2(input[0], 0) < 0 || dup2(devnull, 1) < 0)
            _exit(127);
        if (sandbox && setenv("TARNWELL_SANDBOX", sandbox, 1) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    if (ahead > 0) {
        const timespec pause = { 0, static_cast<long>(ahead * 1e9) };
        nanosleep(&pause, nullptr);
        start = now();
    }
    // EPIPE is fine: /bin/true does not read.
    if (!script.empty() && write(input[1], script.data(), script.size()) < 0 && errno != EPIPE)
        die("write");
    close(input[1]);
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            die("waitpid");
    }
    const double elapsed = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not succeed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Pair
{
    const char *what;
    const char *baselineName;
    double ours;
    double baseline;
    double target;
};

void writeTestFile(const std::string &path)
{
    std::string text;
    text.reserve(10 << 20);
    for (int i = 0; text.size() < (10u << 20); ++i)
        text += "line " + std::to_string(i)
            + " of a judged program's output: " + std::to_string(i * 7919 % 1000) + "\n";
    text.resize(10u << 20);
    text.back() = '\n';
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()
        || std::fclose(file) != 0)
        die(path.c_str());
}

std::string findProgram(const char *name)
{
    for (const char *dir : { "/usr/bin/", "/bin/" }) {
        const std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    std::fprintf(stderr, "%s not found\n", name);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    const std::string interpreter = argc > 2 ? argv[2] : TARNWELL_CMD;
    std::signal(SIGPIPE, SIG_IGN);

    char dirTemplate[] = "/tmp/shellbench.XXXXXX";
    if (!mkdtemp(dirTemplate))
        die("mkdtemp");
    const std::string dir = dirTemplate;
    const std::string first = dir + "/first.txt", second = dir + "/second.txt";
    writeTestFile(first);
    writeTestFile(second);
    const std::string truePath = findProgram("true");
    const std::string cmpPath = findProgram("cmp");
    const std::string unsharePath = findProgram("unshare");
    const std::string runTrue = truePath + "\nexit\n\r";

    // Interleaved, so that a busy moment hurts both sides alike.
    // bubblewrap as a sandbox like ours: a root of its own with /usr read-only
    // and the links into it, its own /proc, /dev and /tmp, no network.
    const bool haveBwrap = access("/usr/bin/bwrap", X_OK) == 0;
    const std::vector<std::string> bwrap = { "/usr/bin/bwrap", "--unshare-all", "--new-session",
        "--die-with-parent", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
        "--symlink", "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin", "--proc", "/proc",
        "--dev", "/dev", "--tmpfs", "/tmp", truePath };
    std::vector<double> start, trueStart, fc, cmp, fcInProcess, plainRun, namespaceRun, fallbackRun,
        unshareRun, bwrapRun, plainAhead, namespaceAhead;
    const double ahead = 0.03;
    for (int i = 0; i < runs; ++i) {
        start.push_back(timeRun({ interpreter }, "exit\n\r"));
        trueStart.push_back(timeRun({ truePath }, "exit\n\r"));
        fc.push_back(timeRun({ interpreter }, "fc \"" + first + "\" \"" + second + "\"\nexit\n\r"));
        cmp.push_back(timeRun({ cmpPath, first, second }, ""));
        const double before = now();
        if (tarnwell::compareFiles(first, second) != tarnwell::FcSame)
            die("fc found a difference");
        fcInProcess.push_back(now() - before);
        plainRun.push_back(timeRun({ interpreter }, runTrue));
        namespaceRun.push_back(timeRun({ interpreter }, runTrue, "mode=auto"));
        fallbackRun.push_back(timeRun({ interpreter }, runTrue, "mode=fallback"));
        plainAhead.push_back(timeRun({ interpreter }, runTrue, nullptr, ahead));
        namespaceAhead.push_back(timeRun({ interpreter }, runTrue, "mode=auto", ahead));
        unshareRun.push_back(timeRun({ unsharePath, "-Urpf", "--mount-proc", truePath }, ""));
        if (haveBwrap)
            bwrapRun.push_back(timeRun(bwrap, ""));
    }
    unlink(first.c_str());
    unlink(second.c_str());
    rmdir(dir.c_str());

    const Pair pairs[] = {
        { "tarnwell-cmd start (script: exit)", "/bin/true", median(start), median(trueStart), 2.0 },
        { "fc on two equal 10 MiB files", "cmp", median(fc), median(cmp), 1.5 },
        { "fc in-process (no process start)", "cmp", median(fcInProcess), median(cmp), 1.5 },
    };
    std::printf("median of %d runs\n", runs);
    bool allMet = true;
    for (const Pair &pair : pairs) {
        const double ratio = pair.ours / pair.baseline;
        const bool met = ratio <= pair.target;
        allMet = allMet && met;
        std::printf("%-36s %8.3f ms   %-10s %8.3f ms   ratio %.2f (target <= %.1f) %s\n", pair.what,
            pair.ours * 1e3, pair.baselineName, pair.baseline * 1e3, ratio, pair.target,
            met ? "ok" : "MISSED");
    }
    const double namespaceCost = median(namespaceRun) - median(plainRun);
    const double fallbackCost = median(fallbackRun) - median(plainRun);
    const double unshareCost = median(unshareRun) - median(trueStart);
    std::printf("tarnwell-cmd running /bin/true: %.3f ms plain, %.3f ms in namespaces, %.3f ms in "
                "the fallback\n",
        median(plainRun) * 1e3, median(namespaceRun) * 1e3, median(fallbackRun) * 1e3);
    if (haveBwrap) {
        const double bwrapCost = median(bwrapRun) - median(trueStart);
        std::printf("%-36s %8.3f ms   %-10s %8.3f ms   (goal <= bwrap) %s\n",
            "sandbox cost per run (namespaces)", namespaceCost * 1e3, "bwrap", bwrapCost * 1e3,
            namespaceCost <= bwrapCost ? "ok" : "MISSED");
        allMet = allMet && namespaceCost <= bwrapCost;
    } else {
        std::printf("%-36s %8.3f ms   (bwrap not installed: sh scripts/install-deps.sh bench)\n",
            "sandbox cost per run (namespaces)", namespaceCost * 1e3);
    }
    const double aheadCost = median(namespaceAhead) - median(plainAhead);
    std::printf("%-36s %8.3f ms   (started %.0f ms before its script, as the window starts "
                "it; goal <= bwrap) %s\n",
        "  the same, started ahead", aheadCost * 1e3, ahead * 1e3,
        !haveBwrap                                              ? "-"
            : aheadCost <= median(bwrapRun) - median(trueStart) ? "ok"
                                                                : "MISSED");
    std::printf("%-36s %8.3f ms\n", "sandbox cost per run (fallback)", fallbackCost * 1e3);
    std::printf("%-36s %8.3f ms\n", "unshare -Urpf --mount-proc true", unshareCost * 1e3);
    std::printf("(bwrap and unshare: their run of /bin/true minus /bin/true alone, measured in "
                "the same run)\n");
    return allMet ? 0 : 2;
}
