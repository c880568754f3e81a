# Debian 12 packages the build and the tests need, and a function that installs the missing ones.
# Sourced by the set-up scripts; quick when everything is already there.

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libpcre2-dev libre2-dev libicu-dev)
# Qt's translations, the Chinese locale's data and the C library's translated error texts for the
# tests of a Chinese desktop session; Qt's private headers for the accessibility tests, which turn
# the platform's accessibility on as Qt's own tests do; the package's tools, the desktop's
# validators and a virtual display for the installed program; a D-Bus session, the accessibility
# bus and the screen reader's library for the program on that bus.
TEST_PACKAGES=(libgtest-dev fonts-wqy-microhei qt6-translations-l10n locales libc-l10n qt6-base-private-dev
  dpkg-dev desktop-file-utils appstream xvfb xauth xdotool openbox x11-utils
  dbus dbus-daemon at-spi2-core python3-pyatspi)
# scripts/run.sh: the window's Chinese text needs a CJK font; Qt's own texts and the system's error
# texts in the desktop's language.
RUN_PACKAGES=(fonts-wqy-microhei qt6-translations-l10n libc-l10n)
PACKAGE_PACKAGES=(dpkg-dev) # scripts/package.sh: dpkg-shlibdeps works out the package's dependencies
FUZZ_PACKAGES=(clang libclang-rt-dev) # fuzz/fuzz.sh: libFuzzer and the sanitizers
# Only bench/compare.sh needs these: the tools it compares with and the memory measurement.
BENCH_PACKAGES=(ripgrep time python3)

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

# Makes a UTF-8 locale such as zh_CN.UTF-8 available when its data is not installed yet.
ensure_locale() {
  locale -a | grep -qix "${1%%.*}.utf8" || localedef -i "${1%%.*}" -c -f UTF-8 "$1"
}
