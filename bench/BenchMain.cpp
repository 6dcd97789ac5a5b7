// kvt_bench's main: every benchmark runs in a process of its own, started afresh for it.
//
// The library keeps process-wide state that a benchmark builds and the next one would meet: the
// root of the device tree and its machine, the browser layer, the report engine, the web server,
// the operation sets registered (which decide what every reenumeration runs) and the caches. Run
// one after another in one process, a benchmark would measure what an earlier one left (the start
// after a report run found the report's tree and measured an empty machine). So this process only
// directs: it lists the benchmarks the command line selects, starts this program again once per
// benchmark with a filter naming that one alone, and shows what each reports through the reporters
// the command line asks for (--benchmark_format, --benchmark_out, --benchmark_out_format,
// --benchmark_color, --benchmark_counters_tabular), so a benchmark gives the same figures alone,
// in any filter and in any order. A process that ends without reporting shows as an error run.
//
// KVT_BENCH_IN_PROCESS=1 runs the benchmark in this process instead, for a profiler that follows no
// child (heaptrack): the filter must then select exactly one benchmark.
//
// A started process finds the descriptor it reports through in KVT_BENCH_RELAY_FD and writes each
// run there as lines of "key value" (RelayReporter, DecodeRuns); it ends with _exit, so that no
// server or report thread a benchmark left behind holds up its end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kRelayVariable[] = "KVT_BENCH_RELAY_FD";
constexpr int kRelayFd = 3;

// The value of --name=value in arg, or null when arg is not that flag.
const char* FlagValue(const std::string& arg, const char* name) {
    const std::string prefix = std::string("--") + name;
    if (arg.rfind(prefix, 0) != 0) return nullptr;
    if (arg.size() == prefix.size()) return "";
    if (arg[prefix.size()] != '=') return nullptr;
    return arg.c_str() + prefix.size() + 1;
}

bool IsTrue(const char* value) {
    const std::string text = value;
    return text.empty() || text == "true" || text == "1" || text == "yes" || text == "t" ||
           text == "y";
}

// One line per field; texts that may hold blanks come last on their line.
std::string EncodeRun(const benchmark::BenchmarkReporter::Run& run) {
    std::ostringstream out;
    out.precision(17);
    auto line = [](std::string text) {
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return text;
    };
    out << "run\n"
        << "name " << line(run.run_name.str()) << "\n"
        << "family " << run.family_index << " " << run.per_family_instance_index << "\n"
        << "type " << static_cast<int>(run.run_type) << " " << static_cast<int>(run.aggregate_unit)
        << "\n"
        << "aggregate " << line(run.aggregate_name) << "\n"
        << "label " << line(run.report_label) << "\n"
        << "error " << (run.error_occurred ? 1 : 0) << " " << line(run.error_message) << "\n"
        << "iterations " << run.iterations << "\n"
        << "threads " << run.threads << "\n"
        << "repetition " << run.repetition_index << " " << run.repetitions << "\n"
        << "unit " << static_cast<int>(run.time_unit) << "\n"
        << "times " << run.real_accumulated_time << " " << run.cpu_accumulated_time << "\n"
        << "bigo " << static_cast<int>(run.complexity) << " " << run.complexity_n << " "
        << (run.report_big_o ? 1 : 0) << " " << (run.report_rms ? 1 : 0) << "\n";
    for (const auto& [name, counter] : run.counters)
        out << "counter " << static_cast<int>(counter.flags) << " "
            << static_cast<int>(counter.oneK) << " " << counter.value << " " << line(name) << "\n";
    out << "end\n";
    return out.str();
}

