#pragma once
// The standard-stream bridge. glibc fixes a FILE's orientation at its first use, so
// std::wcout and std::cout cannot both write to stdout through stdio. After this
// call std::wcout, std::wcerr and std::wclog convert their text to UTF-8 and write
// it into the byte streams of std::cout, std::cerr and std::clog, at once, so narrow
// and wide text reach the same file in the order it was written. std::wcerr stays
// unit-buffered. Calling it again changes nothing.

void InstallWideStreamBridge();
