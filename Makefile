# Two entry points for a fresh clone on Debian 12, run as the desktop user (installing packages
# asks for root through sudo, nothing else does):
#   make run   installs what the program needs, builds it and opens its window
#   make test  installs what the tests need too, builds with sanitizers and runs every test
JOBS ?= $(shell nproc)
# No built-in rules: make would otherwise look for a way to remake each of the many source files
# the targets below depend on.
MAKEFLAGS += --no-builtin-rules
.SUFFIXES:
PROGRAM := build/release/app/desktop/window/corvelle

# Where Debian's Node.js is too old for the page's packages, scripts/page-node installs one of the
# page's own here; first on PATH, it then runs npm and every script of the page.
export PATH := $(CURDIR)/app/toolchain/bin:$(PATH)
# npm keeps what it downloads in the project, not in ~/.npm; and it trusts the system's
# certificates as well as its own, as Debian's Node.js does, so that it installs behind a proxy
# that inspects TLS with a certificate the system was given.
export npm_config_cache ?= $(CURDIR)/build/npm-cache
# npm looks for no newer version of itself: its notice would ask for an install for the whole
# computer (npm install -g), which the build never needs.
export npm_config_update_notifier ?= false
# A package npm already has in its cache is taken from there without asking the registry again
# (the lock files name each by its checksum): a second install, or the clean copy of make test,
# then needs no network.
export npm_config_prefer_offline ?= true
ifneq ($(wildcard /etc/ssl/certs/ca-certificates.crt),)
export NODE_EXTRA_CA_CERTS ?= /etc/ssl/certs/ca-certificates.crt
endif

.PHONY: deps deps-test packages packages-test app configure build run uninstall-desktop test \
        browser-tests tests-in-order clean-copy-checks bench clean FORCE

