# Shared by the scripts: what the project needs from Debian, and how to get it.
# Sourced, not run.

QUOREL_BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libx11-dev libwayland-dev libgtest-dev libgmock-dev
                       libbenchmark-dev libstb-dev)
QUOREL_TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick openbox wmctrl weston libegl-mesa0 python3)
# Building the Debian package (cpack's dependency scan) and checking it.
QUOREL_PACKAGE_PACKAGES=(dpkg-dev file lintian)
QUOREL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows programs' cross compilers, and Wine (64-bit, with its own
# Direct3D 9 and D3DX 9) to run them here; Wine's Direct3D draws with the
# X server's OpenGL (Mesa's software renderer), and the X libraries after
# libwine are the ones Wine's X driver loads when present.
QUOREL_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 libwine
                         libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1
                         libxfixes3 libxinerama1 libxcomposite1 libxxf86vm1)
# The web page (emscripten, and node for its tools) and its tests (headless
# Chromium and Firefox, driven from node with the npm packages in
# web/package-lock.json).
QUOREL_WEB_PACKAGES=(emscripten nodejs chromium firefox-esr)
# The 64-bit ARM (aarch64) program: Debian's cross compiler, qemu's user-mode
# emulator that runs its programs here, and the arm64 packages of the
# libraries, installed beside the host's own (multiarch: the -dev packages are
# Multi-Arch: same, so libsdl2-dev:arm64 co-installs with libsdl2-dev; apt
# brings the host's copies of the shared libraries to the same versions).
# Needs the arm64 architecture added to dpkg: quorel_require_arm64_packages.
QUOREL_ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libx11-dev:arm64
                       libgtest-dev:arm64 libgmock-dev:arm64)

# Installs the named Debian packages that are missing: with apt-get when
# running as root, otherwise prints the exact command and stops.
quorel_require_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# The arm64 packages above: adds the architecture to dpkg first (as root;
# otherwise prints the commands and stops).
quorel_require_arm64_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The arm64 packages need the architecture added to dpkg first:"
      echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update"
      exit 1
    fi
    echo "Adding the arm64 architecture to dpkg"
    dpkg --add-architecture arm64
  fi
  quorel_require_packages "${QUOREL_ARM64_PACKAGES[@]}"
}

# Configures and builds one preset: every target, or only the targets named
# after it (and what they need).
quorel_build() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
}

# npm for the browser tests' driver: some node packages bring it, Debian's
# comes apart; installed only when the command is missing.
quorel_require_npm() {
  command -v npm >/dev/null 2>&1 || quorel_require_packages npm
}
