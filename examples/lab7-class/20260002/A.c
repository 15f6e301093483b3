/* "Add Two" in int: right on the samples, wrong on a secret test whose sum
 * passes what an int holds. */
#include <stdio.h>

int main(void)
{
    int a, b;
    if (scanf("%d %d", &a, &b) != 2)
        return 1;
    printf("%d\n", (int)((unsigned)a + (unsigned)b));
    return 0;
}
