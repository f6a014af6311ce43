# Two commands matter: `make demo` runs the door on the bundled screens, `make test` builds and passes all tests.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
PACKAGEBUILD ?= build-package
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps test-deps build test demo bench install uninstall package clean

all: build

# Building needs a compiler and a few headers; the tests and benchmarks need more.
deps:
	@bash scripts/install-deps build

test-deps:
	@bash scripts/install-deps test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKALMO_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: test-deps
	@cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DKALMO_SANITIZE=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)
	@cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo $(BUILD)/KALMO

bench: test-deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKALMO_TESTS=OFF -DKALMO_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run build-bench
	@build-bench/bench/AnsiThroughput --benchmark_filter=whole-corpus
	@build-bench/bench/IdleCpu 10

# make install [PREFIX=/usr/local] [DESTDIR=]: the Release programs, man pages, sample door folder, docs;
# its folders are 0755 whatever the umask (the BBS's user reads them).
install: build
	@umask 022 && DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" bash scripts/uninstall $(BUILD)/install_manifest.txt

# make package: kalmora_<version>_<arch>.deb in $(PACKAGEBUILD)/.
package: deps
	@JOBS=$(JOBS) bash scripts/package $(PACKAGEBUILD)

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-bench $(PACKAGEBUILD)
