# Entry points: make run, make test, make bench.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: deps build run test tsan bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DLENTIVA_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	build/app/lentiva $(ARGS)

test: deps
	cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLENTIVA_SANITIZE=ON -DLENTIVA_TESTS=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

# The tests of the worker pool and of the batch, under ThreadSanitizer.
TSAN_TESTS ?= ParallelRows|WorkerPool|ConvertWorker|ListWorker|AlignToFirst|PairCorrections|AutoRotate|AdjustXYCrop|BatchRunner|BatchProgress|DasWorker|MpoWorker|LosslessWorker|AnaglyphTest|DepthMap|AutoAlignment
tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLENTIVA_TSAN=ON -DLENTIVA_TESTS=ON
	cmake --build build-tsan -j $(JOBS) --target core_tests stereo_tests batch_tests
	cd build-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan_suppressions.txt halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure --timeout 900 -j $(JOBS) -R '$(TSAN_TESTS)'

bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DLENTIVA_TESTS=OFF -DLENTIVA_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@# The benchmarks CMake lists, each to its end; a failed one fails the run.
	@failed=""; while read -r b; do \
	  build-bench/bench/$$b $(BENCH_ARGS) </dev/null || failed="$$failed $$b"; \
	done < build-bench/bench/benchmarks.txt; \
	if [ -n "$$failed" ]; then echo "failed:$$failed" >&2; exit 1; fi

# libFuzzer targets (clang); run e.g. build-fuzz/fuzz/fuzz_jpeg_metadata -max_total_time=300
fuzz:
	@scripts/install-deps --fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLENTIVA_TESTS=OFF -DLENTIVA_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf build build-test build-tsan build-bench build-fuzz
