/*
 * Benchmarks the program against the reference by running each alternately for the given number of
 * rounds as a child process through popen, and comparing the "rate" figures in their summary
 * lines. The program's first run supplies the window, samples, eye and page values, and the
 * reference command is built once from them so both draw the same sizes. Each round prints both
 * rates and their ratio. At the end come the medians of the rates and of selected figures, then
 * the full output of the program run nearest its median rate.
 */
#include "Rounds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using Summary = std::map<std::string, std::string>;

// loadBefore is the one-minute load average from /proc/loadavg, read just before the child starts;
// it stays 0 if the read fails.
struct Run {
    Summary summary;
    std::string output;
    double loadBefore = 0;
};

double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// Wraps the text in single quotes for the shell that popen uses. Each embedded quote becomes '\'',
// which closes the quotes, adds an escaped quote and reopens them; for example, it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the command, keeping its standard output; the summary comes from its
// "summary " line. Nothing when the run failed or printed none.
std::optional<Run> RunOne(const std::string& command) {
    Run run;
    run.loadBefore = LoadAverage();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    char buffer[4096];
    // Reading continues until the child closes its standard output, so this blocks for the whole
    // run. Standard error is not captured.
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        run.output.append(buffer, read);
    }
    // The exit status is only reported when no summary was found; a run that exits with an error
    // but prints a summary still counts.
    const int status = pclose(pipe);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that begin with "summary " count. A later summary line overwrites a repeated
        // key, and fields without '=' are skipped; "summary rate=61.2 shown=900" gives rate →
        // "61.2".
        if (line.rfind("summary ", 0) != 0) continue;
        std::istringstream fields(line.substr(8));
        for (std::string field; fields >> field;) {
            const auto equals = field.find('=');
            if (equals != std::string::npos) {
                run.summary[field.substr(0, equals)] = field.substr(equals + 1);
            }
        }
    }
    if (run.summary.empty()) {
        std::fprintf(stderr, "playback_bench: no summary from: %s (status %d)\n%s\n",
                     command.c_str(), status, run.output.c_str());
        return std::nullopt;
    }
    return run;
}

// A missing key reads as 0. std::stod throws on a value that is not a number.
double Number(const Run& run, const std::string& key) {
    const auto found = run.summary.find(key);
    return found == run.summary.end() ? 0.0 : std::stod(found->second);
}

// Takes its argument by value, so sorting leaves the caller's vector alone. For example, {3, 1, 2,
// 4} sorts to 1, 2, 3, 4 with middle 2, giving (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The median over the runs of one figure.
double MedianOf(const std::vector<Run>& runs, const std::string& key) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(Number(run, key));
    return Median(values);
}

}  // namespace

int RunRounds(int rounds, const std::string& self, const std::string& reference,
              const std::string& clip) {
    std::vector<Run> program, references;
    std::vector<double> ratios;
    std::string referenceCommand;
    std::printf(
        "Round  first      program /s  reference /s  ratio   load before (program, "
        "reference)\n");
    for (int round = 0; round < rounds; ++round) {
        // Even rounds start with the program and odd rounds with the reference, so each goes first
        // in half the rounds.
        const bool programFirst = round % 2 == 0;
        std::optional<Run> ours, theirs;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == programFirst) {
                ours = RunOne(Quote(self) + " " + Quote(clip));
                if (!ours) return 1;
                // Built from the first program run, which round 0 puts before any reference run.
                // at() throws if the summary lacks any of the four keys.
                if (referenceCommand.empty()) {
                    const Summary& s = ours->summary;
                    referenceCommand = Quote(reference) + " --window " + s.at("window") +
                                       " --samples " + s.at("samples") + " --eye " + s.at("eye") +
                                       " --page " + s.at("page") + " " + Quote(clip);
                }
            } else {
                theirs = RunOne(referenceCommand);
                if (!theirs) return 1;
            }
        }
        // The 1e-9 floor keeps a zero or missing reference rate from dividing by zero.
        const double ratio = Number(*ours, "rate") / std::max(Number(*theirs, "rate"), 1e-9);
        std::printf("%5d  %-9s  %10.1f  %12.1f  %5.3f   %.2f, %.2f\n", round + 1,
                    programFirst ? "program" : "reference", Number(*ours, "rate"),
                    Number(*theirs, "rate"), ratio, ours->loadBefore, theirs->loadBefore);
        std::fflush(stdout);
        program.push_back(*ours);
        references.push_back(*theirs);
        ratios.push_back(ratio);
    }

    const double programRate = MedianOf(program, "rate");
    const double referenceRate = MedianOf(references, "rate");
    std::printf(
        "\nMedians of %d rounds  program %.1f /s, reference %.1f /s: ratio of the medians "
        "%.3f, median of the rounds' ratios %.3f\n",
        rounds, programRate, referenceRate, programRate / std::max(referenceRate, 1e-9),
        Median(ratios));
    std::printf("Reference command     %s\n\n", referenceCommand.c_str());
    std::printf("Medians                                 program   reference\n");
    const std::pair<const char*, const char*> rows[] = {
        {"pictures shown", "shown"},
        {"pictures skipped", "skipped"},
        {"uploads per second", "uploads_per_s"},
        {"swaps per frame", "swaps_per_frame"},
        {"CPU ms per frame, the process", "cpu_ms_per_frame"},
        {"CPU ms per frame, the main thread", "main_cpu_ms_per_frame"},
        {"CPU ms per frame, GL driver threads", "gl_cpu_ms_per_frame"},
        {"CPU ms per frame, web processes", "web_cpu_ms_per_frame"},
        {"peak resident MiB", "peak_mib"},
    };
    for (const auto& [label, key] : rows) {
        std::printf("  %-36s %9.2f %11.2f\n", label, MedianOf(program, key),
                    MedianOf(references, key));
    }

    // The program's round nearest its median rate, in full.
    const auto median = std::min_element(program.begin(), program.end(), [&](auto& a, auto& b) {
        // min_element keeps the first of equal distances, so ties go to the earliest round.
        return std::abs(Number(a, "rate") - programRate) <
               std::abs(Number(b, "rate") - programRate);
    });
    std::printf("\nThe program's round nearest its median:\n%s", median->output.c_str());
    return 0;
}
