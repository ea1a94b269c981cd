# Two entry points for a fresh clone (as root on Debian 12):
#   make run   installs what is missing, builds and starts the program
#   make test  installs what is missing, builds with sanitizers and runs every test
JOBS ?= $(shell nproc)

.PHONY: deps app build run test bench clean

deps:
	./scripts/install-deps
	$(MAKE) --no-print-directory app

# The page (app/): its Node packages are installed again when the lock file changes, and app/dist
# (which the program embeds) is built again when a source of the page changes.
PAGE_SOURCES := $(shell find app/src app/build app/index.html app/vite.config.ts app/tsconfig.json \
	app/package.json -type f ! -name '*.test.*' 2>/dev/null)

app: app/dist/index.html

app/node_modules/.package-lock.json: app/package-lock.json app/package.json
	cd app && npm ci --no-audit --no-fund
	touch $@

app/dist/index.html: app/node_modules/.package-lock.json $(PAGE_SOURCES)
	cd app && npm run build

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCORVELLE_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/tools/corvelle-probe $(ARGS)

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCORVELLE_SANITIZE=ON -DCORVELLE_TESTS=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	cd app && timeout -k 30 900 npm test

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCORVELLE_TESTS=OFF -DCORVELLE_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/bench_*; do $$b; done

clean:
	rm -rf build
