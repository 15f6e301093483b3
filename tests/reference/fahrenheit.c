/* Celsius to Fahrenheit: F = 9/5 C + 32, with six digits after the point. */
#include <stdio.h>

int main(void)
{
    double celsius;
    if (scanf("%lf", &celsius) != 1)
        return 1;
    printf("%.6f\n", celsius * 9 / 5 + 32);
    return 0;
}
