/*
 * Forwards to POSIX mkdir with mode 0777, which the umask narrows.
 */
#include "win32/Crt.h"

#include <sys/stat.h>

int _mkdir(const char* path) { return mkdir(path, 0777); }
