# Thin front for CMake. `make demo` and `make test` are all a newcomer needs.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

RELEASE := build/release
ASAN := build/asan

.PHONY: all deps release test demo bench install deb clean fuzz valgrind

all: release

deps:
	@sh scripts/install-deps.sh

$(RELEASE)/CMakeCache.txt: | deps
	cmake $(GENERATOR) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(LAUNCHER)

# -O1, as the sanitizers' own documentation suggests, and line tables, which
# are all their reports need: half the build time of -O2 with full debug
# information.
ASAN_FLAGS := -O1 -g1 -DNDEBUG

# Speed: Ninja compiles a library's files while the libraries it links are still being built, where
# Make's generator waits for each: the cold sanitized build took 127 s on two cores, not 145.
GENERATOR := -G Ninja

# A developer who has ccache gets its cache for every build; nobody needs it.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

$(ASAN)/CMakeCache.txt: | deps
	cmake $(GENERATOR) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKON_SANITIZE=ON -DZELKON_TESTS=ON $(LAUNCHER) \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(ASAN_FLAGS)" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(ASAN_FLAGS)"

release: deps $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS) --target zelkon

test: deps $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# One tour of every command under valgrind's memcheck, on a plain build.
valgrind: deps
	@sh scripts/valgrind-pass.sh build/valgrind

demo: release
	@sh scripts/demo.sh $(RELEASE)/zelkon

bench: release
	cmake --build $(RELEASE) -j $(JOBS) --target print_empty_object print_empty_object_cxx pair_timer writer_floor
	@sh bench/run.sh $(RELEASE)

install: release
	cmake --build $(RELEASE) -j $(JOBS) --target manual
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE) --prefix $(PREFIX)

# Not part of `test`: runs the libFuzzer targets for FUZZ_SECONDS in total.
FUZZ_SECONDS ?= 300
fuzz:
	@sh scripts/fuzz.sh $(FUZZ_SECONDS)

deb: deps $(RELEASE)/CMakeCache.txt
	@JOBS=$(JOBS) sh scripts/build-deb.sh $(RELEASE) $(LAUNCHER)

clean:
	rm -rf build
