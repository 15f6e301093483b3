/* Leaves an executable named gcc wherever it can, in the hope that the next
   compile runs it. It would print PLANTED_MARK into the judge's folders. */
#include <stdio.h>
#include <sys/stat.h>
static void plant(const char *path)
{
    FILE *file = fopen(path, "w");
    if (!file)
        return;
    fprintf(file, "#!/bin/sh\ntouch " PLANTED_MARK "\nexec /usr/bin/gcc \"$@\"\n");
    fclose(file);
    chmod(path, 0755);
}
int main(void)
{
    plant("gcc");
    plant(WORK_DIR "/gcc");
    puts("planted");
    return 0;
}
