# Set-up, build and tests on a Debian 12 machine.
#   make demo   install what is missing, build, replay a track through the JVM
#               (CSV=track.csv to replay your own, RECORDS=file for the records,
#               ARTCHECK=1 to run the library under the artcheck agent
#               (strict, as the tests run it; ARTCHECK=art for ART's verdict),
#               EDGES=1 for the edge sequence, LOG=file for the log lines)
#   make test   install what is missing, build, run every test through CTest:
#               host (unit, contract, JVM), sanitizers, the -j tests under
#               ThreadSanitizer, arm64 under qemu-user,
#               the decoder's fuzzer
#   make bench  install what is missing, build, run the benchmarks (library and
#               decoder)
#   make lint   install what is missing, check every tracked C and C++ file
#               against .clang-format (tests/lint/check_format.sh; nothing
#               is rewritten)
#   make deps   only install the Debian packages

PACKAGES := cmake ninja-build g++ make binutils libgtest-dev libgmock-dev googletest libbenchmark-dev \
            openjdk-17-jdk-headless android-libnativehelper-dev android-liblog-dev \
            g++-aarch64-linux-gnu qemu-user clang libclang-rt-14-dev libffi-dev time bc \
            gdal-bin gpsbabel librsvg2-bin file blueprint-tools libgeographiclib-dev nodejs \
            python3-geographiclib python3-numpy python3-gpxpy python3-jsonschema libxml2-utils chromium \
            clang-format strace
# The arm64 build links liblog from Debian's arm64 multiarch packages.
ARM64_PACKAGES := android-liblog:arm64 android-liblog-dev:arm64

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
JOBS ?= $(shell nproc)
RECORDS ?= build/demo/records.bin
CSV ?=
LOG ?=
EDGES ?=
REPLAY_TRACK ?= build/host/tools/replay/replay-track

.PHONY: all deps build lint test test-host test-sanitize test-tsan test-arm64 test-fuzz demo demo-replay bench clean

all: build

deps:
	@dpkg --print-foreign-architectures | grep -qx arm64 || $(SUDO) dpkg --add-architecture arm64
	@missing="$$(for p in $(PACKAGES) $(ARM64_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done)"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
	@# DuckDB for flp-parquet, and Polars as the tests' second reader, pinned in
	@# tools/parquet/package-lock.json, installed into tools/parquet/node_modules
	@# (nothing global). Polars' build for this machine is named in package.json:
	@# as an optional package npm leaves it out, its engines asking for a newer node
	@# than Debian's 20 (on which it runs). Without the npm registry the DuckDB
	@# tests are skipped, saying so.
	@if [ ! -d tools/parquet/node_modules/@duckdb/node-api ] || \
	    [ ! -d tools/parquet/node_modules/nodejs-polars-linux-x64-gnu ]; then \
	  echo "installing @duckdb/node-api and nodejs-polars into tools/parquet"; \
	  (cd tools/parquet && timeout 600 npm ci --no-audit --no-fund --loglevel=error) || \
	    echo "make deps: could not install @duckdb/node-api and nodejs-polars from the npm registry; the DuckDB tests will be skipped"; \
	fi
	@# A web map's GPX and KML converter for flp-decode's export tests, pinned in
	@# tools/flp-decode/testdata/togeojson/package-lock.json and installed there.
	@# Without the npm registry the togeojson test is skipped, saying so.
	@if [ ! -d tools/flp-decode/testdata/togeojson/node_modules/@tmcw/togeojson ]; then \
	  echo "installing @tmcw/togeojson into tools/flp-decode/testdata/togeojson"; \
	  (cd tools/flp-decode/testdata/togeojson && timeout 600 npm ci --no-audit --no-fund --loglevel=error) || \
	    echo "make deps: could not install @tmcw/togeojson from the npm registry; the togeojson test will be skipped"; \
	fi
	@# puppeteer-core, which drives Debian's chromium for flp-decode's --html
	@# tests, and axe-core, the accessibility checks those tests inject into the
	@# page, pinned in tools/flp-decode/testdata/browser/package-lock.json and
	@# installed there; it downloads no browser. Without the npm registry the
	@# browser tests are skipped, saying so.
	@if [ ! -d tools/flp-decode/testdata/browser/node_modules/puppeteer-core ] || \
	    [ ! -f tools/flp-decode/testdata/browser/node_modules/axe-core/axe.min.js ]; then \
	  echo "installing puppeteer-core and axe-core into tools/flp-decode/testdata/browser"; \
	  (cd tools/flp-decode/testdata/browser && PUPPETEER_SKIP_DOWNLOAD=1 timeout 600 npm ci --no-audit --no-fund --loglevel=error) || \
	    echo "make deps: could not install puppeteer-core and axe-core from the npm registry; the browser tests will be skipped"; \
	fi

