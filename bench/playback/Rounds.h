#pragma once
// Interleaved rounds of the program against the reference, each run a process of its
// own: playback_bench itself for one program run, playback_reference beside it, given the
// window size, sample count, eye size and page texture size that the program's first
// run reported. The rounds alternate which goes first (program, reference; reference,
// program; ...), so that a machine getting busier or quieter weighs on both alike.
// Each run's "summary key=value" line is read; the table gives per round both frame
// rates, their ratio and the load average (/proc/loadavg) before each run, then the
// medians, and last the full report of the program's median round.

#include <string>

// `self`: this executable; `reference`: playback_reference. Returns the exit code.
int RunRounds(int rounds, const std::string& self, const std::string& reference,
              const std::string& clip);
