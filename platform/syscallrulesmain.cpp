// Writes the system call filter's BPF program as the initialiser list that
// syscallfilter.cpp includes. Run by the build, never installed.

#include "syscallrules.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwell-syscallrules OUTPUT\n");
        return 2;
    }
    std::string failure;
    const std::vector<sock_filter> program = tarnwell::exportSyscallRules(failure);
    if (program.empty()) {
        std::fprintf(stderr, "tarnwell-syscallrules: %s\n", failure.c_str());
        return 1;
    }
    const std::string output = argv[1];
    const std::string partial = output + ".partial";
    {
        std::ofstream file(partial, std::ios::trunc);
        file << "// Written by tarnwell-syscallrules from platform/syscallrules.cpp.\n";
        for (const sock_filter &instruction : program)
            file << "{ " << instruction.code << ", " << unsigned(instruction.jt) << ", "
                 << unsigned(instruction.jf) << ", " << instruction.k << "u },\n";
        if (!file.flush()) {
            std::fprintf(stderr, "tarnwell-syscallrules: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::perror(("tarnwell-syscallrules: " + output).c_str());
        return 1;
    }
    return 0;
}
