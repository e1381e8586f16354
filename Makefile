# Two commands do everything:
#   make run FILE=notes.txt   build the editor (optimised) and start it
#   make test                 build with sanitizers and run every test
BUILD      ?= build
TESTBUILD  ?= build-test
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
TEST_PKGS  := python3-pyte python3-pytest universal-ctags
PY         := /usr/bin/python3
MAKEFLAGS  += --no-print-directory

.PHONY: all build run test test-deps install bench bench-peers fuzz fuzz-deps soak clean
FUZZBUILD  ?= build-fuzz
FUZZ_TIME  ?= 60
SOAK_KEYS  ?= 100000

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kadre $(FILE)

test-deps:
	@missing=""; \
	$(PY) -c 'import pyte' 2>/dev/null || missing="$$missing python3-pyte"; \
	$(PY) -c 'import pytest' 2>/dev/null || missing="$$missing python3-pytest"; \
	command -v ctags >/dev/null 2>&1 || missing="$$missing universal-ctags"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing test packages:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing >/dev/null 2>&1 || \
	    { apt-get update >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing >/dev/null; } || exit 1; \
	  else \
	    echo "The tests need these Debian packages:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

test: test-deps
	@cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DKADRE_SANITIZE=ON -DKADRE_WERROR=ON -DKADRE_TESTS=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)
	@cd $(TESTBUILD) && ctest --output-on-failure

# The fuzz targets need Debian's clang and its libFuzzer runtime.
fuzz-deps:
	@if ! command -v clang++ >/dev/null 2>&1 || \
	    ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' | \
	      clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing clang and libclang-rt-dev"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-dev >/dev/null 2>&1 || \
	    { apt-get update >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-dev >/dev/null; } || exit 1; \
	  else \
	    echo "Fuzzing needs clang: sudo apt-get install clang libclang-rt-dev"; exit 1; \
	  fi; \
	fi

# Each fuzz target for FUZZ_TIME seconds (all at once).
fuzz: fuzz-deps
	@JOBS=$(JOBS) sh fuzz/run.sh $(FUZZBUILD) $(FUZZ_TIME)

# SOAK_KEYS random keys into the sanitizer build in restricted mode.
soak: test-deps
	@cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DKADRE_SANITIZE=ON -DKADRE_WERROR=ON -DKADRE_TESTS=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS) --target kadre
	@KADRE_BIN=$(TESTBUILD)/kadre SOAK_KEYS=$(SOAK_KEYS) $(PY) tests/e2e/soak.py

install: build
	cmake --install $(BUILD)

bench: build test-deps
	$(PY) bench/run.py $(BUILD)/kadre

# The editor beside vim, nano and Emacs in a terminal (RUNS=5 by default).
bench-peers: build test-deps
	$(PY) bench/peers.py $(BUILD)/kadre $(or $(RUNS),5)

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(FUZZBUILD)
