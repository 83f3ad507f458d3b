# Wraps CMake. `make run` and `make test` first install what is missing on Debian 12.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench bench-build bench-smoke fuzz soak check-format tidy install deb clean

deps:
	@./tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >$(BUILD).configure.log || (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/irka

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks, in a Release build of their own.
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?=

bench-build: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DIRKA_BUILD_BENCH=ON -DIRKA_BUILD_TESTS=OFF $(CMAKE_FLAGS) >$(BENCH_BUILD).configure.log || (cat $(BENCH_BUILD).configure.log; exit 1)
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target irka_core_bench irka_form_bench irka_row_metrics_bench

# Every benchmark, printed as one table: the core paths, then the window offscreen and on Xvfb
# (offscreen only when Xvfb is missing). BENCH_FLAGS go to the window's benchmark (--quick, --reps N,
# --only NAME for the files whose name holds NAME).
bench: bench-build
	./$(BENCH_BUILD)/bench/irka_core_bench --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_out=$(BENCH_BUILD)/core.json --benchmark_out_format=json >/dev/null
	./tools/with-xvfb ./$(BENCH_BUILD)/bench/irka_form_bench --core-json $(BENCH_BUILD)/core.json $(BENCH_FLAGS); status=$$?; \
	if [ $$status -eq 77 ]; then ./$(BENCH_BUILD)/bench/irka_form_bench --core-json $(BENCH_BUILD)/core.json $(BENCH_FLAGS); else exit $$status; fi
	QT_QPA_PLATFORM=offscreen ./$(BENCH_BUILD)/bench/irka_row_metrics_bench
	QT_QPA_PLATFORM=offscreen QT_FONT_DPI=120 ./$(BENCH_BUILD)/bench/irka_row_metrics_bench

# Builds both benchmarks and runs the core ones once at the smallest size, so that they cannot rot.
bench-smoke: bench-build
	./$(BENCH_BUILD)/bench/irka_core_bench --benchmark_filter='/1048576$$' --benchmark_min_time=0.01

# Each fuzz target for at least ten million inputs (four processes each), built with clang in
# build-fuzz.
fuzz: deps
	./fuzz/run --runs 10000000 --jobs 4

# The long soak: one window through at least 100 000 random steps.
soak: build
	cd $(BUILD) && IRKA_SOAK_STEPS=$${IRKA_SOAK_STEPS:-100000} ctest --output-on-failure -R '^soak_tests$$' --timeout 36000

# The formatting of every C++ file, as a dry run that fails on any change.
check-format: deps
	./tools/check-format

# clang-tidy over every source, with the flags of the test, benchmark and fuzz builds (the fuzz
# tree is only configured here when no test run has built it yet).
tidy: build bench-build
	@[ -f $(BUILD)/fuzz/compile_commands.json ] || cmake -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIRKA_BUILD_FUZZ=ON -DIRKA_BUILD_TESTS=OFF >$(BUILD).fuzz-configure.log
	JOBS=$(JOBS) ./tools/check-tidy $(BUILD) $(BENCH_BUILD) $(BUILD)/fuzz

# The program, its desktop entry, icons and metainfo under $(PREFIX) (DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same tree, built by CPack into $(BUILD).
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
