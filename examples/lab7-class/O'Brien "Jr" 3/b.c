/* Reference solution of "Reverse Order": n, then n integers; print them backwards on one line. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    int n;
    if (scanf("%d", &n) != 1 || n < 1)
        return 1;
    long *values = malloc(sizeof *values * (size_t)n);
    if (!values)
        return 1;
    for (int i = 0; i < n; ++i)
        if (scanf("%ld", &values[i]) != 1)
            return 1;
    for (int i = n - 1; i >= 0; --i)
        printf(i ? "%ld " : "%ld\n", values[i]);
    free(values);
    return 0;
}
