/* Reference solution of "Scan Set": each input line holds one set written
 * as {a, b, ...}; print its members in ascending order without repeats,
 * one blank between them, or "empty" for a set with no members. */
#include <stdio.h>
#include <stdlib.h>

enum { maxMembers = 1000 };

static int ascending(const void *a, const void *b)
{
    long x = *(const long *)a, y = *(const long *)b;
    return (x > y) - (x < y);
}

int main(void)
{
    char line[8192];
    while (fgets(line, sizeof line, stdin)) {
        long members[maxMembers];
        int count = 0, used;
        const char *p = line;
        while (*p && *p != '{')
            ++p;
        if (*p != '{')
            continue;
        ++p;
        while (count < maxMembers && sscanf(p, " %ld%n", &members[count], &used) == 1) {
            ++count;
            p += used;
            while (*p == ' ' || *p == ',')
                ++p;
        }
        qsort(members, count, sizeof members[0], ascending);
        if (count == 0)
            printf("empty");
        for (int i = 0; i < count; ++i) {
            if (i > 0 && members[i] == members[i - 1])
                continue;
            printf(i > 0 ? " %ld" : "%ld", members[i]);
        }
        printf("\n");
    }
    return 0;
}
