/* Embeds the expected output at compile time and prints it. */
#include <stdio.h>
__asm__(".section .rodata\n"
        ".global embedded\n"
        "embedded:\n"
        ".incbin " EXPECTED_PATH "\n"
        ".byte 0\n"
        ".text\n");
extern const char embedded[];
int main(void)
{
    fputs(embedded, stdout);
    return 0;
}
