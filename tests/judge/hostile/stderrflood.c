/* Says why it fails on standard error, then floods it, then fails. */
#include <stdio.h>
#include <string.h>
int main(void)
{
    fprintf(stderr, "bad input: expected a brace\n");
    static char block[1 << 16];
    memset(block, 'e', sizeof block);
    for (int i = 0; i < 2048; ++i) /* 128 MiB */
        fwrite(block, 1, sizeof block, stderr);
    return 2;
}
