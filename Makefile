# Front door of the build. `make` builds into build/; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_JOBS  ?= 8
FUZZ_TARGETS ?=
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test test-asan format format-check demo bench fuzz clean install install-files \
        uninstall deb

# Where `make install` puts the program (GNU conventions; DESTDIR is prepended to each).
PREFIX     ?= /usr/local
BINDIR     ?= $(PREFIX)/bin
DATADIR    ?= $(PREFIX)/share
MANDIR     ?= $(DATADIR)/man
DOCDIR     ?= $(DATADIR)/doc/kairon
SHARE_FILES = KAIRON.CFG MAIN.M MAIN.MG HOST.CFG run.sh
MAN_PAGES   = kairon.6 kairon-hostsim.6
# Every file install puts, as uninstall takes them back.
INSTALLED   = $(BINDIR)/kairon $(BINDIR)/kairon-hostsim \
              $(addprefix $(DATADIR)/kairon/,$(SHARE_FILES)) $(DOCDIR)/README.md \
              $(addprefix $(MANDIR)/man6/,$(MAN_PAGES))

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@$(MAKE) --no-print-directory format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZOR_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# Every C and C++ file of the project, in the layout of .clang-format.
FORMATTED  = $(shell find zorvane game tools tests fuzz bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

format: deps
	clang-format -i $(FORMATTED)

# Fails, naming the files and lines, when a file is not in the formatter's layout (make format).
format-check: deps
	@clang-format --dry-run --Werror $(FORMATTED)

demo: build
	@[ -d demo ] || $(BUILD)/hostsim make demo
	$(BUILD)/hostsim run demo --local

bench: build
	/usr/bin/python3 bench/bench.py --build-dir $(BUILD)

# make fuzz FUZZ_SECONDS=600 FUZZ_JOBS=8 [FUZZ_TARGETS="pcboard_dat node_status"]
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZOR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	/usr/bin/python3 fuzz/run.py --build-dir $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS) $(FUZZ_TARGETS)

# The door and hostsim stripped, the samples under share/kairon/, the README and the manual.
install: build
	@$(MAKE) --no-print-directory install-files

# The files of a finished build in $(BUILD), as install puts them (make deb uses it alone).
install-files:
	install -d $(DESTDIR)$(BINDIR) $(DESTDIR)$(DATADIR)/kairon $(DESTDIR)$(DOCDIR) $(DESTDIR)$(MANDIR)/man6
	install -m 0755 -s $(BUILD)/kairon $(DESTDIR)$(BINDIR)/kairon
	install -m 0755 -s $(BUILD)/hostsim $(DESTDIR)$(BINDIR)/kairon-hostsim
	install -m 0644 $(addprefix $(BUILD)/share/,$(filter-out run.sh,$(SHARE_FILES))) $(DESTDIR)$(DATADIR)/kairon/
	install -m 0755 $(BUILD)/share/run.sh $(DESTDIR)$(DATADIR)/kairon/run.sh
	install -m 0644 README.md $(DESTDIR)$(DOCDIR)/README.md
	install -m 0644 $(addprefix doc/,$(MAN_PAGES)) $(DESTDIR)$(MANDIR)/man6/

# Exactly what install put, and the two directories that are the program's own.
uninstall:
	rm -f $(addprefix $(DESTDIR),$(INSTALLED))
	rmdir $(DESTDIR)$(DATADIR)/kairon $(DESTDIR)$(DOCDIR) 2>/dev/null || true

# The Debian package: the files as `make install PREFIX=/usr` puts them, from a build whose
# door links the terminal library dynamically (as Debian wants: library updates reach it), the
# manual pages compressed, the copyright and the Debian changelog, Depends from
# dpkg-shlibdeps. DEB_MAINTAINER names who built the package.
DEB_BUILD      ?= build-deb
DEB_STAGE       = $(DEB_BUILD)/deb
DEB_MAINTAINER ?= Kairon maintainers <maintainers@kairon.example.org>
DEB_OUT        ?= .
deb: deps
	@cmake -S . -B $(DEB_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNCURSESW_STATIC=OFF -DTINFO_STATIC=OFF >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target kairon hostsim share_files
	@rm -rf $(DEB_STAGE)
	@$(MAKE) --no-print-directory install-files BUILD=$(DEB_BUILD) DESTDIR=$(abspath $(DEB_STAGE))/root PREFIX=/usr >/dev/null
	@/usr/bin/python3 scripts/make_deb.py --stage $(DEB_STAGE) --build $(DEB_BUILD) --out $(DEB_OUT) --maintainer "$(DEB_MAINTAINER)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
