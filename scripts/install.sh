#!/usr/bin/env bash
# Builds the release and installs Quivermarsh for this user: the program at
# ~/.local/bin/quivermarsh (where its updates replace it), a menu entry and its icon under
# ~/.local/share.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --parallel "$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
install -D -m 0755 build-release/app/desktop/quivermarsh "$HOME/.local/bin/quivermarsh"
install -D -m 0644 ui/art/icon.svg "$data/icons/hicolor/scalable/apps/quivermarsh.svg"
mkdir -p "$data/applications"
cat > "$data/applications/quivermarsh.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Quivermarsh
Comment=Developer vault
Exec=$HOME/.local/bin/quivermarsh
Icon=quivermarsh
Categories=Utility;Security;
DESKTOP
echo "Installed $HOME/.local/bin/quivermarsh"
