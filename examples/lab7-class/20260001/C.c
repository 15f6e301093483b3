/* Reference solution of "Count Vowels": for each line of the input, the number of vowels in it. */
#include <ctype.h>
#include <stdio.h>

int main(void)
{
    int c, count = 0, inLine = 0;
    while ((c = getchar()) != EOF) {
        if (c == '\n') {
            printf("%d\n", count);
            count = 0;
            inLine = 0;
            continue;
        }
        inLine = 1;
        switch (tolower(c)) {
        case 'a': case 'e': case 'i': case 'o': case 'u':
            ++count;
        }
    }
    if (inLine)
        printf("%d\n", count);
    return 0;
}
