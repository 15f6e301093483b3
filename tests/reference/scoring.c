/* Reference solution of "Scoring": the first line holds the number of
 * students n; each of the next n lines a name and five scores from 0 to 100.
 * Print each student's name, total and grade, then the class average. */
#include <stdio.h>

static char grade(int total)
{
    if (total >= 450)
        return 'A';
    if (total >= 400)
        return 'B';
    if (total >= 350)
        return 'C';
    if (total >= 300)
        return 'D';
    return 'F';
}

int main(void)
{
    int n;
    if (scanf("%d", &n) != 1 || n <= 0)
        return 0;
    long sum = 0;
    for (int i = 0; i < n; ++i) {
        char name[64];
        int total = 0, score;
        if (scanf("%63s", name) != 1)
            return 0;
        for (int k = 0; k < 5; ++k) {
            if (scanf("%d", &score) != 1)
                return 0;
            total += score;
        }
        sum += total;
        printf("%s %d %c\n", name, total, grade(total));
    }
    printf("Average: %.2f\n", (double)sum / n);
    return 0;
}
