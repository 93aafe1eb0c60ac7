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

# The sanitizer run and the fuzz targets share one clang tree, so the
# sources compile once for both. It is built only to be tested, so it is
# built for the time of compiling and testing together: no optimisation (at
# two processors it costs more to compile than it saves the tests), no debug
# information (a report still names the functions), the library modules
# compiled in batches (unity build), the test programs given their
# framework's headers precompiled and run in four shards each rather than
# one process per case (a sanitized program takes longer to start than most
# cases take to run), and every program linked by lld, which links a
# sanitized program in a quarter of ld's time. A unity batch joins several
# modules' anonymous namespaces: two same-named helpers there fail this
# build first; rename one, or keep its file out of the batches
# (SKIP_UNITY_BUILD_INCLUSION).
CHECK_TREE = build-asan
CHECK_FLAGS = -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= -DHALMO_SANITIZE=ON -DHALMO_FUZZ=ON \
              -DCMAKE_UNITY_BUILD=ON -DHALMO_TEST_PCH=ON -DHALMO_TEST_SHARDS=4 \
              -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# but for the checks labelled "outside": outside programs reading files the
# normal run has already had them read, the same whatever wrote them.
sanitize: deps ui
	$(call configure_in,$(CHECK_TREE),cmake,$(CHECK_FLAGS))
	@cmake --build $(CHECK_TREE) -j $(JOBS)
	@cd $(CHECK_TREE) && ctest --output-on-failure -j $(JOBS) -LE outside

# The pure libraries must keep compiling for WebAssembly (emscripten,
# libc++), each module on its own: a unity batch would hide a header a module
# forgets, which libc++ does not bring in where libstdc++ does. No
# optimisation either, which would check nothing more.
wasm: deps
	$(call configure_in,build-wasm,NODE_PATH=/usr/share/nodejs emcmake cmake,-DCMAKE_BUILD_TYPE= -DHALMO_PROTO_ONLY=ON)
	@NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS)

# Every fuzz target, built with clang's libFuzzer in the sanitizer run's
# tree, for FUZZ_SECONDS each, JOBS of them at once.
FUZZ_SECONDS ?= 10
fuzz: deps ui
	$(call configure_in,$(CHECK_TREE),cmake,$(CHECK_FLAGS))
	@cmake --build $(CHECK_TREE) -j $(JOBS) --target fuzz-all
	@scripts/fuzz-all $(CHECK_TREE) $(FUZZ_SECONDS) $(JOBS)

clean:
	rm -rf build build-asan build-wasm build-bench build-fuzz build-page halmo-ui/dist
