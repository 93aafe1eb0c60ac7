# The two commands a fresh Debian 12 machine needs:
#   make test   install what is missing, configure, build, run every test
#   make run    build and start the program
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps ui configure build test run bench sanitize wasm fuzz clean

# Configures the build folder $(1) with the cmake command $(2): quiet when it
# works, the whole of cmake's output when it fails.
define configure_in
	@mkdir -p $(1)
	@$(2) -S . -B $(1) -G Ninja $(3) > $(1)/configure.log 2>&1 || { cat $(1)/configure.log; exit 1; }
endef

deps:
	@scripts/install-deps

# The page files (halmo-ui/dist) are compiled into the program: every native
# configuration comes after them. Unchanged, the page build is a no-op.
ui: deps
	@halmo-ui/build.sh

configure: deps ui
	$(call configure_in,$(BUILD),cmake,-DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS))

build: configure ui
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@$(BUILD)/halmo-app/halmo-app

bench: deps ui
	$(call configure_in,build-bench,cmake,-DCMAKE_BUILD_TYPE=Release -DHALMO_BENCH=ON)
	@cmake --build build-bench -j $(JOBS) --target halmo-bench
	@build-bench/bench/halmo-bench

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps ui
	$(call configure_in,build-asan,cmake,-DCMAKE_BUILD_TYPE=Debug -DHALMO_SANITIZE=ON)
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The pure libraries must keep compiling for the page program (emscripten, libc++).
wasm: deps
	$(call configure_in,build-wasm,NODE_PATH=/usr/share/nodejs emcmake cmake,-DCMAKE_BUILD_TYPE=Release -DHALMO_PROTO_ONLY=ON)
	@NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS)

# Every fuzz target, built with clang's libFuzzer, for FUZZ_SECONDS each. A
# target with seeds in fuzz/corpus/<name> starts from them; what it finds is
# kept in the build folder, never written into the seeds.
FUZZ_SECONDS ?= 10
fuzz: deps ui
	$(call configure_in,build-fuzz,CXX=clang++ cmake,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALMO_FUZZ=ON)
	@cmake --build build-fuzz -j $(JOBS) --target fuzz-all
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; echo "== $$f"; \
	  seeds=fuzz/corpus/$${f##*/fuzz_}; corpus=; \
	  if [ -d "$$seeds" ]; then corpus="build-fuzz/corpus/$${f##*/fuzz_} $$seeds"; mkdir -p $${corpus% *}; fi; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $$corpus > build-fuzz/last.log 2>&1 \
	    || { tail -n 40 build-fuzz/last.log; exit 1; }; \
	  tail -n 1 build-fuzz/last.log; \
	done

clean:
	rm -rf build build-asan build-wasm build-bench build-fuzz build-page halmo-ui/dist
