/* "Count Vowels" counting small letters only: right on the sample, wrong on
 * the first secret test. */
#include <stdio.h>
#include <string.h>

int main(void)
{
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        int count = 0;
        for (const char *c = line; *c; ++c)
            count += *c && strchr("aeiou", *c) != NULL;
        printf("%d\n", count);
    }
    return 0;
}
