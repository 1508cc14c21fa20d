#!/usr/bin/env bash
# Installs everything Quivermarsh needs to build, run and test on Debian 12.
# Idempotent: packages already present are not touched, and nothing is printed then.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format clang lld
  # core libraries
  libsqlite3-dev libsodium-dev libargon2-dev libssl-dev nlohmann-json3-dev
  libcurl4-openssl-dev libboost-dev libicu-dev libtomlplusplus-dev libspdlog-dev
  # media
  libvips-dev libexif-dev libheif-dev libpoppler-glib-dev libcairo2-dev libstb-dev
  # desktop
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxss-dev
  libnotify-dev libsecret-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3-cryptography sqlite3
  openssh-client openssh-server xvfb xauth xdotool x11-utils openbox dbus dbus-x11 gnome-keyring
  argon2
  xclip gdb
  webkit2gtk-driver nodejs libimage-exiftool-perl qpdf imagemagick python3-nacl age libvips-tools
  chromium chromium-driver fonts-noto-cjk
  at-spi2-core python3-gi gir1.2-atspi-2.0
  python3-dbusmock python3-websockets
  minisign
)

# Debian's nodejs comes without npm, which is a package of its own there; a Node.js from
# elsewhere (NodeSource, say) brings its own npm and conflicts with Debian's, so npm is asked
# for only when no npm is present.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The web interface's tools (Vite, Vitest, TypeScript, ESLint, playwright-core) are chosen to
# run on the Node.js of Debian 12 (18.19 and later); an older one stops here rather than failing
# inside npm.
node_needed=18.18.0
node_version=$(node --version 2>/dev/null || echo none)
if [[ $node_version != v* ]] ||
   [ "$(printf '%s\n' "$node_needed" "${node_version#v}" | sort -V | head -n 1)" != "$node_needed" ]; then
  echo "setup: the web interface needs Node.js $node_needed or later (found: $node_version);" \
    "Debian 12's own will do: apt-get install nodejs npm" >&2
  exit 1
fi

# The web interface's packages, exactly as locked.
ui_dir="$(dirname "$0")/../ui"
if [ ! -f "$ui_dir/node_modules/.package-lock.json" ] ||
   [ "$ui_dir/package-lock.json" -nt "$ui_dir/node_modules/.package-lock.json" ]; then
  (cd "$ui_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
