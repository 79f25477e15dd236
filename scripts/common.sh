# Shared by scripts/run and scripts/test: Debian packages and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libqt6svg6
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libmp3lame-dev libvorbis-dev libogg-dev libtag1-dev
  libgtest-dev libbenchmark-dev
  fonts-noto-cjk
)
# For scripts/package: dpkg-shlibdeps works out the package's dependencies.
PACKAGE_PACKAGES=(
  dpkg-dev
)
TEST_PACKAGES=(
  pulseaudio pulseaudio-utils xvfb xauth
  ffmpeg lame mpg123 vorbis-tools sox libsox-fmt-mp3 time
  flac opus-tools
  clang libclang-rt-14-dev clang-format clang-tidy
  desktop-file-utils appstream groff-base dpkg-dev
  python3-mutagen dbus-daemon
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are not installed yet.
install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure DIR [cmake options...]; compiles through ccache when it is there.
configure() {
  local dir="$1"
  shift
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  configure "$@"
  cmake --build "$ROOT/$1" -j "$JOBS"
}

# configure_and_build_targets DIR "TARGET..." [cmake options...]: builds those targets only.
configure_and_build_targets() {
  local dir="$1" targets="$2"
  shift 2
  configure "$dir" "$@"
  # shellcheck disable=SC2086
  cmake --build "$ROOT/$dir" -j "$JOBS" --target $targets
}
