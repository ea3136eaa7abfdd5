# Set-up, build and tests on a Debian 12 machine.
#   make demo   install what is missing, build, replay a track through the JVM
#               (CSV=track.csv to replay your own, RECORDS=file for the records)
#   make test   install what is missing, build, run every test through CTest
#   make deps   only install the Debian packages

PACKAGES := cmake ninja-build g++ make libgtest-dev libgmock-dev \
            openjdk-17-jdk-headless android-libnativehelper-dev android-liblog-dev

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
JOBS ?= $(shell nproc)

RECORDS ?= build/demo/records.bin
CSV ?=

.PHONY: all deps build test demo clean

all: build

deps:
	@missing="$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done)"; \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: deps
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

test: build
	ctest --preset host -j $(JOBS)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build
	@mkdir -p "$(dir $(abspath $(RECORDS)))"
	OSMET_RECORD_FILE="$(abspath $(RECORDS))" build/host/tools/replay/replay-track $(if $(CSV),"$(abspath $(CSV))")

clean:
	rm -rf build
