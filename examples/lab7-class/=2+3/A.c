/* "Add Two", right but three seconds late: within the default limit of 5
 * seconds, past the problem's own 1.5. */
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    long long a, b;
    if (scanf("%lld %lld", &a, &b) != 2)
        return 1;
    sleep(3);
    printf("%lld\n", a + b);
    return 0;
}
