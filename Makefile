# Two commands for a fresh Debian machine:
#   make run   - install what is missing, build, start lumbrel on its embedded database
#   make test  - install what is missing, build with sanitizers, run every test
JOBS      ?= $(shell nproc)
RUN_DIR   := build/run
TEST_DIR  := build/test

.PHONY: run test deps build-run build-test clean

deps:
	@bash scripts/install-deps.sh

# A build folder is configured when it is new or the options below changed;
# afterwards Ninja configures again by itself when a CMake file changed, so
# a `make run` with nothing to rebuild goes straight to the program.
$(RUN_DIR)/build.ninja: Makefile
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TESTS=OFF
	@touch $@

build-run: deps $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build-run
	bash scripts/run-lumbrel.sh $(RUN_DIR)

$(TEST_DIR)/build.ninja: Makefile
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_TESTS=ON \
	      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	@touch $@

build-test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

clean:
	rm -rf build
