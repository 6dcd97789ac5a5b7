// What the benchmarks whose process-wide state (the library root, the browser layer, the web
// server) is made once share: a body run in a child process of its own, the figures it wrote
// handed back by name.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace benchchild {

using Figures = std::map<std::string, double>;

// Runs body in a child process and answers the figures it wrote; error says why there are none
// (a figure "error" the body set: the step it failed at). KVT_BENCH_IN_PROCESS=1 runs it in this
// process instead (one size per run), for a heap profiler that follows no child.
inline Figures InChild(const std::function<void(Figures&)>& body, std::string& error) {
    if (const char* inProcess = std::getenv("KVT_BENCH_IN_PROCESS");
        inProcess && *inProcess == '1') {
        Figures figures;
        body(figures);
        if (figures.count("error")) error = "failed at step " + std::to_string(figures["error"]);
        return figures;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error = "no pipe";
        return {};
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        Figures figures;
        body(figures);
        std::ostringstream text;
        text.precision(17);
        for (const auto& [name, value] : figures) text << name << ' ' << value << '\n';
        const std::string bytes = text.str();
        const ssize_t written = ::write(pipeEnds[1], bytes.data(), bytes.size());
        ::_exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Figures figures;
    std::istringstream lines(text);
    std::string name;
    double value = 0;
    while (lines >> name >> value) figures[name] = value;
    if (figures.count("error"))
        error = "the child failed at step " + std::to_string(figures["error"]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) error = "the child process failed";
    return figures;
}

}  // namespace benchchild