# With nothing to do, `make run` starts the program at once: make itself compares the times of
# the files below, so an unchanged tree costs no process but the program (each one costs tens of
# milliseconds on a busy machine).
#   $(call tree,DIRS): every file and folder below DIRS (a folder's time changes when a file in it
#   is added or removed).
tree = $(foreach d,$(wildcard $(addsuffix /*,$(1))),$(d) $(call tree,$(d)))

# Packages first, then the page, in one make (a second make would read this file again).
deps: packages app
deps-test: packages-test app
# Either list has what the page's build needs. The tests' list stands before the page for the
# goals that install it, so that `make test` never runs the program's list, which puts the
# device check's polkit action in place for the whole computer (and would undo
# `make uninstall-desktop`).
PAGE_PACKAGES := $(if $(filter test deps-test packages-test bench,$(MAKECMDGOALS)),packages-test,packages)

# scripts/install-deps leaves these stamps once everything is installed (the device check's
# polkit action too); it runs again when the system's packages, the lists or the action change.
PACKAGE_INPUTS := scripts/install-deps $(wildcard scripts/packages.d/*) $(wildcard /var/lib/dpkg/status) \
	app/desktop/org.corvelle.vault.policy
packages: build/.deps-installed
packages-test: build/.deps-test-installed
build/.deps-installed: $(PACKAGE_INPUTS)
	@./scripts/install-deps
build/.deps-test-installed: $(PACKAGE_INPUTS)
	@./scripts/install-deps --test

# The page (app/): its Node packages are installed again when the lock file changes, and app/dist
# (which the program embeds) is built again when a source of the page changes, together with
# app/dist-harness (the test build's driver, which only the test build embeds). Both first make
# sure of a Node.js that suits the packages.
PAGE_SOURCES := app/index.html app/vite.config.ts app/vite.harness.config.ts app/tsconfig.json app/package.json \
	$(foreach f,$(call tree,app/src app/build),$(if $(findstring .test.,$(notdir $(f))),,$(f)))

app: app/dist/index.html

app/node_modules/.package-lock.json: app/package-lock.json app/package.json app/toolchain/package-lock.json | $(PAGE_PACKAGES)
	@./scripts/page-node
	./scripts/npm-ci app --no-audit --no-fund
	touch $@

app/dist/index.html: app/node_modules/.package-lock.json $(PAGE_SOURCES)
	@./scripts/page-node
	cd app && npm run build

# Configure once; later builds let CMake notice changes itself, which keeps a second run fast.
configure: deps build/release/CMakeCache.txt
build/release/CMakeCache.txt: | deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCORVELLE_TESTS=OFF

build: configure
	@cmake --build build/release -j $(JOBS)

# CMake is asked to build the program only when a file it is made from changed since it last
# did: its own check of an unchanged tree costs about a second, make's a few milliseconds. (A
# stamp, not the program's time: a change that leaves the program as it was relinks nothing. It
# is taken before the build starts, so a file changed during the build is seen next time.) The
# page it embeds stands as app/dist/index.html, which its rule above makes with the rest of
# app/dist: a fresh clone has no app/dist to name.
PROGRAM_INPUTS := CMakeLists.txt core service app/desktop
PROGRAM_BUILT := build/release/.program-built
$(PROGRAM_BUILT): $(PROGRAM_INPUTS) app/dist/index.html $(call tree,$(PROGRAM_INPUTS)) \
                  $(if $(wildcard $(PROGRAM)),,FORCE) | configure
	@touch $@.next
	cmake --build build/release -j $(JOBS) --target corvelle
	@mv $@.next $@

run: $(PROGRAM_BUILT)
	@./scripts/install-desktop-files $(PROGRAM)
ifeq ($(DISPLAY)$(WAYLAND_DISPLAY),)
	$(info Corvelle is built ($(PROGRAM)), but there is no display here to open its window on:)
	$(info neither DISPLAY nor WAYLAND_DISPLAY is set. Run 'make run' from a desktop session.)
else
	@./$(PROGRAM)
endif

# Takes away what `make run` added to the desktop: the menu entry and the icon, and the device
# check's polkit action (through sudo, named first). The stamps go too, so that the next
# `make run` puts the action back.
uninstall-desktop:
	@./scripts/install-desktop-files --uninstall
	@rm -f build/.deps-installed build/.deps-test-installed

# Each phase runs through scripts/phase-times, which prints at the end the table of the phases
# (when each ran, its wall and processor time, its result) and, for a phase that failed, the end
# of its output, so the last lines of the run name the cause; a phase that could prove nothing
# here is reported "skipped", with why. After the packages and the page's npm ci, the tests and
# the clean copy's checks run side by side, and each goes on to its end when the other fails
# (make -k). Line tables (-g1) are all the sanitizers' reports need and keep the build lighter;
# each folder's files make one unit in the reverse of the release build's order, and the clean
# copy compiles every unit of the release build's order that its builds did not, syntax only, so
# a file that needs another's declarations fails one of them (cmake/Unity.cmake). The clean copy
# checks what users get (scripts/clean-copy-checks): `make run` as the README gives it, the
# memory scans for secrets left after lock against the release build it made, and that order.
# As root, the tests and the copy run with the clone's top folder shut to every other user, as a
# clone in a home folder is (scripts/with-clone-shut): a test that acts as an ordinary user and
# reaches into the build fails here as it would there. `make test` installs the packages it names
# and nothing else: the copy's `make run` puts the polkit action in a scratch folder, and the
# browser and the window tests get homes of their own.
TIMES := build/test-phase-times.tsv
PHASE := @scripts/phase-times $(TIMES) run
PHASE_IN := scripts/phase-times $(TIMES) run
NOT_RUN := scripts/phase-times $(TIMES) not-run
# Every phase, so that the table lists one that never ran as "not run".
PHASES := "packages and npm ci" "test build: configure + build" "ctest" "page typecheck + unit tests" \
  "page browser tests" "clean copy: make run" "clean copy: release build of the scans" \
  "clean copy: release order, syntax only" "clean copy: secret scans, release build"
test:
	@scripts/phase-times $(TIMES) start $(PHASES)
	$(PHASE) "packages and npm ci" $(MAKE) --no-print-directory deps-test || \
	  { scripts/phase-times $(TIMES) report; exit 1; }
	@status=0; scripts/with-clone-shut $(MAKE) --no-print-directory -k -j2 tests-in-order clean-copy-checks || \
	  status=$$?; scripts/phase-times $(TIMES) report $$status

# The copy's builds run at a lower priority than the test build and the tests (nice 5, a third of
# a normal process's share of a busy core), so those come first and the copy takes mostly what
# they leave: the test build's links and configuring use one core, the tests wait on windows,
# browsers and timers. The test build gets its own job slots (without this make's flags, its
# make would warn that it resets them).
# A failed phase ends only the phases that need it: ctest and the browser tests (which drive the
# test build's corvelle-probe) need the test build; the page's type check and unit tests need
# nothing of it and run whatever came before. Each phase not run is recorded with why.
tests-in-order:
	@status=0; built=yes; \
	$(PHASE_IN) "test build: configure + build" sh -c '\
	  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCORVELLE_SANITIZE=ON -DCORVELLE_TESTS=ON \
	    -DCORVELLE_UNITY_REVERSED=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 && \
	  MAKEFLAGS= cmake --build build/test -j $(JOBS)' || { status=1; built=; }; \
	if [ -n "$$built" ]; then \
	  $(PHASE_IN) "ctest" sh -c 'cd build/test && ctest --output-on-failure -j $(JOBS)' || status=1; \
	else $(NOT_RUN) "ctest" "the test build failed"; fi; \
	$(PHASE_IN) "page typecheck + unit tests" sh -c \
	  'cd app && timeout -k 30 600 npm run typecheck && timeout -k 30 600 npm run test:unit' || status=1; \
	if [ -n "$$built" ]; then \
	  $(PHASE_IN) "page browser tests" $(MAKE) --no-print-directory browser-tests || status=1; \
	else $(NOT_RUN) "page browser tests" "the test build failed"; fi; \
	exit $$status
# The browser gets a home of its own, build/browser-home, for its settings and crash reports
# (app/tests/browser/harness.ts).
browser-tests:
	cd app && CORVELLE_PROBE=$(CURDIR)/build/test/tools/corvelle-probe timeout -k 30 1800 npm run test:browser
# The clean copy's steps work in what "make run" made there, and the syntax-only pass and the
# scans in the release build of the scans as well.
COPY_STEPS_AFTER_BUILD := "clean copy: release order, syntax only" "clean copy: secret scans, release build"
clean-copy-checks:
	@status=0; \
	if $(PHASE_IN) "clean copy: make run" scripts/clean-copy-checks run $(JOBS); then \
	  if $(PHASE_IN) "clean copy: release build of the scans" scripts/clean-copy-checks scans-build $(JOBS); then \
	    $(PHASE_IN) "clean copy: release order, syntax only" scripts/clean-copy-checks unit-order $(JOBS) || status=1; \
	    $(PHASE_IN) "clean copy: secret scans, release build" scripts/clean-copy-checks scans $(JOBS) || status=1; \
	  else status=1; \
	    for p in $(COPY_STEPS_AFTER_BUILD); do $(NOT_RUN) "$$p" "the release build of the scans failed"; done; \
	  fi; \
	else status=1; \
	  for p in "clean copy: release build of the scans" $(COPY_STEPS_AFTER_BUILD); do \
	    $(NOT_RUN) "$$p" "the clean copy's make run failed"; done; \
	fi; \
	exit $$status

bench: deps-test
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCORVELLE_TESTS=OFF -DCORVELLE_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/bench_*; do $$b; done

clean:
	rm -rf build
