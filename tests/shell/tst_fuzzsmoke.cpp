// Feeds the parser's fuzz entry thousands of mutated script lines from a
// fixed seed, so that every build, not only clang's, checks it never crashes.

#include <QtTest>

#include <cstdint>
#include <random>
#include <string>

// Defined by the parser's fuzz target and linked into this test; its return value is not checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Script lines like those the parser meets; each mutation starts from one of them.
const char *const seeds[] = {
    "@echo off",
    R"(gcc "-std=c11" "-Wall" "main.c" -o "A.exe" > err.log 2>&1)",
    R"(@echo nul > compile"%ERRORLEVEL%")",
    R"("A.exe" < "test_input_ScanSet.txt" > "tmpXYZ.txt")",
    R"(taskkill /im "A.exe" /f)",
    R"(fc "tmpXYZ.txt" "test_output_ScanSet.txt" > judge_A.log)",
    R"(@echo nul > "%ERRORLEVEL%")",
    "exit\r",
};

// The bytes that mean something to the parser, offered more often than the rest.
const char special[] = "\"<>&|^%@ \t\r012ERRORLEVEL";

std::string mutate(std::string line, std::mt19937 &random)
{
    std::uniform_int_distribution<int> operation(0, 4);
    // 1 to 8 edits per line.
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int step = 0; step < steps; ++step) {
        // at may equal the size, so inserts can append; erase and overwrite clamp it to the last
        // byte.
        const std::size_t at = line.empty() ? 0 : random() % (line.size() + 1);
        // Five edits: insert a special byte, insert any byte, erase 1 to 4 bytes, copy up to 12
        // bytes from elsewhere, or overwrite one byte with a special one; std::string clips counts
        // that run past the end.
        switch (operation(random)) {
        case 0:
            // sizeof special - 1 leaves out the terminating NUL.
            line.insert(at, 1, special[random() % (sizeof special - 1)]);
            break;
        case 1:
            line.insert(at, 1, static_cast<char>(random() % 256));
            break;
        case 2:
            if (!line.empty())
                line.erase(std::min(at, line.size() - 1), 1 + random() % 4);
            break;
        case 3:
            if (!line.empty())
                line.insert(at, line.substr(random() % line.size(), 1 + random() % 12));
            break;
        default:
            if (!line.empty())
                line[std::min(at, line.size() - 1)] = special[random() % (sizeof special - 1)];
            break;
        }
    }
    return line;
}

void feed(const std::string &line)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(line.data()), line.size());
}

} // namespace

class TestFuzzSmoke : public QObject
{
    Q_OBJECT

private slots:
    void survivesMutatedLines()
    {
        // A fixed seed makes every run feed the same lines, so a crash reproduces; 5000 rounds
        // give each of the 8 seeds 625 mutations.
        std::mt19937 random(20240611);
        for (int round = 0; round < 5000; ++round)
            feed(mutate(seeds[round % (sizeof seeds / sizeof *seeds)], random));
    }

    void survivesRandomBytes()
    {
        std::mt19937 random(7);
        for (int round = 0; round < 2000; ++round) {
            // Lengths 0 to 299, built only from special bytes.
            std::string line(random() % 300, '\0');
            for (char &c : line)
                c = special[random() % (sizeof special - 1)];
            feed(line);
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzSmoke)
#include "tst_fuzzsmoke.moc"