// The text after the first blank of a line ("" when none).
std::string Rest(const std::string& line) {
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

std::vector<benchmark::BenchmarkReporter::Run> DecodeRuns(const std::string& text) {
    std::vector<benchmark::BenchmarkReporter::Run> runs;
    std::istringstream lines(text);
    std::string line;
    benchmark::BenchmarkReporter::Run run;
    while (std::getline(lines, line)) {
        const std::string key = line.substr(0, line.find(' '));
        std::istringstream fields(Rest(line));
        int a = 0, b = 0, c = 0, d = 0;
        if (key == "run") {
            run = benchmark::BenchmarkReporter::Run();
        } else if (key == "name") {
            // The whole name in the first field: BenchmarkName::str() gives it back as it was.
            run.run_name = benchmark::BenchmarkName();
            run.run_name.function_name = Rest(line);
        } else if (key == "family") {
            fields >> run.family_index >> run.per_family_instance_index;
        } else if (key == "type") {
            fields >> a >> b;
            run.run_type = static_cast<benchmark::BenchmarkReporter::Run::RunType>(a);
            run.aggregate_unit = static_cast<benchmark::StatisticUnit>(b);
        } else if (key == "aggregate") {
            run.aggregate_name = Rest(line);
        } else if (key == "label") {
            run.report_label = Rest(line);
        } else if (key == "error") {
            fields >> a;
            run.error_occurred = a != 0;
            run.error_message = Rest(Rest(line));
        } else if (key == "iterations") {
            fields >> run.iterations;
        } else if (key == "threads") {
            fields >> run.threads;
        } else if (key == "repetition") {
            fields >> run.repetition_index >> run.repetitions;
        } else if (key == "unit") {
            fields >> a;
            run.time_unit = static_cast<benchmark::TimeUnit>(a);
        } else if (key == "times") {
            fields >> run.real_accumulated_time >> run.cpu_accumulated_time;
        } else if (key == "bigo") {
            fields >> a >> run.complexity_n >> c >> d;
            run.complexity = static_cast<benchmark::BigO>(a);
            run.report_big_o = c != 0;
            run.report_rms = d != 0;
        } else if (key == "counter") {
            double value = 0;
            fields >> a >> b >> value;
            const std::string name = Rest(Rest(Rest(Rest(line))));
            run.counters[name] =
                benchmark::Counter(value, static_cast<benchmark::Counter::Flags>(a),
                                   static_cast<benchmark::Counter::OneK>(b));
        } else if (key == "end") {
            runs.push_back(run);
        }
    }
    return runs;
}

// The reporter of a started process: every run goes to the relay descriptor.
class RelayReporter : public benchmark::BenchmarkReporter {
public:
    explicit RelayReporter(int fd) : fd_(fd) {}
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string text = EncodeRun(run);
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
                if (n <= 0) return;
                done += static_cast<std::size_t>(n);
            }
        }
    }

private:
    int fd_;
};

struct Started {
    std::string output;  // what the process wrote to its relay (or its standard output)
    int status = 0;      // waitpid's status; -1 when it could not be started
};

// Starts this program with args; what it writes to the relay descriptor (or, with
// relayStdout, its standard output) comes back with its exit status.
Started Start(const std::vector<std::string>& args, bool relayStdout) {
    Started started;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        started.status = -1;
        return started;
    }
    // Both ends above the descriptors the child is given, closed in it on exec: the one dup2
    // makes is the child's only end.
    for (int& end : ends) {
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 10);
        ::close(end);
        end = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], relayStdout ? 1 : kRelayFd);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, kRelayVariable, std::strlen(kRelayVariable)) != 0 &&
            std::strncmp(*e, "KVT_BENCH_IN_PROCESS=", 21) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(kRelayVariable) + "=" + std::to_string(kRelayFd));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText = args;
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = 0;
    // The program as it was started (under valgrind /proc/self/exe is valgrind's tool).
    const std::string program =
        args[0].find('/') != std::string::npos ? args[0] : std::string("/proc/self/exe");
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        started.status = -1;
        return started;
    }
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        started.output.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    ::waitpid(pid, &started.status, 0);
    return started;
}

std::string Escaped(const std::string& name) {
    std::string regex = "^";
    for (const char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) regex += '\\';
        regex += c;
    }
    return regex + "$";
}

std::unique_ptr<benchmark::BenchmarkReporter> MakeReporter(const std::string& format, bool color,
                                                           bool tabular) {
    if (format == "json") return std::make_unique<benchmark::JSONReporter>();
    if (format == "csv") {
        // Deprecated by the library, which still offers it: so does this program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    }
    int options = benchmark::ConsoleReporter::OO_None;
    if (color) options |= benchmark::ConsoleReporter::OO_Color;
    if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
    return std::make_unique<benchmark::ConsoleReporter>(
        static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
}

// Runs what argv asks in this process, reporting to the relay when one is given.
int RunHere(int argc, char** argv, const char* relay) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (relay == nullptr) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    RelayReporter reporter(std::atoi(relay));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(0);
}

struct CommandLine {
    std::vector<std::string> passOn;  // argv[0] and what goes on to every started process
    std::string filter = ".";
    std::string format = "console";
    std::string outFile;
    std::string outFormat = "json";
    std::string color = "auto";
    bool tabular = false;
    bool repetitions = false;
};

CommandLine Parse(int argc, char** argv) {
    CommandLine line;
    line.passOn.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const char* filter = FlagValue(arg, "benchmark_filter")) {
            line.filter = filter;
        } else if (const char* format = FlagValue(arg, "benchmark_format")) {
            line.format = format;
        } else if (const char* outFormat = FlagValue(arg, "benchmark_out_format")) {
            line.outFormat = outFormat;
        } else if (const char* outFile = FlagValue(arg, "benchmark_out")) {
            line.outFile = outFile;
        } else if (const char* color = FlagValue(arg, "benchmark_color")) {
            line.color = color;
        } else if (const char* tabular = FlagValue(arg, "benchmark_counters_tabular")) {
            line.tabular = IsTrue(tabular);
        } else {
            if (FlagValue(arg, "benchmark_repetitions")) line.repetitions = true;
            line.passOn.push_back(arg);
        }
    }
    return line;
}

