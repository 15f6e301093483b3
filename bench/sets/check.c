/* The benchmark's output validator: the program's one number must equal
 * the answer's. Called as the package format says. */
#include <stdio.h>

int main(int argc, char **argv)
{
    FILE *answer = argc > 2 ? fopen(argv[2], "r") : NULL;
    long expected = 0, got = 0;
    if (!answer || fscanf(answer, "%ld", &expected) != 1)
        return 1;
    return scanf("%ld", &got) == 1 && got == expected ? 42 : 43;
}
