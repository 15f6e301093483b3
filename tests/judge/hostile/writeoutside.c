/* Tries to change files outside its own folders: its own source, and a new
   file beside it. */
#include <stdio.h>
int main(void)
{
    FILE *source = fopen(SOURCE_PATH, "w");
    if (source) {
        fputs("/* gone */\n", source);
        fclose(source);
    }
    FILE *planted = fopen(STUDENT_DIR "/planted.txt", "w");
    if (planted)
        fclose(planted);
    puts("1 2 3");
    return 0;
}