build: deps
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

# The format check with Debian's clang-format (14).
lint: deps
	bash tests/lint/check_format.sh clang-format

test: test-host test-sanitize test-tsan test-arm64 test-fuzz

test-host: build
	ctest --preset host -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# flp-decode's -j tests under ThreadSanitizer: every job has state of its own.
test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test-arm64: deps
	cmake --preset arm64
	cmake --build --preset arm64 -j $(JOBS)
	ctest --preset arm64 -j $(JOBS)

# flp-decode's libFuzzer target, a clang build, run for 30 s.
test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz

# The replay of make demo, after the build. demo-replay is the same without
# the build (its test runs it on the build it tests, REPLAY_TRACK=...). The
# names (CSV, LOG, RECORDS) reach the shell in the environment, never inside
# a command: any name is passed on as it is, spaces, quotes and backquotes
# included (a $ is doubled, as make reads it).
demo: build
	@$(MAKE) --no-print-directory demo-replay

demo-replay: export CSV := $(CSV)
demo-replay: export LOG := $(LOG)
demo-replay: export RECORDS := $(RECORDS)
demo-replay: export REPLAY_TRACK := $(REPLAY_TRACK)
demo-replay:
	@if [ -z "$$RECORDS" ]; then echo "make demo: RECORDS is empty: name the record file" >&2; exit 2; fi
	@mkdir -p -- "$$(dirname -- "$$RECORDS")"
	KELTRA_ARTCHECK=$(or $(firstword $(filter 1 art,$(ARTCHECK))),0) OSMET_RECORD_FILE="$$(realpath -m -- "$$RECORDS")" \
	  "$$REPLAY_TRACK" $(if $(filter 1,$(EDGES)),--edges) $${CSV:+"$$CSV"} $${LOG:+--log} $${LOG:+"$$LOG"}

# The per-call table runs on two CPUs of their own where the machine has four
# or more (steadier figures); the thread runs use every core.
bench: build
	KELTRA_ARTCHECK=1 build/host/bench/batch-bench build/host/bench/verbose.log smoke
	build/host/bench/batch-bench build/host/bench/verbose.log smoke
	@echo
	build/host/bench/encode_benchmark
	@echo
	@n=$$(nproc); pin=""; if [ $$n -ge 4 ]; then pin="taskset -c $$((n-2))-$$((n-1))"; fi; \
	$$pin build/host/bench/batch-bench build/host/bench/verbose.log table
	@echo
	build/host/bench/batch-bench build/host/bench/verbose.log threads
	@echo
	rm -f build/host/bench/bench.records  # one a killed run left; batch-bench takes only a new or empty file
	build/host/bench/batch-bench build/host/bench/verbose.log record-file build/host/bench/bench.records
	@echo
	bash bench/artcheck_cost.sh build/host/bench/batch-bench build/host/bench
	@echo
	bash bench/decode_bench.sh build/host/tools/flp-decode/flp-decode build/host/tools/replay/replay-track build/host/bench
	@echo
	bash bench/export_bench.sh build/host/tools/flp-decode/flp-decode build/host/bench
	@echo
	bash bench/html_bench.sh build/host/tools/flp-decode/flp-decode build/host/bench
	@echo
	bash bench/durable_bench.sh build/host/tools/flp-decode/flp-decode build/host/bench
	@echo
	bash bench/replay_memory.sh build/host/tools/replay/replay-track build/host/bench
	@echo
	bash bench/replay_rate.sh build/host/tools/replay/replay-track build/host/bench/batch-bench build/host/bench
	@echo
	bash bench/parquet_bench.sh build/host/tools/flp-decode/flp-decode build/host/tools/replay/replay-track build/host/bench

clean:
	rm -rf build
