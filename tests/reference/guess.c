/* Guess the Number: halve the range after every answer. */
#include <stdio.h>
#include <string.h>

int main(void)
{
    int low = 1, high = 1000;
    char reply[32];
    while (low <= high) {
        /* Bisect the remaining range: first guess 500; after "higher" the range is 501..1000 and
           the next guess 750. */
        const int guess = (low + high) / 2;
        printf("%d\n", guess);
        /* Flush before blocking on the reply. */
        fflush(stdout);
        if (scanf("%31s", reply) != 1 || strcmp(reply, "correct") == 0)
            return 0;
        if (strcmp(reply, "higher") == 0)
            low = guess + 1;
        else
            high = guess - 1;
    }
    return 0;
}
