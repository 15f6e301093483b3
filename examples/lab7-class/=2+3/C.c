/* "Count Vowels" one too high: wrong on the sample already. */
#include <stdio.h>
#include <string.h>

int main(void)
{
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        int count = 1;
        for (const char *c = line; *c; ++c)
            count += *c && strchr("aeiouAEIOU", *c) != NULL;
        printf("%d\n", count);
    }
    return 0;
}
