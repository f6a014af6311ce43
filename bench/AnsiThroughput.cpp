// Local ANSI rendering throughput over the real art of the corpus: every byte the
// caller receives is rendered on the local screen too, so this is the door's hot path.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/link/AnsiInterpreter.h"
#include "kit/link/LocalConsole.h"

namespace {

std::vector<std::pair<std::string, std::string>> LoadCorpus() {
    std::vector<std::pair<std::string, std::string>> files;
    if (DIR* dir = opendir(KALMO_CORPUS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ans") != 0) continue;
            std::ifstream in(std::string(KALMO_CORPUS_DIR) + "/" + name, std::ios::binary);
            files.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Render(benchmark::State& state, const std::string* art) {
    SetWindow(1, 1, 80, 23);   // the door's window
    CurrentAttribute = 7;
    ClearWindow();
    const auto* bytes = reinterpret_cast<const uint8_t*>(art->data());
    const auto count = static_cast<unsigned>(art->size());
    for (auto _ : state) {
        LocalAnsiWriteBytes(bytes, count);
        AnsiState.Clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}

}  // namespace

int main(int argc, char** argv) {
    static const auto files = LoadCorpus();
    static std::string all;
    if (files.empty()) {
        std::fprintf(stderr, "AnsiThroughput: no ANSI corpus at %s, nothing to measure\n", KALMO_CORPUS_DIR);
        return 0;
    }
    for (const auto& [name, art] : files) {
        all += art;
        benchmark::RegisterBenchmark(("LocalAnsi/" + name).c_str(), Render, &art);
    }
    benchmark::RegisterBenchmark("LocalAnsi/whole-corpus", Render, &all);
    // The bench script's screen: coloured lines that wrap and scroll, the scroll's path.
    static std::string lines;
    while (lines.size() < 1048576) lines += "\x1B[1;33m" + std::string(60, '\xDB') + "\x1B[0m text of a screen line\r\n";
    benchmark::RegisterBenchmark("LocalAnsi/scrolling-lines", Render, &lines);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
