#pragma once
// The C runtime's directory creation. Returns 0, or -1 with errno set (EEXIST for
// an existing folder, ENOENT for a missing parent).

int _mkdir(const char* path);
