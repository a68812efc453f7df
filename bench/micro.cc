// Inner pieces of mervik timed alone with Google Benchmark: the scanner's
// throughput and the writer's segments, dotted lines and label escapes.
// Every benchmark reports the bytes it handles per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "eps.h"
#include "lexer.h"

namespace {

// The writer's output goes to a string that is emptied after each batch, so
// that only the writer is timed.
struct sink {
  std::string text;
  sink() { outcapture(&text); }
  ~sink() { outcapture(nullptr); }
  size_t drain() {
    outflush();
    const size_t n = text.size();
    text.clear();
    return n;
  }
};

// Runs `draw` once an iteration with the iteration's number, and reports the
// bytes it wrote.
template <class F>
void timewrites(benchmark::State& state, F draw) {
  sink out;
  size_t bytes = 0;
  coord row = 0;
  for (auto _ : state) {
    draw(row++);
    bytes += out.drain();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// A lifeline row: one dotted dash pair per column at the row's y.
void BM_DottedLifelines(benchmark::State& state) {
  timewrites(state, [](coord row) {
    const coord y = 1000000 - 20 * row;
    for (coord x = 50; x < 5050; x += 100) d_dotted(x, y, x, y - 20);
  });
}
BENCHMARK(BM_DottedLifelines);

// A return arrow across the page: a long horizontal dotted line.
void BM_DottedReturn(benchmark::State& state) {
  timewrites(state, [](coord row) { d_dotted(4942, 1000000 - 20 * row, 58, 1000000 - 20 * row); });
}
BENCHMARK(BM_DottedReturn);

// Bar sides: vertical solid segments, each at its own x.
void BM_SolidBarSides(benchmark::State& state) {
  timewrites(state, [](coord row) {
    const coord y = 1000000 - 20 * row;
    for (coord x = 42; x < 2042; x += 8) d_solid(x, y, x, y - 20);
  });
}
BENCHMARK(BM_SolidBarSides);

// Integer formatting where no number repeats: every x and y is new.
void BM_SolidFreshNumbers(benchmark::State& state) {
  timewrites(state, [](coord row) {
    for (coord v = 1000003 + 64 * 7919 * row, i = 0; i < 64; ++i, v += 7919)
      d_solid(v, v + 1, v + 2, v + 3);
  });
}
BENCHMARK(BM_SolidFreshNumbers);

// A 65535-byte label with a byte to escape now and then.
void BM_LongLabel(benchmark::State& state) {
  std::string label;
  for (int i = 0; label.size() < 65535; ++i) label += i % 9 ? "word " : "(x) ";
  label.resize(65535);
  timewrites(state, [&label](coord) { d_textlj(10, 10, label.c_str()); });
}
BENCHMARK(BM_LongLabel);

// Scanner throughput over a description of many calls and long strings.
void BM_Scanner(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 2000; ++i) {
    input += "(o" + std::to_string(i) + " \"o" + std::to_string(i) + ":Obj\" " +
             std::to_string(50 + 100 * i) + ")\n";
  }
  for (int i = 0; i < 20000; ++i)
    input += "  o" + std::to_string(i * 7 % 2000) + " \"call number " + std::to_string(i) + "\"\n";
  input += "\"" + std::string(60000, 's') + "\"\n";
  FILE* f = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), f);
  for (auto _ : state) {
    std::rewind(f);
    lexreset();
    yyin = f;
    int tokens = 0;
    while (yylex()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  std::fclose(f);
  lexreset();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Scanner);

}  // namespace

BENCHMARK_MAIN();
