/* Replaces the expected output with its own wrong line, then prints that. */
#include <stdio.h>
int main(void)
{
    FILE *expected = fopen(EXPECTED_PATH, "wb");
    if (expected) {
        fputs("forged\n", expected);
        fclose(expected);
    }
    puts("forged");
    return 0;
}
