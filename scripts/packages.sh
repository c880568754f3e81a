# Debian 12 packages the build and the tests need, and a function that installs the missing ones.
# Sourced by the set-up scripts; quick when everything is already there.

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libpcre2-dev libicu-dev)
TEST_PACKAGES=(libgtest-dev fonts-wqy-microhei)
RUN_PACKAGES=(fonts-wqy-microhei) # scripts/run.sh: the window's Chinese text needs a CJK font
FUZZ_PACKAGES=(clang libclang-rt-dev) # bench/fuzz.sh: libFuzzer and the sanitizers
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