// The names of the benchmarks the filter selects, as this program lists them; false when the
// listing failed.
bool ListSelected(const CommandLine& line, std::vector<std::string>& names) {
    std::vector<std::string> args = line.passOn;
    args.push_back("--benchmark_filter=" + line.filter);
    args.push_back("--benchmark_list_tests=true");
    const Started listed = Start(args, true);
    if (listed.status != 0) return false;
    std::istringstream lines(listed.output);
    for (std::string name; std::getline(lines, name);)
        if (!name.empty()) names.push_back(name);
    return true;
}

int Direct(int argc, char** argv) {
    const CommandLine line = Parse(argc, argv);
    std::vector<std::string> names;
    if (!ListSelected(line, names)) return 1;
    if (names.empty()) {
        std::cerr << "Failed to match any benchmarks against regex: " << line.filter << "\n";
        return 1;
    }
    int argcCopy = 1;
    benchmark::Initialize(&argcCopy, argv);  // the context's executable name
    const bool color = line.color == "auto" ? ::isatty(1) != 0 : IsTrue(line.color.c_str());
    std::unique_ptr<benchmark::BenchmarkReporter> display =
        MakeReporter(line.format, color, line.tabular);
    std::unique_ptr<benchmark::BenchmarkReporter> file;
    std::ofstream out;
    if (!line.outFile.empty()) {
        out.open(line.outFile);
        if (!out) {
            std::cerr << "cannot write " << line.outFile << "\n";
            return 1;
        }
        file = MakeReporter(line.outFormat, false, line.tabular);
        file->SetOutputStream(&out);
        file->SetErrorStream(&out);
    }
    benchmark::BenchmarkReporter::Context context;
    context.name_field_width = 0;
    for (const std::string& name : names)
        context.name_field_width = std::max(context.name_field_width, name.size());
    if (line.repetitions) context.name_field_width += 7;  // "_median", "_stddev"
    display->ReportContext(context);
    if (file) file->ReportContext(context);
    for (const std::string& name : names) {
        std::vector<std::string> args = line.passOn;
        args.push_back("--benchmark_filter=" + Escaped(name));
        const Started run = Start(args, false);
        std::vector<benchmark::BenchmarkReporter::Run> runs = DecodeRuns(run.output);
        if (run.status != 0 || runs.empty()) {
            benchmark::BenchmarkReporter::Run failed;
            failed.run_name.function_name = name;
            failed.error_occurred = true;
            failed.error_message =
                run.status == -1 ? "its process could not be started"
                : WIFSIGNALED(run.status)
                    ? "its process ended on signal " + std::to_string(WTERMSIG(run.status))
                    : "its process ended with status " + std::to_string(WEXITSTATUS(run.status));
            runs.push_back(failed);
        }
        display->ReportRuns(runs);
        if (file) file->ReportRuns(runs);
        std::cout.flush();
    }
    display->Finalize();
    if (file) file->Finalize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* relay = std::getenv(kRelayVariable)) return RunHere(argc, argv, relay);
    for (int i = 1; i < argc; ++i)
        if (FlagValue(argv[i], "benchmark_list_tests") || FlagValue(argv[i], "help"))
            return RunHere(argc, argv, nullptr);
    if (const char* inProcess = std::getenv("KVT_BENCH_IN_PROCESS");
        inProcess != nullptr && *inProcess == '1') {
        std::vector<std::string> names;
        if (!ListSelected(Parse(argc, argv), names)) return 1;
        if (names.size() != 1) {
            std::cerr << "KVT_BENCH_IN_PROCESS=1 runs one benchmark: the filter selects "
                      << names.size() << "\n";
            return 2;
        }
        return RunHere(argc, argv, nullptr);
    }
    return Direct(argc, argv);
}
